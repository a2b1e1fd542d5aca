/*
 * Tallies verdicts one entry at a time and words the totals, with failures taking precedence over
 * skipped entries in the choice of sentence.
 */
#include "TestReport.h"

namespace ops {

void TTestCounts::Add(const TEntryCheck& Check) {
    // Skipped entries stay out of Checked, so Checked + Skipped is the number of entries added.
    if (Check.Verdict == cvSkipped) {
        ++Skipped;
        return;
    }
    ++Checked;
    if (Check.Verdict == cvFailed) ++Failed;
}

namespace {

std::string Numbers(const TTestCounts& Counts) {
    return "(" + std::to_string(Counts.Checked) + " checked, " + std::to_string(Counts.Failed) + " failed, " +
           std::to_string(Counts.Skipped) + " skipped).";
}

}  // namespace

std::string TestSummary(const TTestCounts& Counts) {
    // Counts with nothing added also end here, so an archive without entries reports no errors.
    if (Counts.Failed == 0 && Counts.Skipped == 0) return "No errors detected on this zip file.";
    if (Counts.Failed > 0)
        return std::to_string(Counts.Failed) + " errors detected on this zip file " + Numbers(Counts);
    return "Not every entry could be checked " + Numbers(Counts);
}

std::string StoppedTestSummary(const TTestCounts& Counts, int Total) {
    // With 5 checked, 1 of them failed, 2 skipped and a Total of 10, this starts "Stopped after 7
    // of 10 entries: ".
    const std::string Start = "Stopped after " + std::to_string(Counts.Checked + Counts.Skipped) + " of " +
                              std::to_string(Total) + " entries: ";
    if (Counts.Failed == 0 && Counts.Skipped == 0) return Start + "no errors detected.";
    if (Counts.Failed > 0) return Start + std::to_string(Counts.Failed) + " errors detected " + Numbers(Counts);
    return Start + "not every entry could be checked " + Numbers(Counts);
}

const char* VerdictLabel(TCheckVerdict Verdict) {
    switch (Verdict) {
        case cvPassed:
            return "OK";
        case cvSkipped:
            return "SKIPPED";
        // Any verdict other than the two above reads as an error, never as a pass.
        default:
            return "ERROR";
    }
}

}  // namespace ops
