// A TInteraction for tests: dialogs and message boxes answer from queues the test fills,
// and every call is recorded, so a test drives the main window's commands end to end.
#pragma once

#include "Interaction.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class TScriptedInteraction : public TInteraction {
public:
    // ---- answers ------------------------------------------------------------------------
    // Each file dialog takes the next answer: the chosen paths, or none for Cancel. With no
    // answer queued the dialog is cancelled.
    std::deque<std::optional<QStringList>> FileAnswers;
    // Each file dialog with an option (a check box) takes the next state; none queued: the
    // box is left as the window set it.
    std::deque<bool> OptionAnswers;
    // Each folder browser takes the next folder ("" for Cancel); none queued: cancelled.
    std::deque<QString> FolderAnswers;
    // Each message box takes the next button; none queued: the first of its buttons
    // (Yes for Yes/No/Cancel, OK for OK).
    std::deque<QMessageBox::StandardButton> MessageAnswers;
    // When set, answers every message box in place of the queue (it may run an event loop,
    // as a real dialog does); Owner is the widget the box is shown over.
    std::function<QMessageBox::StandardButton(QWidget* Owner, const QString& Text)> OnMessage;
    // Each text editor (the archive comment) takes the next answer: the edited text, or none
    // for Cancel; none queued: cancelled. The texts it was shown are recorded.
    std::deque<std::optional<QString>> TextAnswers;
    std::vector<std::pair<QString, QString>> TextEdits;  // title, text shown
    bool ShellSucceeds = true;
    QString TextEditor = QStringLiteral("/usr/bin/test-editor");  // "" : no editor installed
    // Each password dialog takes the next answer (none for Cancel); none queued: cancelled.
    std::deque<std::optional<QString>> PasswordAnswers;

    // ---- records ------------------------------------------------------------------------
    struct TDialogCall {
        TFileDialog Dialog;  // as it was when the dialog was run
    };
    struct TMessage {
        QString Text, Caption;
        QMessageBox::Icon Icon;
        QMessageBox::StandardButtons Buttons;
    };
    struct TShellCall {
        QString Path;
        QByteArray Content;  // the file's bytes at the moment it was handed over
    };
    struct TProgram {
        QString Program;
        QStringList Arguments;
        QByteArray Content;  // of the first argument, at the moment of the call
    };
    struct TBrowse {
        QString Title, StartFolder;
    };
    std::vector<TDialogCall> Dialogs;
    std::vector<TBrowse> Browses;
    std::vector<TMessage> Messages;
    std::vector<TShellCall> ShellCalls;
    std::vector<TProgram> Programs;
    std::vector<QString> PasswordPrompts;  // the text of every password dialog

    bool ExecuteFileDialog(QWidget*, TFileDialog& Dialog) override {
        Dialogs.push_back({Dialog});
        if (!Dialog.OptionText.isEmpty() && !OptionAnswers.empty()) {
            Dialog.Option = OptionAnswers.front();
            OptionAnswers.pop_front();
        }
        if (FileAnswers.empty()) return false;
        std::optional<QStringList> Answer = FileAnswers.front();
        FileAnswers.pop_front();
        if (!Answer || Answer->isEmpty()) return false;
        Dialog.Files.clear();
        for (const QString& f : *Answer) Dialog.Files.append(WithDefaultExt(f, Dialog.DefaultExt));
        Dialog.FileName = Dialog.Files.first();
        return true;
    }

    QString BrowseForFolder(QWidget*, const QString& Title, const QString& StartFolder) override {
        Browses.push_back({Title, StartFolder});
        if (FolderAnswers.empty()) return QString();
        QString Answer = FolderAnswers.front();
        FolderAnswers.pop_front();
        return Answer;
    }

    QMessageBox::StandardButton MessageBox(QWidget* Owner, const QString& Text, const QString& Caption,
                                           QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons) override {
        Messages.push_back({Text, Caption, Icon, Buttons});
        if (OnMessage) return OnMessage(Owner, Text);
        if (!MessageAnswers.empty()) {
            QMessageBox::StandardButton Answer = MessageAnswers.front();
            MessageAnswers.pop_front();
            return Answer;
        }
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No, QMessageBox::Cancel})
            if (Buttons & b) return b;
        return QMessageBox::NoButton;
    }

    bool EditText(QWidget*, const QString& Title, QString& Text) override {
        TextEdits.emplace_back(Title, Text);
        if (TextAnswers.empty()) return false;
        std::optional<QString> Answer = TextAnswers.front();
        TextAnswers.pop_front();
        if (!Answer) return false;
        Text = *Answer;
        return true;
    }

    bool OpenWithShell(const QString& Path) override {
        ShellCalls.push_back({Path, ReadAll(Path)});
        return ShellSucceeds;
    }

    QString FindTextEditor() override { return TextEditor; }

    bool StartProgram(const QString& Program, const QStringList& Arguments) override {
        Programs.push_back({Program, Arguments, Arguments.isEmpty() ? QByteArray() : ReadAll(Arguments.first())});
        return true;
    }

    std::optional<QString> AskPassword(QWidget*, const QString& Text) override {
        PasswordPrompts.push_back(Text);
        if (PasswordAnswers.empty()) return std::nullopt;
        std::optional<QString> Answer = PasswordAnswers.front();
        PasswordAnswers.pop_front();
        return Answer;
    }

    // The messages shown with this caption.
    std::vector<TMessage> MessagesWithCaption(const QString& Caption) const {
        std::vector<TMessage> Result;
        for (const TMessage& m : Messages)
            if (m.Caption == Caption) Result.push_back(m);
        return Result;
    }

private:
    static QByteArray ReadAll(const QString& Path) {
        QFile File(Path);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }
};
