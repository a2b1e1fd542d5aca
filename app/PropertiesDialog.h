// TPropertiesDialog (main window, File > Properties): the facts of the open archive
// (ops::TArchiveFacts) in a window of their own. Every value is a label named after its row
// ("EntriesValue", "RatioValue", ...) whose text can be selected and copied.
#pragma once

#include "ArchiveFacts.h"

#include <QDialog>

class QFormLayout;
class QLabel;

class TPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    TPropertiesDialog(QWidget* Owner, const ops::TArchiveFacts& Facts);

    // The value label of the row Name ("File", "Size", "Entries", ...), or nullptr.
    QLabel* Value(const QString& Name) const;

private:
    void AddRow(const QString& Name, const QString& Caption, const QString& Text);

    QFormLayout* FForm;
};
