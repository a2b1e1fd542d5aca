/*
 * Shows the outcome of a repair. The constructor does all the work in one pass: it composes the
 * summary from the verdict counts and the outcome's flags, fills the tree with the entries worst
 * first, then wires the two buttons. Everything shown is turned into widget text there, so nothing
 * refers to the outcome once the constructor returns. The widgets belong to the dialog through
 * Qt's parent links.
 */
#include "RepairReportDialog.h"

#include "NameCodec.h"
#include "ThemeColours.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

QString TRepairReportDialog::VerdictText(TSalvageVerdict Verdict) {
    switch (Verdict) {
        case svRecovered:
            return tr("recovered");
        case svUnchecked:
            return tr("not checked");
        case svDamaged:
            return tr("damaged");
        case svLost:
            return tr("lost");
    }
    // Reached just for a value outside the four verdicts, which gives an empty text. With no
    // default case, a compiler can warn when a new verdict is not handled.
    return {};
}

TRepairReportDialog::TRepairReportDialog(QWidget* Owner, const QString& Damaged, const QString& Target,
                                         const ops::TRepairOutcome& Outcome)
    : QDialog(Owner) {
    setObjectName(QStringLiteral("RepairReportDialog"));
    setWindowTitle(tr("Repair Archive"));
    const TSalvageResult& R = Outcome.Result;
    auto* Layout = new QVBoxLayout(this);

    QString Text = tr("%1 recovered, %2 not checked, %3 damaged, %4 lost.")
                       .arg(R.Count(svRecovered))
                       .arg(R.Count(svUnchecked))
                       .arg(R.Count(svDamaged))
                       .arg(R.Count(svLost));
    // The optional sentences join the counts in one paragraph, each bringing its own leading
    // space.
    if (!R.DirectoryFound)
        Text += u' ' + tr("No central directory was found: the entries were found by scanning the file.");
    if (!Outcome.Parts.empty())
        Text += u' ' + tr("The %1 parts of the split archive were read as one.").arg(Outcome.Parts.size());
    if (!Outcome.Missing.empty())
        Text += u' ' + tr("%1; the parts that are there were salvaged.").arg(QString::fromStdString(Outcome.Missing));
    Text += QStringLiteral("\n\n");
    // Both paths go into one arg call, which fills the markers in a single pass. With chained
    // calls, a "%2" inside the target's path would be taken for a marker.
    Text += Outcome.Written
                ? tr("The repaired archive was written to \"%1\"; \"%2\" was left as it was.").arg(Target, Damaged)
                : tr("Nothing could be recovered from \"%1\": no archive was written.").arg(Damaged);
    if (R.Count(svUnchecked) > 0 && Outcome.Written)
        Text += u' ' + tr("Entries not checked were copied as they were found.");
    FSummary = new QLabel(Text, this);
    FSummary->setObjectName(QStringLiteral("RepairSummary"));
    FSummary->setWordWrap(true);
    Layout->addWidget(FSummary);

    FEntries = new QTreeWidget(this);
    FEntries->setObjectName(QStringLiteral("RepairEntries"));
    FEntries->setRootIsDecorated(false);
    FEntries->setHeaderLabels({tr("Entry"), tr("Result"), tr("Reason")});
    FEntries->setAccessibleName(tr("Repaired entries"));
    FEntries->setAccessibleDescription(tr("Each entry found with what became of it"));
    // What did not come back first: damaged and lost, then not checked, then recovered.
    std::vector<const TSalvagedEntry*> Shown;
    // Pointers are sorted, so the outcome's own order stays untouched. They stay valid because the
    // outcome outlives the constructor.
    for (const TSalvagedEntry& E : R.Entries) Shown.push_back(&E);
    const auto Rank = [](TSalvageVerdict V) { return V == svRecovered ? 2 : V == svUnchecked ? 1 : 0; };
    // Stable, so entries of equal rank keep their order in the result: recovered A, lost B,
    // unchecked C, damaged D is shown as B, D, C, A.
    std::stable_sort(Shown.begin(), Shown.end(), [&](const TSalvagedEntry* A, const TSalvagedEntry* B) {
        return Rank(A->Verdict) < Rank(B->Verdict);
    });
    for (const TSalvagedEntry* Entry : Shown) {
        const TSalvagedEntry& E = *Entry;
        auto* Item = new QTreeWidgetItem(FEntries, {DecodeName(E.Name), VerdictText(E.Verdict), DecodeName(E.Reason)});
        // The colour is fitted to the tree's own base colour, so it stays legible in a dark theme.
        if (E.Verdict == svDamaged || E.Verdict == svLost)
            Item->setForeground(1, FailureColour(FEntries->palette().color(QPalette::Base)));
    }
    FEntries->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FEntries->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Layout->addWidget(FEntries);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    FOpen = Buttons->addButton(tr("&Open Repaired Archive"), QDialogButtonBox::AcceptRole);
    FOpen->setObjectName(QStringLiteral("OpenRepaired"));
    // Without a written archive there is nothing to open, so just Close can be used.
    FOpen->setEnabled(Outcome.Written);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The dialog is accepted before the signal goes out, so whoever opens the archive does not run
    // with this dialog still up.
    connect(FOpen, &QPushButton::clicked, this, [this] {
        accept();
        emit OpenRequested();
    });
    Layout->addWidget(Buttons);
    resize(560, 420);
}
