// The records of an archive as bytes: their sizes and one encoder for each record.
//
// The encoders take 64-bit values where the format's fields are 32 or 16 bits wide and
// decide the record form in one place each: a value that does not fit its field goes into
// the Zip64 extra field (central headers) or the Zip64 end record, and only then, so an
// archive within the classic limits is written exactly as without Zip64.
#pragma once

#include "Torva.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace torva {

constexpr uint16_t DataDescriptorFlag = 0x0008;  // general purpose flag bit 3
// A value for a 32-bit field: itself, or all ones when it does not fit (the Zip64 marker).
constexpr uint32_t Field32OrAllOnes(uint64_t Value) {
    return Value >= 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(Value);
}
// Where a central header keeps the offset of its local header, and other fields a writer
// puts in.
constexpr size_t CentralHeaderOffsetField = 42;
constexpr size_t CentralHeaderVersionNeededField = 6;
constexpr size_t CentralHeaderPackedField = 20;
constexpr size_t CentralHeaderUnpackedField = 24;
constexpr size_t CentralHeaderExtraLengthField = 30;

// "Version made by" of new entries: host Unix (3) in the high byte, over the version of
// the format the entry needs (2.0, or 4.5 with Zip64 sizes).
constexpr uint16_t MadeByUnix = 3 << 8;
// Extra field tags.
constexpr uint16_t ExtendedTimestampTag = 0x5455;  // "UT": Unix times in UTC
constexpr uint16_t UnicodePathTag = 0x7075;        // "up": the name in UTF-8

// The extra fields of a new entry's two records, the one place that decides what a new
// entry carries: in the local record the Zip64 sizes when the data needs them (the central
// record gets its Zip64 values from AppendCentralHeader), and in both the extended timestamp
// with the modification time (UnixTime, seconds since 1970 UTC), left out when it does not
// fit the field's signed 32 bits.
struct TNewEntryExtra {
    std::string Local, Central;
};
TNewEntryExtra NewEntryExtraFields(uint64_t Unpacked, uint64_t Packed, int64_t UnixTime);

// A data descriptor: CRC-32 and the two sizes (8 bytes each for a Zip64 entry), with its
// optional signature in front.
constexpr int64_t DataDescriptorSize(bool Signed, bool Zip64 = false) { return (Zip64 ? 20 : 12) + (Signed ? 4 : 0); }
// A local header with its name and extra field.
int64_t LocalHeaderSize(const TLocalFile& Record);
// A whole local record: header, PackedSize bytes of data and the data descriptor that
// flag bit 3 announces (4 bytes more when it was read signed, 8 more with Zip64 sizes).
int64_t LocalRecordSize(const TLocalFile& Record, uint64_t PackedSize);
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
// Where a central header written into Out keeps its local header's offset: the 32-bit field,
// or (Wide) the 8 bytes in its Zip64 extra field.
struct TOffsetField {
    size_t Position = 0;
    bool Wide = false;
};
// Record with the sizes Unpacked and Packed and its local header at HeaderOffset. A size or
// the offset that does not fit 32 bits, or whose field the record already holds as all ones
// (a writer that chose Zip64), is written as all ones with its value in the record's 0x0001
// block, which replaces the one the extra field holds or goes in front of it; the version
// needed is then at least 4.5. WideOffset puts the offset there in any case, so that it can
// be patched later to any value.
TOffsetField AppendCentralHeader(std::string& Out, const TCentralDirectoryFile& Record, uint64_t Unpacked,
                                 uint64_t Packed, uint64_t HeaderOffset, bool WideOffset = false);
TOffsetField AppendCentralHeader(std::string& Out, const TTorvaEntriesEntry& Entry, uint64_t HeaderOffset,
                                 bool WideOffset = false);
// The bytes AppendCentralHeader writes for Entry at HeaderOffset.
int64_t CentralHeaderSize(const TTorvaEntriesEntry& Entry, uint64_t HeaderOffset);
// Writes Offset into a field placed by AppendCentralHeader, as its width holds it.
std::string OffsetFieldBytes(const TOffsetField& Field, uint64_t Offset);
void AppendDataDescriptor(std::string& Out, uint32_t Crc, uint64_t PackedSize, uint64_t UnpackedSize, bool Signed,
                          bool Zip64);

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
    // The open archive's, as the last parse or change left it (Zip64 values included).
    static TDirectoryEnd Of(const TTorva& Archive);
    // A count, size or offset passes the end record's fields.
    bool NeedsZip64() const;
};
// The end records for End with a comment of CommentLength bytes: the one place that decides
// the form of an archive's end. With Zip64 (needed, or Force), the Zip64 end record and
// its locator come first; they lie at At, or right behind the directory when At is -1.
struct TWrittenEnd {
    TEndOfCentralDir Record;  // the end record
    bool Zip64 = false;
    TZip64EndOfCentralDir Zip64Record;
    int64_t Zip64At = 0;  // position of the Zip64 end record (the directory's end)
    int64_t EndAt = 0;    // position of the end record
    int64_t Size = 0;     // bytes of the end records and the comment
};
TWrittenEnd EndRecordsFor(const TDirectoryEnd& End, size_t CommentLength, bool Force = false, int64_t At = -1);
// Bytes of the end records and comment for End.
int64_t EndRecordsSize(const TDirectoryEnd& End, size_t CommentLength, bool Force = false);
// Appends the end records for End, and Comment, and returns what was written.
TWrittenEnd AppendDirectoryEnd(std::string& Out, const TDirectoryEnd& End, std::string_view Comment, bool Force = false,
                               int64_t At = -1);
// The open archive takes Written as its end (after a change wrote it at those places).
void AdoptEnd(TTorva& Archive, const TDirectoryEnd& End, const TWrittenEnd& Written);
// Appends Record exactly as it stands (its comment length included), then Comment: an end
// record put back as it was read.
void AppendEndRecord(std::string& Out, const TEndOfCentralDir& Record, std::string_view Comment);
// The Zip64 extra field of a new local header for these sizes ("" when they fit 32 bits).
std::string LocalZip64Extra(uint64_t Unpacked, uint64_t Packed);

// Writes Bytes at Stream's position in one piece.
void WriteBytes(TStream& Stream, std::string_view Bytes);

}  // namespace torva
