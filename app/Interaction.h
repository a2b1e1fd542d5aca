// TInteraction (main window, every command that asks a person or starts a program).
// Every interaction of the main window that a person answers (file dialogs, the folder
// browser, message boxes) or that hands a file to another program goes through
// TInteraction. The window owns one; the program installs TQtInteraction, tests a scripted
// one, so every command can run end to end without a person.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Options of a file dialog, as the window's form stores them.
enum TOpenOption : unsigned {
    ofOverwritePrompt = 0x01,   // ask before replacing an existing file
    ofHideReadOnly = 0x02,      // no "open read-only" box
    ofAllowMultiSelect = 0x04,  // several files may be chosen
    ofPathMustExist = 0x08,
    ofFileMustExist = 0x10,
    ofEnableSizing = 0x20,  // resizable
};

// One file dialog of the window (OpenDialog1, SaveDialog1, OpenDialog2). It keeps its file
// name between runs: the name chosen last is the preset of the next run.
struct TFileDialog {
    enum TKind { dkOpen, dkSave };
    TKind Kind = dkOpen;
    QString DefaultExt;    // appended to a chosen name that has no extension ("" for none)
    QString Filter;        // pairs of description and pattern, separated by "|"
    unsigned Options = 0;  // TOpenOption flags
    QString Title;         // "" for the dialog's own title
    QString FileName;      // preset before a run; the (first) chosen path after it
    QStringList Files;     // every chosen path after a confirmed run
    // A check box under the dialog's fields when OptionText is not empty; Option is its
    // state, shown and read back (also when the dialog is cancelled).
    QString OptionText;
    bool Option = false;
};

// The "|"-separated filter in Qt's form ("Zip Files (*.zip);;All Files (*)"); the pattern
// "*.*", which means every file, becomes "*".
QString QtFilterOf(const QString& Filter);
// Path with ".DefaultExt" appended when its file name has no extension of its own.
QString WithDefaultExt(const QString& Path, const QString& DefaultExt);

class TInteraction {
public:
    virtual ~TInteraction() = default;

    // Runs the dialog modally over Owner. Confirmed: fills Dialog.FileName and Dialog.Files
    // (the default extension applied) and returns true. Cancelled: returns false and leaves
    // the dialog as it was.
    virtual bool ExecuteFileDialog(QWidget* Owner, TFileDialog& Dialog) = 0;

    // Lets the user choose a file-system folder, preselecting StartFolder when it is not
    // empty, centred on the screen's work area. "" when cancelled.
    virtual QString BrowseForFolder(QWidget* Owner, const QString& Title, const QString& StartFolder) = 0;

    // A modal message box with this text, caption, icon and buttons; returns the button
    // pressed (the escape button when the box was closed otherwise).
    virtual QMessageBox::StandardButton MessageBox(QWidget* Owner, const QString& Text, const QString& Caption,
                                                   QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons) = 0;

    // Asks the desktop to open the file with the program associated with its type.
    // False when that failed.
    virtual bool OpenWithShell(const QString& Path) = 0;

    // The first common graphical text editor found on PATH, "" when there is none.
    virtual QString FindTextEditor() = 0;

    // Lets the user read and edit a text of several lines (the archive comment) in a modal
    // dialog titled Title. Confirmed: Text holds the edited text and the result is true.
    virtual bool EditText(QWidget* Owner, const QString& Title, QString& Text) = 0;

    // Starts Program detached with Arguments, each one argument (no shell). False when it
    // could not be started.
    virtual bool StartProgram(const QString& Program, const QStringList& Arguments) = 0;

    // The password dialog: Text above a field that does not show what is typed. The
    // password, or none when cancelled.
    virtual std::optional<QString> AskPassword(QWidget* Owner, const QString& Text) = 0;
};
