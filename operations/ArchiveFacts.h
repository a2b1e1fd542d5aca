// What a person asks of an archive as a whole (its properties): sizes, counts, methods,
// encryption, Zip64, data in front, the comment, the programs that wrote it and its
// oldest and newest entry. For the window's Properties and anyone else who shows them.
#pragma once

#include "Torva.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ops {

struct TArchiveFacts {
    std::string FileName;
    int64_t FileSize = 0;  // bytes on disk (every part of a split archive)
    size_t Parts = 1;      // files of a split archive; 1 for one file
    uint64_t Entries = 0, Files = 0, Folders = 0;
    uint64_t Unpacked = 0, Packed = 0;
    int Ratio = 0;  // percent saved: 100 - packed / unpacked, rounded; 0 without data
    // Each compression method with its count of entries, most used first ("Deflate" ...);
    // entries encrypted with WinZip AES count under the method inside.
    std::vector<std::pair<std::string, uint64_t>> Methods;
    uint64_t Encrypted = 0;
    std::vector<std::string> Encryptions;  // "ZipCrypto", "WinZip AES-256", ... in use
    bool Zip64 = false;                    // Zip64 end records or Zip64 entries
    // Bytes in front of the first local record (a program stub, say); OffsetShift of them
    // are not counted by the stored offsets.
    int64_t DataInFront = 0;
    int64_t OffsetShift = 0;
    std::string Comment;  // the archive comment's lines, joined by "\n"
    // "version made by": each host system and version with its count of entries, most used
    // first ("Unix, ZIP 3.0").
    std::vector<std::pair<std::string, uint64_t>> Writers;
    // The oldest and newest modification time among the entries, and their names; none
    // when no entry has a valid time.
    std::optional<TDateTime> Oldest, Newest;
    std::string OldestName, NewestName;
};

// The facts of the archive Archive has open (all zero for none).
TArchiveFacts FactsOf(TTorva& Archive);

// "MS-DOS", "Unix", "Windows NTFS", "macOS", ... for the host byte of "version made by";
// "host N" for one without a name.
std::string HostSystemName(uint8_t Host);

}  // namespace ops
