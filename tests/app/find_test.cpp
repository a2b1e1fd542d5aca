// Selection, filter and find in the main window and the find window: the bulk selection
// commands (folder items and ".." included), selecting by mask, the list filter with its
// error for a malformed mask, and the search order of Find.
#include "AppTestSupport.h"

#include "Unit3.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

namespace {

class FindAndSelect : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        std::vector<zipbuilder::Entry> Entries;
        for (const char* Name :
             {"a.txt", "README", "docs/b.txt", "docs/c.TXT", "docs/notes", "other/d.txt", "docs/sub/e.txt"})
            Entries.push_back({Name, std::string("data of ") + Name});
        Open(BuildZip(QStringLiteral("f.zip"), Entries));
        ASSERT_TRUE(Form->Torva1.IsZipFile());
        Tree().SelectFolder(QString());
        ASSERT_EQ(Captions(), (QStringList{"docs", "other", "a.txt", "README"}));
    }
    QStringList SelectedCaptions() const {
        QStringList Result;
        for (int i : List().SelectedItems()) Result << List().Caption(i);
        return Result;
    }
    // Presses Find with Mask in the bar; returns where the list is and what it selects.
    QString Find(const QString& Mask) {
        Form->Edit2->setText(Mask);
        Form->Button4->click();
        return List().FilterFolder() + u'|' + SelectedCaptions().join(u',');
    }
    size_t Errors() const { return Script->MessagesWithCaption(QStringLiteral("Error")).size(); }
};

TEST_F(FindAndSelect, SelectAllDeselectAllAndInvertTakeFolderItemsAndDotDotAlong) {
    Tree().SelectFolder(QStringLiteral("docs\\"));
    ASSERT_EQ(Captions(), (QStringList{"..", "sub", "b.txt", "c.TXT", "notes"}));
    Form->SelectAll1->trigger();
    EXPECT_EQ(SelectedCaptions(), Captions());
    Form->DelesectAll1->trigger();
    EXPECT_TRUE(SelectedCaptions().isEmpty());
    SelectOnly({"..", "c.TXT"});
    Form->InvertSelection1->trigger();
    EXPECT_EQ(SelectedCaptions(), (QStringList{"sub", "b.txt", "notes"}));
    EXPECT_EQ(Form->DelesectAll1->text(), QStringLiteral("&Deselect All"));
}

TEST_F(FindAndSelect, SelectAndDeselectByMaskChangeOnlyMatchingItems) {
    SelectOnly({"README"});
    Form->Edit1->setText(QStringLiteral("*.TXT"));
    Form->Button2->click();
    EXPECT_EQ(SelectedCaptions(), (QStringList{"a.txt", "README"}));  // added to the selection
    Form->Edit1->setText(QStringLiteral("o*"));
    Form->Button2->click();  // folder items match by their captions
    EXPECT_EQ(SelectedCaptions(), (QStringList{"other", "a.txt", "README"}));
    Form->Edit1->setText(QStringLiteral("*.txt"));
    Form->Button3->click();
    EXPECT_EQ(SelectedCaptions(), (QStringList{"other", "README"}));

    // "*.*" means every item, also those without a dot.
    Form->Edit1->setText(QStringLiteral("*.*"));
    Form->Button2->click();
    EXPECT_EQ(SelectedCaptions(), Captions());
    Form->Button3->click();
    EXPECT_TRUE(SelectedCaptions().isEmpty());

    // A malformed mask is an error; nothing changes.
    SelectOnly({"a.txt"});
    Form->Edit1->setText(QStringLiteral("[a"));
    Form->Button2->click();
    ASSERT_EQ(Errors(), 1u);
    EXPECT_EQ(Script->Messages.back().Text, QStringLiteral("'[a' is an invalid mask at (3)"));
    EXPECT_EQ(SelectedCaptions(), QStringList{"a.txt"});
}

TEST_F(FindAndSelect, FilterNarrowsTheListUntilAnotherMaskIsSet) {
    Form->Edit1->setText(QStringLiteral("*.TXT"));
    QTest::keyClick(Form->Edit1, Qt::Key_Return);  // Enter runs Filter
    EXPECT_EQ(Captions(), (QStringList{"docs", "other", "a.txt"}));
    Tree().SelectFolder(QStringLiteral("docs\\"));  // the filter stays through folder changes
    EXPECT_EQ(Captions(), (QStringList{"..", "sub", "b.txt", "c.TXT"}));

    for (const QString& All : {QStringLiteral("*.*"), QString()}) {
        Form->Edit1->setText(All);
        Form->Button1->click();
        EXPECT_EQ(Captions(), (QStringList{"..", "sub", "b.txt", "c.TXT", "notes"}));
    }

    // A malformed mask is shown as an error, and again at every refill until it is replaced.
    Form->Edit1->setText(QStringLiteral("[a"));
    Form->Button1->click();
    EXPECT_EQ(Errors(), 1u);
    EXPECT_EQ(List().FilterWildcard(), QStringLiteral("[a"));
    Form->Button1->click();
    EXPECT_EQ(Errors(), 2u);
    WriteFile(QStringLiteral("new.txt"), "new");
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("new.txt"))});
    Script->OptionAnswers.push_back(true);  // under its full path, out of the folder shown
    Form->AddFiletoZip1->trigger();         // the archive changes: its refresh fails the same way
    EXPECT_EQ(Errors(), 3u);
    EXPECT_EQ(Script->Messages.back().Text, QStringLiteral("'[a' is an invalid mask at (3)"));
    Form->Edit1->setText(QStringLiteral("*"));
    Form->Button1->click();
    EXPECT_EQ(Errors(), 3u);
    Tree().SelectFolder(QStringLiteral("docs\\"));
    EXPECT_EQ(Captions(), (QStringList{"..", "sub", "b.txt", "c.TXT", "notes"}));
}

TEST_F(FindAndSelect, FindWalksTheFolderThenTheArchiveAndWrapsAround) {
    const QStringList Expected{
        "|a.txt",         // the first match of the archive, at the top
        "docs\\|b.txt",   // the next entry after a.txt's: docs\b.txt
        "docs\\|c.TXT",   // the next match in the shown folder
        "other\\|d.txt",  // after c.TXT's entry (docs\notes does not match)
        "docs\\sub\\|e.txt",
        "|a.txt",  // past the last entry: from the first again
    };
    for (const QString& Step : Expected) EXPECT_EQ(Find(QStringLiteral("*.txt")), Step);
    EXPECT_EQ(Form->focusWidget(), Form->Edit2);  // the field gets the focus back
    EXPECT_EQ(Tree().GetSelectedFolder(), QString());
}

TEST_F(FindAndSelect, FindEdgeCases) {
    // An empty field changes nothing, not even the selection.
    SelectOnly({"README"});
    EXPECT_EQ(Find(QString()), QStringLiteral("|README"));
    // A mask that matches nothing clears the selection.
    EXPECT_EQ(Find(QStringLiteral("*.none")), QStringLiteral("|"));
    // "*.*" matches every name, those without a dot too; folder items are items like others.
    EXPECT_EQ(Find(QStringLiteral("*.*")), QStringLiteral("|docs"));
    EXPECT_EQ(Find(QStringLiteral("*.*")), QStringLiteral("|other"));
    EXPECT_EQ(Find(QStringLiteral("*.*")), QStringLiteral("|a.txt"));
    EXPECT_EQ(Find(QStringLiteral("*.*")), QStringLiteral("|README"));
    // A selected item that does not match: the archive-wide scan starts at the first entry.
    Tree().SelectFolder(QStringLiteral("docs\\"));
    SelectOnly({"notes"});
    EXPECT_EQ(Find(QStringLiteral("d*")), QStringLiteral("other\\|d.txt"));
    // Enter in the field runs Find.
    Form->Edit2->setText(QStringLiteral("README"));
    QTest::keyClick(Form->Edit2, Qt::Key_Return);
    EXPECT_EQ(SelectedCaptions(), QStringList{"README"});
    // No archive: nothing to find, no error.
    Form->CloseZipArchive1->trigger();
    EXPECT_EQ(Find(QStringLiteral("*.txt")), QStringLiteral("|"));
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(FindAndSelect, TheFindWindowSearchesWithItsOwnFieldAndCancelOnlyHidesIt) {
    Form->Find1->trigger();
    ASSERT_NE(Form3, nullptr);
    TForm3* Window = Form3;
    EXPECT_TRUE(Window->isVisible());
    EXPECT_FALSE(Window->isModal());
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Find File"));
    EXPECT_EQ(Window->Label1->text(), QStringLiteral("&File Name:"));
    EXPECT_EQ(Window->Label1->buddy(), Window->Edit1);
    EXPECT_TRUE(Window->Button1->isDefault());
    EXPECT_EQ(Window->Button1->text(), QStringLiteral("Find Next"));
    EXPECT_EQ(Window->Button2->text(), QStringLiteral("&Cancel"));

    Window->Edit1->setText(QStringLiteral("*.txt"));
    Window->Button1->click();
    EXPECT_EQ(SelectedCaptions(), QStringList{"a.txt"});
    QTest::keyClick(Window->Edit1, Qt::Key_Return);  // Enter: Find Next, once
    EXPECT_EQ(List().FilterFolder(), QStringLiteral("docs\\"));
    EXPECT_EQ(SelectedCaptions(), QStringList{"b.txt"});
    EXPECT_EQ(Window->focusWidget(), Window->Edit1);

    // A malformed mask: the main window's error box.
    Window->Edit1->setText(QStringLiteral("[x"));
    Window->Button1->click();
    EXPECT_EQ(Errors(), 1u);

    Window->Button2->click();
    EXPECT_TRUE(Window->isHidden());
    EXPECT_EQ(Form3, Window);  // hidden, not destroyed
    Form->Find1->trigger();    // a new window each time
    EXPECT_NE(Form3, Window);
    QTest::keyClick(Form3, Qt::Key_Escape);
    EXPECT_TRUE(Form3->isHidden());
}

}  // namespace
