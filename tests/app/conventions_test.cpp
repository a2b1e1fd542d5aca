// The desktop conventions of the main window: going up a folder by key, Quit,
// the archive comment, the status summary, Find's feedback, commands disabled
// without an archive, dialog titles and recent archives.
#include "AppTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTest>

#include <map>

namespace {

// Drives the main window through its menu actions, buttons and key presses, then checks what it
// shows: list and tree folder, status texts, title and enabled states. A test usually builds
// nested.zip with MakeNested, opens it through AppTest's Open and triggers a command. Script takes
// the place of the modal dialogs: answers queued before a command are handed to it, and the
// dialogs shown are recorded for checking, so an answer must be pushed before the trigger that
// needs it. Tests that send keys first show the window and wait until it is active.
class Conventions : public AppTest {
protected:
    // The file sizes matter to the status bar test: 1000 + 2000 + 4 = 3004 bytes. ZipTree also
    // stores docs/ and docs/old/ as entries of their own, which makes five entries from three
    // files.
    QString MakeNested() {
        WriteFile(QStringLiteral("src/top.txt"), QByteArray(1000, 't'));
        WriteFile(QStringLiteral("src/docs/readme.txt"), QByteArray(2000, 'r'));
        WriteFile(QStringLiteral("src/docs/old/deep.txt"), "deep");
        return ZipTree(QStringLiteral("src"), QStringLiteral("nested.zip"));
    }
};

TEST_F(Conventions, BackspaceAndAltUpGoToTheParentFolder) {
    Open(MakeNested());
    Form->show();
    Form->activateWindow();
    // Qt matches window shortcuts such as Alt+Up only in the active window, so sending keys
    // earlier would fail for no fault of the commands.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    // Tree and list name folders with backslashes and a trailing one, while the archive stores
    // "docs/old/"; the root is the empty string.
    Tree().SelectFolder(QStringLiteral("docs\\old\\"));
    ASSERT_EQ(List().FilterFolder(), QStringLiteral("docs\\old\\"));
    List().ActiveView()->setFocus();
    QTest::keyClick(List().ActiveView(), Qt::Key_Backspace);
    EXPECT_EQ(List().FilterFolder(), QStringLiteral("docs\\"));
    EXPECT_EQ(Tree().GetSelectedFolder(), QStringLiteral("docs\\"));
    EXPECT_EQ(Form->UpOneFolder1->shortcut(), QKeySequence(Qt::AltModifier | Qt::Key_Up));
    QTest::keyClick(List().ActiveView(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(List().FilterFolder(), QString());
    QTest::keyClick(List().ActiveView(), Qt::Key_Backspace);  // at the top: stays
    EXPECT_EQ(List().FilterFolder(), QString());
    // Backspace in a text field still edits the text.
    Form->Edit2->setText(QStringLiteral("ab"));
    Form->Edit2->setFocus();
    // Puts the cursor behind the "b" with nothing selected, so one Backspace must leave exactly
    // "a".
    Form->Edit2->end(false);
    QTest::keyClick(Form->Edit2, Qt::Key_Backspace);
    EXPECT_EQ(Form->Edit2->text(), QStringLiteral("a"));
    Form->hide();
}

TEST_F(Conventions, QuitClosesTheWindow) {
    EXPECT_EQ(Form->Quit1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(Form->File1->actions().contains(Form->Quit1));
    Form->show();
    Form->Quit1->trigger();
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(Conventions, TheArchiveCommentIsShownAndEdited) {
    const QString Archive = BuildZip(QStringLiteral("commented.zip"), {zipbuilder::Entry("a.txt", "a")});
    {
        // BuildZip was given no comment, so the same path is overwritten with an archive that
        // carries one.
        const zipbuilder::Archive A = zipbuilder::Build({zipbuilder::Entry("a.txt", "a")}, "old words");
        // File lives only in this block: its destructor flushes and closes it before Open reads
        // the archive.
        QFile File(Archive);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(A.bytes.data(), qint64(A.bytes.size()));
    }
    Open(Archive);
    Script->TextAnswers.push_back(std::nullopt);  // Cancel: nothing written
    Form->ArchiveComment1->trigger();
    ASSERT_EQ(Script->TextEdits.size(), 1u);
    EXPECT_EQ(Script->TextEdits[0].first, QStringLiteral("Archive Comment"));
    EXPECT_EQ(Script->TextEdits[0].second, QStringLiteral("old words"));
    Script->TextAnswers.push_back(QStringLiteral("new words\nsecond line"));
    Form->ArchiveComment1->trigger();
    // Closing and opening again makes the check below read the comment from the file, not from
    // what the window still held in memory.
    Form->CloseZipArchive1->trigger();
    Open(Archive);
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    // The line break typed in the editor separates two items of the list, and the single entry
    // must survive the rewriting of the comment.
    EXPECT_EQ(Form->Torva1.Comment(), (TStringList{"new words", "second line"}));
    EXPECT_EQ(Form->Torva1.Entries().Count(), 1);
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Error")).empty());
}

TEST_F(Conventions, TheStatusBarSumsUpTheArchiveAndTheSelection) {
    Open(MakeNested());
    const QString Summary = Form->StatusSummary->text();
    // top.txt, docs/, docs/readme.txt, docs/old/, docs/old/deep.txt: 3004 bytes
    // in all
    EXPECT_TRUE(Summary.contains(QStringLiteral("5 entries"))) << Summary.toStdString();
    // The expected size is formatted here with the system locale, since the decimal sign depends
    // on it: 3004 / 1024 is 2.93, shown with one decimal.
    EXPECT_TRUE(Summary.contains(QLocale::system().formattedDataSize(3004, 1, QLocale::DataSizeTraditionalFormat)))
        << Summary.toStdString();
    EXPECT_FALSE(Summary.contains(QStringLiteral("selected")));
    // Two list items stand for 1 + 4 = 5 entries and 1000 + 2004 = 3004 bytes, so the selection's
    // size equals that of the whole archive.
    SelectOnly({"top.txt", "docs"});
    // docs counts with what it holds: docs/, readme.txt, old/, deep.txt
    EXPECT_TRUE(Form->StatusSummary->text().contains(
        QStringLiteral("2 selected (5 entries), %1")
            .arg(QLocale::system().formattedDataSize(3004, 1, QLocale::DataSizeTraditionalFormat))))
        << Form->StatusSummary->text().toStdString();
    // Another folder: the focused item's text and the selection go.
    List().SetItemFocused(Item(QStringLiteral("top.txt")));
    // Emitted by hand to give StatusPanel1 a text. The assertion after it matters: without a text
    // there, the later check that changing folders clears it would prove nothing.
    emit List().Change(Item(QStringLiteral("top.txt")));
    ASSERT_FALSE(Form->StatusPanel1->text().isEmpty());
    Tree().SelectFolder(QStringLiteral("docs\\"));
    EXPECT_TRUE(Form->StatusPanel1->text().isEmpty());
    EXPECT_FALSE(Form->StatusSummary->text().contains(QStringLiteral("selected")));
    // An active filter shows.
    Form->Edit1->setText(QStringLiteral("*.txt"));
    Form->Button1->click();
    EXPECT_TRUE(Form->StatusSummary->text().endsWith(QStringLiteral("; filter *.txt")))
        << Form->StatusSummary->text().toStdString();
    // the idle progress bar leaves the summary visible; a moving one covers it
    EXPECT_FALSE(Form->ProgressBar->isVisible());
    Form->CloseZipArchive1->trigger();
    EXPECT_TRUE(Form->StatusSummary->text().isEmpty());
}

TEST_F(Conventions, AFindThatMatchesNothingSaysSo) {
    Open(MakeNested());
    Form->Edit2->setText(QStringLiteral("nothing*"));
    Form->Button4->click();
    EXPECT_EQ(List().SelCount(), 0);
    // The leading space is part of the panel's text, and the pattern is quoted as it was typed.
    EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" No entry matches \"nothing*\"."));
    // In the root folder only top.txt fits this pattern, so exactly one item gets selected.
    Form->Edit2->setText(QStringLiteral("top*"));
    Form->Button4->click();
    EXPECT_EQ(List().SelCount(), 1);
}

TEST_F(Conventions, CommandsThatNeedAnArchiveAreDisabledWithoutOne) {
    // The same six actions are checked three times: before opening, while open and after closing.
    // The last pass shows that closing disables them again, which the initial state alone could
    // not.
    QAction* const Need[] = {Form->TestZipIntegrity1,           Form->AddFiletoZip1,
                             Form->ExtractSelectedFiles1,       Form->ExtractAllFiles1,
                             Form->DeleteSelectedFilesfrpmZip1, Form->ArchiveComment1};
    for (QAction* Action : Need) EXPECT_FALSE(Action->isEnabled()) << Action->objectName().toStdString();
    EXPECT_FALSE(Form->ToolButton8->isEnabled());
    EXPECT_TRUE(Form->OpenZipArchive1->isEnabled());
    EXPECT_TRUE(Form->NewZipArchive1->isEnabled());
    Open(MakeNested());
    for (QAction* Action : Need) EXPECT_TRUE(Action->isEnabled()) << Action->objectName().toStdString();
    EXPECT_TRUE(Form->ToolButton8->isEnabled());
    Form->CloseZipArchive1->trigger();
    for (QAction* Action : Need) EXPECT_FALSE(Action->isEnabled()) << Action->objectName().toStdString();
}

TEST_F(Conventions, DialogTitlesSayWhatTheyDo) {
    const QString Archive = MakeNested();
    Open(Archive);
    // Open goes through the window's own open dialog, so that dialog is already the last one
    // recorded.
    EXPECT_EQ(Script->Dialogs.back().Dialog.Title, QStringLiteral("Open Zip Archive"));
    // No file answer is queued for this or the next two commands, so their dialogs are recorded
    // and then count as cancelled.
    Form->AddFiletoZip1->trigger();
    EXPECT_EQ(Script->Dialogs.back().Dialog.Title, QStringLiteral("Add Files to Zip"));
    Form->Saveas1->trigger();
    EXPECT_EQ(Script->Dialogs.back().Dialog.Title, QStringLiteral("Save Zip Archive as"));
    Form->NewZipArchive1->trigger();
    EXPECT_EQ(Script->Dialogs.back().Dialog.Title, QStringLiteral("New Zip Archive"));
}

TEST_F(Conventions, RecentArchivesAreInTheFileMenu) {
    // The list of recent archives is kept in the settings, so it is removed there first and the
    // menu is then rebuilt from it.
    QSettings().remove(QStringLiteral("RecentFiles"));
    Form->UpdateRecentFiles();
    EXPECT_FALSE(Form->RecentFiles1->menuAction()->isEnabled());
    const QString First = MakeNested();
    WriteFile(QStringLiteral("second/x.txt"), "x");
    const QString Second = ZipTree(QStringLiteral("second"), QStringLiteral("second.zip"));
    Open(First);
    Open(Second);
    // The newest archive comes first: second.zip was opened last and takes index 0.
    const QList<QAction*> Items = Form->RecentFiles1->actions();
    ASSERT_EQ(Items.size(), 2);
    EXPECT_TRUE(Items[0]->text().endsWith(QStringLiteral("second.zip")));
    EXPECT_TRUE(Items[1]->text().endsWith(QStringLiteral("nested.zip")));
    Items[1]->trigger();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo   ") + QFileInfo(First).absoluteFilePath());
    EXPECT_TRUE(Captions().contains(QStringLiteral("top.txt")));
    // Opening nested.zip again moves it to the front. The actions are fetched anew because Items
    // is a copy taken before the trigger.
    EXPECT_TRUE(Form->RecentFiles1->actions()[0]->text().endsWith(QStringLiteral("nested.zip")));
}

// Alt+O runs Open, underlined on its button; Alt+T opens the Tools menu; no two menu titles,
// buttons or captions of the window share an access key, nor two items of one menu.
TEST_F(Conventions, EveryAccessKeyIsUniqueAndWorks) {
    Open(MakeNested());
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    EXPECT_TRUE(List().isAncestorOf(QApplication::focusWidget()));  // the keyboard starts in the file list
    // Taken after Open, which recorded a dialog of its own, so one more can only come from Alt+O.
    const size_t Before = Script->Dialogs.size();
    QTest::keyClick(Form.get(), Qt::Key_O, Qt::AltModifier);
    // the open dialog, once the button's animated click is over
    EXPECT_TRUE(QTest::qWaitFor([&] { return Script->Dialogs.size() == Before + 1; }, 2000));
    EXPECT_FALSE(Form->ools1->isVisible());
    QTest::keyClick(Form.get(), Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->ools1->isVisible(); }, 2000));
    Form->ools1->hide();

    // Turns "&Open" into "Alt+O"; a text without a marked letter gives an empty string, which
    // Claim skips.
    const auto KeyOf = [](const QString& Text) { return QKeySequence::mnemonic(Text).toString(); };
    std::map<QString, QString> Keys;  // key: the caption that has it
    // The first text to use a key is stored under it. A second one makes emplace return false, and
    // the failure message names both, as Taken still holds the first.
    const auto Claim = [&](std::map<QString, QString>& Taken, const QString& Text) {
        const QString Key = KeyOf(Text);
        if (Key.isEmpty()) return;
        EXPECT_TRUE(Taken.emplace(Key, Text).second) << Text.toStdString() << " and " << Taken[Key].toStdString();
    };
    // Menu titles, toolbar buttons and labels share the one map Keys, because their access keys
    // all work in the window at the same time.
    for (QAction* Menu : Form->MainMenu1->actions()) Claim(Keys, Menu->text());
    for (QToolButton* Button : Form->ToolBar1->findChildren<QToolButton*>()) Claim(Keys, Button->text());
    for (QLabel* Label : {Form->Label1, Form->Label2}) Claim(Keys, Label->text());
    for (QMenu* Menu : Form->findChildren<QMenu*>()) {
        // A fresh map for each menu: an item's key counts only while its menu is open, so
        // different menus may use the same letter.
        std::map<QString, QString> Items;
        for (QAction* Item : Menu->actions())
            if (!Item->isSeparator()) Claim(Items, Item->text());
    }
    // The toolbar is reached by the keyboard too.
    for (QToolButton* Button : Form->ToolBar1->findChildren<QToolButton*>()) {
        // The key that works must be the one underlined in the text; for a button without a marked
        // letter both sides are empty.
        EXPECT_EQ(Button->shortcut(), QKeySequence::mnemonic(Button->text())) << Button->objectName().toStdString();
        EXPECT_TRUE(Button->focusPolicy() & Qt::TabFocus) << Button->objectName().toStdString();
    }
}

}  // namespace
