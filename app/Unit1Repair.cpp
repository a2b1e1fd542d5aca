// The archive as a whole: its properties, repairing a damaged archive into a new one, and
// the refusal to change a split archive.
#include "Unit1.h"

#include "ArchiveFacts.h"
#include "PropertiesDialog.h"
#include "RepairReportDialog.h"
#include "TorvaJoined.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>

namespace {

// Turns a path into bytes in the platform's file name encoding, the reverse of the
// QFile::decodeName calls below.
std::string PathBytes(const QString& Path) { return QFile::encodeName(Path).toStdString(); }

}  // namespace

void TForm1::Properties1Click() {
    if (!Torva1.IsZipFile()) return;
    // show() returns at once, so the dialog outlives this call and deletes itself when closed.
    auto* Dialog = new TPropertiesDialog(this, ops::FactsOf(Torva1));
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    Dialog->show();
}

// True means the caller must give up its change, whatever the user answers: even after Yes, the
// command that asked is not carried on.
bool TForm1::RefusedOnSplitArchive() {
    const TJoinedStream* Joined = torva::SplitArchiveOf(Torva1);
    if (!Joined) return false;
    const QString Name = QFileInfo(QFile::decodeName(Torva1.FileName().c_str())).fileName();
    const QString Text = tr("\"%1\" is a split archive of %2 parts, read as one: it cannot be changed.\n\n"
                            "Save it as one joined archive now? That archive can be changed.")
                             .arg(Name)
                             .arg(Joined->PartNames.size());
    if (Interaction().MessageBox(this, Text, tr("Split Archive"), QMessageBox::Question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        Saveas1Click();
    return true;
}

void TForm1::RepairArchive1Click() {
    // A copy, so the title and file name set here do not stay in OpenDialog1.
    TFileDialog Pick = OpenDialog1;
    Pick.Title = tr("Repair Archive: the damaged archive");
    if (!Torva1.FileName().empty()) Pick.FileName = QFile::decodeName(Torva1.FileName().c_str());
    if (!Interaction().ExecuteFileDialog(this, Pick)) return;
    const QString Damaged = Pick.FileName;
    TFileDialog Save = SaveDialog1;
    Save.Title = tr("Repair Archive: save the repaired archive as");
    const QFileInfo Info(Damaged);
    // Only the last suffix is replaced: "a.b.zip" suggests "a.b-repaired.zip" in the same folder.
    Save.FileName = Info.dir().filePath(Info.completeBaseName() + tr("-repaired") + QStringLiteral(".zip"));
    if (!Interaction().ExecuteFileDialog(this, Save)) return;
    const QString Target = Save.FileName;

    ops::TRepairOptions Options;
    // The password given for the open archive checks its encrypted entries.
    if (QFileInfo(QFile::decodeName(Torva1.FileName().c_str())) == Info) Options.Salvage.Password = Torva1.Password();
    // The scan's progress goes where the engine's goes, so the work dialog shows it and its
    // Cancel stops the scan.
    Options.Salvage.OnProgress = [this](int64_t Done, int64_t Total) {
        // The handler takes 32-bit numbers, so both are halved until Total fits, which keeps their
        // ratio. A Total of 6,000,000,000 gives Shift 2 and 1,500,000,000; a Done of 3,000,000,000
        // becomes 750,000,000, still half.
        int Shift = 0;
        while ((Total >> Shift) > INT32_MAX) ++Shift;
        // Looked up at each report, not captured beforehand, because RunLong swaps this handler
        // for its own while the work runs.
        if (Torva1.OnDecompressFile)
            Torva1.OnDecompressFile(Torva1, static_cast<int32_t>(Done >> Shift), static_cast<int32_t>(Total >> Shift));
    };
    ops::TRepairOutcome Outcome;
    // RunLong returns only once the work is over, so capturing locals by reference holds. It
    // rethrows an error that leaves the work, and then no report opens.
    RunLong(tr("Repairing"), true,
            [&] { Outcome = ops::RepairArchive(PathBytes(Damaged), PathBytes(Target), Options); });
    if (ProgressBar) ProgressBar->setValue(0);

    auto* Report = new TRepairReportDialog(this, Damaged, Target, Outcome);
    Report->setAttribute(Qt::WA_DeleteOnClose);
    // Target is captured by value because the report's signal can come long after this function
    // has returned.
    connect(Report, &TRepairReportDialog::OpenRequested, this,
            [this, Target] { RunCommand([&] { OpenArchive(Target); }); });
    Report->show();
}
