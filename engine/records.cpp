// The fixed parts of the ZIP records, to and from their little-endian disk bytes, and the
// writers of whole headers.
#include "Torva.h"
#include "internal/ByteCursor.h"
#include "internal/EngineInternal.h"
#include "internal/RecordEncoding.h"

using torva::ByteReader;
using torva::ByteWriter;

// Converts the local, central and end-of-directory records between structs and their packed disk
// form, and builds whole headers by putting name, extra field and comment behind the fixed part.
// Encode and Decode of a record must list the same fields in the same order and widths, because
// the position on disk follows from the order of the calls alone. The Append functions collect
// bytes in a string, which the Write functions pass to a stream. Values from 64-bit sources go
// through range checks before they are stored in the narrower fields.
std::array<uint8_t, TLocalFile::FixedSize> TLocalFile::Encode() const {
    std::array<uint8_t, FixedSize> Bytes{};
    ByteWriter W(Bytes.data(), Bytes.size());
    W.U32(Signature);
    W.U16(VersionNeeded);
    W.U16(Flags);
    W.U16(Method);
    W.U32(DosDateTime);
    W.U32(Crc);
    W.U32(PackedSize);
    W.U32(UnpackedSize);
    W.U16(NameLength);
    W.U16(ExtraLength);
    return Bytes;
}

// Bytes must hold at least FixedSize bytes. The signature is stored but not checked, and Name and
// Extra are left alone: the caller reads them from behind the fixed part, using the two lengths.
void TLocalFile::Decode(const uint8_t* Bytes) {
    ByteReader R(Bytes, FixedSize);
    Signature = R.U32();
    VersionNeeded = R.U16();
    Flags = R.U16();
    Method = R.U16();
    DosDateTime = R.U32();
    Crc = R.U32();
    PackedSize = R.U32();
    UnpackedSize = R.U32();
    NameLength = R.U16();
    ExtraLength = R.U16();
}

// The widths add up to 46 bytes, with HeaderOffset in the last four, at 42. AppendCentralHeader
// depends on that place when it reports where the offset stands.
std::array<uint8_t, TCentralDirectoryFile::FixedSize> TCentralDirectoryFile::Encode() const {
    std::array<uint8_t, FixedSize> Bytes{};
    ByteWriter W(Bytes.data(), Bytes.size());
    W.U32(Signature);
    W.U16(VersionMadeBy);
    W.U16(VersionNeeded);
    W.U16(Flags);
    W.U16(Method);
    W.U32(DosDateTime);
    W.U32(Crc);
    W.U32(PackedSize);
    W.U32(UnpackedSize);
    W.U16(NameLength);
    W.U16(ExtraLength);
    W.U16(CommentLength);
    W.U16(DiskStart);
    W.U16(InternalAttributes);
    W.U32(ExternalAttributes);
    W.U32(HeaderOffset);
    return Bytes;
}

// As with the local record, the caller checks the signature and fetches the three variable parts
// that the lengths announce.
void TCentralDirectoryFile::Decode(const uint8_t* Bytes) {
    ByteReader R(Bytes, FixedSize);
    Signature = R.U32();
    VersionMadeBy = R.U16();
    VersionNeeded = R.U16();
    Flags = R.U16();
    Method = R.U16();
    DosDateTime = R.U32();
    Crc = R.U32();
    PackedSize = R.U32();
    UnpackedSize = R.U32();
    NameLength = R.U16();
    ExtraLength = R.U16();
    CommentLength = R.U16();
    DiskStart = R.U16();
    InternalAttributes = R.U16();
    ExternalAttributes = R.U32();
    HeaderOffset = R.U32();
}

// The 22 bytes end with the comment's length; AppendEndRecord adds the text.
std::array<uint8_t, TEndOfCentralDir::FixedSize> TEndOfCentralDir::Encode() const {
    std::array<uint8_t, FixedSize> Bytes{};
    ByteWriter W(Bytes.data(), Bytes.size());
    W.U32(Signature);
    W.U16(DiskNumber);
    W.U16(CentralDirDisk);
    W.U16(EntriesOnDisk);
    W.U16(EntriesTotal);
    W.U32(CentralDirSize);
    W.U32(CentralDirOffset);
    W.U16(CommentLength);
    return Bytes;
}

void TEndOfCentralDir::Decode(const uint8_t* Bytes) {
    ByteReader R(Bytes, FixedSize);
    Signature = R.U32();
    DiskNumber = R.U16();
    CentralDirDisk = R.U16();
    EntriesOnDisk = R.U16();
    EntriesTotal = R.U16();
    CentralDirSize = R.U32();
    CentralDirOffset = R.U32();
    CommentLength = R.U16();
}

namespace torva {

namespace {

void Append(std::string& Out, const auto& Fixed) { Out.append(reinterpret_cast<const char*>(Fixed.data()), Fixed.size()); }

// The classic fields hold 32 bits; a value past them needs the Zip64 form.
uint32_t Field32(uint64_t Value) {
    // A plain cast would turn 4294967296 into 0 and write a wrong size or offset without notice.
    if (Value > 0xFFFFFFFFu) RaiseBeyondSizeLimit();
    return static_cast<uint32_t>(Value);
}

uint16_t Field16(uint64_t Value) {
    // Likewise 65536 entries would become 0.
    if (Value > 0xFFFFu) RaiseBeyondEntryLimit();
    return static_cast<uint16_t>(Value);
}

}  // namespace

// The first term is widened so that the sum is 64-bit. The lengths come from the record's fields,
// not from the strings.
int64_t LocalHeaderSize(const TLocalFile& Record) {
    return static_cast<int64_t>(TLocalFile::FixedSize) + Record.NameLength + Record.ExtraLength;
}

// The space from the local header to the end of its data, plus the descriptor when the flag is
// set. A 5-byte name, no extra field and 100 packed bytes give 30 + 5 + 100 = 135. Compaction
// places records by this size, so an error here would make them overlap or leave gaps.
int64_t LocalRecordSize(const TLocalFile& Record, uint32_t PackedSize) {
    int64_t Size = LocalHeaderSize(Record) + PackedSize;
    if (Record.Flags & DataDescriptorFlag) Size += DataDescriptorSize(Record.SignedDescriptor);
    return Size;
}

int64_t LocalRecordSize(const TTorvaEntriesEntry& Entry) { return LocalRecordSize(Entry.LocalRecord(), Entry.PackedSize()); }

int64_t CentralHeaderSize(const TCentralDirectoryFile& Record) {
    return static_cast<int64_t>(TCentralDirectoryFile::FixedSize) + Record.NameLength + Record.ExtraLength +
           Record.CommentLength;
}

// Each string is appended whole, so NameLength and ExtraLength must equal the sizes of Name and
// Extra, or a reader will look for the data in the wrong place.
void AppendLocalHeader(std::string& Out, const TLocalFile& Record) {
    Append(Out, Record.Encode());
    if (Record.NameLength != 0) Out += Record.Name;
    if (Record.ExtraLength != 0) Out += Record.Extra;
}

// Returns where in Out the header offset stands, so that a caller can patch it later without
// encoding the entry again. The position counts from the start of Out, including anything already
// in it.
size_t AppendCentralHeader(std::string& Out, const TCentralDirectoryFile& Record, uint64_t HeaderOffset) {
    const size_t Field = Out.size() + CentralHeaderOffsetField;
    // The new offset goes into a copy, so the caller's record keeps its own. The range check runs
    // before the first append and leaves Out unchanged if it raises.
    TCentralDirectoryFile Written = Record;
    Written.HeaderOffset = Field32(HeaderOffset);
    Append(Out, Written.Encode());
    if (Record.NameLength != 0) Out += Record.Name;
    if (Record.ExtraLength != 0) Out += Record.Extra;
    if (Record.CommentLength != 0) Out += Record.Comment;
    return Field;
}

// Writes 12 bytes, or 16 with the signature. Both sizes take 4 bytes each and must fit in 32 bits.
void AppendDataDescriptor(std::string& Out, uint32_t Crc, uint64_t PackedSize, uint64_t UnpackedSize, bool Signed) {
    if (Signed) AppendU32(Out, DataDescriptorSignature);
    AppendU32(Out, Crc);
    AppendU32(Out, Field32(PackedSize));
    AppendU32(Out, Field32(UnpackedSize));
}

// Takes the values as the record states them; EndRecordFor is the way back, with range checks.
TDirectoryEnd TDirectoryEnd::Of(const TEndOfCentralDir& Record) {
    TDirectoryEnd End;
    End.DiskNumber = Record.DiskNumber;
    End.CentralDirDisk = Record.CentralDirDisk;
    End.EntriesOnDisk = Record.EntriesOnDisk;
    End.EntriesTotal = Record.EntriesTotal;
    End.DirectorySize = Record.CentralDirSize;
    End.DirectoryOffset = Record.CentralDirOffset;
    return End;
}

TEndOfCentralDir EndRecordFor(const TDirectoryEnd& End, size_t CommentLength) {
    TEndOfCentralDir Record;
    Record.Signature = EndOfCentralDirSignature;
    Record.DiskNumber = End.DiskNumber;
    Record.CentralDirDisk = End.CentralDirDisk;
    Record.EntriesOnDisk = Field16(End.EntriesOnDisk);
    Record.EntriesTotal = Field16(End.EntriesTotal);
    Record.CentralDirSize = Field32(End.DirectorySize);
    Record.CentralDirOffset = Field32(End.DirectoryOffset);
    // The length field has 16 bits, so 65535 bytes is the longest comment.
    if (CommentLength > 0xFFFF) RaiseCommentTooLong();
    Record.CommentLength = static_cast<uint16_t>(CommentLength);
    return Record;
}

TEndOfCentralDir AppendDirectoryEnd(std::string& Out, const TDirectoryEnd& End, std::string_view Comment) {
    // Made before anything is appended, so a value out of range leaves Out as it was.
    const TEndOfCentralDir Record = EndRecordFor(End, Comment.size());
    AppendEndRecord(Out, Record, Comment);
    return Record;
}

// The record's CommentLength must already equal the size of Comment; it is not compared here.
void AppendEndRecord(std::string& Out, const TEndOfCentralDir& Record, std::string_view Comment) {
    Append(Out, Record.Encode());
    Out += Comment;
}

void WriteBytes(TStream& Stream, std::string_view Bytes) {
    Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

// The header is put together first and goes out in a single write.
void WriteLocalHeader(TStream& Stream, const TLocalFile& Record) {
    std::string Bytes;
    AppendLocalHeader(Bytes, Record);
    WriteBytes(Stream, Bytes);
}

void ZlibHeaderFor(uint16_t Flags, uint8_t Header[2]) {
    static constexpr uint8_t Flg[4] = {0x9C, 0xDA, 0x5E, 0x01};  // normal, maximum, fast, super fast
    Header[0] = 0x78;
    // Bits 1 and 2 of the flags choose the entry: flags of 2 give (2 >> 1) & 3 = 1, so 0xDA. Other
    // flag bits are masked off, which keeps the index within the four values.
    Header[1] = Flg[(Flags >> 1) & 3];
}

}  // namespace torva
