// TForm1: the main window. It owns the archive component Torva1, the folder tree
// TorvaTreeView1 and the file list TorvaListView1, with the toolbar, the filter and find bar,
// the menus and the status bar of its form (resources/Unit1.ui).
//
// Every change of the archive reaches the window through Torva1.OnZipChange, and
// Torva1ZipChange refills both views from the whole entry collection; commands never refresh
// the views themselves. Every command runs through RunCommand, which shows any error in an
// error box so that no exception crosses Qt's event loop.
//
// The commands live in three files: Unit1.cpp (start, open, new, close, refresh, opening,
// viewing and extracting entries), Unit1Edit.cpp (adding, inserting, deleting, saving the
// archive under another name, the integrity test) and Unit1Find.cpp (selection, filter, find).
#pragma once

#include "Cancelled.h"
#include "FolderMembers.h"
#include "Interaction.h"
#include "PutBackWatch.h"
#include "Torva.h"
#include "ui_Unit1.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <vector>

class QFileSystemWatcher;
class QProgressBar;
class QTimer;
class QLabel;
class QLineEdit;
class QMimeData;
class QTreeWidgetItem;
class TExtractReport;
class TWorkRunner;

// BrowseForFolder's flag: only file-system folders can be chosen (the only kind there is here).
constexpr unsigned BIF_RETURNONLYFSDIRS = 0x0001;

class TArchiveRows;  // the views' rows and names over the entry collection (Unit1.cpp)

class TForm1 : public QMainWindow, public Ui_TForm1 {
    Q_OBJECT

public:
    // Builds the window from its form and runs FormCreate. Interaction answers every dialog
    // and message; nullptr installs the program's own (Qt dialogs and the desktop).
    explicit TForm1(std::unique_ptr<TInteraction> Interaction = nullptr, QWidget* Parent = nullptr);
    // Runs FormDestroy (the temporary copies are deleted).
    ~TForm1() override;

    // ---- Components and run-time state -------------------------------------------------
    TTorva Torva1;
    QProgressBar* ProgressBar = nullptr;  // created by FormCreate, lies over the first panel
    QLabel* StatusPanel1 = nullptr;       // the status bar's second panel: the focused entry's name
    QLabel* StatusSummary = nullptr;      // under the idle progress bar: entries, sizes, selection
    QString StatusSimpleText;             // the text TorvaListView1Change composed last
    QStringList TempFiles;                // temporary copies handed to other programs
    QString LastFolder;                   // the folder chosen last in the folder browser
    TFileDialog OpenDialog1;              // open an archive
    TFileDialog SaveDialog1;              // new archive, save as, save an entry
    TFileDialog OpenDialog2;              // files to add or insert
    TImageList ImageList1;                // list: folder and file-type images (both sizes)
    QList<QIcon> ImageList2;              // tree: 0 folder, 1 open folder, 2 archive, 3 file
    QList<QIcon> ImageList3;              // toolbar pictures, by the toolbar's icon numbers

    TInteraction& Interaction() { return *FInteraction; }
    void SetInteraction(std::unique_ptr<TInteraction> Value) { FInteraction = std::move(Value); }

    // Runs Command; an error it raises is shown in an error box (caption "Error") and the
    // program goes on. Every menu item, button, key and view event runs through here; no
    // exception crosses Qt's event loop or its signal dispatch.
    void RunCommand(const std::function<void()>& Command);

    // Runs Work (engine calls only, no widgets) on the window's work runner, a worker thread
    // while the window keeps repainting; after some time a dialog titled What shows the
    // progress, with a Cancel button when Cancellable (the work then fails with ECancelled
    // at its next progress report or entry). The engine's change notifications of the work
    // are delivered afterwards, in their order; an error of the work is raised here. Work
    // inside work runs in place.
    void RunLong(const QString& What, bool Cancellable, const std::function<void()>& Work);
    void CancelWork();  // what the Cancel button does
    bool Working() const;
    // Asks a question (Question shows it over Over) on the window's thread, also from the
    // work's thread, which waits for the answer; no progress dialog covers it.
    void Ask(const std::function<void(QWidget* Over)>& Question);
    TWorkRunner& Runner() { return *FRunner; }

    // Opens Path as Open does after its dialog (used for the program's archive argument).
    void OpenArchive(const QString& Path);

    // ---- Program start, window and refresh ---------------------------------------------
    void FormCreate();
    void FormDestroy();
    void OpenZipArchive1Click();
    void NewZipArchive1Click();
    void CloseZipArchive1Click();
    void Torva1ZipChange(TTorva& Sender, int ChangeType);
    void TorvaTreeView1Change(QTreeWidgetItem* Node);
    int TorvaTreeView1GetImageIndex(QTreeWidgetItem* Node) const;
    int TorvaTreeView1GetSelectedIndex(QTreeWidgetItem* Node) const;
    void Torva1CompressFile(TTorva& Sender, int32_t Current, int32_t Total);
    void Torva1DecompressFile(TTorva& Sender, int32_t Current, int32_t Total);
    void LargeIcons1Click();
    void SmallIcons1Click();
    void List1Click();
    void Report1Click();
    // An item of the list changed its state (Item: the focused item, -1 for none): composes
    // the status text of that item and shows it in the status bar's second panel.
    void TorvaListView1Change(int Item);

    // ---- Opening, viewing, extracting (Unit1.cpp) ---------------------------------------
    void TorvaListView1DblClick();
    // Key is a Qt::Key; Enter is swallowed (Key set to 0) and runs TorvaListView1DblClick.
    void TorvaListView1KeyPress(int& Key);
    void ViewwithNotepad1Click();
    void TorvaTreeView1DblClick();
    void SaveSelectedFileas1Click();
    void ExtractSelectedFiles1Click();
    void ExtractAllFiles1Click();
    // Extract with nothing selected says so; a finished extraction says how many files it
    // wrote where (status bar).
    void TellNothingSelected();
    void TellExtracted(const TExtractReport& Report, const QString& Folder);
    // The chosen folder, or "" when cancelled; remembers it in LastFolder.
    QString BrowseForFolder(const QString& Title, unsigned Flags);

    // ---- Editing and the integrity test (Unit1Edit.cpp) ---------------------------------
    void AddFiletoZip1Click();
    // Add Folder...: a folder chosen in the folder browser goes into the shown folder with
    // its files below it, as dropping it does.
    void AddFolder1Click();
    // Adds the files at Paths (a folder: the files below it, under the folder's name) into
    // the folder the list shows, under their own names.
    void AddIntoShownFolder(const QStringList& Paths);
    void Insertfileinselectedfolder1Click();
    void DeleteSelectedFilesfrpmZip1Click();
    void Deletefolder1Click();
    void Saveas1Click();
    void TestZipIntegrity1Click();
    // Drag and drop on the file list: files dropped from outside are added into the shown
    // folder (DropFiles); selected entries dragged out are extracted to temporary copies that
    // the drop target receives as file URLs (DragSelectedOut). FormCreate sets it up.
    void SetUpDragAndDrop();
    void DropFiles(const QStringList& Paths);
    void DragSelectedOut(QWidget* Source);
    QMimeData* SelectedAsFileUrls();  // the selected files as temporary copies; nullptr: none

    // ---- Selection, filter and find (Unit1Find.cpp) -------------------------------------
    void SelectAll1Click();
    void DelesectAll1Click();
    void InvertSelection1Click();
    void Button1Click();
    void Edit1KeyPress(int& Key);  // Enter: swallowed, presses Button1
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Edit2KeyPress(int& Key);  // Enter: swallowed, presses Button4
    void Find1Click();
    // The search of Find and of the find window's Find Next, with MaskField the field the
    // mask came from (it gets the keyboard focus at the end).
    void FindNext(QLineEdit& MaskField);
    // False for an empty Name; true for the mask "*.*"; otherwise the wildcard match.
    static bool NameMatches(const QString& Name, const QString& Mask);

    // ---- Desktop conventions (Unit1Desktop.cpp) -----------------------------------------
    void Quit1Click();
    // The parent of the list's folder, as ".." does; also Backspace in the list.
    void UpOneFolder1Click();
    // Shows the archive comment for editing and writes it back when it was changed.
    void ArchiveComment1Click();
    QStringList RecentFiles() const;  // the archives opened last, newest first
    void AddRecentFile(const QString& Path);
    void UpdateRecentFiles();
    // The status summary: entries, total and packed size, and the selection.
    void UpdateStatusSummary();
    // Commands that need an open archive are enabled only while one is open.
    void UpdateActions();
    // A Find that matched nothing says so in the status bar.
    void TellNoMatch(const QString& Mask);
    // The folder path one level up ("" stays "").
    static QString ParentFolderOf(QString Folder);

    // ---- Properties, repair, split archives (Unit1Repair.cpp) ---------------------------
    // Shows the open archive's properties in a window of their own (TPropertiesDialog).
    void Properties1Click();
    // Asks for a damaged archive and a new name, salvages the damaged archive into a new
    // archive there (ops::RepairArchive) and shows what came back (TRepairReportDialog).
    void RepairArchive1Click();
    // True, having told the user, when the open archive is a split archive, which is read
    // as one and never changed; the user may save it as one joined archive (Save As) then.
    bool RefusedOnSplitArchive();

    // ---- Putting edited entries back (Unit1PutBack.cpp) ---------------------------------
    // Watches the temporary copy Copy of the entry at EntryIndex, just handed to another
    // program, for saves.
    void WatchForPutBack(const QString& Copy, int EntryIndex);
    // A watched copy was saved: asks "Update NAME in the archive?" and, on Yes, replaces the
    // entry with the copy; on No the save stays pending.
    void CopySaved(const QString& Copy);
    // Replaces the entries of Copies with the copies' bytes (one change for each kind:
    // plain, and encrypted with the archive's password). False when the user cancelled or
    // the archive cannot be changed; the copies then stay pending.
    bool PutBackCopies(const QList<TPutBackWatch::TCopy>& Copies);
    // Before the archive closes (Close, Open, New, quitting): asks about the copies saved
    // and not put back, and puts them back on Yes. False when the user cancelled (or the
    // put-back did not happen): the archive stays open.
    bool PutBackBeforeClosing();
    // Before an entry is copied again to Copy: a copy there with changes not put back is
    // asked about first. False when it was to be put back and that did not happen.
    bool PutBackBeforeReplacing(const QString& Copy);
    TPutBackWatch* PutBackWatch() const { return FPutBack; }

    // ---- Passwords (Unit1Password.cpp) --------------------------------------------------
    // Makes Torva1's password open Entry when it is encrypted, asking in the password dialog
    // as long as none is remembered or the one remembered is wrong ("wrong password for
    // NAME"). The password stays for the open archive only. False when the user cancelled.
    bool EnsurePassword(TTorvaEntriesEntry& Entry);
    // The same for the first encrypted entry of the archive, if there is one.
    bool EnsureArchivePassword();
    // For an extraction of many entries: EnsurePassword for each encrypted entry, asked from
    // the work's thread, so entries with another password are asked for again; after a
    // cancelled question the others are not asked for.
    std::function<void(TTorvaEntriesEntry&)> PasswordForEach();
    // Runs Add with the added entries encrypted (WinZip AES-256) when "Protect with a
    // password" is checked, asking for the password when none is remembered. False when
    // the user cancelled (nothing was added).
    bool AddProtected(const std::function<void()>& Add);

    // ---- Helpers shared by the commands -------------------------------------------------
    // True when the list item at Row (display order) is a folder item or "..".
    bool IsFolderItem(int Row) const;
    // The entries of the items selected in the list, with their names below the shown
    // folder: what Extract Selected writes and Delete Selected removes.
    std::vector<ops::TSelectedEntry> SelectedEntries();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void ConnectCommands();
    void SetUpIcons();
    void SetUpMnemonics();
    void SetUpShortcutPrecedence();
    void ApplyThemeColours();   // Unit1Theme.cpp
    void FitToolbarCaptions();  // Unit1Theme.cpp
    void RestoreSettings();
    void SaveSettings();
    // The icon of a tree node: the images of TorvaTreeView1GetImageIndex (normal) and
    // TorvaTreeView1GetSelectedIndex (selected), one icon per pair.
    QIcon TreeIcon(QTreeWidgetItem* Node);
    void ShowListMenu(const QPoint& Pos);
    void ShowTreeMenu(const QPoint& Pos);
    void ShowError(const QString& Message);
    // Connects Signal of Sender to Handler, run through RunCommand.
    template <typename Sender, typename Signal>
    void OnCommand(Sender* Object, Signal Event, void (TForm1::*Handler)());
    // The PopupMenu2 item that carries Key, or nullptr.
    QAction* ListShortcutAction(const QKeySequence& Key) const;

    // Opening, viewing: the private temporary folder of this run and the copy of an entry.
    QString PrivateTempFolder();
    // Where the temporary copy of the entry shown as Caption goes.
    QString CopyPathFor(const QString& Caption);
    // "" when the entry's data is damaged (Report has it then).
    QString MakeTemporaryCopy(int EntryIndex, const QString& Caption, TExtractReport& Report);
    // Copies the entry and hands it to the desktop; false when that failed (reported).
    bool OpenEntryWithShell(int EntryIndex, const QString& Caption);

    // Watching the open archive file (Unit1Watch.cpp): when another program changed it, the
    // archive is read again and the views follow.
    void SetUpArchiveWatch();
    void WatchArchiveFile();
    void ArchiveFileChanged();
    void SetUpPutBack();  // Unit1PutBack.cpp

    std::unique_ptr<TInteraction> FInteraction;
    QFileSystemWatcher* FArchiveWatcher = nullptr;
    QTimer* FSettleTimer = nullptr;     // a look at the archive file after a burst of its changes
    TPutBackWatch* FPutBack = nullptr;  // the copies handed to other programs, watched for saves
    // The parts of an open split archive as they were when it was read: size, times and
    // file, so a change of any of them reads the archive again.
    struct TPartStamp {
        QString Path;
        torva::base::TFileStamp Stamp;
        bool operator==(const TPartStamp&) const = default;
    };
    std::vector<TPartStamp> FSplitParts;
    static TPartStamp PartStampOf(const QString& Path);
    QString FTempFolder;       // private folder of this run's temporary copies
    QString FLastAddFolder;    // the folder Add Folder added last
    int FTempFolderLock = -1;  // holds its lock (see PrivateTempFolders.h)
    struct TRunningCommand {
        int Level;      // the event-loop level it runs at
        QString Error;  // the first error of a command it started, shown when it ends
    };
    QList<TRunningCommand> FCommands;  // the commands running now, innermost last
    bool FDestroyed = false;
    TWorkRunner* FRunner = nullptr;  // runs the window's long work
    bool FCloseWhenIdle = false;     // closing was asked for while work ran: close once it ends
    // Closes the window (queued) when closing was asked for and no work runs any more.
    void CloseIfAsked();

    // The rows and names both views are filled from, over the entry collection.
    std::shared_ptr<TArchiveRows> MakeViewRows();
    // Made on the worker thread at the end of long work that changed the archive, so the
    // refresh on the window's thread only fills the views; empty otherwise.
    std::shared_ptr<TArchiveRows> FPreparedRows;
    // What the views were filled from last; detached at the next change.
    std::shared_ptr<TArchiveRows> FShownRows;
    // While the change notifications of one work are replayed, every one but the last
    // leaves the views empty: the last one fills them once.
    bool FSkipViewFill = false;
    // The tree's icons, made once per pair of image indexes (normal, selected) at one size:
    // every node of a kind shares the same icon.
    std::map<std::pair<int, int>, QIcon> FTreeIcons;
    QSize FTreeIconSize;
};

extern TForm1* Form1;
