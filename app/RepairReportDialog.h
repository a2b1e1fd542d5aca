// TRepairReportDialog (main window, Tools > Repair Archive): what a repair brought back,
// entry by entry (recovered, not checked, damaged, lost, with the reason), under a summary,
// with a button that opens the repaired archive.
#pragma once

#include "Repair.h"

#include <QDialog>

class QLabel;
class QTreeWidget;
class QPushButton;

class TRepairReportDialog : public QDialog {
    Q_OBJECT

public:
    // Damaged and Target as the user chose them; Outcome what ops::RepairArchive returned.
    TRepairReportDialog(QWidget* Owner, const QString& Damaged, const QString& Target,
                        const ops::TRepairOutcome& Outcome);

    QLabel* Summary() const { return FSummary; }
    QTreeWidget* Entries() const { return FEntries; }
    QPushButton* OpenButton() const { return FOpen; }

    // The words shown for a verdict.
    static QString VerdictText(TSalvageVerdict Verdict);

signals:
    // The user asked to open the repaired archive (the dialog closes).
    void OpenRequested();

private:
    QLabel* FSummary;
    QTreeWidget* FEntries;
    QPushButton* FOpen;
};
