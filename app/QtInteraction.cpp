/*
 * Shows modal dialogs and starts outside programs for the rest of the application. The file dialog
 * works on a TFileDialog that carries the request in and the answer back; the others return their
 * answer or change the text they were given. Apart from the message box, which returns a button, a
 * cancelled dialog shows in the return value: false, an empty string or nullopt. Programs named in
 * the settings come before the desktop's choice or the built-in list of editors.
 */
#include "QtInteraction.h"

#include "ExtractAll.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The least size of the file dialogs: room for a name, a size, a type and a date.
const QSize FileDialogSize(780, 460);

// Qt's own file dialog (the one shown when the desktop offers none) starts its detail view
// with columns too narrow for sizes, types and dates ("847…tes"): once it shows, and after
// each folder it reads, the columns after the name fit their contents.
void FitDetailColumns(QFileDialog& Box) {
    // The zero delay puts the work off until exec runs its event loop. Box as the timer's context
    // drops the call if the dialog is gone first, so the captured reference is not used after its
    // end. Where the two child objects are not found, nothing is done.
    QTimer::singleShot(0, &Box, [&Box] {
        auto* View = Box.findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* Model = Box.findChild<QFileSystemModel*>();
        if (!View || !Model) return;
        const auto Fit = [View] {
            for (int Column = 1; Column < View->header()->count(); ++Column) View->resizeColumnToContents(Column);
        };
        Fit();
        // View as the context ends the connection together with the view whose pointer Fit holds.
        QObject::connect(Model, &QFileSystemModel::directoryLoaded, View, Fit);
    });
}

}  // namespace

// Returns true only with at least one chosen file. On cancel Files and FileName stay as they came,
// but Option is still written back.
bool TQtInteraction::ExecuteFileDialog(QWidget* Owner, TFileDialog& Dialog) {
    QFileDialog Box(Owner, Dialog.Title);
    Box.setNameFilter(QtFilterOf(Dialog.Filter));
    // Qt asks before overwriting unless told not to, so the flag is turned round here.
    Box.setOption(QFileDialog::DontConfirmOverwrite, !(Dialog.Options & ofOverwritePrompt));
    Box.setOption(QFileDialog::ReadOnly, false);
    if (Dialog.Kind == TFileDialog::dkSave) {
        Box.setAcceptMode(QFileDialog::AcceptSave);
        Box.setFileMode(QFileDialog::AnyFile);
    } else {
        Box.setAcceptMode(QFileDialog::AcceptOpen);
        Box.setFileMode((Dialog.Options & ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                        : (Dialog.Options & ofFileMustExist)  ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    }
    if (!Dialog.DefaultExt.isEmpty()) Box.setDefaultSuffix(Dialog.DefaultExt);
    if (!Dialog.FileName.isEmpty()) {
        // "/home/a/b.zip" opens /home/a with b.zip filled in; a bare "b.zip" leaves the starting
        // folder to Qt. The folder is set first because a bare name is taken relative to the
        // dialog's current folder.
        QFileInfo Preset(Dialog.FileName);
        if (Preset.isAbsolute()) Box.setDirectory(Preset.absolutePath());
        Box.selectFile(Preset.fileName());
    }
    QCheckBox* Option = nullptr;
    if (!Dialog.OptionText.isEmpty()) {
        // The desktop's own dialog takes no extra controls.
        Box.setOption(QFileDialog::DontUseNativeDialog, true);
        Option = new QCheckBox(Dialog.OptionText, &Box);
        Option->setObjectName(QStringLiteral("DialogOption"));
        Option->setChecked(Dialog.Option);
        // rowCount is one past the last row, so the check box gets a new row below everything and
        // spans the full width.
        if (auto* Grid = qobject_cast<QGridLayout*>(Box.layout()))
            Grid->addWidget(Option, Grid->rowCount(), 0, 1, Grid->columnCount());
        else if (Box.layout())
            Box.layout()->addWidget(Option);
    }
    Box.resize(Box.sizeHint().expandedTo(FileDialogSize));
    FitDetailColumns(Box);
    const bool Confirmed = Box.exec() == QDialog::Accepted;
    if (Option) Dialog.Option = Option->isChecked();
    if (!Confirmed) return false;
    QStringList Files = Box.selectedFiles();
    if (Files.isEmpty()) return false;
    for (QString& f : Files) f = WithDefaultExt(f, Dialog.DefaultExt);
    Dialog.Files = Files;
    Dialog.FileName = Files.first();
    return true;
}

namespace {

// The folder browser: a folder typed that does not exist yet is created (with its missing
// parents) and chosen, where Qt's own dialog would say "Directory not found".
class TFolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Runs when the user confirms. The folder must be made before the base call, which expects it
    // to exist; returning without that call keeps the dialog open for another try.
    void accept() override {
        const QStringList Chosen = selectedFiles();
        if (!Chosen.isEmpty()) {
            const QString Folder = QDir::cleanPath(Chosen.first());
            const QFileInfo Info(Folder);
            // exists follows links, so a link to nowhere counts as missing; the isSymLink test
            // keeps mkpath away from it and leaves the verdict to the base class.
            if (!Info.exists() && !Info.isSymLink() && !QDir().mkpath(Folder)) {
                QMessageBox::warning(
                    this, windowTitle(),
                    QCoreApplication::translate("TQtInteraction", "The folder \"%1\" cannot be created.")
                        .arg(QDir::toNativeSeparators(Folder)));
                return;
            }
        }
        QFileDialog::accept();
    }
};

}  // namespace

QString TQtInteraction::BrowseForFolder(QWidget* Owner, const QString& Title, const QString& StartFolder) {
    TFolderDialog Box(Owner, Title);
    Box.setFileMode(QFileDialog::Directory);
    Box.setOption(QFileDialog::ShowDirsOnly, true);
    if (!StartFolder.isEmpty()) Box.setDirectory(StartFolder);
    // Centre on the work area of the screen the window is on.
    QScreen* Screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
    if (Screen) {
        const QRect Area = Screen->availableGeometry();
        const QSize Size = Box.sizeHint().expandedTo(FileDialogSize);
        Box.resize(Size);
        // Half the dialog is taken from the middle of the area: on a second screen with left 1920
        // and width 1920, a dialog 780 wide starts at 1920 + 960 - 390 = 2490. Without left and
        // top it would land on the wrong screen.
        Box.move(Area.left() + Area.width() / 2 - Size.width() / 2, Area.top() + Area.height() / 2 - Size.height() / 2);
    }
    FitDetailColumns(Box);
    if (Box.exec() != QDialog::Accepted) return QString();
    const QStringList Chosen = Box.selectedFiles();
    return Chosen.isEmpty() ? QString() : QDir::cleanPath(Chosen.first());
}

// The labels change only when Buttons equals the whole overwrite set. The values returned stay the
// standard ones, so callers test for Yes or YesToAll whatever the button text says.
QMessageBox::StandardButton TQtInteraction::MessageBox(QWidget* Owner, const QString& Text, const QString& Caption,
                                                       QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons) {
    QMessageBox Box(Icon, Caption, Text, Buttons, Owner);
    // The overwrite question names its answers.
    if (Buttons == OverwriteButtons) {
        Box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("TQtInteraction", "&Overwrite"));
        Box.button(QMessageBox::No)->setText(QCoreApplication::translate("TQtInteraction", "&Skip"));
        Box.button(QMessageBox::YesToAll)->setText(QCoreApplication::translate("TQtInteraction", "Overwrite &all"));
        Box.button(QMessageBox::NoToAll)->setText(QCoreApplication::translate("TQtInteraction", "S&kip all"));
        Box.setEscapeButton(QMessageBox::Cancel);
    }
    return static_cast<QMessageBox::StandardButton>(Box.exec());
}

namespace {

// The programs a user may choose in the settings file (torva.conf, group [Programs]) in
// place of the desktop's: Open=PROGRAM for Open, TextEditor=PROGRAM for View with Notepad.
// Each gets the copy's path as its one argument. Unset, the desktop's choice stays.
QString ChosenProgram(const QString& Key) {
    const QString Program = QSettings().value(QStringLiteral("Programs/") + Key).toString().trimmed();
    if (Program.isEmpty()) return QString();
    // A program found neither by the search nor as an executable path counts as unset, so a
    // mistyped setting falls back to the default choice.
    return QStandardPaths::findExecutable(Program).isEmpty() && !QFileInfo(Program).isExecutable() ? QString()
                                                                                                   : Program;
}

}  // namespace

bool TQtInteraction::OpenWithShell(const QString& Path) {
    const QString Program = ChosenProgram(QStringLiteral("Open"));
    // The path travels as one list element, so spaces in it need no quoting. startDetached does
    // not wait: true says that the program started, not that it could read the file.
    if (!Program.isEmpty()) return QProcess::startDetached(Program, {Path});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
}

// After the user's own choice the order of the list decides: with gedit and kate both installed,
// gedit is taken. An empty result means that none was found.
QString TQtInteraction::FindTextEditor() {
    const QString Chosen = ChosenProgram(QStringLiteral("TextEditor"));
    if (!Chosen.isEmpty()) return Chosen;
    static const char* const Editors[] = {"gnome-text-editor", "gedit",   "kate",  "kwrite", "mousepad", "pluma", "xed",
                                          "featherpad",        "leafpad", "geany", "xedit"};
    for (const char* Name : Editors) {
        const QString Found = QStandardPaths::findExecutable(QString::fromLatin1(Name));
        if (!Found.isEmpty()) return Found;
    }
    return QString();
}

bool TQtInteraction::StartProgram(const QString& Program, const QStringList& Arguments) {
    return QProcess::startDetached(Program, Arguments);
}

// Text is both the starting content and the result, and is written only on OK. The widgets are
// children of the local Box and go with it.
bool TQtInteraction::EditText(QWidget* Owner, const QString& Title, QString& Text) {
    QDialog Box(Owner);
    Box.setWindowTitle(Title);
    auto* Edit = new QPlainTextEdit(Text, &Box);
    Edit->setObjectName(QStringLiteral("CommentEdit"));
    Edit->setAccessibleName(Title);
    Edit->setAccessibleDescription(QCoreApplication::translate("TQtInteraction", "The text to edit"));
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Box);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Box, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Box, &QDialog::reject);
    auto* Layout = new QVBoxLayout(&Box);
    Layout->addWidget(Edit);
    Layout->addWidget(Buttons);
    Box.resize(480, 300);
    Edit->setFocus();
    if (Box.exec() != QDialog::Accepted) return false;
    Text = Edit->toPlainText();
    return true;
}

// nullopt means cancelled, while an empty string means confirmed with nothing typed; callers must
// keep the two apart.
std::optional<QString> TQtInteraction::AskPassword(QWidget* Owner, const QString& Text) {
    bool Confirmed = false;
    const QString Password = QInputDialog::getText(Owner, QCoreApplication::translate("TQtInteraction", "Password"),
                                                   Text, QLineEdit::Password, QString(), &Confirmed);
    if (!Confirmed) return std::nullopt;
    return Password;
}
