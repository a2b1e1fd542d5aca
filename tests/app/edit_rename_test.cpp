// Renaming in the main window: F2 opens an editor on the selected item's name in the list,
// the name typed there renames the file (or the folder with everything in it) in the archive,
// the list stays in its folder with the renamed item selected; a refused name says why and
// changes nothing. Driven by keys, as a user would.
#include "AppTestSupport.h"

#include <QLineEdit>
#include <QTest>

namespace {

class RenameEntries : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Archive = BuildZip(QStringLiteral("r.zip"), {{"docs/", ""},
                                                     {"docs/a.txt", "alpha"},
                                                     {"docs/b.txt", "beta"},
                                                     {"docs/sub/c.txt", "gamma"},
                                                     {"top.txt", "top"}});
        Open(Archive);
        ASSERT_TRUE(Form->Torva1.IsZipFile());
        Form->show();
        QApplication::setActiveWindow(Form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    // The names as another reader finds them in the file.
    QStringList NamesInFile() const {
        TTorva Fresh;
        Fresh.Open(Archive.toStdString());
        QStringList Names;
        for (int I = 0; I < Fresh.Entries().Count(); ++I) {
            TTorvaEntriesEntry& E = Fresh.Entries().Items(I);
            EXPECT_TRUE(E.Test()) << E.FileName();
            EXPECT_EQ(LocalNameMismatch(*Fresh.ZipStream(), E), "") << E.FileName();
            Names << QString::fromStdString(E.FileName());
        }
        return Names;
    }
    // Selects Caption in the list, presses F2 there and types Name into the editor it opens.
    void RenameWithF2(const QString& Caption, const QString& Name) {
        SelectOnly({Caption});
        List().SetItemFocused(Item(Caption));
        QAbstractItemView* View = List().ActiveView();
        View->setFocus();
        QTest::keyClick(View, Qt::Key_F2);
        QLineEdit* Editor = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (Editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) != nullptr; }, 5000))
            << "no editor opened";
        EXPECT_EQ(Editor->text(), Caption);
        // Typed as keys where QTest has them (ASCII), else put in as an input method would.
        Editor->selectAll();
        bool Ascii = true;
        for (QChar C : Name) Ascii = Ascii && C.unicode() < 0x80;
        if (Ascii)
            QTest::keyClicks(Editor, Name);
        else
            Editor->insert(Name);
        QTest::keyClick(Editor, Qt::Key_Return);
    }
    QString Archive;
};

TEST_F(RenameEntries, F2RenamesAFileInPlaceAndKeepsItSelected) {
    Tree().SelectFolder(QStringLiteral("docs\\"));
    ASSERT_EQ(Captions(), (QStringList{"..", "sub", "a.txt", "b.txt"}));

    RenameWithF2(QStringLiteral("a.txt"), QStringLiteral("renamed \u00e4.txt"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return Captions().contains(QStringLiteral("renamed \u00e4.txt")); }, 10000))
        << Captions().join(u',').toStdString();
    EXPECT_EQ(NamesInFile(),
              (QStringList{"docs/", "docs/renamed \u00e4.txt", "docs/b.txt", "docs/sub/c.txt", "top.txt"}));
    EXPECT_EQ(List().FilterFolder(), QStringLiteral("docs\\"));
    EXPECT_EQ(List().SelectedItems(), (QList<int>{Item(QStringLiteral("renamed \u00e4.txt"))}));
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Error")).empty());
}

TEST_F(RenameEntries, F2OnAFolderItemRenamesEverythingInIt) {
    Tree().SelectFolder(QString());
    ASSERT_TRUE(Captions().contains(QStringLiteral("docs")));

    RenameWithF2(QStringLiteral("docs"), QStringLiteral("papers"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return Captions().contains(QStringLiteral("papers")); }, 10000))
        << Captions().join(u',').toStdString();
    EXPECT_EQ(NamesInFile(), (QStringList{"papers/", "papers/a.txt", "papers/b.txt", "papers/sub/c.txt", "top.txt"}));
    EXPECT_TRUE(TreeTexts().contains(QStringLiteral("  papers")));
    EXPECT_FALSE(TreeTexts().contains(QStringLiteral("  docs")));
}

TEST_F(RenameEntries, ARefusedNameIsToldAndChangesNothing) {
    const QByteArray Before = ReadFile(Archive);
    Tree().SelectFolder(QStringLiteral("docs\\"));
    const struct {
        const char* Name;
        const char* Told;
    } Refused[] = {
        {"B.TXT", "has that name in other letter case"},
        {"sub", "a folder of that name exists"},
        {"x/y.txt", "A name cannot contain"},
    };
    size_t Errors = 0;
    for (const auto& R : Refused) {
        SCOPED_TRACE(R.Name);
        RenameWithF2(QStringLiteral("a.txt"), QString::fromUtf8(R.Name));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Script->MessagesWithCaption(QStringLiteral("Error")).size() > Errors; }, 10000));
        ++Errors;
        EXPECT_TRUE(
            Script->MessagesWithCaption(QStringLiteral("Error")).back().Text.contains(QString::fromUtf8(R.Told)))
            << Script->MessagesWithCaption(QStringLiteral("Error")).back().Text.toStdString();
        EXPECT_EQ(ReadFile(Archive), Before);
        EXPECT_TRUE(Captions().contains(QStringLiteral("a.txt")));
    }
}

}  // namespace
