// The file search the engine's AddFile relies on: a file's DOS attribute word and its
// last-write time as a local DOS date-time, taken from stat. Not part of the public API.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace torva {

enum : uint16_t {
    faReadOnly = 0x01,  // the owner may not write it
    faHidden = 0x02,    // the name begins with "."
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,  // a regular file
    faAnyFile = 0x3F,
};

struct TSearchRec {
    std::string Name;   // the last component of the path
    uint16_t Attr = 0;  // DOS attribute word
    uint32_t Time = 0;  // last write, local DOS date-time (clamped to 1980..2107)
    int64_t Size = 0;
    bool Regular = false;  // a regular file (not a folder, device, pipe or socket)
    uint32_t Mode = 0;     // st_mode: type and permission bits
    int64_t UnixTime = 0;  // last write, seconds since 1970 UTC
};

// Looks the path up, its symbolic link followed unless FollowLink is false. False when
// nothing is there, or when the entry's hidden or folder attribute is not in AttrMask.
bool FindFirst(const std::string& Path, uint16_t AttrMask, TSearchRec& Rec, bool FollowLink = true);
// The same from what stat (or fstat of the opened file) gave for Path.
bool SearchRecOf(const std::string& Path, const struct stat& St, uint16_t AttrMask, TSearchRec& Rec);

// A moment (seconds since the epoch) as a local DOS date-time, clamped to the DOS range
// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
uint32_t UnixTimeToLocalDos(std::time_t Time);

}  // namespace torva
