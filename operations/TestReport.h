// The verdict of the integrity test on one entry and the summary line under it, as both
// front ends show them.
#pragma once

#include <functional>
#include <string>

namespace ops {

struct TTestVerdict {
    bool Ok = false;
    std::string Reason;  // why it failed, "" when it passed
};

// Runs Test (the component's Test, or the engine's TestEntry on a worker's own source). A
// false result is a damaged entry; an error reading it counts as damage too, with its message.
TTestVerdict TestOneEntry(const std::function<bool()>& Test);

// "No errors detected on this zip file." or "N errors detected on this zip file."
std::string TestSummary(int Errors);

}  // namespace ops
