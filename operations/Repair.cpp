#include "Repair.h"

#include "AtomicFile.h"
#include "TorvaJoined.h"
#include "base_files.h"

#include <memory>

#include <sys/stat.h>

namespace ops {

namespace {

// Ends the write of the target when nothing was salvaged: the target is left as it was.
struct TNothingSalvaged {};

bool IsFile(const std::string& Path) {
    struct stat St {};
    return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

// The parts to join for Damaged: a split archive's as its names give them; a last part
// "NAME.zip" whose end record no longer counts the parts before it takes "NAME.z01", ...
// as far as they go. Scheme None for an archive of one file.
torva::TSplitParts PartsToRepair(const std::string& Damaged) {
    torva::TSplitParts Split = torva::FindSplitParts(Damaged);
    if (Split.Scheme == torva::TSplitScheme::Volumes && !Split.Parts.empty()) {
        // Volumes past a missing one hold entries too: taken as far as no two numbers in a
        // row are missing.
        const std::string& First = Split.Parts.front();
        const std::string Stem = First.substr(0, First.rfind('.') + 1);
        const auto VolumeName = [&](size_t N) {
            std::string Number = std::to_string(N);
            return Stem + std::string(Number.size() < 3 ? 3 - Number.size() : 0, '0') + Number;
        };
        for (size_t N = Split.Parts.size() + 1; IsFile(VolumeName(N)) || IsFile(VolumeName(N + 1)); ++N)
            Split.Parts.push_back(VolumeName(N));
    }
    if (Split.Scheme != torva::TSplitScheme::None) return Split;
    const size_t Dot = Damaged.rfind('.');
    if (Dot == std::string::npos || Damaged.find('/', Dot) != std::string::npos) return Split;
    const std::string Extension = Damaged.substr(Dot + 1);
    if (Extension != "zip" && Extension != "ZIP") return Split;
    const char Z = Extension[0];
    const auto PartName = [&](int N) {
        return Damaged.substr(0, Dot + 1) + Z + (N < 10 ? "0" : "") + std::to_string(N);
    };
    for (int N = 1; IsFile(PartName(N)); ++N) Split.Parts.push_back(PartName(N));
    if (Split.Parts.empty()) return Split;
    Split.Scheme = torva::TSplitScheme::ZipSplit;
    Split.Parts.push_back(Damaged);
    return Split;
}

// Another program that changes a damaged file meanwhile waits for the scan.
void LockForReading(TFileStream& File) {
    try {
        File.Lock(TFileLock::Shared, true);
    } catch (const EStreamError&) {
        // No locks on this file system.
    }
}

}  // namespace

TRepairOutcome RepairArchive(const std::string& Damaged, const std::string& Target, const TRepairOptions& Options) {
    TRepairOutcome Outcome;
    // The files read: the damaged archive, or every part of it that is there.
    std::vector<std::shared_ptr<TFileStream>> Files;
    const torva::TSplitParts Split = PartsToRepair(Damaged);
    if (Split.Scheme == torva::TSplitScheme::None) {
        Files.push_back(std::make_shared<TFileStream>(Damaged, fmOpenRead));
    } else {
        Outcome.Missing = Split.Missing;
        for (const std::string& Part : Split.Parts) {
            if (!IsFile(Part)) continue;
            Files.push_back(std::make_shared<TFileStream>(Part, fmOpenRead));
            Outcome.Parts.push_back(Part);
        }
        if (Files.empty()) Files.push_back(std::make_shared<TFileStream>(Damaged, fmOpenRead));  // raises why
    }
    for (const auto& File : Files)
        if (torva::base::NameHoldsFile(Target, File->Handle()))
            throw EInOutError(Target + ": is the damaged archive itself; the repaired archive needs another file");
    for (const auto& File : Files) LockForReading(*File);
    // The parts end to end, as the archive was before it was split (zip -s's marker in
    // front of the first is no record and is passed over by the scan).
    TJoinedStream Joined("A damaged archive is only read");
    if (Files.size() > 1 || Split.Scheme != torva::TSplitScheme::None)
        for (const auto& File : Files) Joined.AddFileRange(File, 0, File->Size());
    TStream& Source =
        Files.size() == 1 && Split.Scheme == torva::TSplitScheme::None ? static_cast<TStream&>(*Files[0]) : Joined;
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
