// torva-cli repair: the salvaged entries of a damaged archive written as a new archive.
#include "CliCommon.h"
#include "Commands.h"
#include "Format.h"
#include "Password.h"
#include "Progress.h"
#include "Repair.h"

#include <cstdio>

namespace cli {

// Gathers the password, progress and lock-wait settings, hands them to ops::RepairArchive in one
// call and reports what came of it. From the returned outcome it prints a verdict line for each
// entry and a summary, and then picks the exit code. Nothing is printed as a result until the call
// has returned, and a failure to open, read or write leaves as an exception for main.
int CmdRepair(const TArgs& Args) {
    ParsedArgs Parsed = ParseArgs(Args, PasswordOptions);
    if (Parsed.Positional.size() < 2)
        throw UsageError(Parsed.Positional.empty() ? "no damaged archive given" : "no new archive given");
    if (Parsed.Positional.size() > 2) throw UsageError("unexpected argument '" + Parsed.Positional[2] + "'");
    const std::string& Damaged = Parsed.Positional[0];
    const std::string& Target = Parsed.Positional[1];

    ops::TRepairOptions Options;
    Options.Salvage.Password = ObtainPassword(Parsed, false);
    TProgressLine Line;
    Line.SetLabel("repairing");
    // The lambda holds a reference to Line, so Line has to outlive the RepairArchive call.
    Options.Salvage.OnProgress = [&Line](int64_t Done, int64_t Total) { Line.Update(Done, Total); };
    Options.OnLockWait = LockWaitFor(Target);
    ops::TRepairOutcome Outcome;
    try {
        Outcome = ops::RepairArchive(Damaged, Target, Options);
    } catch (const EFOpenError& E) {
        // As a CliError the failure ends in main with the code it carries, not with the
        // ExitSomeFailed of main's general handler.
        throw CliError(E.what());
    } catch (const EInOutError& E) {
        throw CliError(E.what());
    }
    Line.Clear();
    const TSalvageResult& Result = Outcome.Result;
    if (!Outcome.Parts.empty())
        WriteOut("read as one: " + std::to_string(Outcome.Parts.size()) + " parts of a split archive\n");
    if (!Outcome.Missing.empty()) PrintError(Outcome.Missing + "; the parts there were salvaged");
    for (const TSalvagedEntry& E : Result.Entries) {
        std::string Text = ops::SalvageVerdictLabel(E.Verdict);
        Text += "\t" + DisplayName(E.Name);
        if (!E.Reason.empty()) Text += " (" + E.Reason + ")";
        WriteOut(Text + "\n");
    }
    std::string Summary = ops::RepairSummary(Result);
    if (!Result.DirectoryFound) Summary += "; no central directory was found, the entries were found by scanning";
    WriteOut(Summary + "\n");
    if (!Outcome.Written) {
        PrintError("nothing could be recovered from " + Damaged + "; " + Target + " was not written");
        return ExitUsage;
    }
    WriteOut("written: " + DisplayName(Target) + "\n");
    // With 4 of 5 entries recovered this gives ExitSomeFailed, although Target was written.
    return Result.Count(svRecovered) == Result.Entries.size() ? ExitOk : ExitSomeFailed;
}

}  // namespace cli
