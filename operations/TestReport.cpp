#include "TestReport.h"

namespace ops {

void TTestCounts::Add(const TEntryCheck& Check) {
    if (Check.Verdict == cvSkipped) {
        ++Skipped;
        return;
    }
    ++Checked;
    if (Check.Verdict == cvFailed) ++Failed;
}

std::string TestSummary(const TTestCounts& Counts) {
    if (Counts.Failed == 0 && Counts.Skipped == 0) return "No errors detected on this zip file.";
    const std::string Numbers = "(" + std::to_string(Counts.Checked) + " checked, " + std::to_string(Counts.Failed) +
                                " failed, " + std::to_string(Counts.Skipped) + " skipped).";
    if (Counts.Failed > 0) return std::to_string(Counts.Failed) + " errors detected on this zip file " + Numbers;
    return "Not every entry could be checked " + Numbers;
}

const char* VerdictLabel(TCheckVerdict Verdict) {
    switch (Verdict) {
        case cvPassed:
            return "OK";
        case cvSkipped:
            return "SKIPPED";
        default:
            return "ERROR";
    }
}

}  // namespace ops
