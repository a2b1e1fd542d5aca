// The integrity test's verdicts as both front ends show them: the label of each entry's
// verdict (the engine's CheckEntry) and the summary line under them.
#pragma once

#include "Torva.h"

#include <string>

namespace ops {

// The entries of a report by their verdicts (CheckEntry): passed and failed ones are the
// checked ones; skipped ones could not be checked (no password, an unsupported method).
struct TTestCounts {
    int Checked = 0, Failed = 0, Skipped = 0;
    void Add(const TEntryCheck& Check);
};
// "No errors detected on this zip file." when every entry was checked and passed; else
// "N errors detected on this zip file (C checked, F failed, S skipped)." or, with no
// failure, "Not every entry could be checked (C checked, 0 failed, S skipped)."
std::string TestSummary(const TTestCounts& Counts);
// The summary of a test stopped by the user after Counts of Total entries: "Stopped after
// N of T entries: " and "no errors detected." or the counts as above.
std::string StoppedTestSummary(const TTestCounts& Counts, int Total);
// "OK", "ERROR" or "SKIPPED".
const char* VerdictLabel(TCheckVerdict Verdict);

}  // namespace ops
