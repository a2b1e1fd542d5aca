// Work on many entries with several threads, reported in order: the entries' results are
// printed in central directory order as soon as each one and all before it are done, so the
// output is the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TStream;

namespace cli {

// The number of threads for -j N / --jobs N: Value as given (1 .. 1024), or the hardware's
// thread count when Value is empty, at most as many as the process's descriptor limit
// leaves room for. Raises UsageError for a Value outside 1 .. 1024.
unsigned JobCount(const std::string* Value);

// Opens Count read-only streams on the archive at Path, one for each worker thread, so that
// every worker reads with its own descriptor (the parts of a split archive are joined once,
// for all of them). Raises CliError (exit code 2) when one fails.
std::vector<std::shared_ptr<TStream>> OpenSources(const std::string& Path, unsigned Count);

struct TOrderedWork {
    size_t Count = 0;   // items 0 .. Count-1
    unsigned Jobs = 1;  // threads; 1 runs everything on the calling thread
    // Does item Index on worker Worker (0 .. Jobs-1), on that worker's thread. Must not throw.
    std::function<void(unsigned Worker, size_t Index)> Work;
    // Called on the calling thread for every item, in index order, once it is done.
    std::function<void(size_t Index)> Report;
    // Called on the calling thread about ten times a second while it waits for the next item
    // (with Jobs 1: never; the work reports progress itself then).
    std::function<void(size_t NextIndex)> Tick;
};

// Runs the work. Workers take the next item not yet taken, so long and short items mix.
void RunOrdered(const TOrderedWork& Work);

}  // namespace cli
