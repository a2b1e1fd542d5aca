// How the main window looks: column widths in the desktop's font, the date
// column's order, one set of pictures, and the same folder picture in the tree
// and the list.
#include "AppTestSupport.h"
#include "TorvaHeaderView.h"

#include <QIcon>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

class Look : public AppTest {};

uint32_t Dos(int Year, int Month, int Day, int Hour, int Minute) {
    return uint32_t((Year - 1980) << 25 | Month << 21 | Day << 16 | Hour << 11 | Minute << 5);
}

TEST_F(Look, ColumnsFitTheirCaptionsAndTheirUsualTexts) {
    zipbuilder::Entry A("a.txt", "aaa");
    A.dosDateTime = Dos(2020, 12, 28, 23, 58);
    A.externalAttributes = 0x81A40000u; // a Unix file, shown as a negative number
    A.versionMadeBy = 0x031E;
    Open(BuildZip(QStringLiteral("cols.zip"), {A}));
    ASSERT_EQ(List().Count(), 1);
    TTorvaHeaderView &Header = *List().Header();
    const QFontMetrics Cells(List().ReportView()->font());
    for (int c = 0; c < List().ColumnCount(); ++c) {
        const TListColumn &Column = List().Column(c);
        SCOPED_TRACE(Column.Caption.toStdString());
        QStyleOptionHeader Option;
        Option.initFrom(&Header);
        Option.text = Column.Caption;
        const int Caption =
            Header.style()->sizeFromContents(QStyle::CT_HeaderSection, &Option, QSize(), &Header).width();
        EXPECT_GE(Header.sectionSize(c), Caption + 16); // the caption and the glyph
        if (c > 0) {
            EXPECT_GE(Header.sectionSize(c), Cells.horizontalAdvance(List().SubItem(0, c - 1)) + 6);
        }
    }
    // the stated widths stay the minimums
    EXPECT_GE(List().Column(0).Width, 150);
    EXPECT_GE(List().Column(List().SubItemIndexOfTag(9) + 1).Width, 50);
}

TEST_F(Look, TheDateColumnSortsByTheEntrysTime) {
    std::vector<zipbuilder::Entry> Entries;
    const std::pair<const char *, uint32_t> Dated[] = {
        {"oct.txt", Dos(2020, 10, 10, 9, 0)}, {"jan.txt", Dos(2020, 1, 1, 9, 0)},   {"feb.txt", Dos(2020, 2, 2, 9, 0)},
        {"nov.txt", Dos(2020, 11, 11, 9, 0)}, {"old.txt", Dos(2019, 12, 31, 9, 0)},
    };
    for (const auto &[Name, When] : Dated) {
        zipbuilder::Entry E(Name, "x");
        E.dosDateTime = When;
        Entries.push_back(E);
    }
    Open(BuildZip(QStringLiteral("dates.zip"), Entries));
    const int Date = List().SubItemIndexOfTag(2) + 1;
    List().ColClick(Date);
    EXPECT_EQ(Captions(), (QStringList{"old.txt", "jan.txt", "feb.txt", "oct.txt", "nov.txt"}));
    List().ColClick(Date);
    EXPECT_EQ(Captions(), (QStringList{"nov.txt", "oct.txt", "feb.txt", "jan.txt", "old.txt"}));
}

QImage ImageOf(const QIcon &Icon, int Size) {
    return Icon.pixmap(Size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A theme in a scratch folder with a picture for each of Names.
void MakeTheme(const QString &Folder, const QString &Theme, const QStringList &Names) {
    const QString Base = Folder + u'/' + Theme;
    QDir().mkpath(Base + QStringLiteral("/32x32/actions"));
    QFile Index(Base + QStringLiteral("/index.theme"));
    ASSERT_TRUE(Index.open(QIODevice::WriteOnly));
    Index.write("[Icon Theme]\nName=" + Theme.toUtf8() + "\nDirectories=32x32/actions\n\n[32x32/actions]\nSize=32\n");
    QImage Red(32, 32, QImage::Format_ARGB32);
    Red.fill(Qt::red);
    for (const QString &Name : Names)
        ASSERT_TRUE(Red.save(Base + QStringLiteral("/32x32/actions/") + Name + ".png"));
}

TEST_F(Look, TheToolbarTakesEveryPictureFromOneSet) {
    const QStringList All{"document-new",      "document-open",  "archive-extract", "edit-delete",
                          "document-preview",  "emblem-default", "archive-insert",  "document-save-as",
                          "package-x-generic", "text-x-generic"};
    QTemporaryDir Themes;
    MakeTheme(Themes.path(), QStringLiteral("partial"), {QStringLiteral("edit-delete")});
    MakeTheme(Themes.path(), QStringLiteral("complete"), All);
    const QStringList SavedPaths = QIcon::themeSearchPaths();
    const QString SavedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({Themes.path()});
    QImage Red(32, 32, QImage::Format_ARGB32);
    Red.fill(Qt::red);

    // A theme without some of the pictures: the program's own set, Delete
    // included.
    QIcon::setThemeName(QStringLiteral("partial"));
    auto Partial = std::make_unique<TForm1>(std::make_unique<TScriptedInteraction>());
    EXPECT_EQ(ImageOf(Partial->ToolButton8->icon(), 32), ImageOf(QIcon(QStringLiteral(":/icons/delete.png")), 32));
    EXPECT_EQ(ImageOf(Partial->ToolButton1->icon(), 32), ImageOf(QIcon(QStringLiteral(":/icons/new.png")), 32));
    Partial.reset();

    // A theme with all of them: the theme's set.
    QIcon::setThemeName(QStringLiteral("complete"));
    auto Complete = std::make_unique<TForm1>(std::make_unique<TScriptedInteraction>());
    EXPECT_EQ(ImageOf(Complete->ToolButton8->icon(), 32), Red);
    EXPECT_EQ(ImageOf(Complete->ToolButton1->icon(), 32), Red);
    Complete.reset();

    QIcon::setThemeName(SavedTheme);
    QIcon::setThemeSearchPaths(SavedPaths);
}

TEST_F(Look, AFolderLooksTheSameInTheTreeAndInTheList) {
    WriteFile(QStringLiteral("src/docs/a.txt"), "a");
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("folders.zip")));
    const int Docs = Item(QStringLiteral("docs"));
    ASSERT_GE(Docs, 0);
    const QImage InList =
        List().SmallImages()->Image(List().ImageIndex(Docs)).toImage().convertToFormat(QImage::Format_ARGB32);
    QTreeWidgetItem *Node = Tree().RootNode()->child(0);
    ASSERT_TRUE(Node);
    EXPECT_EQ(ImageOf(Node->icon(0), 16), InList);
    Node->setExpanded(true);
    EXPECT_EQ(ImageOf(Node->icon(0), 16), InList);
}

} // namespace
