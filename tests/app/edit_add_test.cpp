// Adding files to the open archive from the main window: the add dialog (one file, several,
// a folder), Add Folder, Insert into the selected folder, and files dropped on the list.
// Entries land in the folder shown under their own names, or with "Keep the files' folders"
// under their full path less the leading "/"; deflated at the highest level, patched in
// place, and the archive stays valid for unzip.
#include "AppTestSupport.h"
#include "EngineTestSupport.h"

#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QProgressBar>
#include <QSettings>
#include <QTreeView>
#include <QUrl>

#include <sys/stat.h>

namespace {

class AddFiles : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        WriteFile(QStringLiteral("arc/docs/old/note.txt"), "old note");
        WriteFile(QStringLiteral("arc/top.txt"), "top");
        Archive = ZipTree(QStringLiteral("arc"), QStringLiteral("a.zip"));
        Open(Archive);
        ASSERT_TRUE(Form->Torva1.IsZipFile());
    }
    // The stored name of a file added through the dialog: its full path less the "/".
    QString StoredName(const QString& Relative) const { return Path(Relative).mid(1); }
    QStringList EntryNames() const {
        QStringList Names;
        TTorvaEntries& Entries = Form->Torva1.Entries();
        for (int i = 0; i < Entries.Count(); ++i) Names << QString::fromStdString(Entries.Items(i).FileName());
        return Names;
    }
    const TTorvaEntriesEntry* Entry(const QString& Name) const {
        const int i = Form->Torva1.Entries().IndexOf(Name.toStdString());
        return i < 0 ? nullptr : &Form->Torva1.Entries().Items(i);
    }
    void ExpectUnzipTestPasses() const {
        QProcess Unzip;
        Unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), Archive});
        ASSERT_TRUE(Unzip.waitForFinished(30000));
        EXPECT_EQ(Unzip.exitCode(), 0) << Unzip.readAllStandardOutput().toStdString();
    }
    // With "Keep the files' folders" checked: each file under its full path.
    void AddThroughDialog(const QStringList& Chosen) {
        Script->FileAnswers.push_back(Chosen);
        Script->OptionAnswers.push_back(true);
        Form->AddFiletoZip1->trigger();
    }
    QString Archive;
};

TEST_F(AddFiles, OneFileGoesInPlaceAtTheHighestLevelUnderItsFullPath) {
    QByteArray Content;
    for (int i = 0; i < 400; ++i) Content += "line " + QByteArray::number(i % 37) + " of some text\n";
    WriteFile(QStringLiteral("in/one.txt"), Content);
    const uint32_t OldDirectory = Form->Torva1.EndOfCentralDir().CentralDirOffset;
    Form->ProgressBar->setValue(40);

    AddThroughDialog({Path(QStringLiteral("in/one.txt"))});

    ASSERT_EQ(Script->Dialogs.size(), 2u);  // Open, then the add dialog
    EXPECT_TRUE(Script->Dialogs[1].Dialog.Options & ofAllowMultiSelect);
    const TTorvaEntriesEntry* Added = Entry(StoredName(QStringLiteral("in/one.txt")));
    ASSERT_NE(Added, nullptr);
    EXPECT_EQ(Added->Index(), Form->Torva1.Entries().Count() - 1);
    EXPECT_EQ(Added->LocalOffset(), OldDirectory);  // written where the directory began
    EXPECT_EQ(Added->UnpackedSize(), uint32_t(Content.size()));
    // Deflated at the highest level: no larger than zlib's level 9 (libdeflate's is smaller).
    EXPECT_EQ(Added->CentralRecord().Method, 8);
    EXPECT_GT(Added->PackedSize(), 0u);
    EXPECT_LE(Added->PackedSize(), zipbuilder::RawDeflate(Content.toStdString(), 9).size());
    EXPECT_EQ(Added->CentralRecord().Flags, 0);
    EXPECT_EQ(Form->ProgressBar->value(), 0);

    // The views were refilled: the tree has the file's folders, the list shows it there.
    const QString Folder =
        QFileInfo(Path(QStringLiteral("in/one.txt"))).absolutePath().mid(1).replace(u'/', u'\\') + u'\\';
    Tree().SelectFolder(Folder);
    EXPECT_EQ(Tree().GetSelectedFolder(), Folder);
    EXPECT_EQ(Captions(), (QStringList{"..", "one.txt"}));
    ExpectUnzipTestPasses();
}

TEST_F(AddFiles, SeveralFilesAndAFolderAreAddedAsOneBatch) {
    WriteFile(QStringLiteral("in/b.txt"), "bee");
    WriteFile(QStringLiteral("in/a.txt"), "ay");
    WriteFile(QStringLiteral("in/tree/x/deep.txt"), "deep");
    WriteFile(QStringLiteral("in/tree/.hidden"), "h");
    int Changes = 0;
    auto Refresh = std::move(Form->Torva1.OnZipChange);
    Form->Torva1.OnZipChange = [&](TTorva& Sender, int Code) {
        ++Changes;
        Refresh(Sender, Code);
    };

    AddThroughDialog(
        {Path(QStringLiteral("in/b.txt")), Path(QStringLiteral("in/a.txt")), Path(QStringLiteral("in/tree"))});

    EXPECT_EQ(Changes, 1);
    const QStringList Names = EntryNames();
    ASSERT_EQ(Names.size(), 2 + 2 + 4);  // zip -r's folders and files, then the four added
    EXPECT_EQ(Names.mid(Names.size() - 4),
              (QStringList{StoredName("in/b.txt"), StoredName("in/a.txt"), StoredName("in/tree/.hidden"),
                           StoredName("in/tree/x/deep.txt")}));
    EXPECT_TRUE(Form->StatusPanel1->text().isEmpty());
    ExpectUnzipTestPasses();
}

TEST_F(AddFiles, AFileOfTheSameNameInOtherLetterCaseReplacesTheEntry) {
    WriteFile(QStringLiteral("in/readme.txt"), "new readme");
    // An archive whose entry differs from the file's full path only in letter case.
    const std::string Stored = StoredName(QStringLiteral("in/README.TXT")).toStdString();
    Archive = BuildZip(QStringLiteral("case.zip"), {{"first.txt", "1"}, {Stored, "old README"}, {"last.txt", "3"}});
    Open(Archive);

    AddThroughDialog({Path(QStringLiteral("in/readme.txt"))});

    const QStringList Names = EntryNames();
    EXPECT_EQ(Names, (QStringList{"first.txt", "last.txt", StoredName("in/readme.txt")}));
    EXPECT_EQ(enginetest::Extract(Form->Torva1.Entries().Items(2)), "new readme");
    ExpectUnzipTestPasses();
}

TEST_F(AddFiles, FilesThatDidNotMakeItAreCountedInTheStatusBar) {
    WriteFile(QStringLiteral("in/1.txt"), "1");
    WriteFile(QStringLiteral("in/3.txt"), "3");
    // A pipe stops the batch: it is no regular file. The file after it is never reached.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path(QStringLiteral("in/2.pipe"))).constData(), 0600), 0);
    const int Before = Form->Torva1.Entries().Count();

    AddThroughDialog(
        {Path(QStringLiteral("in/1.txt")), Path(QStringLiteral("in/2.pipe")), Path(QStringLiteral("in/3.txt"))});

    EXPECT_EQ(Form->Torva1.Entries().Count(), Before + 1);
    EXPECT_NE(Entry(StoredName(QStringLiteral("in/1.txt"))), nullptr);
    EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" 2 files were not added to the archive."));
    EXPECT_TRUE(Script->MessagesWithCaption(QStringLiteral("Error")).empty());  // the batch reports no error
    ExpectUnzipTestPasses();

    // A chosen file that is gone by the time it is added is skipped, and counted.
    AddThroughDialog({Path(QStringLiteral("in/3.txt")), Path(QStringLiteral("in/gone.txt"))});
    EXPECT_NE(Entry(StoredName(QStringLiteral("in/3.txt"))), nullptr);
    EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" 1 file was not added to the archive."));
}

// The add dialog adds into the folder shown under the files' own names, as dropping them
// does; its option "Keep the files' folders" is offered with the state chosen last.
TEST_F(AddFiles, TheDialogAddsIntoTheShownFolderByOwnNamesAndRemembersTheOption) {
    WriteFile(QStringLiteral("in/one.txt"), "one");
    WriteFile(QStringLiteral("in/pack/sub/s.txt"), "in a folder");
    Tree().SelectFolder(QStringLiteral("docs\\"));
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("in/one.txt")), Path(QStringLiteral("in/pack"))});
    Form->AddFiletoZip1->trigger();
    ASSERT_EQ(Script->Dialogs.back().Dialog.OptionText, QStringLiteral("&Keep the files' folders"));
    EXPECT_FALSE(Script->Dialogs.back().Dialog.Option);  // by default the files' own names
    EXPECT_NE(Entry(QStringLiteral("docs/one.txt")), nullptr);
    EXPECT_NE(Entry(QStringLiteral("docs/pack/sub/s.txt")), nullptr);
    EXPECT_EQ(Tree().GetSelectedFolder(), QStringLiteral("docs\\"));
    EXPECT_EQ(Captions(), (QStringList{"..", "old", "pack", "one.txt"}));

    // Checked once, the option stays checked for the next add (kept in the settings).
    AddThroughDialog({Path(QStringLiteral("in/one.txt"))});
    EXPECT_NE(Entry(StoredName(QStringLiteral("in/one.txt"))), nullptr);
    Script->FileAnswers.push_back(std::nullopt);  // cancelled
    Form->AddFiletoZip1->trigger();
    EXPECT_TRUE(Script->Dialogs.back().Dialog.Option);
    EXPECT_TRUE(QSettings().value(QStringLiteral("Add/KeepFolders")).toBool());

    // Add Folder: the chosen folder goes into the shown folder with its files.
    Tree().SelectFolder(QStringLiteral("docs\\old\\"));
    Script->FolderAnswers.push_back(Path(QStringLiteral("in/pack")));
    Form->AddFolder1->trigger();
    EXPECT_EQ(Script->Browses.back().Title, QStringLiteral("Add Folder to Zip"));
    EXPECT_NE(Entry(QStringLiteral("docs/old/pack/sub/s.txt")), nullptr);
    EXPECT_EQ(Captions(), (QStringList{"..", "pack", "note.txt"}));
    ExpectUnzipTestPasses();
}

TEST_F(AddFiles, InsertPutsTheFileIntoTheSelectedFolder) {
    WriteFile(QStringLiteral("in/ins.txt"), "inserted");
    const int Before = Form->Torva1.Entries().Count();

    Tree().SelectFolder(QString());  // the root: the bare file name
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("in/ins.txt"))});
    Form->Insertfileinselectedfolder1->trigger();
    ASSERT_NE(Entry(QStringLiteral("ins.txt")), nullptr);

    Tree().SelectFolder(QStringLiteral("docs\\old\\"));
    Form->ProgressBar->setValue(3);
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("in/ins.txt")), Path(QStringLiteral("top.txt"))});
    Form->Insertfileinselectedfolder1->trigger();
    EXPECT_NE(Entry(QStringLiteral("docs/old/ins.txt")), nullptr);  // the first chosen file only
    EXPECT_EQ(Form->Torva1.Entries().Count(), Before + 2);
    EXPECT_EQ(Form->ProgressBar->value(), 0);
    // The list shows the folder the file went into.
    EXPECT_EQ(Tree().GetSelectedFolder(), QStringLiteral("docs\\old\\"));
    EXPECT_EQ(Captions(), (QStringList{"..", "ins.txt", "note.txt"}));
    ExpectUnzipTestPasses();

    // Cancelled: nothing changes, the progress bar is still reset.
    Form->ProgressBar->setValue(3);
    Form->Insertfileinselectedfolder1->trigger();
    EXPECT_EQ(Form->Torva1.Entries().Count(), Before + 2);
    EXPECT_EQ(Form->ProgressBar->value(), 0);
}

TEST_F(AddFiles, WithoutAnArchiveNeitherCommandShowsADialog) {
    Form->CloseZipArchive1->trigger();
    const size_t Dialogs = Script->Dialogs.size();
    Form->AddFiletoZip1->trigger();
    Form->AddFolder1->trigger();
    Form->Insertfileinselectedfolder1->trigger();
    EXPECT_EQ(Script->Dialogs.size(), Dialogs);
    EXPECT_TRUE(Script->Browses.empty());
}

TEST_F(AddFiles, FilesDroppedOnTheListGoIntoTheShownFolder) {
    WriteFile(QStringLiteral("drop/d.txt"), "dropped");
    WriteFile(QStringLiteral("drop/pack/sub/s.txt"), "in a folder");
    Tree().SelectFolder(QStringLiteral("docs\\"));
    ASSERT_EQ(List().FilterFolder(), QStringLiteral("docs\\"));

    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Path(QStringLiteral("drop/d.txt"))),
                  QUrl::fromLocalFile(Path(QStringLiteral("drop/pack")))});
    QWidget* Viewport = List().ReportView()->viewport();
    QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &Drop);

    EXPECT_NE(Entry(QStringLiteral("docs/d.txt")), nullptr);
    EXPECT_NE(Entry(QStringLiteral("docs/pack/sub/s.txt")), nullptr);
    EXPECT_EQ(Tree().GetSelectedFolder(), QStringLiteral("docs\\"));
    EXPECT_EQ(Captions(), (QStringList{"..", "old", "pack", "d.txt"}));
    ExpectUnzipTestPasses();

    // With no archive open, a dropped archive is opened.
    Form->CloseZipArchive1->trigger();
    QMimeData ZipFile;
    ZipFile.setUrls({QUrl::fromLocalFile(Archive)});
    QDragEnterEvent OpenEnter(QPoint(5, 5), Qt::CopyAction, &ZipFile, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &OpenEnter);
    EXPECT_TRUE(OpenEnter.isAccepted());
    QDropEvent OpenDrop(QPointF(5, 5), Qt::CopyAction, &ZipFile, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &OpenDrop);
    EXPECT_TRUE(Form->Torva1.IsZipFile());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo   ") + Archive);

    // Text without file URLs is refused.
    QMimeData Text;
    Text.setText(QStringLiteral("hello"));
    QDragEnterEvent TextEnter(QPoint(5, 5), Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &TextEnter);
    EXPECT_FALSE(TextEnter.isAccepted());
}

TEST_F(AddFiles, SelectedFilesDragOutAsTemporaryCopies) {
    SelectOnly({"top.txt"});
    std::unique_ptr<QMimeData> Data(Form->SelectedAsFileUrls());
    ASSERT_TRUE(Data);
    ASSERT_EQ(Data->urls().size(), 1);
    const QString Copy = Data->urls().first().toLocalFile();
    EXPECT_EQ(QFileInfo(Copy).fileName(), QStringLiteral("top.txt"));
    EXPECT_EQ(ReadFile(Copy), QByteArray("top"));
    EXPECT_TRUE(Form->TempFiles.contains(Copy));

    SelectOnly({"docs"});  // a folder item alone: nothing to drag
    EXPECT_EQ(Form->SelectedAsFileUrls(), nullptr);
}

}  // namespace
