// Writing a new archive front to back to a stream that cannot seek (standard output, a
// pipe): for each entry its local header with flag bit 3 (CRC-32 and sizes follow), its data
// and a data descriptor; then the central directory and the end record, with the Zip64
// records where a size, an offset or the count of entries needs them. unzip, Python's
// zipfile and 7-Zip read the result; memory stays bounded (the central records only).
#pragma once

#include "Torva.h"

#include <cstdint>
#include <string>
#include <vector>

class TArchiveStreamWriter {
public:
    explicit TArchiveStreamWriter(TStream& Out);

    struct TItem {
        std::string Name;          // the stored name ("/" between folders; a folder's ends in "/")
        uint32_t Mode = 0100644;   // st_mode: type and permission bits
        int64_t ModifiedTime = 0;  // seconds since 1970 UTC
        // What the data may come to, to decide on Zip64 before writing: a data that may reach
        // 4 GiB gets Zip64 sizes in its descriptor.
        uint64_t SizeHint = 0;
    };

    // Adds an entry whose data is read from Data to its end (null for a folder), deflated at
    // Level (zlib's 1-9) or stored (Level 0). Returns the packed size. Raises EZipError for a
    // data that outgrew 4 GiB when its hint said it would not, EWriteError when Out fails,
    // and what Data raises.
    uint64_t Add(const TItem& Item, TStream* Data, int Level);
    // The central directory and the end records; nothing may be added after.
    void Finish();
    size_t Count() const { return FCentral.size(); }

private:
    void Put(const void* Bytes, size_t Count);

    TStream& FOut;
    uint64_t FOffset = 0;
    struct TRecord {
        TCentralDirectoryFile Central;
        uint64_t Packed = 0, Unpacked = 0, Offset = 0;
    };
    std::vector<TRecord> FCentral;
};
