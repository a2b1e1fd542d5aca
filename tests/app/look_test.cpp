// How the main window looks: column widths in the desktop's font, the date
// column's order, one set of pictures, the same folder picture in the tree
// and the list, the keyboard focus that shows, and a status bar whose texts
// are whole.
#include "AppTestSupport.h"
#include "TorvaHeaderView.h"

#include <QIcon>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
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
    A.externalAttributes = 0x81A40000u;  // a Unix file, shown as a negative number
    A.versionMadeBy = 0x031E;
    Open(BuildZip(QStringLiteral("cols.zip"), {A}));
    ASSERT_EQ(List().Count(), 1);
    TTorvaHeaderView& Header = *List().Header();
    const QFontMetrics Cells(List().ReportView()->font());
    for (int c = 0; c < List().ColumnCount(); ++c) {
        const TListColumn& Column = List().Column(c);
        SCOPED_TRACE(Column.Caption.toStdString());
        QStyleOptionHeader Option;
        Option.initFrom(&Header);
        Option.text = Column.Caption;
        const int Caption =
            Header.style()->sizeFromContents(QStyle::CT_HeaderSection, &Option, QSize(), &Header).width();
        EXPECT_GE(Header.sectionSize(c), Caption + 16);  // the caption and the glyph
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
    const std::pair<const char*, uint32_t> Dated[] = {
        {"oct.txt", Dos(2020, 10, 10, 9, 0)}, {"jan.txt", Dos(2020, 1, 1, 9, 0)},   {"feb.txt", Dos(2020, 2, 2, 9, 0)},
        {"nov.txt", Dos(2020, 11, 11, 9, 0)}, {"old.txt", Dos(2019, 12, 31, 9, 0)},
    };
    for (const auto& [Name, When] : Dated) {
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

QImage ImageOf(const QIcon& Icon, int Size) {
    return Icon.pixmap(Size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A theme in a scratch folder with a picture for each of Names.
void MakeTheme(const QString& Folder, const QString& Theme, const QStringList& Names) {
    const QString Base = Folder + u'/' + Theme;
    QDir().mkpath(Base + QStringLiteral("/32x32/actions"));
    QFile Index(Base + QStringLiteral("/index.theme"));
    ASSERT_TRUE(Index.open(QIODevice::WriteOnly));
    Index.write("[Icon Theme]\nName=" + Theme.toUtf8() + "\nDirectories=32x32/actions\n\n[32x32/actions]\nSize=32\n");
    QImage Red(32, 32, QImage::Format_ARGB32);
    Red.fill(Qt::red);
    for (const QString& Name : Names) ASSERT_TRUE(Red.save(Base + QStringLiteral("/32x32/actions/") + Name + ".png"));
}

TEST_F(Look, TheToolbarTakesEveryPictureFromOneSet) {
    const QStringList All{"document-new",      "document-open",  "archive-extract", "edit-delete",
                          "document-preview",  "emblem-default", "archive-insert",  "document-save-as",
                          "package-x-generic", "text-x-generic", "folder-new"};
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
    QTreeWidgetItem* Node = Tree().RootNode()->child(0);
    ASSERT_TRUE(Node);
    EXPECT_EQ(ImageOf(Node->icon(0), 16), InList);
    Node->setExpanded(true);
    EXPECT_EQ(ImageOf(Node->icon(0), 16), InList);
}

// The longest run of pixels in a row of Area that alternate between two colours,
// as a dotted focus frame draws them.
int LongestDottedRun(const QImage& Image, const QRect& Area) {
    int Longest = 0;
    const QRect R = Area & Image.rect();
    for (int Y = R.top(); Y <= R.bottom(); ++Y) {
        int Run = 0;
        for (int X = R.left(); X + 2 <= R.right(); ++X) {
            const QRgb A = Image.pixel(X, Y), B = Image.pixel(X + 1, Y), C = Image.pixel(X + 2, Y);
            Run = A != B && A == C ? Run + 1 : 0;
            Longest = std::max(Longest, Run);
        }
    }
    return Longest;
}

int PixelsOf(const QImage& Image, const QRect& Area, QColor Colour) {
    int Count = 0;
    const QRect R = Area & Image.rect();
    for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X) Count += Image.pixelColor(X, Y).rgb() == Colour.rgb();
    return Count;
}

// In every view style the view that has the keyboard shows it: its current item wears a
// dotted frame and its selection the highlight colour; the view without the keyboard shows
// its selection muted and no frame. The same holds for the folder tree.
TEST_F(Look, TheKeyboardFocusShowsInEveryViewStyle) {
    WriteFile(QStringLiteral("src/docs/a.txt"), "a");
    WriteFile(QStringLiteral("src/b.txt"), "b");
    WriteFile(QStringLiteral("src/c.txt"), "c");
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("focus.zip")));
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    const int Item = this->Item(QStringLiteral("b.txt"));
    ASSERT_GE(Item, 0);
    const QColor Highlight = Form->palette().color(QPalette::Active, QPalette::Highlight);
    const auto Grab = [](QAbstractItemView* View) { return View->viewport()->grab().toImage(); };
    for (const auto Style :
         {TTorvaListView::vsIcon, TTorvaListView::vsSmallIcon, TTorvaListView::vsList, TTorvaListView::vsReport}) {
        SCOPED_TRACE("style " + std::to_string(int(Style)));
        List().SetViewStyle(Style);
        QAbstractItemView* View = List().ActiveView();
        List().ClearSelection();
        List().SetItemFocused(Item);
        List().SetSelected(Item, true);
        View->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(View->hasFocus());
        const QRect Rect = View->visualRect(List().Model()->index(Item, 0));
        const QImage Focused = Grab(View);
        EXPECT_GE(LongestDottedRun(Focused, Rect), 8);
        EXPECT_GT(PixelsOf(Focused, Rect, Highlight), 0);

        Tree().setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(Tree().hasFocus());
        const QImage Unfocused = Grab(View);
        EXPECT_LT(LongestDottedRun(Unfocused, Rect), 4);
        EXPECT_EQ(PixelsOf(Unfocused, Rect, Highlight), 0);
        List().SetSelected(Item, false);  // the muted selection still shows
        QApplication::processEvents();
        EXPECT_NE(Unfocused.copy(Rect), Grab(View).copy(Rect));
        const QRect Node = Tree().visualItemRect(Tree().currentItem());
        ASSERT_FALSE(Node.isEmpty());
        EXPECT_GE(LongestDottedRun(Grab(&Tree()), Node), 8);
        View->setFocus();
        QApplication::processEvents();
        EXPECT_LT(LongestDottedRun(Grab(&Tree()), Node), 4);
    }
}

// Both texts of the status bar show whole: each one's line of text lies inside the part of
// its label that its parents leave visible.
TEST_F(Look, TheStatusTextsAreWhole) {
    WriteFile(QStringLiteral("src/docs/a.txt"), "a");
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("status.zip")));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    List().SetItemFocused(0);
    QApplication::processEvents();
    for (const char* Name : {"StatusSummary", "StatusPanel1"}) {
        SCOPED_TRACE(Name);
        auto* Label = Form->StatusBar1->findChild<QLabel*>(QLatin1String(Name));
        ASSERT_TRUE(Label);
        ASSERT_FALSE(Label->text().isEmpty());
        const QFontMetrics Metrics(Label->font());
        const QRect Text = QStyle::alignedRect(Label->layoutDirection(), Label->alignment(),
                                               QSize(Metrics.horizontalAdvance(Label->text()), Metrics.height()),
                                               Label->contentsRect());
        EXPECT_TRUE(Label->visibleRegion().boundingRect().contains(Text))
            << "text " << Text.y() << ".." << Text.bottom() << ", visible " << Label->visibleRegion().boundingRect().y()
            << ".." << Label->visibleRegion().boundingRect().bottom();
    }
}

// On an 800 x 600 screen the whole window fits: its least size is below that, and laid out
// at 800 x 600 nothing of the toolbar, the bar or the status bar lies beyond the right edge.
TEST_F(Look, TheWindowFitsAnEightHundredBySixHundredScreen) {
    WriteFile(QStringLiteral("src/a.txt"), "a");
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("small.zip")));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    EXPECT_LT(Form->minimumSizeHint().width(), 800);
    EXPECT_LT(Form->minimumSizeHint().height(), 600);
    Form->resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(Form->width(), 800);
    for (QWidget* Part : {static_cast<QWidget*>(Form->Button3), static_cast<QWidget*>(Form->ToolButton8),
                          static_cast<QWidget*>(Form->StatusPanel1)}) {
        const QRect In(Part->mapTo(Form.get(), QPoint(0, 0)), Part->size());
        EXPECT_LE(In.right(), Form->rect().right()) << Part->objectName().toStdString();
        EXPECT_GT(Part->width(), 0) << Part->objectName().toStdString();
    }
}

}  // namespace
