#include "Repair.h"

#include "AtomicFile.h"
#include "base_files.h"

#include <sys/stat.h>

namespace ops {

namespace {

// Ends the write of the target when nothing was salvaged: the target is left as it was.
struct TNothingSalvaged {};

}  // namespace

TRepairOutcome RepairArchive(const std::string& Damaged, const std::string& Target, const TRepairOptions& Options) {
    TFileStream Source(Damaged, fmOpenRead);
    if (torva::base::NameHoldsFile(Target, Source.Handle()))
        throw EInOutError(Target + ": is the damaged archive itself; the repaired archive needs another file");
    // Another program that changes the damaged file meanwhile waits for the scan.
    try {
        Source.Lock(TFileLock::Shared, true);
    } catch (const EStreamError&) {
        // No locks on this file system.
    }
    TRepairOutcome Outcome;
    try {
        Outcome.Written = WriteFileAtomically(
            Target, Options.Replace,
            [&](TStream& Out) {
                Outcome.Result = SalvageArchive(Source, Out, Options.Salvage);
                if (Outcome.Result.Written() == 0) throw TNothingSalvaged();
            },
            Options.OnLockWait);
    } catch (const TNothingSalvaged&) {
        Outcome.Written = false;
    }
    return Outcome;
}

const char* SalvageVerdictLabel(TSalvageVerdict Verdict) {
    switch (Verdict) {
        case svRecovered:
            return "recovered";
        case svUnchecked:
            return "not checked";
        case svDamaged:
            return "damaged";
        case svLost:
            return "lost";
    }
    return "";
}

std::string RepairSummary(const TSalvageResult& Result) {
    std::string Text = std::to_string(Result.Count(svRecovered)) + " recovered";
    for (const TSalvageVerdict Verdict : {svUnchecked, svDamaged, svLost})
        if (const size_t N = Result.Count(Verdict); N > 0)
            Text += ", " + std::to_string(N) + " " + SalvageVerdictLabel(Verdict);
    return Text;
}

}  // namespace ops
