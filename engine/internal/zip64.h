// The Zip64 extended information extra field (header ID 0x0001): reading the values it holds
// for the fields of a record that are all ones. Not part of the public API.
#pragma once

#include <cstdint>
#include <string_view>

namespace torva {

// A record's sizes, offset and disk number: the 32- and 16-bit fields widened, then replaced
// by the extra field's values.
struct TZip64Values {
    uint64_t Unpacked = 0;
    uint64_t Packed = 0;
    uint64_t Offset = 0;
    uint32_t Disk = 0;
};

enum class TZip64Extra {
    None,      // no field was all ones, or the record has no 0x0001 block
    Read,      // the values of the all-ones fields were taken from the block
    CutShort,  // the block ends before the values it must hold
};

// Reads, in the format's order (uncompressed size, compressed size, offset, disk), the value
// of each field of Values that is all ones (0xFFFFFFFF, the disk 0xFFFF) from the 0x0001
// block of Extra. Fields the record holds in full are not in the block. Blocks are walked
// only while their headers fit; a block that claims more bytes than Extra holds ends the walk.
TZip64Extra ReadZip64Extra(std::string_view Extra, TZip64Values& Values);

// True when Extra holds a 0x0001 block.
bool HasZip64Extra(std::string_view Extra);

}  // namespace torva
