// The fixed parts of the ZIP records, to and from their little-endian disk bytes, and the
// writers of whole headers.
#include "Torva.h"
#include "internal/ByteCursor.h"
#include "internal/EngineInternal.h"

using torva::ByteReader;
using torva::ByteWriter;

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

std::array<uint8_t, TZip64EndOfCentralDir::FixedSize> TZip64EndOfCentralDir::Encode() const {
    std::array<uint8_t, FixedSize> Bytes{};
    ByteWriter W(Bytes.data(), Bytes.size());
    W.U32(Signature);
    W.U64(RecordSize);
    W.U16(VersionMadeBy);
    W.U16(VersionNeeded);
    W.U32(DiskNumber);
    W.U32(CentralDirDisk);
    W.U64(EntriesOnDisk);
    W.U64(EntriesTotal);
    W.U64(CentralDirSize);
    W.U64(CentralDirOffset);
    return Bytes;
}

void TZip64EndOfCentralDir::Decode(const uint8_t* Bytes) {
    ByteReader R(Bytes, FixedSize);
    Signature = R.U32();
    RecordSize = R.U64();
    VersionMadeBy = R.U16();
    VersionNeeded = R.U16();
    DiskNumber = R.U32();
    CentralDirDisk = R.U32();
    EntriesOnDisk = R.U64();
    EntriesTotal = R.U64();
    CentralDirSize = R.U64();
    CentralDirOffset = R.U64();
}

std::array<uint8_t, TZip64EndLocator::FixedSize> TZip64EndLocator::Encode() const {
    std::array<uint8_t, FixedSize> Bytes{};
    ByteWriter W(Bytes.data(), Bytes.size());
    W.U32(Signature);
    W.U32(EndRecordDisk);
    W.U64(EndRecordOffset);
    W.U32(TotalDisks);
    return Bytes;
}

void TZip64EndLocator::Decode(const uint8_t* Bytes) {
    ByteReader R(Bytes, FixedSize);
    Signature = R.U32();
    EndRecordDisk = R.U32();
    EndRecordOffset = R.U64();
    TotalDisks = R.U32();
}

namespace torva {

void WriteLocalHeader(TStream& Stream, const TLocalFile& Record) {
    const auto Fixed = Record.Encode();
    Stream.WriteBuffer(Fixed.data(), Fixed.size());
    if (Record.NameLength != 0) Stream.WriteBuffer(Record.Name.data(), static_cast<int64_t>(Record.Name.size()));
    if (Record.ExtraLength != 0) Stream.WriteBuffer(Record.Extra.data(), static_cast<int64_t>(Record.Extra.size()));
}

void WriteCentralHeader(TStream& Stream, const TCentralDirectoryFile& Record) {
    const auto Fixed = Record.Encode();
    Stream.WriteBuffer(Fixed.data(), Fixed.size());
    if (Record.NameLength != 0) Stream.WriteBuffer(Record.Name.data(), static_cast<int64_t>(Record.Name.size()));
    if (Record.ExtraLength != 0) Stream.WriteBuffer(Record.Extra.data(), static_cast<int64_t>(Record.Extra.size()));
    if (Record.CommentLength != 0)
        Stream.WriteBuffer(Record.Comment.data(), static_cast<int64_t>(Record.Comment.size()));
}

void ZlibHeaderFor(uint16_t Flags, uint8_t Header[2]) {
    static constexpr uint8_t Flg[4] = {0x9C, 0xDA, 0x5E, 0x01};  // normal, maximum, fast, super fast
    Header[0] = 0x78;
    Header[1] = Flg[(Flags >> 1) & 3];
}

}  // namespace torva
