// Runs a piece of hostile-input work in a forked child with a time limit and a memory
// bound, and reports how it ended. A crash, a sanitizer report, a foreign exception, an
// allocation beyond the bound or a hang all show up as a child that did not finish cleanly.
//
// Memory: outside the sanitizers the child runs under RLIMIT_AS; AddressSanitizer reserves
// terabytes of address space, so there the allocator's own size limit (set for this test
// program in Sandbox.cpp) turns any single oversized allocation into a report instead.
#pragma once

#include <functional>
#include <string>

namespace hostile {

struct TChildResult {
    bool Finished = false;  // exited with status 0 after writing its report
    bool TimedOut = false;
    int Signal = 0;  // the signal that ended it, 0 if none
    int ExitCode = -1;
    std::string Report;  // what the work returned
    long PeakRssKb = 0;  // of the child, at its end
    std::string Describe() const;
};

// Work returns a short text that the parent compares. Seconds and MemoryMb bound the child.
TChildResult RunBounded(const std::function<std::string()>& Work, unsigned Seconds = 20, unsigned MemoryMb = 1024);

// True when this program runs under AddressSanitizer (no RLIMIT_AS then).
bool UnderAddressSanitizer();

}  // namespace hostile
