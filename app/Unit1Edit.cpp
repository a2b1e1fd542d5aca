// The main window's editing commands: adding files (from the add dialog and by dropping them
// on the list), inserting a file into the selected folder, deleting selected items or a
// whole folder, saving the archive under another name, and the integrity test. Dragging
// list items out onto a file manager extracts them there.
#include "Unit1.h"
#include "TorvaJoined.h"

#include "AtomicFile.h"
#include "ExtractReport.h"
#include "FolderMembers.h"
#include "NameCodec.h"
#include "TreeFiles.h"
#include "Unit2.h"
#include "WorkRunner.h"
#include "base_files.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QTreeView>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

namespace {

const char* const QuestionCaption = QT_TRANSLATE_NOOP("TForm1", "Question");
const QString KeepFoldersKey = QStringLiteral("Add/KeepFolders");

// File-system paths reach the engine in the local 8-bit encoding; entry names the window
// makes itself are UTF-8, which is how the views decode them again.
std::string FilePathBytes(const QString& Path) { return QFile::encodeName(Path).toStdString(); }

std::string NameBytes(const QString& Name) { return Name.toUtf8().toStdString(); }

// The files at or below Path: Path itself when it is no folder, the files inside it
// (sorted, recursively; pipes, sockets and devices left out) when it is a folder. Each comes with its path relative to
// the folder's parent ("docs/a/b.txt" for the folder "docs"), or its bare name for a file.
struct TFoundFile {
    QString Path;
    QString Relative;
};

QList<TFoundFile> FilesAt(const QString& Path) {
    const QFileInfo Info(Path);
    if (!Info.isDir()) return {{Path, Info.fileName()}};
    // A walk that stops early adds what it found, as a file manager's copy would.
    QList<TFoundFile> Found;
    for (const ops::TTreeFile& File : ops::FilesBelow(FilePathBytes(Path)).Files)
        Found.append({QFile::decodeName(File.Path.c_str()), QFile::decodeName(File.Relative.c_str())});
    return Found;
}

// True when Path names the very file the archive is open from (same device and inode).
bool IsOpenArchiveFile(TTorva& Archive, const std::string& Path) {
    auto* Stream = dynamic_cast<TFileStream*>(Archive.ZipStream());
    // Any part of an open split archive.
    if (const TJoinedStream* Joined = torva::SplitArchiveOf(Archive))
        for (const std::string& Part : Joined->PartNames)
            if (torva::base::SameFile(Path, Part)) return true;
    return Stream && torva::base::NameHoldsFile(Path, Stream->Handle());
}

// The stored form of a name for comparing: the engine's form, without a leading "/".
std::string ComparableName(const std::string& Name) {
    std::string Result = ToZipName(Name);
    Result.erase(0, Result.find_first_not_of('/'));
    return Result;
}

// How many of the files handed to AddFiles did not reach the archive. The batch adds its
// files in order and appends each new entry at the end of the collection; a failure stops
// it there. So the files that made it are the first ones of the list (less those that did
// not exist), and their entries end the collection in the same order.
int CountNotAdded(TTorva& Archive, const TStringList& Paths, bool AllProcessed) {
    std::vector<std::string> Names;  // stored names of the files that exist, in order
    for (const std::string& Path : Paths) {
        struct stat Info {};
        if (::stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) Names.push_back(ComparableName(Path));
    }
    if (AllProcessed) return int(Paths.size() - Names.size());
    TTorvaEntries& Entries = Archive.Entries();
    const size_t Count = size_t(Entries.Count());
    auto TailMatches = [&](size_t Added) {
        if (Added > Count) return false;
        for (size_t j = 0; j < Added; ++j)
            if (!SameTextIgnoringCase(ComparableName(Entries.Items(int(Count - Added + j)).FileName()), Names[j]))
                return false;
        return true;
    };
    size_t Added = Names.size();
    while (Added > 0 && !TailMatches(Added)) --Added;
    return int(Paths.size() - Added);
}

// Shown in the status bar's second panel, where it stays until the list's focus moves.
void TellNotAdded(TForm1& Form, int NotAdded) {
    if (NotAdded <= 0) return;
    Form.StatusPanel1->setText(NotAdded == 1 ? TForm1::tr(" 1 file was not added to the archive.")
                                             : TForm1::tr(" %1 files were not added to the archive.").arg(NotAdded));
}

// The refresh after a change clears the tree, which takes the list back to the top folder;
// this puts the list back on the folder it showed before.
class TKeepShownFolder {
public:
    explicit TKeepShownFolder(TForm1& Form)
        : FForm(Form), FFiltered(Form.TorvaListView1->Filtered()), FFolder(Form.TorvaListView1->FilterFolder()) {}
    void Restore() {
        if (FFiltered && FForm.TorvaListView1->Filtered() && FForm.Torva1.IsZipFile())
            FForm.TorvaTreeView1->SelectFolder(FFolder);
    }
    const QString& Folder() const { return FFolder; }

private:
    TForm1& FForm;
    bool FFiltered;
    QString FFolder;
};

// Sets the progress bar back to 0 when the command ends, however it ends.
struct TResetProgress {
    QProgressBar* Bar;
    ~TResetProgress() {
        if (Bar) Bar->setValue(0);
    }
};

// Watches the file list's viewports for files dragged in from outside and for a drag of
// selected items out of the list.
class TListDragDrop : public QObject {
public:
    explicit TListDragDrop(TForm1& Form) : QObject(&Form), FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TForm1& FForm;
    QPoint FPressPos{-1, -1};
    bool FPressOnSelected = false;
};

}  // namespace

// ---- Add Files ---------------------------------------------------------------------------

void TForm1::AddFiletoZip1Click() {
    if (!Torva1.IsZipFile() || RefusedOnSplitArchive()) return;
    const TResetProgress Reset{ProgressBar};

    OpenDialog2.Title = tr("Add Files to Zip");
    // Files are added into the folder the list shows under their own names, as dropping
    // them does; "Keep the files' folders" stores each under its path (less the leading
    // "/"), which carries the user's own folder layout into the archive. The choice stays.
    QSettings Settings;
    OpenDialog2.OptionText = tr("&Keep the files' folders");
    OpenDialog2.Option = Settings.value(KeepFoldersKey, false).toBool();
    const bool Confirmed = Interaction().ExecuteFileDialog(this, OpenDialog2);
    Settings.setValue(KeepFoldersKey, OpenDialog2.Option);
    OpenDialog2.OptionText.clear();
    if (!Confirmed) return;
    if (!OpenDialog2.Option) {
        AddIntoShownFolder(OpenDialog2.Files);
        return;
    }

    // A chosen folder stands for the files inside it, recursively.
    TStringList Paths;
    for (const QString& Chosen : OpenDialog2.Files)
        for (const TFoundFile& File : FilesAt(Chosen)) Paths.push_back(FilePathBytes(File.Path));
    if (Paths.empty()) return;

    TKeepShownFolder Shown(*this);
    int NotAdded = 0;
    const bool Added = AddProtected([&] {
        RunLong(tr("Adding files"), true, [&] {
            if (Paths.size() == 1) {
                NotAdded = Torva1.Entries().AddFile(Paths.front()) ? 0 : 1;
            } else {
                const bool AllProcessed = Torva1.Entries().AddFiles(Paths);
                NotAdded = CountNotAdded(Torva1, Paths, AllProcessed);
            }
        });
    });
    if (!Added) return;
    Shown.Restore();
    TellNotAdded(*this, NotAdded);
}

void TForm1::AddFolder1Click() {
    if (!Torva1.IsZipFile() || RefusedOnSplitArchive()) return;
    const TResetProgress Reset{ProgressBar};
    const QString Folder = Interaction().BrowseForFolder(this, tr("Add Folder to Zip"), FLastAddFolder);
    if (Folder.isEmpty()) return;
    FLastAddFolder = Folder;
    AddIntoShownFolder({Folder});
}

// The files at Paths go into the folder the list shows under their own names, and a folder
// brings its files with their paths below it (its own name first).
void TForm1::AddIntoShownFolder(const QStringList& Paths) {
    TKeepShownFolder Shown(*this);
    const QString Folder = TorvaListView1->Filtered() ? Shown.Folder() : QString();
    std::vector<TTorvaEntries::TFileToAdd> Files;
    for (const QString& Path : Paths)
        for (const TFoundFile& File : FilesAt(Path)) {
            QString Name = Folder + File.Relative;
            Name.replace(QLatin1Char('/'), QLatin1Char('\\'));
            Files.push_back({FilePathBytes(File.Path), NameBytes(Name)});
        }
    if (Files.empty()) return;
    int NotAdded = 0;
    const bool Added = AddProtected([&] {
        RunLong(tr("Adding files"), true, [&] {
            // One change for all of them; a file that does not exist (any more) is not added.
            const TTorvaEntries::TBatchResult Result = Torva1.Entries().AddFileBatch(Files);
            WorkCancelPoint();  // a cancelled batch is reported as an error of the batch
            if (!Result.Error.empty()) throw EZipError(Result.Error);
            for (size_t i = 0; i < Result.Entries.size(); ++i)
                if (!Result.Entries[i] && Torva1.Entries().IndexOf(Files[i].NewFileName) < 0) ++NotAdded;
        });
    });
    if (!Added) return;
    Shown.Restore();
    TellNotAdded(*this, NotAdded);
}

// ---- Insert file in selected folder ------------------------------------------------------

void TForm1::Insertfileinselectedfolder1Click() {
    QTreeWidgetItem* Node = TorvaTreeView1->Selected();
    if (!Node || RefusedOnSplitArchive()) return;
    const TResetProgress Reset{ProgressBar};

    const QString Folder = TorvaTreeView1->GetSelectedFolder();
    OpenDialog2.Title = tr("Insert File in Selected Folder");
    if (!Interaction().ExecuteFileDialog(this, OpenDialog2)) return;
    const QString File = OpenDialog2.Files.isEmpty() ? OpenDialog2.FileName : OpenDialog2.Files.first();
    if (File.isEmpty()) return;
    const bool Added = AddProtected([&] {
        RunLong(tr("Adding a file"), true,
                [&] { Torva1.Entries().AddFile(FilePathBytes(File), NameBytes(Folder + QFileInfo(File).fileName())); });
    });
    if (!Added) return;
    // Show the folder the file went into.
    if (Torva1.IsZipFile()) TorvaTreeView1->SelectFolder(Folder);
}

// ---- Delete Selected Files ---------------------------------------------------------------

void TForm1::DeleteSelectedFilesfrpmZip1Click() {
    if (!Torva1.IsZipFile() || RefusedOnSplitArchive()) return;
    const std::vector<ops::TSelectedEntry> Chosen = SelectedEntries();
    // Nothing to delete (nothing selected, or only ".."): said so, nothing asked.
    if (Chosen.empty()) {
        Interaction().MessageBox(this, tr("No file is selected. Select the files and folders to delete in the list."),
                                 tr("Delete"), QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    // The question says how much goes: a folder counts with everything it holds.
    const QString Text =
        Chosen.size() == 1
            ? tr("Delete \"%1\" from the archive?").arg(ShownEntryText(Torva1.Entries().Items(Chosen.front().Index)))
            : tr("Delete these %1 entries from the archive?").arg(Chosen.size());
    if (Interaction().MessageBox(this, Text, tr(QuestionCaption), QMessageBox::Question,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) != QMessageBox::Yes)
        return;

    std::vector<int> IndexList = ops::IndexesOf(Chosen);
    TKeepShownFolder Shown(*this);
    RunLong(tr("Deleting"), false, [&] { Torva1.Remove(IndexList); });
    Shown.Restore();
}

// ---- Delete folder -----------------------------------------------------------------------

void TForm1::Deletefolder1Click() {
    if (RefusedOnSplitArchive()) return;
    if (Interaction().MessageBox(this, tr("Are you sure to delete selected folder from archive?"), tr(QuestionCaption),
                                 QMessageBox::Question,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    QTreeWidgetItem* Node = TorvaTreeView1->Selected();
    if (!Node || TTorvaTreeView::NodeValue(Node) == -2 || !Node->parent()) return;
    const std::string Folder = TorvaTreeView1->GetSelectedFolder().toUtf8().toStdString();

    const bool WasFiltered = TorvaListView1->Filtered();
    TorvaListView1->hide();
    {
        struct TRestoreList {
            TTorvaListView* List;
            bool Filtered;
            ~TRestoreList() {
                try {
                    List->SetFiltered(Filtered);
                } catch (...) {
                    // An invalid filter wildcard: the next refresh reports it again.
                }
                List->show();
            }
        } Restore{TorvaListView1, WasFiltered};
        TorvaListView1->SetFiltered(false);

        std::vector<int> IndexList = ops::IndexesOf(ops::EntriesInFolder(Torva1.Entries(), Folder));
        if (!IndexList.empty()) RunLong(tr("Deleting"), false, [&] { Torva1.Remove(IndexList); });
    }

    QTreeWidgetItem* Now = TorvaTreeView1->Selected();
    TorvaTreeView1->SelectNode(nullptr);
    if (!Now && TorvaTreeView1->topLevelItemCount() > 0) Now = TorvaTreeView1->topLevelItem(0);
    if (Now) TorvaTreeView1->SelectNode(Now);
}

// ---- Save Zip Archive as -----------------------------------------------------------------

void TForm1::Saveas1Click() {
    SaveDialog1.Title = tr("Save Zip Archive as");
    if (!Interaction().ExecuteFileDialog(this, SaveDialog1)) return;
    const QString Target = SaveDialog1.FileName;
    const std::string Path = FilePathBytes(Target);
    // Saving over the open archive would copy it onto itself.
    if (IsOpenArchiveFile(Torva1, Path))
        throw EFCreateError(tr("Cannot create file \"%1\". It is the archive that is open now; choose another name.")
                                .arg(Target)
                                .toUtf8()
                                .toStdString());
    // Written beside the target and renamed over it once complete: cancelled or failed, the
    // target stays as it was and the archive stays open.
    RunLong(tr("Saving the archive"), true, [&] {
        ops::WriteFileAtomically(Path, true, [&](TStream& Out) {
            if (Torva1.IsZipFile())
                Torva1.SaveToStream(Out);
            else
                TTorva::WriteEmptyArchive(Out);
        });
    });
    RunLong(tr("Opening"), false, [&] { Torva1.Open(Path); });
    setWindowTitle(tr("Torva Demo   ") + Target);
}

// ---- Test Zip Archive Integrity ----------------------------------------------------------

void TForm1::TestZipIntegrity1Click() {
    if (!Torva1.IsZipFile()) return;
    auto Window = std::make_unique<TForm2>(this);
    Form2 = Window.get();
    Window->OnError = [this](const std::exception& Error) {
        const std::string Message = Error.what();
        RunCommand([&] { throw Exception(Message); });
    };
    struct TForget {
        ~TForget() { Form2 = nullptr; }
    } Forget;
    EnsureArchivePassword();  // cancelled: the encrypted entries are reported as skipped
    Window->TestArchive(Torva1);
    if (ProgressBar) ProgressBar->setValue(0);
}

// ---- Drag and drop -----------------------------------------------------------------------

void TForm1::SetUpDragAndDrop() {
    auto* Filter = new TListDragDrop(*this);
    for (QAbstractItemView* View : {static_cast<QAbstractItemView*>(TorvaListView1->ReportView()),
                                    static_cast<QAbstractItemView*>(TorvaListView1->IconView())}) {
        if (!View) continue;
        View->setAcceptDrops(true);
        View->viewport()->setAcceptDrops(true);
        View->viewport()->installEventFilter(Filter);
    }
}

// Files dropped from outside go into the folder the list shows, as Insert puts them, and a
// dropped folder brings its files with their paths below it. With no archive open, a single
// dropped file is opened as the archive.
void TForm1::DropFiles(const QStringList& Paths) {
    if (Paths.isEmpty()) return;
    if (!Torva1.IsZipFile()) {
        if (Paths.size() == 1 && QFileInfo(Paths.first()).isFile()) OpenArchive(Paths.first());
        return;
    }
    if (RefusedOnSplitArchive()) return;
    const TResetProgress Reset{ProgressBar};
    AddIntoShownFolder(Paths);
}

// The selected file items as temporary copies, handed to a drag as file URLs; a drop target
// (a file manager) copies them from there. The copies are deleted with the window's other
// temporary files. nullptr when no file item is selected.
QMimeData* TForm1::SelectedAsFileUrls() {
    if (!Torva1.IsZipFile()) return nullptr;
    QList<QUrl> Urls;
    TExtractReport Report;
    for (int Item : TorvaListView1->SelectedItems()) {
        if (IsFolderItem(Item)) continue;
        const int Index = TorvaListView1->Value(Item);
        if (Index < 0 || Index >= Torva1.Entries().Count()) continue;
        // A copy opened for editing at the same place is asked about before it is replaced.
        if (!PutBackBeforeReplacing(CopyPathFor(TorvaListView1->Caption(Item)))) continue;
        const QString Copy = MakeTemporaryCopy(Index, TorvaListView1->Caption(Item), Report);
        if (Copy.isEmpty()) continue;
        if (PutBackWatch() && PutBackWatch()->Find(Copy)) WatchForPutBack(Copy, Index);
        if (!TempFiles.contains(Copy)) TempFiles.append(Copy);
        Urls.append(QUrl::fromLocalFile(Copy));
    }
    if (ProgressBar) ProgressBar->setValue(0);
    Report.Tell(Interaction(), this);
    if (Urls.isEmpty()) return nullptr;
    auto* Data = new QMimeData;
    Data->setUrls(Urls);
    return Data;
}

void TForm1::DragSelectedOut(QWidget* Source) {
    QMimeData* Data = SelectedAsFileUrls();
    if (!Data) return;
    auto* Drag = new QDrag(Source);
    Drag->setMimeData(Data);
    Drag->exec(Qt::CopyAction, Qt::CopyAction);
}

bool TListDragDrop::eventFilter(QObject* Watched, QEvent* Event) {
    auto* Viewport = qobject_cast<QWidget*>(Watched);
    if (!Viewport) return false;
    switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* Drag = static_cast<QDragMoveEvent*>(Event);
            auto* Source = qobject_cast<QWidget*>(Drag->source());
            const bool FromOutside = !Source || !FForm.TorvaListView1->isAncestorOf(Source);
            bool Files = FromOutside && Drag->mimeData()->hasUrls();
            if (Files) {
                Files = false;
                for (const QUrl& Url : Drag->mimeData()->urls()) Files = Files || Url.isLocalFile();
            }
            if (Files) {
                Drag->setDropAction(Qt::CopyAction);
                Drag->accept();
            } else {
                Drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* Drop = static_cast<QDropEvent*>(Event);
            QStringList Paths;
            for (const QUrl& Url : Drop->mimeData()->urls())
                if (Url.isLocalFile()) Paths.append(Url.toLocalFile());
            Drop->setDropAction(Qt::CopyAction);
            Drop->accept();
            FForm.RunCommand([this, Paths] { FForm.DropFiles(Paths); });
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* Press = static_cast<QMouseEvent*>(Event);
            FPressPos = Press->button() == Qt::LeftButton ? Press->position().toPoint() : QPoint(-1, -1);
            FPressOnSelected = false;
            if (Press->button() == Qt::LeftButton)
                if (auto* View = qobject_cast<QAbstractItemView*>(Viewport->parentWidget())) {
                    const QModelIndex At = View->indexAt(FPressPos);
                    FPressOnSelected = At.isValid() && View->selectionModel() &&
                                       View->selectionModel()->isSelected(At.siblingAtColumn(0));
                }
            return false;
        }
        case QEvent::MouseMove: {
            auto* Move = static_cast<QMouseEvent*>(Event);
            if (!(Move->buttons() & Qt::LeftButton) || FPressPos.x() < 0) return false;
            if (!FPressOnSelected) return false;  // a rubber band or a new selection, as the list handles it
            if ((Move->position().toPoint() - FPressPos).manhattanLength() < QApplication::startDragDistance())
                return true;  // keeps the selection whole until the drag starts
            FPressPos = QPoint(-1, -1);
            FForm.RunCommand([this, Viewport] { FForm.DragSelectedOut(Viewport); });
            return true;
        }
        case QEvent::MouseButtonRelease:
            FPressPos = QPoint(-1, -1);
            return false;
        default:
            return false;
    }
}
