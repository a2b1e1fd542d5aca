// TQtInteraction (main window, the running program's dialogs and desktop calls).
// The interaction of the running program: Qt's dialogs and message boxes, the desktop's
// "open" action, and programs started directly (arguments as a list, never a shell).
#pragma once

#include "Interaction.h"

class TQtInteraction : public TInteraction {
public:
    bool ExecuteFileDialog(QWidget* Owner, TFileDialog& Dialog) override;
    QString BrowseForFolder(QWidget* Owner, const QString& Title, const QString& StartFolder) override;
    QMessageBox::StandardButton MessageBox(QWidget* Owner, const QString& Text, const QString& Caption,
                                           QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons) override;
    bool OpenWithShell(const QString& Path) override;
    QString FindTextEditor() override;
    bool EditText(QWidget* Owner, const QString& Title, QString& Text) override;
    bool StartProgram(const QString& Program, const QStringList& Arguments) override;
    std::optional<QString> AskPassword(QWidget* Owner, const QString& Text) override;
};
