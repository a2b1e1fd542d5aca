// Where the central directory of an archive lies, from its end record and, when there is one,
// its Zip64 end record. Not part of the public API.
#pragma once

#include "Torva.h"

#include <cstdint>
#include <string>

namespace torva {

struct TDirectoryPlace {
    int64_t Start = 0;   // first record, a position in the stream (the shift included)
    int64_t Size = 0;    // stored size of the directory
    uint64_t Count = 0;  // records the end records count
    int64_t Shift = 0;   // bytes in front of the archive that the stored offsets do not count
    bool Zip64 = false;  // the values come from the Zip64 end record
    TZip64EndOfCentralDir Zip64End;
    int64_t Zip64At = 0;  // position of the Zip64 end record
};

// Reads what the end record at EndAt (decoded into End) says about the directory: the Zip64
// end record when a locator right before the end record leads to one (at its stored offset,
// or right before the locator when data in front of the archive shifted every offset), and
// the shift of an archive whose stored directory offset misses the directory while the
// directory lies right before the end records. False, with Error set (or empty for "no
// archive"), for a part of a split archive, a Zip64 end record that is missing although the
// end record points to it, or values no directory can have.
bool PlaceDirectory(TStream& Stream, int64_t EndAt, const TEndOfCentralDir& End, TDirectoryPlace& Place,
                    std::string& Error);

// The message for a part of a split or spanned archive; Part counts from 1.
std::string SplitPartMessage(uint64_t Part);

// True when the stream begins with the marker of the first part of a split archive
// (50 4B 07 08 followed by a local header).
bool StartsAsSplitPart(TStream& Stream);

}  // namespace torva
