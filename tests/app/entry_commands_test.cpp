// Opening, viewing, saving and extracting entries, with the temporary-copy scheme and the
// rule that extraction never writes outside the chosen folder.
#include "AppTestSupport.h"
#include "EntryFacts.h"

#include <QDirIterator>
#include <QPlainTextEdit>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the main window's view, save and extract commands against a small real ZIP and checks
// what ends up on disk. SetUp zips a source tree and opens it, so a test starts with the archive's
// top folder in the list. A test selects items, queues dialog answers in Script, runs a command,
// then reads back the calls Script recorded and the files written. Answers have to be queued
// before the command runs, because a dialog that finds none counts as cancelled.
class EntryCommands : public AppTest {
protected:
    // The base SetUp goes first because the helpers used below rely on it. Opening the archive
    // leaves one record in Script->Dialogs, so the first dialog a test causes itself is at index
    // 1.
    void SetUp() override {
        AppTest::SetUp();
        WriteFile(QStringLiteral("src/top.txt"), "top text\n");
        WriteFile(QStringLiteral("src/other.txt"), "other\n");
        WriteFile(QStringLiteral("src/docs/a.txt"), QByteArray(5000, 'a'));
        WriteFile(QStringLiteral("src/docs/x/b.txt"), "bbb");
        // Folders without files reach the archive only as folder entries of their own. These two,
        // one nested and one at the top, let the extraction tests see whether such entries are
        // honoured.
        QDir().mkpath(Path(QStringLiteral("src/docs/x/empty")));
        QDir().mkpath(Path(QStringLiteral("src/emptydir")));
        Archive = ZipTree(QStringLiteral("src"), QStringLiteral("a.zip"));
        Open(Archive);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // window without an archive.
        ASSERT_TRUE(Form->Torva1.IsZipFile());
    }
    QString Archive;
};

TEST_F(EntryCommands, OpeningAnEntryHandsAPrivateCopyNamedLikeTheEntryToTheDesktop) {
    SelectOnly({"top.txt"});
    Form->ToolButton5->click();  // "&View" runs the same command as a double-click
    ASSERT_EQ(Script->ShellCalls.size(), 1u);
    // Taken by value, since the checks after Form.reset() still need the path when the window is
    // gone.
    const QString Copy = Script->ShellCalls[0].Path;
    EXPECT_EQ(QFileInfo(Copy).fileName(), QStringLiteral("top.txt"));
    EXPECT_EQ(Script->ShellCalls[0].Content, QByteArray("top text\n"));
    // Inside a private folder of this run, in the temporary folder.
    const QString Folder = QFileInfo(Copy).absolutePath();
    EXPECT_EQ(QFileInfo(Folder).absolutePath(), QFileInfo(Path(QStringLiteral("tmp"))).absoluteFilePath());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(Folder).constData(), &st), 0);
    // The mask drops the file type bits that stat also returns. What is left must be 0700: only
    // the owner may list or enter the folder, so other users cannot reach the copy.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // TempFiles is the window's record of the copies it made. A successful open leaves the copy in
    // place, because the other program may still be reading it.
    EXPECT_EQ(Form->TempFiles, QStringList{Copy});
    EXPECT_EQ(Form->ProgressBar->value(), 0);

    // The copies go when the window is destroyed.
    Form.reset();
    EXPECT_FALSE(QFileInfo::exists(Copy));
    EXPECT_FALSE(QFileInfo::exists(Folder));
}

// The counterpart of a successful open: with no program to read the copy, it goes at once instead
// of staying until the window is destroyed, and TempFiles forgets it.
TEST_F(EntryCommands, AFailingOpenSaysSoAndDeletesTheCopy) {
    Script->ShellSucceeds = false;
    SelectOnly({"top.txt"});
    // Emits the list's signal directly, which covers the double-click route; the test above takes
    // the button.
    emit List().DblClick();
    ASSERT_EQ(Script->ShellCalls.size(), 1u);
    ASSERT_EQ(Script->Messages.size(), 1u);
    EXPECT_TRUE(Script->Messages[0].Text.startsWith(QStringLiteral("No program could open \"top.txt\"")))
        << Script->Messages[0].Text.toStdString();
    EXPECT_EQ(Script->Messages[0].Caption, QStringLiteral("Cannot Open File"));
    EXPECT_EQ(Script->Messages[0].Icon, QMessageBox::Warning);
    EXPECT_FALSE(QFileInfo::exists(Script->ShellCalls[0].Path));
    EXPECT_TRUE(Form->TempFiles.isEmpty());
}

TEST_F(EntryCommands, ViewWithNotepadPassesThePathAsOneArgument) {
    SelectOnly({"top.txt"});
    Form->ViewwithNotepad1->trigger();
    ASSERT_EQ(Script->Programs.size(), 1u);
    EXPECT_EQ(Script->Programs[0].Program, QStringLiteral("/usr/bin/test-editor"));
    // The path must arrive whole as a single list element. A command line split at spaces would
    // give more than one for a path that contains them.
    ASSERT_EQ(Script->Programs[0].Arguments.size(), 1);
    EXPECT_EQ(QFileInfo(Script->Programs[0].Arguments[0]).fileName(), QStringLiteral("top.txt"));
    EXPECT_EQ(Script->Programs[0].Content, QByteArray("top text\n"));
    EXPECT_EQ(Form->TempFiles, Script->Programs[0].Arguments);

    // Without an editor on PATH the built-in viewer shows the text.
    Script->TextEditor.clear();
    // A different entry this time, so the text found in the viewer cannot come from the first half
    // of the test.
    SelectOnly({"other.txt"});
    Form->ToolButton6->click();
    auto* Viewer = Form->findChild<QPlainTextEdit*>(QStringLiteral("TextViewerText"));
    ASSERT_TRUE(Viewer);
    EXPECT_EQ(Viewer->toPlainText(), QStringLiteral("other\n"));
    EXPECT_TRUE(Viewer->isReadOnly());
    // The built-in viewer works from a temporary copy as well: top.txt from the editor run and
    // other.txt from this one are both still recorded.
    EXPECT_EQ(Form->TempFiles.size(), 2);
}

TEST_F(EntryCommands, SaveSelectedFileAsWritesTheEntryUnderTheChosenName) {
    SelectOnly({"top.txt"});
    // The name has no extension on purpose. The dialog turns out/saved into out/saved.zip, even
    // though the entry is a text file.
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("out/saved"))});
    QDir().mkpath(Path(QStringLiteral("out")));
    Form->SaveSelectedFileas1->trigger();
    ASSERT_EQ(Script->Dialogs.size(), 2u);                                     // Open, then this one
    EXPECT_EQ(Script->Dialogs[1].Dialog.FileName, QStringLiteral("top.txt"));  // the preset
    // The dialog's default extension is appended to a name without one.
    EXPECT_EQ(ReadFile(Path(QStringLiteral("out/saved.zip"))), QByteArray("top text\n"));
    EXPECT_EQ(Form->SaveDialog1.FileName, Path(QStringLiteral("out/saved.zip")));
}

TEST_F(EntryCommands, ExtractSelectedWithAFolderItemRecreatesThatFolder) {
    const QString D = Path(QStringLiteral("dest"));
    QDir().mkpath(D);
    // A folder item and a file together make two items, which leads to the folder browser; a
    // single file would lead to the save dialog.
    SelectOnly({"docs", "top.txt"});
    Script->FolderAnswers.push_back(D);
    Form->ExtractSelectedFiles1->trigger();
    ASSERT_EQ(Script->Browses.size(), 1u);
    EXPECT_EQ(Script->Browses[0].Title, QStringLiteral("Select Folder to extract files"));
    // The folder item brings its whole subtree, the empty folder included, under its own name. The
    // unselected other.txt and emptydir stay out.
    EXPECT_EQ(Listing(D), (QStringList{"docs", "docs/a.txt", "docs/x", "docs/x/b.txt", "docs/x/empty", "top.txt"}));
    EXPECT_EQ(ReadFile(D + QStringLiteral("/docs/a.txt")), QByteArray(5000, 'a'));
    EXPECT_EQ(Form->LastFolder, D);

    // Inside docs: the folder item x lands as D2/x with its contents; the browser starts at
    // the last folder.
    const QString D2 = Path(QStringLiteral("dest2"));
    QDir().mkpath(D2);
    // Folders inside the archive are named with backslashes and a trailing one; the top folder is
    // the empty string.
    Tree().SelectFolder(QStringLiteral("docs\\"));
    SelectOnly({"x", "a.txt", ".."});  // ".." is skipped
    Script->FolderAnswers.push_back(D2);
    Form->ExtractSelectedFiles1->trigger();
    EXPECT_EQ(Script->Browses[1].StartFolder, D);
    // Paths are relative to the folder shown, so the entry docs/a.txt lands as a.txt, with no docs
    // level above it.
    EXPECT_EQ(Listing(D2), (QStringList{"a.txt", "x", "x/b.txt", "x/empty"}));
    EXPECT_TRUE(Script->Messages.empty());
}

TEST_F(EntryCommands, ExtractSelectedWithOneItemSavesItAndCancelWritesNothing) {
    SelectOnly({"top.txt"});
    Form->ExtractSelectedFiles1->trigger();  // one item: Save Selected File as, cancelled
    ASSERT_EQ(Script->Dialogs.size(), 2u);
    EXPECT_EQ(Script->Dialogs[1].Dialog.Kind, TFileDialog::dkSave);
    SelectOnly({"top.txt", "other.txt"});
    Form->ExtractSelectedFiles1->trigger();  // the browser, cancelled
    // One browse after two commands proves that the single-item command never asked for a folder.
    // The cancelled browse also leaves LastFolder unset.
    EXPECT_EQ(Script->Browses.size(), 1u);
    EXPECT_TRUE(Form->LastFolder.isEmpty());
}

TEST_F(EntryCommands, ExtractAllRecreatesTheStructureWithEmptyFolders) {
    const QString D = Path(QStringLiteral("all"));
    QDir().mkpath(D);
    Script->FolderAnswers.push_back(D);
    Form->ExtractAllFiles1->trigger();
    // Folder entries create their folders, the empty ones too.
    EXPECT_EQ(Listing(D), (QStringList{"docs", "docs/a.txt", "docs/x", "docs/x/b.txt", "docs/x/empty", "emptydir",
                                       "other.txt", "top.txt"}));
    EXPECT_TRUE(Script->Messages.empty());
    EXPECT_EQ(Form->ProgressBar->value(), 0);
}

TEST_F(EntryCommands, ExtractionNeverWritesOutsideTheChosenFolder) {
    using zipbuilder::Entry;
    // Five of these seven names must be refused. Two climb out with "..", for example
    // a/../../up.txt, which enters a, returns to D and then leaves it. One is absolute, and two
    // pass through links planted below. The name ok/../fine.txt also contains ".." but resolves to
    // D/fine.txt, so it is extracted.
    Open(BuildZip(
        QStringLiteral("evil.zip"),
        {Entry{"../evil.txt", "e"}, Entry{"/abs/path", "p"}, Entry{"ok/../fine.txt", "f"}, Entry{"a/../../up.txt", "u"},
         Entry{"link/inside.txt", "l"}, Entry{"linkfile", "t"}, Entry{"good.txt", "g"}}));
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    // D sits one level down in box, so a name that climbs out of it would land where the test can
    // look.
    const QString D = Path(QStringLiteral("box/D"));
    const QString Outside = Path(QStringLiteral("box/outside"));
    QDir().mkpath(D);
    QDir().mkpath(Outside);
    // Symbolic links already inside D that point outside it.
    ASSERT_EQ(::symlink(QFile::encodeName(Outside).constData(), QFile::encodeName(D + "/link").constData()), 0);
    // The target does not exist, so this link dangles. Writing through it would create
    // outside/target, which the check for an empty Outside would catch.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(Outside + "/target").constData(), QFile::encodeName(D + "/linkfile").constData()),
        0);

    Script->FolderAnswers.push_back(D);
    Form->ExtractAllFiles1->trigger();
    // Both links are still there and no ok folder appears: the name is resolved first, and the
    // dropped part leaves nothing behind.
    EXPECT_EQ(Listing(D), (QStringList{"fine.txt", "good.txt", "link", "linkfile"}));
    EXPECT_TRUE(Listing(Outside).isEmpty());
    EXPECT_EQ(Listing(Path(QStringLiteral("box"))).filter(QStringLiteral("evil")).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs/path")));
    // One message for all the entries left out.
    ASSERT_EQ(Script->Messages.size(), 1u);
    EXPECT_EQ(Script->Messages[0].Icon, QMessageBox::Warning);
    EXPECT_TRUE(Script->Messages[0].Text.startsWith(QStringLiteral("5 entries were not extracted")))
        << Script->Messages[0].Text.toStdString();
}

// Extract with nothing selected says so; a finished extraction says how many files it wrote
// where; Save Selected File as gives the file the entry's time, as extracting does.
TEST_F(EntryCommands, ExtractSaysWhatItDidAndSaveKeepsTheEntrysTime) {
    // With an empty selection both commands must stop at a message, before any folder browser
    // opens. Each gives one with the caption Extract, hence two.
    List().ClearSelection();
    Form->ExtractSelectedFiles1->trigger();
    Form->SaveSelectedFileas1->trigger();
    ASSERT_EQ(Script->MessagesWithCaption(QStringLiteral("Extract")).size(), 2u);
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Extract"))[0].Text.startsWith(
        QStringLiteral("No file is selected.")));
    EXPECT_TRUE(Script->Browses.empty());

    QDir().mkpath(Path(QStringLiteral("out")));
    SelectOnly({"top.txt", "other.txt"});
    Script->FolderAnswers.push_back(Path(QStringLiteral("out")));
    Form->ExtractSelectedFiles1->trigger();
    EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" 2 files extracted to %1.").arg(Path(QStringLiteral("out"))));

    const int Index = Form->Torva1.Entries().IndexOf("top.txt");
    ASSERT_GE(Index, 0);
    // The expected time comes from the archive entry rather than the source file, because the
    // entry's time is what both commands have to restore.
    const auto Time = ops::EntryTime(Form->Torva1.Entries().Items(Index));
    // The value is dereferenced in the last checks, so the test has to stop here if the entry has
    // no time.
    ASSERT_TRUE(Time);
    SelectOnly({"top.txt"});
    // This name has an extension already, so it is kept as it is and gets no .zip.
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("saved.txt"))});
    Form->SaveSelectedFileas1->trigger();
    EXPECT_EQ(ReadFile(Path(QStringLiteral("saved.txt"))), "top text\n");
    // Compared in whole seconds, the unit of the entry's time. The next line holds the copy
    // extracted earlier to the same value, so saving and extracting must agree.
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("saved.txt"))).lastModified().toSecsSinceEpoch(), qint64(*Time));
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("out/top.txt"))).lastModified().toSecsSinceEpoch(), qint64(*Time));
}

}  // namespace
