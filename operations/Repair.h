// Repairing a damaged archive: its salvaged entries written as a new archive under another
// name, for torva-cli and the window alike. The damaged archive is only read.
#pragma once

#include "TorvaSalvage.h"

#include <functional>
#include <string>
#include <vector>

namespace ops {

struct TRepairOptions {
    TSalvageOptions Salvage;           // the password and the progress of the scan
    bool Replace = true;               // an existing Target is replaced (else left, and false returned)
    std::function<void()> OnLockWait;  // as WriteFileAtomically's (an empty one: do not wait)
};

struct TRepairOutcome {
    TSalvageResult Result;
    bool Written = false;  // Target was written: at least one entry was salvaged
    // For a part of a split archive: the parts read, joined end to end in their order, and
    // "part N of the split archive is missing: NAME" when one is missing (the parts
    // there are salvaged all the same).
    std::vector<std::string> Parts;
    std::string Missing;
};

// Salvages the archive at Damaged (SalvageArchive); a part of a split archive (any of
// them, named as torva::FindSplitParts finds them, or a last part "NAME.zip" whose end
// record is gone with "NAME.z01" beside it) salvages all its parts joined into a new archive at Target, which
// appears under its name whole or not at all (WriteFileAtomically); when no entry could be
// salvaged nothing is written. Raises EFOpenError when Damaged cannot be read, EInOutError
// when Target is Damaged itself or one of its parts (under any name) and what writing Target raises
// (ETargetRefused, EInOutError ...); Damaged is never changed.
TRepairOutcome RepairArchive(const std::string& Damaged, const std::string& Target, const TRepairOptions& Options);

// "N recovered, N not checked, N damaged, N lost" (the parts that are not 0, "recovered"
// always), as both front ends state the outcome.
std::string RepairSummary(const TSalvageResult& Result);
// "recovered", "not checked", "damaged", "lost".
const char* SalvageVerdictLabel(TSalvageVerdict Verdict);

}  // namespace ops
