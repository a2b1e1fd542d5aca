/*
 * Collects the outcome of each extracted entry and words what was left out. Add sorts results into
 * counters and a list of damaged names, FailureText words the damaged and failed entries, and Tell
 * joins that with the entries that led outside into one warning.
 */
#include "ExtractReport.h"

#include "Interaction.h"

void TExtractReport::Add(const ops::TExtractResult& Result, const QString& Name) {
    switch (Result.Outcome) {
        case ops::TOutcome::Extracted:
            ++FExtracted;
            return;
        // A file kept on purpose is no failure: nothing is recorded, so Empty() can still be true
        // and Tell stays silent.
        case ops::TOutcome::Kept:
            return;
        case ops::TOutcome::Outside:
            ++FOutside;
            return;
        case ops::TOutcome::Damaged:
            FDamaged.append(Name);
            return;
    }
}

// Entries that led outside are not included, because each caller words them itself: Tell speaks of
// the chosen folder, RunExtractHere names it.
QString TExtractReport::FailureText() const {
    QStringList Parts;
    if (FDamaged.size() == 1)
        Parts << tr("1 entry was not extracted: its data is damaged (CRC-32 or size mismatch):\n") + FDamaged.first();
    else if (FDamaged.size() > 1)
        Parts << tr("%1 entries were not extracted: their data is damaged (CRC-32 or size mismatch):\n")
                         .arg(FDamaged.size()) +
                     FDamaged.join(u'\n');
    if (FFailed.size() == 1)
        Parts << tr("1 entry was not extracted because of an error:\n") + FFailed.first();
    else if (FFailed.size() > 1)
        Parts << tr("%1 entries were not extracted because of errors:\n").arg(FFailed.size()) + FFailed.join(u'\n');
    return Parts.join(QStringLiteral("\n\n"));
}

void TExtractReport::Tell(TInteraction& Interaction, QWidget* Parent) const {
    if (Empty()) return;
    QStringList Parts;
    if (FOutside == 1)
        Parts << tr("1 entry was not extracted: its name leads outside the chosen folder or through a symbolic link.");
    else if (FOutside > 1)
        Parts << tr("%1 entries were not extracted: their names lead outside the chosen folder or through a "
                    "symbolic link.")
                     .arg(FOutside);
    if (!FailureText().isEmpty()) Parts << FailureText();
    Interaction.MessageBox(Parent, Parts.join(QStringLiteral("\n\n")), tr("Warning"), QMessageBox::Warning,
                           QMessageBox::Ok);
}
