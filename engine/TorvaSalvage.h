// Torva engine: salvaging the entries of a damaged archive into a new archive.
//
// The damaged archive is only read. What its central directory still gives (names, times,
// attributes, comments, sizes and CRC-32s) is used where a record is left; everywhere else
// the local headers and data descriptors are found by scanning the whole file, so a
// truncated archive, a missing or overwritten directory, zeroed ranges and garbage put
// inside are all gone through. Every entry taken over is read in full and checked against
// its CRC-32 (and size) before it is written; an entry whose data does not check is left out
// and reported as damaged, and a directory record whose data was not found as lost.
#pragma once

#include "TorvaClasses.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum TSalvageVerdict {
    svRecovered = 0,  // read in full, the CRC-32 and size match; written
    svUnchecked = 1,  // written as found, but not checked (encrypted without a password, a
                      // method the engine does not read); Reason says why
    svDamaged = 2,    // found, but its data does not check (or cannot be found whole); not written
    svLost = 3,       // named by the central directory, but its local record was not found
};

struct TSalvagedEntry {
    std::string Name;
    TSalvageVerdict Verdict = svDamaged;
    std::string Reason;   // empty for svRecovered
    int64_t Offset = -1;  // its local header in the damaged archive; -1 when lost
    uint64_t Size = 0;    // uncompressed bytes (as written, or as the directory says)
};

struct TSalvageResult {
    // The written entries in the order of the new archive, then the damaged and the lost.
    std::vector<TSalvagedEntry> Entries;
    bool DirectoryFound = false;  // central directory records were found
    std::string Comment;          // the archive comment taken over (the end record's)
    size_t Count(TSalvageVerdict Verdict) const;
    size_t Written() const { return Count(svRecovered) + Count(svUnchecked); }
};

struct TSalvageOptions {
    // The password that encrypted entries are checked with; without one they are written
    // unchecked.
    std::optional<std::string> Password;
    // Called as the scan moves on: bytes of the damaged archive gone through, and its size.
    // It may raise to stop the salvage (nothing more is written then).
    std::function<void(int64_t Done, int64_t Total)> OnProgress;
};

// Reads the damaged archive Damaged, a file or the joined parts of a split archive
// (positioned reads only: its position does not matter)
// and writes the salvaged entries as a new, complete archive into Out from its position:
// local records back to back from there, then the central directory and the end records
// (Zip64 where needed), the archive comment kept. Memory stays bounded by the count of
// directory records and entries (the data streams through fixed buffers), and the work by a
// few passes over the file, whatever it holds. Raises what writing Out raises, and what
// OnProgress raises.
TSalvageResult SalvageArchive(TStream& Damaged, TStream& Out, const TSalvageOptions& Options = {});
