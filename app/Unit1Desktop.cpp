// The main window's desktop conventions: Quit, the menu titles' Alt keys, going up one folder (Alt+Up,
// Backspace in the list), the archive comment, recent archives in the File
// menu, the status summary, the feedback of a Find that matched nothing, and
// commands disabled while no archive is open.
#include "Unit1.h"

#include "NameCodec.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QSettings>
#include <QToolButton>

namespace {

const QString RecentKey = QStringLiteral("RecentFiles");
// At most eight entries also keep the number keys in the menu to the single digits 1 to 8.
constexpr int RecentCount = 8;

// Units step by 1024 with one decimal, so 1536 bytes show as 1.5 in the kilobyte unit, written the
// way the system locale writes numbers.
QString SizeText(quint64 Bytes) {
    return QLocale::system().formattedDataSize(qint64(Bytes), 1, QLocale::DataSizeTraditionalFormat);
}

}  // namespace

// Folder paths here end with a backslash. That last one is cut off first, so the search finds the
// one before it: "docs\a\" becomes "docs\a" and then "docs\". For "docs\" the search gives -1, so
// left(0) returns "", the top folder.
QString TForm1::ParentFolderOf(QString Folder) {
    if (!Folder.isEmpty()) {
        Folder.chop(1);
        Folder = Folder.left(Folder.lastIndexOf(u'\\') + 1);
    }
    return Folder;
}

// Goes through close() so that quitting passes closeEvent, as closing the window itself does.
void TForm1::Quit1Click() { close(); }

void TForm1::SetUpMnemonics() {
    // A letter underlined both in a menu title and on a toolbar button ("T&ools", "&Open")
    // would reach neither, the key being ambiguous: the menu title keeps it, as the menu
    // bar's keys come first in desktop programs.
    QList<QKeySequence> MenuKeys;
    for (QAction* Menu : MainMenu1->actions()) MenuKeys << QKeySequence::mnemonic(Menu->text());
    // Only the shortcut is taken away; the caption keeps its "&". Setting a button's text sets its
    // shortcut again from the mnemonic, so this has to run after the captions are set.
    for (QToolButton* Button : ToolBar1->findChildren<QToolButton*>())
        if (MenuKeys.contains(QKeySequence::mnemonic(Button->text()))) Button->setShortcut(QKeySequence());
}

void TForm1::UpOneFolder1Click() {
    // An empty filter folder is the top folder, which has no parent.
    if (!TorvaListView1->Filtered() || TorvaListView1->FilterFolder().isEmpty()) return;
    const QString Folder = ParentFolderOf(TorvaListView1->FilterFolder());
    TorvaListView1->SetFilterFolder(Folder);
    TorvaTreeView1->SelectFolder(Folder);
    if (TorvaListView1->Count() > 0) TorvaListView1->SetItemFocused(0);
}

void TForm1::ArchiveComment1Click() {
    if (!Torva1.IsZipFile()) return;
    QStringList Lines;
    for (const std::string& Line : Torva1.Comment()) Lines << DecodeName(Line);
    const QString Old = Lines.join(u'\n');
    QString Text = Old;
    if (!Interaction().EditText(this, tr("Archive Comment"), Text) || Text == Old) return;
    // Asked only once the text has changed, so the comment of a split archive can still be opened
    // and read.
    if (RefusedOnSplitArchive()) return;
    TStringList Value;
    // Splitting an empty string gives one empty line, so a cleared comment is passed on as an
    // empty list instead.
    if (!Text.isEmpty())
        for (const QString& Line : Text.split(u'\n')) Value.push_back(Line.toUtf8().toStdString());
    Torva1.SetComment(Value);
}

QStringList TForm1::RecentFiles() const { return QSettings().value(RecentKey).toStringList(); }

void TForm1::AddRecentFile(const QString& Path) {
    QStringList Files = RecentFiles();
    // The absolute path still opens when the program is started from another directory, and it
    // lets removeAll find an earlier entry for the same path, which then moves to the front.
    const QString Full = QFileInfo(Path).absoluteFilePath();
    Files.removeAll(Full);
    Files.prepend(Full);
    while (Files.size() > RecentCount) Files.removeLast();
    QSettings().setValue(RecentKey, Files);
    UpdateRecentFiles();
}

void TForm1::UpdateRecentFiles() {
    // Clearing deletes the old actions together with their connections.
    RecentFiles1->clear();
    const QStringList Files = RecentFiles();
    for (int i = 0; i < Files.size(); ++i) {
        const QString Path = Files[i];
        // The path is filled in last, so a "%1" inside a file name is not taken for a place
        // marker.
        QAction* Item =
            RecentFiles1->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(Path)));
        // The inner lambda holds its own copy of Path, so the path outlives this action if the
        // menu is rebuilt while the command runs.
        connect(Item, &QAction::triggered, this, [this, Path] { RunCommand([this, Path] { OpenArchive(Path); }); });
    }
    RecentFiles1->menuAction()->setEnabled(!Files.isEmpty());
}

void TForm1::UpdateStatusSummary() {
    // The label may not have been created yet.
    if (!StatusSummary) return;
    if (!Torva1.IsZipFile()) {
        StatusSummary->clear();
        return;
    }
    TTorvaEntries& Entries = Torva1.Entries();
    quint64 Size = 0, Packed = 0;
    for (int i = 0; i < Entries.Count(); ++i) {
        Size += Entries.Items(i).UnpackedSize();
        Packed += Entries.Items(i).PackedSize();
    }
    QString Text = Entries.Count() == 1 ? tr(" 1 entry") : tr(" %1 entries").arg(Entries.Count());
    Text += tr(", %1 (%2 packed)").arg(SizeText(Size), SizeText(Packed));
    int Selected = 0;
    bool Folders = false;
    quint64 SelectedSize = 0;
    for (int Item : TorvaListView1->SelectedItems()) {
        ++Selected;
        const qint32 Index = TorvaListView1->Value(Item);
        // Rows whose value is no entry index, such as folders, add no size here; a real folder
        // sets Folders, while ".." only counts as a selected row.
        if (Index >= 0 && Index < Entries.Count())
            SelectedSize += Entries.Items(Index).UnpackedSize();
        else if (IsFolderItem(Item) && TorvaListView1->Caption(Item) != QStringLiteral(".."))
            Folders = true;
    }
    if (Selected > 0 && Folders) {
        // Selected folders count with what they hold, as Extract and Delete take them.
        const std::vector<ops::TSelectedEntry> Chosen = SelectedEntries();
        // Chosen holds the directly selected files too, so the sum starts again or they would
        // count twice. A folder with three entries selected beside one file gives "2 selected (4
        // entries)".
        SelectedSize = 0;
        for (const ops::TSelectedEntry& Entry : Chosen) SelectedSize += Entries.Items(Entry.Index).UnpackedSize();
        Text += tr("; %1 selected (%2 entries), %3").arg(Selected).arg(Chosen.size()).arg(SizeText(SelectedSize));
    } else if (Selected > 0) {
        Text += tr("; %1 selected, %2").arg(Selected).arg(SizeText(SelectedSize));
    }
    // A filter hides entries: it says so.
    const QString Wildcard = TorvaListView1->FilterWildcard();
    // These two masks, like an empty one, let every name through, so they are not reported as a
    // filter.
    if (!Wildcard.isEmpty() && Wildcard != QStringLiteral("*.*") && Wildcard != QStringLiteral("*"))
        Text += tr("; filter %1").arg(Wildcard);
    StatusSummary->setText(Text);
    StatusSummary->setToolTip(Text.trimmed());
}

void TForm1::TellNoMatch(const QString& Mask) {
    StatusPanel1->setText(tr(" No entry matches \"%1\".").arg(Mask));
    QApplication::beep();
}

void TForm1::UpdateActions() {
    const bool Open = Torva1.IsZipFile();
    QAction* const NeedArchive[] = {TestZipIntegrity1,   AddFiletoZip1,
                                    AddFolder1,          MenuItem23,
                                    SaveSelectedFileas1, ExtractSelectedFiles1,
                                    ExtractAllFiles1,    DeleteSelectedFilesfrpmZip1,
                                    SelectAll1,          DelesectAll1,
                                    InvertSelection1,    Open1,
                                    ViewwithNotepad1,    MenuItem11,
                                    MenuItem12,          MenuItem13,
                                    MenuItem15,          MenuItem17,
                                    MenuItem19,          MenuItem20,
                                    MenuItem22,          Insertfileinselectedfolder1,
                                    Deletefolder1,       UpOneFolder1,
                                    ArchiveComment1,     Rename1,
                                    MenuItem24,          Renamefolder1};
    // Actions not in the list, Properties1 aside, keep their state, so a new command that needs an
    // archive has to be added to it.
    for (QAction* Action : NeedArchive) Action->setEnabled(Open);
    Properties1->setEnabled(Open);
    QWidget* const Buttons[] = {ToolButton3, ToolButton12, ToolButton4, ToolButton5,
                                ToolButton6, ToolButton7,  ToolButton8};
    // The buttons are widgets with an enabled state of their own, set from the same flag as the
    // actions.
    for (QWidget* Button : Buttons) Button->setEnabled(Open);
}
