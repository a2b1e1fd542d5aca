// The records of an archive as bytes: their sizes and one encoder for each record.
//
// The encoders take 64-bit values where the format's fields are 32 or 16 bits wide and
// decide the record form in one place each. Today every value must fit the classic
// fields (EZipError with the format's limit otherwise); the Zip64 records and extra field
// belong in these same functions.
#pragma once

#include "Torva.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace torva {

constexpr uint16_t DataDescriptorFlag = 0x0008;  // general purpose flag bit 3
// Where a central header keeps the offset of its local header.
constexpr size_t CentralHeaderOffsetField = 42;

// A data descriptor: CRC-32 and the two sizes, with its optional signature in front.
constexpr int64_t DataDescriptorSize(bool Signed) { return Signed ? 16 : 12; }
// A local header with its name and extra field.
int64_t LocalHeaderSize(const TLocalFile& Record);
// A whole local record: header, PackedSize bytes of data and the data descriptor that
// flag bit 3 announces (16 bytes when it was read signed).
int64_t LocalRecordSize(const TLocalFile& Record, uint32_t PackedSize);
// The same for an entry: its local record as read or written, its central PackedSize.
int64_t LocalRecordSize(const TTorvaEntriesEntry& Entry);
// A central header with its name, extra field and comment.
int64_t CentralHeaderSize(const TCentralDirectoryFile& Record);
// The end record with its comment.
constexpr int64_t EndRecordSize(size_t CommentLength) {
    return static_cast<int64_t>(TEndOfCentralDir::FixedSize + CommentLength);
}

// Each variable part is appended only when its length field is not zero.
void AppendLocalHeader(std::string& Out, const TLocalFile& Record);
// Record with its local header at HeaderOffset. Returns the position in Out of the header's
// offset field.
size_t AppendCentralHeader(std::string& Out, const TCentralDirectoryFile& Record, uint64_t HeaderOffset);
void AppendDataDescriptor(std::string& Out, uint32_t Crc, uint64_t PackedSize, uint64_t UnpackedSize, bool Signed);

// What the end of an archive says about its central directory, in 64-bit values; the disk
// numbers are carried over from the record read, never interpreted.
struct TDirectoryEnd {
    uint16_t DiskNumber = 0;
    uint16_t CentralDirDisk = 0;
    uint64_t EntriesOnDisk = 0;
    uint64_t EntriesTotal = 0;
    uint64_t DirectorySize = 0;
    uint64_t DirectoryOffset = 0;

    static TDirectoryEnd Of(const TEndOfCentralDir& Record);
};
// The end record for End with a comment of CommentLength bytes: the one place that decides
// the form of an archive's end.
TEndOfCentralDir EndRecordFor(const TDirectoryEnd& End, size_t CommentLength);
// Appends the end record for End, and Comment, and returns the end record written.
TEndOfCentralDir AppendDirectoryEnd(std::string& Out, const TDirectoryEnd& End, std::string_view Comment);
// Appends Record exactly as it stands (its comment length included), then Comment: an end
// record put back as it was read.
void AppendEndRecord(std::string& Out, const TEndOfCentralDir& Record, std::string_view Comment);

// Writes Bytes at Stream's position in one piece.
void WriteBytes(TStream& Stream, std::string_view Bytes);

}  // namespace torva
