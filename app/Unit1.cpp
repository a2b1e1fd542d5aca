// The main window: start, the form's wiring, Open, New, Close, the refresh of both views,
// the folder filter, tree icons, progress, view styles, and the commands that read entries
// out of the archive (open, view, save, extract).
#include "Unit1.h"

#include "AccessibleNames.h"
#include "AtomicFile.h"
#include "ColumnFit.h"
#include "EngineTexts.h"
#include "ExtractAll.h"
#include "ExtractReport.h"
#include "EntryFacts.h"
#include "ExtractionFolder.h"
#include "FolderMembers.h"
#include "NameCodec.h"
#include "PrivateTempFolders.h"
#include "QtInteraction.h"
#include "ShownNames.h"
#include "TextViewer.h"
#include "TorvaHeaderView.h"
#include "WorkRunner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TForm1* Form1 = nullptr;

// The pictures are compiled into torva_app, a static library: register them explicitly.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace {

const char* const Filter1 = QT_TRANSLATE_NOOP("TForm1", "Zip Files (*.zip)|*.zip|All Files (*.*)|*.*");
const char* const Filter2 = QT_TRANSLATE_NOOP("TForm1", "All Files (*.*)|*.*");
// Opening: archives and the first parts of split archives (zip -s "NAME.z01", 7-Zip's
// "NAME.zip.001"), any part of which opens the whole.
const char* const OpenFilter =
    QT_TRANSLATE_NOOP("TForm1", "Zip Files (*.zip;*.z01;*.001)|*.zip;*.z01;*.001|All Files (*.*)|*.*");
QString ExtractTitle() { return TForm1::tr("Select Folder to extract files"); }

// Paths go to the archive and the ops functions as bytes in the file system's encoding;
// QFile::decodeName is the way back.
std::string Native(const QString& Path) { return QFile::encodeName(Path).toStdString(); }

// The file-name part of a name in backslash form: the text after its last "\" or ":".
QString FileNamePart(const QString& Name) {
    return QString::fromUtf8(TTorva::EntryFileName(Name.toUtf8().toStdString()));
}

// "%2.f" of (1 - Packed / Unpacked) * 100: rounded half away from zero, no negative zero,
// padded to two characters; written to Out (Size bytes, 48 are enough), its length returned.
int RatioChars(uint64_t Unpacked, uint64_t Packed, char* Out, size_t Size) {
    if (Unpacked == 0) {
        Out[0] = '0';
        return 1;
    }
    long double Ratio = (1.0L - static_cast<long double>(Packed) / static_cast<long double>(Unpacked)) * 100.0L;
    long double Rounded = std::roundl(Ratio);
    if (Rounded == 0) Rounded = 0;     // -0 prints as "-0"
    if (std::fabs(Rounded) < 1e15L) {  // an integer: written without the formatter
        char* End = std::to_chars(Out, Out + Size, static_cast<int64_t>(Rounded)).ptr;
        if (End - Out == 1) {
            Out[1] = Out[0];
            Out[0] = ' ';
            return 2;
        }
        return int(End - Out);
    }
    return std::snprintf(Out, Size, "%2.0Lf", Rounded);
}

// Dates as the system shows them: short date, then the long time unless it is midnight.
class TDateFormatter {
public:
    TDateFormatter() : FLocale(QLocale::system()) {
        // The long time format of a desktop is hours, minutes and seconds; Qt's also names
        // the time zone, which an archive's local DOS times do not have.
        FTimeFormat = FLocale.timeFormat(QLocale::LongFormat);
        // Removes a run of t that stands alone, with the blanks before it: "HH:mm:ss tttt" becomes
        // "HH:mm:ss". If the zone came first, a blank is left at the start, which trimmed() takes
        // off.
        FTimeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
        FTimeFormat = FTimeFormat.trimmed();
    }

    // Formats each distinct value once and answers repeats from the cache. The returned reference
    // points into the hash, and a later insert may move what it refers to, so use or copy the text
    // before calling again.
    const QString& Text(TDateTime Value) {
        quint64 Key;
        static_assert(sizeof Key == sizeof Value);
        // The bits of the value serve as the key, so two dates share a text only when they are
        // identical; memcpy reads them without breaking the aliasing rules.
        std::memcpy(&Key, &Value, sizeof Key);
        auto It = FCache.constFind(Key);
        if (It != FCache.constEnd()) return *It;
        int Year, Month, Day, Hour, Minute, Second, Ms;
        DecodeDateTime(Value, Year, Month, Day, Hour, Minute, Second, Ms);
        QString Result = FLocale.toString(QDate(Year, Month, Day), QLocale::ShortFormat);
        if (Hour != 0 || Minute != 0 || Second != 0 || Ms != 0)
            Result += u' ' + FLocale.toString(QTime(Hour, Minute, Second, Ms), FTimeFormat);
        return *FCache.insert(Key, Result);
    }

private:
    QLocale FLocale;
    QString FTimeFormat;
    QHash<quint64, QString> FCache;
};

// The widest texts the columns usually show, by Tag: the dates of a year in the system's
// format, the largest sizes, a Unix file's attributes.
QHash<int, QString> UsualCellTexts() {
    TDateFormatter Dates;
    QString Date;
    const QFontMetrics Metrics(QApplication::font());
    for (int Month = 1; Month <= 12; ++Month) {
        const QString Text = Dates.Text(EncodeDateTime(2020, Month, 28, 20, 58, 58));
        if (Metrics.horizontalAdvance(Text) > Metrics.horizontalAdvance(Date)) Date = Text;
    }
    return {{2, Date},
            {3, QStringLiteral("4294967295")},
            {4, QStringLiteral("4294967295")},
            {5, QStringLiteral("-100")},
            {7, QStringLiteral("DDDDDDDD")},
            {8, TForm1::tr("Encrypted")},
            {9, QStringLiteral("-2119958528")}};
}

// Drops the keypad flag, so that Delete on the numeric pad compares equal to a shortcut set as
// plain Delete.
QKeySequence SequenceOf(const QKeyEvent* Key) {
    return QKeySequence(QKeyCombination(Key->modifiers() & ~Qt::KeypadModifier, Qt::Key(Key->key())));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and the form's wiring
// ---------------------------------------------------------------------------------------

TForm1::TForm1(std::unique_ptr<TInteraction> Interaction, QWidget* Parent)
    : QMainWindow(Parent), FInteraction(Interaction ? std::move(Interaction) : std::make_unique<TQtInteraction>()) {
    Form1 = this;
    InitAppResources();
    setupUi(this);
    FRunner = new TWorkRunner(this);
    // The form lists separators as actions without text.
    for (QAction* Action : findChildren<QAction*>())
        if (Action->text().isEmpty() && !Action->menu()) Action->setSeparator(true);

    Torva1.SetSaveMethod(FastSave);
    Torva1.SetStoreRelativePath(true);
    Torva1.SetCompressionType(ctMaximum);
    // The views need no local header: each is read when its entry is first changed or
    // asked for, so a large archive opens at the speed of its central directory.
    Torva1.SetDeferLocalHeaders(true);
    Torva1.OnZipChange = [this](TTorva& Sender, int ChangeType) { Torva1ZipChange(Sender, ChangeType); };
    Torva1.OnCompressFile = [this](TTorva& Sender, int32_t Current, int32_t Total) {
        Torva1CompressFile(Sender, Current, Total);
    };
    Torva1.OnDecompressFile = [this](TTorva& Sender, int32_t Current, int32_t Total) {
        Torva1DecompressFile(Sender, Current, Total);
    };

    OpenDialog1 = {TFileDialog::dkOpen,
                   QStringLiteral("zip"),
                   tr(OpenFilter),
                   ofPathMustExist | ofFileMustExist | ofHideReadOnly | ofEnableSizing,
                   QString(),
                   QString(),
                   {}};
    SaveDialog1 = {TFileDialog::dkSave,
                   QStringLiteral("zip"),
                   tr(Filter1),
                   ofOverwritePrompt | ofHideReadOnly | ofEnableSizing,
                   QString(),
                   QString(),
                   {}};
    OpenDialog2 = {TFileDialog::dkOpen,
                   QString(),
                   tr(Filter2),
                   ofAllowMultiSelect | ofPathMustExist | ofFileMustExist | ofHideReadOnly | ofEnableSizing,
                   QString(),
                   QString(),
                   {}};

    TorvaListView1->SetColumns(FitColumns(
        {
            {tr("File Name"), 150, 0, Qt::AlignLeft},
            {tr("File Date"), 120, 2, Qt::AlignLeft},
            {tr("File Size"), 100, 3, Qt::AlignRight},
            {tr("Compressed Size"), 100, 4, Qt::AlignRight},
            {tr("Ratio"), 100, 5, Qt::AlignRight},
            {tr("Comment"), 100, 6, Qt::AlignLeft},
            {tr("CRC"), 100, 7, Qt::AlignLeft},
            {tr("Encrypted"), 100, 8, Qt::AlignLeft},
            {tr("Attr"), 50, 9, Qt::AlignRight},
            {tr("File Path"), 150, 1, Qt::AlignLeft},
        },
        *TorvaListView1->Header(), TorvaListView1->UpGlyph().width() + 4 + 3, UsualCellTexts()));
    TorvaListView1->SetShowColumns(TTorvaListView::AllColumns);
    TorvaListView1->SetLargeImages(&ImageList1);
    TorvaListView1->SetSmallImages(&ImageList1);
    TorvaListView1->SetViewStyle(TTorvaListView::vsReport);
    TorvaListView1->Loaded();

    // The filter and find bar: light captions on the application-workspace grey.
    ApplyThemeColours();
    FitToolbarCaptions();
    StatusBar1->setFixedHeight(19);

    SetUpIcons();
    ConnectCommands();
    SetUpShortcutPrecedence();
    SetUpMnemonics();

    resize(727, 551);
    Splitter1->setSizes({242, 727 - 242});
    RestoreSettings();
    if (QScreen* Screen = QGuiApplication::primaryScreen()) {
        const QRect Area = Screen->availableGeometry();
        move(Area.center() - rect().center());
    }
    FormCreate();
    NameMainWindow(*this);
    // The keyboard starts in the file list (the toolbar's buttons take the focus by Tab).
    if (QAbstractItemView* View = TorvaListView1->ActiveView()) View->setFocus();
}

TForm1::~TForm1() {
    // From now on RunCommand returns without running anything, so a late signal starts no command.
    FDestroyed = true;
    // The children are destroyed after this body; nothing may reach the window from them.
    // A window still shown would hide them in QWidget's destructor, and the views would lay
    // themselves out once more with the image lists already gone.
    hide();
    TorvaTreeView1->disconnect(this);
    TorvaListView1->disconnect(this);
    // Torva1 still exists after this body, so its callbacks are cleared here and cannot call
    // handlers of a window that is being destroyed.
    Torva1.OnZipChange = nullptr;
    Torva1.OnCompressFile = nullptr;
    Torva1.OnDecompressFile = nullptr;
    FormDestroy();
    // A window made later may have taken over the pointer, and then it must keep its value.
    if (Form1 == this) Form1 = nullptr;
}

// Connects a signal to a handler by way of RunCommand, so an exception thrown by the handler ends
// as a message and does not pass through Qt's event code. The lambda takes no parameters, which
// drops the signal's arguments, such as the checked flag of triggered. Handlers that need an
// argument, such as those for Change, are connected by hand below.
template <typename Sender, typename Signal>
void TForm1::OnCommand(Sender* Object, Signal Event, void (TForm1::*Handler)()) {
    connect(Object, Event, this, [this, Handler] { RunCommand([this, Handler] { (this->*Handler)(); }); });
}

void TForm1::ConnectCommands() {
    struct TItem {
        QAction* Action;
        void (TForm1::*Handler)();
    };
    const TItem Items[] = {
        {NewZipArchive1, &TForm1::NewZipArchive1Click},
        {OpenZipArchive1, &TForm1::OpenZipArchive1Click},
        {Saveas1, &TForm1::Saveas1Click},
        {TestZipIntegrity1, &TForm1::TestZipIntegrity1Click},
        {CloseZipArchive1, &TForm1::CloseZipArchive1Click},
        {SelectAll1, &TForm1::SelectAll1Click},
        {DelesectAll1, &TForm1::DelesectAll1Click},
        {InvertSelection1, &TForm1::InvertSelection1Click},
        {AddFiletoZip1, &TForm1::AddFiletoZip1Click},
        {AddFolder1, &TForm1::AddFolder1Click},
        {MenuItem23, &TForm1::AddFolder1Click},
        {SaveSelectedFileas1, &TForm1::SaveSelectedFileas1Click},
        {ExtractSelectedFiles1, &TForm1::ExtractSelectedFiles1Click},
        {ExtractAllFiles1, &TForm1::ExtractAllFiles1Click},
        {DeleteSelectedFilesfrpmZip1, &TForm1::DeleteSelectedFilesfrpmZip1Click},
        {Find1, &TForm1::Find1Click},
        {Open1, &TForm1::TorvaListView1DblClick},
        {ViewwithNotepad1, &TForm1::ViewwithNotepad1Click},
        {MenuItem11, &TForm1::SelectAll1Click},
        {MenuItem12, &TForm1::DelesectAll1Click},
        {MenuItem13, &TForm1::InvertSelection1Click},
        {MenuItem15, &TForm1::AddFiletoZip1Click},
        {MenuItem17, &TForm1::SaveSelectedFileas1Click},
        {MenuItem19, &TForm1::ExtractSelectedFiles1Click},
        // The list's own "Extract All Files" extracts all files too: Ctrl+Alt+A does the same
        // wherever the keyboard focus is.
        {MenuItem20, &TForm1::ExtractAllFiles1Click},
        {MenuItem22, &TForm1::DeleteSelectedFilesfrpmZip1Click},
        {LargeIcons1, &TForm1::LargeIcons1Click},
        {SmallIcons1, &TForm1::SmallIcons1Click},
        {List1, &TForm1::List1Click},
        {Report1, &TForm1::Report1Click},
        {Insertfileinselectedfolder1, &TForm1::Insertfileinselectedfolder1Click},
        {Deletefolder1, &TForm1::Deletefolder1Click},
        {Quit1, &TForm1::Quit1Click},
        {UpOneFolder1, &TForm1::UpOneFolder1Click},
        {ArchiveComment1, &TForm1::ArchiveComment1Click},
        {Properties1, &TForm1::Properties1Click},
        {RepairArchive1, &TForm1::RepairArchive1Click},
    };
    for (const TItem& Item : Items) OnCommand(Item.Action, &QAction::triggered, Item.Handler);

    struct TButton {
        QAbstractButton* Button;
        void (TForm1::*Handler)();
    };
    const TButton Buttons[] = {
        {ToolButton1, &TForm1::NewZipArchive1Click},
        {ToolButton2, &TForm1::OpenZipArchive1Click},
        {ToolButton10, &TForm1::Saveas1Click},
        {ToolButton3, &TForm1::AddFiletoZip1Click},
        {ToolButton12, &TForm1::AddFolder1Click},
        {ToolButton4, &TForm1::ExtractSelectedFiles1Click},
        {ToolButton5, &TForm1::TorvaListView1DblClick},
        {ToolButton6, &TForm1::ViewwithNotepad1Click},
        {ToolButton7, &TForm1::TestZipIntegrity1Click},
        {ToolButton8, &TForm1::DeleteSelectedFilesfrpmZip1Click},
        {Button1, &TForm1::Button1Click},
        {Button2, &TForm1::Button2Click},
        {Button3, &TForm1::Button3Click},
        {Button4, &TForm1::Button4Click},
    };
    for (const TButton& Button : Buttons) OnCommand(Button.Button, &QAbstractButton::clicked, Button.Handler);

    connect(TorvaTreeView1, &TTorvaTreeView::Change, this,
            [this](QTreeWidgetItem* Node) { RunCommand([this, Node] { TorvaTreeView1Change(Node); }); });
    // Every node of a kind shows the one icon of its kind, asked for as it is drawn.
    TorvaTreeView1->SetNodeIcons(
        [this](const QTreeWidgetItem* Node) { return TreeIcon(const_cast<QTreeWidgetItem*>(Node)); });
    OnCommand(TorvaTreeView1, &QTreeWidget::itemDoubleClicked, &TForm1::TorvaTreeView1DblClick);
    connect(TorvaTreeView1, &QWidget::customContextMenuRequested, this, &TForm1::ShowTreeMenu);

    connect(TorvaListView1, &TTorvaListView::Change, this,
            [this](int Item) { RunCommand([this, Item] { TorvaListView1Change(Item); }); });
    OnCommand(TorvaListView1, &TTorvaListView::DblClick, &TForm1::TorvaListView1DblClick);
    connect(TorvaListView1, &TTorvaListView::KeyPress, this, [this](QKeyEvent* Event) {
        if (Event->key() == Qt::Key_Backspace && Event->modifiers() == Qt::NoModifier) {
            // Backspace goes up one folder, as in a file manager.
            RunCommand([this] { UpOneFolder1Click(); });
            Event->accept();
            return;
        }
        int Key = Event->key();
        RunCommand([this, &Key] { TorvaListView1KeyPress(Key); });
        if (Key == 0) Event->accept();
    });
    connect(TorvaListView1, &TTorvaListView::ErrorRaised, this, &TForm1::ShowError);
    connect(TorvaListView1, &QWidget::customContextMenuRequested, this, &TForm1::ShowListMenu);

    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
}

void TForm1::SetUpIcons() {
    struct TPicture {
        const char* Theme;
        const char* Bundled;
    };
    // Toolbar pictures by the toolbar's icon numbers (those between are used by no button),
    // then the tree's archive and file pictures.
    const std::pair<int, TPicture> Toolbar[] = {
        {0, {"document-new", "new"}},    {1, {"document-open", "open"}},       {7, {"archive-extract", "extract"}},
        {8, {"edit-delete", "delete"}},  {9, {"document-preview", "view"}},    {11, {"emblem-default", "test"}},
        {12, {"archive-insert", "add"}}, {13, {"document-save-as", "saveas"}}, {14, {"folder-new", "folder"}},
    };
    const TPicture Archive{"package-x-generic", "archive"}, File{"text-x-generic", "file"};
    // One set of pictures: the desktop theme's when it has every one of them, else the
    // program's own, so the toolbar never mixes two styles.
    bool FromTheme = true;
    for (const auto& [Index, Picture] : Toolbar)
        FromTheme = FromTheme && QIcon::hasThemeIcon(QLatin1String(Picture.Theme));
    FromTheme = FromTheme && QIcon::hasThemeIcon(QLatin1String(Archive.Theme)) &&
                QIcon::hasThemeIcon(QLatin1String(File.Theme));
    const auto IconOf = [FromTheme](const TPicture& Picture) {
        return FromTheme ? QIcon::fromTheme(QLatin1String(Picture.Theme))
                         : QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(Picture.Bundled)));
    };
    ImageList3 = QList<QIcon>(15);
    for (const auto& [Index, Picture] : Toolbar) ImageList3[Index] = IconOf(Picture);
    const std::pair<QToolButton*, int> Buttons[] = {
        {ToolButton1, 0}, {ToolButton2, 1}, {ToolButton10, 13}, {ToolButton3, 12}, {ToolButton12, 14},
        {ToolButton4, 7}, {ToolButton5, 9}, {ToolButton6, 9},   {ToolButton7, 11}, {ToolButton8, 8},
    };
    for (const auto& [Button, Index] : Buttons) Button->setIcon(ImageList3[Index]);

    // The tree's folders are the list's folder picture, so a folder looks the same in both.
    TImageList Folder;
    Folder.AddBitmap(TorvaListView1->SmallFolderBitmap(), Qt::white);
    const QIcon FolderIcon(Folder.Image(0));
    ImageList2 = {FolderIcon, FolderIcon, IconOf(Archive), IconOf(File)};
    FTreeIcons.clear();  // made again from these images
    TorvaTreeView1->viewport()->update();
}

void TForm1::SetUpShortcutPrecedence() {
    // The list's own menu wins over the main menu for the keys both carry while the list has
    // the keyboard focus: its views see the key first and claim it (ShortcutOverride).
    for (QWidget* View :
         {static_cast<QWidget*>(TorvaListView1->ReportView()), static_cast<QWidget*>(TorvaListView1->IconView())})
        if (View) View->installEventFilter(this);
}

// Searches the list's menu depth first, submenus included, and returns the first enabled action
// with exactly this shortcut, or null. Disabled actions are passed over, so their key is left to
// the main menu. Actions without a shortcut are ruled out before the comparison, or an empty Key
// would match them.
QAction* TForm1::ListShortcutAction(const QKeySequence& Key) const {
    std::function<QAction*(const QMenu*)> Find = [&](const QMenu* Menu) -> QAction* {
        for (QAction* Action : Menu->actions()) {
            if (Action->menu()) {
                if (QAction* Found = Find(Action->menu())) return Found;
            } else if (!Action->isSeparator() && Action->isEnabled() && !Action->shortcut().isEmpty() &&
                       Action->shortcut() == Key) {
                return Action;
            }
        }
        return nullptr;
    };
    return Find(PopupMenu2);
}

// Sees the events of Edit1, Edit2 and the list's two views; returning true keeps an event from its
// widget. For the views a key comes twice: accepting the ShortcutOverride tells Qt not to look for
// a shortcut, and the key then arrives as a KeyPress, which runs the action. Without the first
// step the main menu's action with the same shortcut could take the key.
bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Watched == Edit1 || Watched == Edit2) {
            if (Event->type() == QEvent::KeyPress && (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter)) {
                // The handler gets the code by reference, as in TorvaListView1KeyPress: 0
                // afterwards means the key is used up and the field must not see it.
                int Code = Key->key();
                RunCommand([&] {
                    if (Watched == Edit1)
                        Edit1KeyPress(Code);
                    else
                        Edit2KeyPress(Code);
                });
                return Code == 0;
            }
        } else if (QAction* Action = ListShortcutAction(SequenceOf(Key))) {
            Event->accept();
            // Triggered for the KeyPress alone, as acting on both events would run the command
            // twice for one key.
            if (Event->type() == QEvent::KeyPress) Action->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TForm1::ShowListMenu(const QPoint& Pos) { PopupMenu2->popup(TorvaListView1->mapToGlobal(Pos)); }

void TForm1::ShowTreeMenu(const QPoint& Pos) {
    // A right click selects the node under the mouse first.
    if (QTreeWidgetItem* Node = TorvaTreeView1->itemAt(Pos))
        RunCommand([this, Node] { TorvaTreeView1->SelectNode(Node); });
    PopupMenu3->popup(TorvaTreeView1->viewport()->mapToGlobal(Pos));
}

void TForm1::RunCommand(const std::function<void()>& Command) {
    if (FDestroyed) return;
    // A command started from inside a running command at the same event-loop level (a
    // signal its own steps emitted) does not let its error travel back through Qt's code:
    // the error is kept, and the outer command shows the first one kept when it ends.
    // Each command shows at most one error box.
    const int Level = QThread::currentThread()->loopLevel();
    const bool Inner = !FCommands.isEmpty() && FCommands.last().Level == Level;
    FCommands.append({Level, QString()});
    QString Error;
    try {
        Command();
    } catch (const ECancelled&) {
        StatusPanel1->setText(tr(" Cancelled."));
    } catch (const std::exception& e) {
        Error = EngineText(e.what());
        if (Error.isEmpty()) Error = tr("Unknown error");
    } catch (...) {
        Error = tr("Unknown error");
    }
    const QString Kept = FCommands.takeLast().Error;
    if (FCommands.isEmpty()) CloseIfAsked();
    // A save seen while the command ran is asked about now.
    if (FCommands.isEmpty() && FPutBack) FPutBack->Resume();
    if (Error.isEmpty()) Error = Kept;
    if (Error.isEmpty()) return;
    if (Inner) {
        if (FCommands.last().Error.isEmpty()) FCommands.last().Error = Error;
    } else {
        ShowError(Error);
    }
}

void TForm1::ShowError(const QString& Message) {
    Interaction().MessageBox(this, Message, tr("Error"), QMessageBox::Critical, QMessageBox::Ok);
}

// On a first run neither value exists: the size comes back invalid and the splitter state empty,
// and the constructor's defaults stay in force.
void TForm1::RestoreSettings() {
    QSettings Settings;
    const QSize Size = Settings.value(QStringLiteral("MainWindow/Size")).toSize();
    if (Size.isValid()) resize(Size);
    const QByteArray Splitter = Settings.value(QStringLiteral("MainWindow/Splitter")).toByteArray();
    if (!Splitter.isEmpty()) Splitter1->restoreState(Splitter);
}

void TForm1::SaveSettings() {
    QSettings Settings;
    // The two keys must stay the same as those read in RestoreSettings.
    Settings.setValue(QStringLiteral("MainWindow/Size"), size());
    Settings.setValue(QStringLiteral("MainWindow/Splitter"), Splitter1->saveState());
}

void TForm1::closeEvent(QCloseEvent* Event) {
    if (Working()) {
        // Asked first; the window closes once the cancelled work has ended (within an entry).
        Event->ignore();
        if (FCloseWhenIdle) return;
        bool Stop = false;
        Ask([&](QWidget* Over) {
            Stop = Interaction().MessageBox(Over, tr("An operation is still running. Stop it and close the window?"),
                                            tr("Question"), QMessageBox::Question,
                                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        });
        if (!Stop) return;
        FCloseWhenIdle = true;
        if (Working())
            CancelWork();
        else if (FCommands.isEmpty())
            CloseIfAsked();
        return;
    }
    if (!FCommands.isEmpty() && FCloseWhenIdle) {
        Event->ignore();  // the command that ran the work ends first
        return;
    }
    if (FPutBack && !FPutBack->Unsaved().isEmpty()) {
        // Copies saved and not put back are asked about first; the window closes after.
        Event->ignore();
        QTimer::singleShot(0, this, [this] {
            RunCommand([this] {
                if (PutBackBeforeClosing()) close();
            });
        });
        return;
    }
    SaveSettings();
    QMainWindow::closeEvent(Event);
}

// ---------------------------------------------------------------------------------------
// Start, Open, New, Close
// ---------------------------------------------------------------------------------------

void TForm1::FormCreate() {
    TempFiles.clear();
    ProgressBar = new QProgressBar(StatusBar1);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    // The two panels, 404 and 400 wide; the progress bar lies over the first.
    auto* Panel0 = new QWidget(StatusBar1);
    Panel0->setObjectName(QStringLiteral("StatusPanel0"));
    Panel0->setFixedWidth(404);
    StatusBar1->addWidget(Panel0);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    // 400 wide when there is room; narrower on a small screen, where the window must fit
    // 800 pixels.
    StatusPanel1->setMinimumWidth(120);
    StatusPanel1->setMaximumWidth(400);
    StatusPanel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1->addWidget(StatusPanel1, 1);
    ProgressBar->setGeometry(2, 4, 400, std::max(1, StatusBar1->contentsRect().height() - 6));
    // The summary of the archive shows in the first panel while the progress bar is idle;
    // the bar shows over it while it moves. It lies on the status bar itself, as high as
    // the bar: the panel is lower than a line of text.
    StatusSummary = new QLabel(StatusBar1);
    StatusSummary->setObjectName(QStringLiteral("StatusSummary"));
    StatusSummary->setGeometry(2, 0, 402, std::max(1, StatusBar1->height()));
    ProgressBar->raise();
    ProgressBar->setVisible(false);
    connect(ProgressBar, &QProgressBar::valueChanged, this, [this](int Value) { ProgressBar->setVisible(Value > 0); });
    UpdateRecentFiles();
    UpdateActions();
    SetUpDragAndDrop();
    SetUpArchiveWatch();
    SetUpPutBack();
    // Copies a killed run left behind go now (a running window's are locked).
    RemoveStalePrivateTempFolders(SystemTempFolder());
}

void TForm1::FormDestroy() {
    // The copies must go first, because rmdir removes only an empty folder. The lock is released
    // last, so the folder stays marked as in use until it has been dealt with.
    for (const QString& Path : TempFiles) QFile::remove(Path);
    TempFiles.clear();
    if (!FTempFolder.isEmpty()) QDir().rmdir(FTempFolder);  // only when nothing else is left in it
    if (FTempFolderLock >= 0) ::close(FTempFolderLock);
    FTempFolderLock = -1;
}

void TForm1::OpenArchive(const QString& Path) {
    if (!PutBackBeforeClosing()) return;
    RunLong(tr("Opening"), false, [&] { Torva1.Open(Native(Path)); });
    setWindowTitle(tr("Torva Demo   ") + Path);
    if (Torva1.IsZipFile()) AddRecentFile(Path);
    if (!Torva1.IsZipFile() && !StatusPanel1->text().isEmpty()) {
        StatusPanel1->setText(u' ' + QFileInfo(Path).fileName() + u':' + StatusPanel1->text());
        // Not an error (the views stay empty and the caption names the file), but the user
        // is told why nothing is shown.
        Interaction().MessageBox(this,
                                 tr("\"%1\" cannot be shown as an archive: %2.")
                                     .arg(QFileInfo(Path).fileName(), EngineText(Torva1.LastParseError())),
                                 tr("Warning"), QMessageBox::Warning, QMessageBox::Ok);
    }
}

void TForm1::OpenZipArchive1Click() {
    OpenDialog1.Title = tr("Open Zip Archive");
    if (!Interaction().ExecuteFileDialog(this, OpenDialog1)) return;
    OpenArchive(OpenDialog1.FileName);
}

void TForm1::NewZipArchive1Click() {
    SaveDialog1.Title = tr("New Zip Archive");
    if (!Interaction().ExecuteFileDialog(this, SaveDialog1)) return;
    if (!PutBackBeforeClosing()) return;
    const std::string Path = Native(SaveDialog1.FileName);
    // Written beside the target and renamed over it once complete: a failure leaves the
    // file there and the archive open as they were. The window waits for no lock.
    ops::WriteFileAtomically(Path, true, [](TStream& Out) { TTorva::WriteEmptyArchive(Out); });
    Torva1.Close();
    Torva1.Open(Path);
}

void TForm1::CloseZipArchive1Click() {
    if (!PutBackBeforeClosing()) return;
    TorvaListView1->Clear();
    TorvaTreeView1->clear();
    Torva1.Close();
    setWindowTitle(tr("Torva Demo"));
}

// ---------------------------------------------------------------------------------------
// Refresh after every change, folder filter, icons, progress, view styles
// ---------------------------------------------------------------------------------------

// The views' rows and names, made from the entry collection when a view asks for them: the
// list keeps the text of the rows it shows, the tree reads each name while it is built. Made
// on the worker thread at the end of work (the folder of every entry, the entries' times),
// read on the window's thread afterwards, and detached from the collection at its next change.
class TArchiveRows final : public TViewRowSource, public TTreeNameSource {
public:
    explicit TArchiveRows(const TTorvaEntries& Entries) : FEntries(&Entries), FEncrypted(TForm1::tr("Encrypted")) {
        const int Count = Entries.Count();
        FKeyOf.reserve(size_t(Count));
        Times.reserve(size_t(Count));
        // An entry shown as stored has the folder of its stored bytes up to the last "/" or
        // "\" (no UTF-8 sequence holds either byte): the entries of the same such bytes share
        // a key, found through an open-addressing index of keys. Any other entry has a key of
        // its own. Keys of the same text are tested alike, so the list shows the same.
        std::vector<int> Slots(16, -1);
        std::vector<size_t> Hashes;  // of every key, for growing the index
        const auto Place = [&](int Key) {
            const size_t Mask = Slots.size() - 1;
            size_t S = Hashes[size_t(Key)] & Mask;
            while (Slots[S] >= 0) S = (S + 1) & Mask;
            Slots[S] = Key;
        };
        size_t SharedKeys = 0;
        for (int I = 0; I < Count; ++I) {
            const TTorvaEntriesEntry& Entry = Entries.Items(I);
            Times.push_back(Entry.LastModified());
            int Key = -1;
            const bool Shared = ops::ShownAsStored(Entry);
            if (Shared) {
                const std::string_view Folder = StoredFolder(Entry);
                const size_t Hash = std::hash<std::string_view>()(Folder);
                const size_t Mask = Slots.size() - 1;
                for (size_t S = Hash & Mask; Slots[S] >= 0 && Key < 0; S = (S + 1) & Mask)
                    if (Hashes[size_t(Slots[S])] == Hash && StoredFolder(Entries.Items(FKeyFirst[Slots[S]])) == Folder)
                        Key = Slots[S];
                if (Key < 0) Hashes.push_back(Hash);
            } else {
                Hashes.push_back(0);
            }
            if (Key < 0) {
                Key = int(FKeyFirst.size());
                FKeyFirst.push_back(I);
                if (Shared) {
                    if (2 * ++SharedKeys > Slots.size()) {
                        Slots.assign(Slots.size() * 2, -1);
                        for (int K = 0; K < Key; ++K)
                            if (ops::ShownAsStored(Entries.Items(FKeyFirst[size_t(K)]))) Place(K);
                    }
                    Place(Key);
                }
            }
            FKeyOf.push_back(Key);
        }
    }

    // The collection changed or went: from now on there are no rows and no names.
    void Detach() { FEntries = nullptr; }

    // The entries' modification times, by row (the date column sorts by them).
    std::vector<double> Times;

    int RowCount() const override { return FEntries ? int(FKeyOf.size()) : 0; }
    int KeyCount() const override { return int(FKeyFirst.size()); }
    QString KeyText(int Key) const override {
        const TTorvaEntriesEntry& Entry = FEntries->Items(FKeyFirst[size_t(Key)]);
        if (ops::ShownAsStored(Entry)) {  // the stored folder alone
            const std::string_view Stored = StoredFolder(Entry);
            return QString::fromUtf8(Stored.data(), qsizetype(Stored.size())).replace(u'/', u'\\');
        }
        qsizetype FolderLength;
        return ShownNameOf(Entry, FolderLength).left(FolderLength);
    }
    int KeyOf(int Row) const override { return FKeyOf[size_t(Row)]; }
    QString FileName(int Row) const override {
        qsizetype FolderLength;
        return ShownNameOf(FEntries->Items(Row), FolderLength).mid(FolderLength);
    }
    QString Row(int Row) const override;

    int NameCount() const override { return RowCount(); }
    QString Name(int I) const override {
        qsizetype FolderLength;
        return ShownNameOf(FEntries->Items(I), FolderLength);
    }
    qint32 Index(int I) const override { return I; }
    qsizetype NameLength(int I) const override {
        const TTorvaEntriesEntry& Entry = FEntries->Items(I);
        if (!ops::ShownAsStored(Entry)) return Name(I).size();
        // Valid UTF-8: a UTF-16 unit for every byte that starts a character, two for a
        // character beyond the first plane.
        qsizetype Units = 0;
        for (const char C : Entry.FileName()) {
            const auto B = static_cast<unsigned char>(C);
            Units += (B & 0xC0) != 0x80;
            Units += B >= 0xF0;
        }
        return Units;
    }

private:
    // The stored name up to its last "/" or "\".
    static std::string_view StoredFolder(const TTorvaEntriesEntry& Entry) {
        const std::string& Stored = Entry.FileName();
        const size_t Separator = Stored.find_last_of("/\\");
        return std::string_view(Stored).substr(0, Separator == std::string::npos ? 0 : Separator + 1);
    }
    // The whole shown name in backslash form; its folder part ends after FolderLength units.
    static QString ShownNameOf(const TTorvaEntriesEntry& Entry, qsizetype& FolderLength) {
        if (ops::ShownAsStored(Entry)) {
            const std::string& Stored = Entry.FileName();
            QString Name = QString::fromUtf8(Stored.data(), qsizetype(Stored.size()));
            Name.replace(u'/', u'\\');
            FolderLength = Name.lastIndexOf(u'\\') + 1;
            return Name;
        }
        const ops::TShownName Shown = ops::ShownName(Entry);
        const QString Folder = QString::fromStdString(Shown.Folder);
        FolderLength = Folder.size();
        return Folder + QString::fromStdString(Shown.File);
    }

    const TTorvaEntries* FEntries;
    std::vector<qint32> FKeyOf;     // each entry's key
    std::vector<qint32> FKeyFirst;  // each key's first entry, whose folder is the key's text
    QString FEncrypted;
    mutable TDateFormatter FDates;
};

QString TArchiveRows::Row(int Row) const {
    const TTorvaEntriesEntry& Entry = FEntries->Items(Row);
    qsizetype FolderLength;
    const QString Name = ShownNameOf(Entry, FolderLength);
    const QStringView Folder = QStringView(Name).left(FolderLength);
    const QStringView File = QStringView(Name).mid(FolderLength);
    const QChar Tab = u'\t';

    // The fields in text, then the row in one allocation of its exact size.
    const QString& Date = FDates.Text(Entry.LastModified());
    char Unpacked[24], Packed[24], Ratio[48], Crc[8], Attributes[24];
    const auto UnpackedEnd = std::to_chars(Unpacked, std::end(Unpacked), Entry.UnpackedSize()).ptr;
    const auto PackedEnd = std::to_chars(Packed, std::end(Packed), Entry.PackedSize()).ptr;
    const int RatioLength = RatioChars(Entry.UnpackedSize(), Entry.PackedSize(), Ratio, sizeof Ratio);
    for (int Digit = 0; Digit < 8; ++Digit) Crc[Digit] = "0123456789ABCDEF"[(Entry.Crc() >> (28 - 4 * Digit)) & 0xF];
    // Entries made on Unix show their mode as ls does; the others the attribute value.
    char* AttributesEnd;
    if (Entry.UnixMode() != 0) {
        const std::string Mode = UnixModeText(Entry.UnixMode());
        AttributesEnd = std::copy_n(Mode.data(), std::min(Mode.size(), sizeof Attributes), Attributes);
    } else {
        AttributesEnd =
            std::to_chars(Attributes, std::end(Attributes), static_cast<int32_t>(Entry.ExternalAttributes())).ptr;
    }
    const QString Comment = Entry.Comment().empty() ? QString() : DecodeName(Entry.Comment());
    const QStringView Encrypted = Entry.Encrypted() ? QStringView(FEncrypted) : QStringView();

    QString Text;
    Text.reserve(2 * Folder.size() + File.size() + Date.size() + (UnpackedEnd - Unpacked) + (PackedEnd - Packed) +
                 RatioLength + Comment.size() + 8 + Encrypted.size() + (AttributesEnd - Attributes) + 10);
    Text.append(Folder).append(u'=').append(File).append(Tab).append(Folder).append(Tab).append(Date).append(Tab);
    Text.append(QLatin1StringView(Unpacked, UnpackedEnd)).append(Tab);
    Text.append(QLatin1StringView(Packed, PackedEnd)).append(Tab);
    Text.append(QLatin1StringView(Ratio, RatioLength)).append(Tab);
    Text.append(Comment).append(Tab);
    Text.append(QLatin1StringView(Crc, 8)).append(Tab);
    Text.append(Encrypted).append(Tab);
    Text.append(QLatin1StringView(Attributes, AttributesEnd));
    return Text;
}

void TForm1::Torva1ZipChange(TTorva&, int ChangeType) {
    // The rows the views were filled from name entries that may be gone now.
    if (FShownRows) FShownRows->Detach();
    FShownRows.reset();
    if (ChangeType == zcOpened || ChangeType == zcClosed) WatchArchiveFile();
    TorvaListView1->Clear();
    TorvaTreeView1->clear();
    UpdateActions();
    if (!Torva1.IsZipFile()) {
        UpdateStatusSummary();
        // A file that is no archive leaves the views empty; the status bar says why.
        if (ChangeType == zcOpened && !Torva1.LastParseError().empty())
            StatusPanel1->setText(u' ' + EngineText(Torva1.LastParseError()));
        else
            StatusPanel1->clear();
        return;
    }
    StatusPanel1->clear();
    if (FSkipViewFill) return;

    std::shared_ptr<TArchiveRows> Rows = FPreparedRows ? std::move(FPreparedRows) : MakeViewRows();
    FPreparedRows.reset();
    TorvaTreeView1->BuildTree(*Rows);
    TorvaListView1->SetFieldSortKeys(2, std::move(Rows->Times));  // the date column sorts by time
    FShownRows = Rows;
    TorvaListView1->LoadRowsFrom(std::move(Rows));
    UpdateStatusSummary();
}

std::shared_ptr<TArchiveRows> TForm1::MakeViewRows() { return std::make_shared<TArchiveRows>(Torva1.Entries()); }

void TForm1::TorvaTreeView1Change(QTreeWidgetItem* Node) {
    QString Path;
    for (QTreeWidgetItem* p = Node; p && p->parent(); p = p->parent())
        if (TTorvaTreeView::NodeValue(p) < 0) Path = p->text(0) + u'\\' + Path;
    const bool Moved = Path != TorvaListView1->FilterFolder();
    TorvaListView1->SetFilterFolder(Path);
    // Another folder: the text of an item of the folder left goes.
    if (Moved && StatusPanel1) {
        StatusSimpleText.clear();
        StatusPanel1->clear();
        UpdateStatusSummary();
    }
}

// Tells nodes apart by place and value: a node without a parent is the archive, -1 marks a folder,
// and 0 or more is the index of an entry. A result of -1 means no picture.
int TForm1::TorvaTreeView1GetImageIndex(QTreeWidgetItem* Node) const {
    if (!Node) return -1;
    if (!Node->parent()) return 2;
    const qint32 Value = TTorvaTreeView::NodeValue(Node);
    if (Value == -1) return Node->isExpanded() ? 1 : 0;
    if (Value >= 0) return 3;
    return -1;
}

// Differs from TorvaTreeView1GetImageIndex only for folders: a selected one gets index 1 whether
// it is expanded or not.
int TForm1::TorvaTreeView1GetSelectedIndex(QTreeWidgetItem* Node) const {
    if (!Node) return -1;
    if (!Node->parent()) return 2;
    const qint32 Value = TTorvaTreeView::NodeValue(Node);
    if (Value == -1) return 1;
    if (Value >= 0) return 3;
    return -1;
}

QIcon TForm1::TreeIcon(QTreeWidgetItem* Node) {
    const int Normal = TorvaTreeView1GetImageIndex(Node);
    const int Selected = TorvaTreeView1GetSelectedIndex(Node);
    const QSize Size = TorvaTreeView1->iconSize().isValid() ? TorvaTreeView1->iconSize() : QSize(16, 16);
    if (Size != FTreeIconSize) {
        FTreeIcons.clear();
        FTreeIconSize = Size;
    }
    auto [At, Made] = FTreeIcons.try_emplace({Normal, Selected});
    if (Made && Normal >= 0 && Normal < ImageList2.size()) {
        At->second.addPixmap(ImageList2[Normal].pixmap(Size), QIcon::Normal);
        if (Selected >= 0 && Selected < ImageList2.size())
            At->second.addPixmap(ImageList2[Selected].pixmap(Size), QIcon::Selected);
    }
    return At->second;
}

void TForm1::Torva1CompressFile(TTorva&, int32_t Current, int32_t Total) {
    // A different total means another run has begun, so the bar goes back to 0 before it takes the
    // new range. When two runs have the same total, only the value moves.
    if (Total != ProgressBar->maximum()) {
        ProgressBar->setValue(0);
        ProgressBar->setMaximum(Total);
        ProgressBar->setMinimum(0);
    }
    ProgressBar->setValue(Current);
    // Commands run on the UI thread; paint now so the bar moves during a long operation.
    ProgressBar->repaint();
}

void TForm1::Torva1DecompressFile(TTorva& Sender, int32_t Current, int32_t Total) {
    Torva1CompressFile(Sender, Current, Total);
}

void TForm1::LargeIcons1Click() { TorvaListView1->SetViewStyle(TTorvaListView::vsIcon); }
void TForm1::SmallIcons1Click() { TorvaListView1->SetViewStyle(TTorvaListView::vsSmallIcon); }
void TForm1::List1Click() { TorvaListView1->SetViewStyle(TTorvaListView::vsList); }
void TForm1::Report1Click() { TorvaListView1->SetViewStyle(TTorvaListView::vsReport); }

void TForm1::TorvaListView1Change(int Item) {
    QString Text;
    if (Item >= 0 && Item < TorvaListView1->Count()) {
        if (IsFolderItem(Item)) {
            Text = u' ' + TorvaListView1->Caption(Item);
        } else {
            const qint32 Index = TorvaListView1->Value(Item);
            if (Index >= 0 && Index < Torva1.Entries().Count())
                Text = u' ' + ShownEntryText(Torva1.Entries().Items(Index));
        }
    }
    StatusSimpleText = Text;
    StatusPanel1->setText(Text);
    UpdateStatusSummary();
}

// The value -1 marks folder rows, the ".." row among them; other rows carry the index of their
// entry.
bool TForm1::IsFolderItem(int Row) const { return TorvaListView1->Value(Row) == -1; }

// ---------------------------------------------------------------------------------------
// Temporary copies, opening and viewing entries
// ---------------------------------------------------------------------------------------

QString TForm1::PrivateTempFolder() {
    // The folder is made at the first use and then shared by later copies. If it has disappeared
    // in the meantime, its lock is released and a new folder is made.
    if (!FTempFolder.isEmpty() && QFileInfo(FTempFolder).isDir()) return FTempFolder;
    // This run's copies go into a private folder (mode 0700) in the system's temporary
    // folder, so no other user can swap them; it stays locked while the window runs.
    if (FTempFolderLock >= 0) ::close(FTempFolderLock);
    // Reset before the next call, so that if it throws, FormDestroy does not close the same
    // descriptor a second time.
    FTempFolderLock = -1;
    FTempFolder = MakePrivateTempFolder(SystemTempFolder(), FTempFolderLock);
    return FTempFolder;
}

QString TForm1::CopyPathFor(const QString& Caption) { return PrivateTempFolder() + u'/' + FileNamePart(Caption); }

QString TForm1::MakeTemporaryCopy(int EntryIndex, const QString& Caption, TExtractReport& Report) {
    TTorvaEntriesEntry& Entry = Torva1.Entries().Items(EntryIndex);
    const std::string Name = Native(FileNamePart(Caption));
    ops::TEntryTarget Target;
    std::string Reason;
    if (!ops::ResolveEntryTarget(Name, Target, Reason) || !Target.Folders.empty() || Target.File != Name)
        throw EZipError("Cannot process this file: " + Name + " ");
    EnsurePassword(Entry);  // cancelled: the extraction refuses the entry
    ops::TExtractionFolder Folder(Native(PrivateTempFolder()), false);
    ops::TExtractResult Result;
    RunLong(tr("Extracting"), true, [&] {
        Result = Entry.IsDirectory() ? Folder.MakeFolders({Name})
                                     : Folder.Extract(Target, Entry, ops::ComponentWriter(Entry));
    });
    ProgressBar->setValue(0);
    if (Result.Outcome == ops::TOutcome::Outside) throw EZipError("Cannot process this file: " + Name + " ");
    Report.Add(Result, ShownEntryText(Entry));
    return Result.Ok() ? QFile::decodeName(Folder.PathOf(Target).c_str()) : QString();
}

bool TForm1::OpenEntryWithShell(int EntryIndex, const QString& Caption) {
    if (!PutBackBeforeReplacing(CopyPathFor(Caption))) return false;
    TExtractReport Report;
    const QString Target = MakeTemporaryCopy(EntryIndex, Caption, Report);
    Report.Tell(Interaction(), this);
    if (Target.isEmpty()) return false;
    // Watched from before the other program starts, which may save at once.
    WatchForPutBack(Target, EntryIndex);
    if (!Interaction().OpenWithShell(Target)) {
        if (FPutBack) FPutBack->Unwatch(Target);
        Interaction().MessageBox(this,
                                 tr("No program could open \"%1\": the desktop has no program for files of its "
                                    "type.\n\nView with Notepad shows it as text; Extract saves it.")
                                     .arg(QFileInfo(Target).fileName()),
                                 tr("Cannot Open File"), QMessageBox::Warning, QMessageBox::Ok);
        QFile::remove(Target);
        return false;
    }
    if (!TempFiles.contains(Target)) TempFiles.append(Target);
    return true;
}

void TForm1::TorvaListView1DblClick() {
    const int Item = TorvaListView1->Selected();
    if (Item >= 0) {
        if (IsFolderItem(Item)) {
            if (TorvaListView1->Filtered()) {
                // In folder "a\", the row b leads to "a\b\"; the row ".." leads to the parent
                // instead. Folder paths keep their closing backslash, as the ones
                // TorvaTreeView1Change builds.
                QString Folder = TorvaListView1->FilterFolder();
                const QString Caption = TorvaListView1->Caption(Item);
                if (Caption == QStringLiteral("..")) {
                    Folder = ParentFolderOf(Folder);
                } else {
                    Folder += Caption + u'\\';
                }
                TorvaListView1->SetFilterFolder(Folder);
                // The tree has to follow, because SelectedEntries takes the current folder from
                // the tree and not from the list's filter.
                TorvaTreeView1->SelectFolder(Folder);
                if (TorvaListView1->Count() > 0) TorvaListView1->SetItemFocused(0);
            }
        } else if (!OpenEntryWithShell(TorvaListView1->Value(Item), TorvaListView1->Caption(Item))) {
            // Nothing was opened, so the keyboard focus is left where it is.
            return;
        }
    }
    TorvaListView1->setFocus();
}

void TForm1::TorvaListView1KeyPress(int& Key) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Cleared before the command starts, so the caller sees the key as used even when the
        // command throws.
        Key = 0;
        TorvaListView1DblClick();
    }
}

void TForm1::ViewwithNotepad1Click() {
    const int Item = TorvaListView1->Selected();
    if (Item >= 0 && !IsFolderItem(Item)) {
        if (!PutBackBeforeReplacing(CopyPathFor(TorvaListView1->Caption(Item)))) {
            TorvaListView1->setFocus();
            return;
        }
        TExtractReport Report;
        const QString Target = MakeTemporaryCopy(TorvaListView1->Value(Item), TorvaListView1->Caption(Item), Report);
        Report.Tell(Interaction(), this);
        if (Target.isEmpty()) {
            TorvaListView1->setFocus();
            return;
        }
        const QString Editor = Interaction().FindTextEditor();
        if (!TempFiles.contains(Target)) TempFiles.append(Target);
        if (Editor.isEmpty()) {
            ShowTextViewer(this, Target);
        } else {
            WatchForPutBack(Target, TorvaListView1->Value(Item));
            Interaction().StartProgram(Editor, {Target});
        }
    }
    TorvaListView1->setFocus();
}

void TForm1::TorvaTreeView1DblClick() {
    QTreeWidgetItem* Node = TorvaTreeView1->Selected();
    // Folder nodes have negative values and are passed by; only entries are opened from the tree.
    if (Node && TTorvaTreeView::NodeValue(Node) >= 0)
        OpenEntryWithShell(TTorvaTreeView::NodeValue(Node), Node->text(0));
}

// ---------------------------------------------------------------------------------------
// Saving and extracting
// ---------------------------------------------------------------------------------------

void TForm1::SaveSelectedFileas1Click() {
    if (!Torva1.IsZipFile()) return;
    if (TorvaListView1->SelCount() == 0) {
        TellNothingSelected();
        return;
    }
    const int Item = TorvaListView1->Selected();
    SaveDialog1.FileName = FileNamePart(TorvaListView1->Caption(Item));
    SaveDialog1.Title = tr("Save Selected File as");
    if (Interaction().ExecuteFileDialog(this, SaveDialog1) && !IsFolderItem(Item)) {
        TTorvaEntriesEntry& Entry = Torva1.Entries().Items(TorvaListView1->Value(Item));
        EnsurePassword(Entry);
        const std::string Path = Native(SaveDialog1.FileName);
        if (Entry.IsDirectory()) {
            Torva1.ExtractToFile(Entry, Path);
        } else {
            TExtractReport Report;
            try {
                RunLong(tr("Extracting"), true, [&] {
                    const ops::TExtractResult Result =
                        ops::ExtractToChosenFile(Path, Entry, ops::ComponentWriter(Entry));
                    Report.Add(Result, ShownEntryText(Entry));
                    // The file keeps the entry's time, as the extracting commands give it.
                    if (Result.Ok())
                        if (const auto Time = ops::EntryTime(Entry)) {
                            const timespec Times[2] = {{*Time, 0}, {*Time, 0}};
                            ::utimensat(AT_FDCWD, Path.c_str(), Times, 0);
                        }
                });
            } catch (const ECancelled&) {
                QFile::remove(SaveDialog1.FileName);  // a cancelled file is not left half written
                throw;
            }
            ProgressBar->setValue(0);
            Report.Tell(Interaction(), this);
            TellExtracted(Report, QFileInfo(SaveDialog1.FileName).absolutePath());
        }
    }
    ProgressBar->setValue(0);
}

void TForm1::TellNothingSelected() {
    Interaction().MessageBox(this,
                             tr("No file is selected. Select the files to extract in the list, or use Extract All "
                                "Files to extract the whole archive."),
                             tr("Extract"), QMessageBox::Information, QMessageBox::Ok);
}

void TForm1::TellExtracted(const TExtractReport& Report, const QString& Folder) {
    const int Count = Report.Extracted();
    StatusPanel1->setText(u' ' + (Count == 1 ? tr("1 file extracted to %1.").arg(Folder)
                                             : tr("%1 files extracted to %2.").arg(Count).arg(Folder)));
}

void TForm1::ExtractSelectedFiles1Click() {
    if (!Torva1.IsZipFile()) return;
    if (TorvaListView1->SelCount() == 0) {
        TellNothingSelected();
        return;
    }
    if (TorvaListView1->SelCount() == 1) {
        SaveSelectedFileas1Click();
        return;
    }
    const QString Target = BrowseForFolder(ExtractTitle(), BIF_RETURNONLYFSDIRS);
    if (!Target.isEmpty()) {
        EnsureArchivePassword();
        ops::TExtractionFolder Folder(Native(Target), false);
        ops::TFolderExtraction Extraction(Folder, WindowExtractOptions(AskBeforeOverwriting(Interaction(), Runner())));
        TExtractReport Report;
        TTorvaEntries& Entries = Torva1.Entries();
        const auto Chosen = SelectedEntries();  // read here, extracted on the worker thread
        const auto Password = PasswordForEach();
        RunLong(tr("Extracting"), true, [&] {
            for (const ops::TSelectedEntry& Selected : Chosen) {
                WorkCancelPoint();
                Password(Entries.Items(Selected.Index));
                ExtractShown(Extraction, Entries.Items(Selected.Index), Selected.Target, Report);
            }
            FinishExtraction(Extraction, Report);
        });
        ProgressBar->setValue(0);
        Report.Tell(Interaction(), this);
        TellExtracted(Report, Target);
    }
    ProgressBar->setValue(0);
}

void TForm1::ExtractAllFiles1Click() {
    const QString Target = BrowseForFolder(ExtractTitle(), BIF_RETURNONLYFSDIRS);
    if (!Target.isEmpty()) {
        EnsureArchivePassword();
        TExtractReport Report;
        RunLong(tr("Extracting"), true, [&] {
            ExtractAllEntries(Torva1.Entries(), Native(Target), Report, AskBeforeOverwriting(Interaction(), Runner()),
                              PasswordForEach());
        });
        ProgressBar->setValue(0);
        Report.Tell(Interaction(), this);
        TellExtracted(Report, Target);
    }
    ProgressBar->setValue(0);
}

std::vector<ops::TSelectedEntry> TForm1::SelectedEntries() {
    // Reduces the marked rows to plain data: whether it is a folder, the entry index and the
    // caption in UTF-8. A folder row has the index -1, so its caption together with the folder
    // selected in the tree is what identifies it.
    std::vector<ops::TSelectedItem> Items;
    for (int Item : TorvaListView1->SelectedItems())
        Items.push_back(
            {IsFolderItem(Item), TorvaListView1->Value(Item), TorvaListView1->Caption(Item).toUtf8().toStdString()});
    return ops::SelectedEntries(Torva1.Entries(), TorvaTreeView1->GetSelectedFolder().toUtf8().toStdString(), Items);
}

QString TForm1::BrowseForFolder(const QString& Title, unsigned /*Flags: only file-system folders exist here*/) {
    // Starts in the folder chosen last time. Cancelling gives an empty string, which goes back to
    // the caller but does not replace LastFolder.
    const QString Chosen = Interaction().BrowseForFolder(this, Title, LastFolder);
    if (!Chosen.isEmpty()) LastFolder = Chosen;
    return Chosen;
}
