// The fixed parts of the ZIP records, to and from their little-endian disk bytes, and the
// writers of whole headers.
#include "Torva.h"

#include <algorithm>
#include "internal/byte_cursor.h"
#include "internal/engine_internal.h"
#include "internal/record_encoding.h"

using torva::ByteReader;
using torva::ByteWriter;

// The order and width of the calls are the disk layout: 4+2+2+2+4+4+4+4+2+2 = 30 bytes, which
// FixedSize has to match. Decode reads the same sequence, so a change here needs the same change
// there. The name and extra field are not part of it; AppendLocalHeader adds them.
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

// Bytes must point at FixedSize readable bytes, since the reader takes that length on trust. The
// signature is stored without being compared, and the name and extra field stay as they were.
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

// AppendCentralHeader uses this array as a template and overwrites single fields by position, so
// moving a field here also moves the positions it patches.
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
    // Read once per record of the directory: the fixed offsets straight, no bounds to check.
    const auto U16 = [Bytes](size_t At) { return torva::LoadLe16(Bytes + At); };
    // The offsets are running sums of the widths Encode writes: four 16-bit fields after the
    // signature put DosDateTime at 4 + 4 * 2 = 12, and HeaderOffset at 42 ends the record at 46.
    // Widening one field shifts the numbers behind it.
    const auto U32 = [Bytes](size_t At) { return torva::LoadLe32(Bytes + At); };
    Signature = U32(0);
    VersionMadeBy = U16(4);
    VersionNeeded = U16(6);
    Flags = U16(8);
    Method = U16(10);
    DosDateTime = U32(12);
    Crc = U32(16);
    PackedSize = U32(20);
    UnpackedSize = U32(24);
    NameLength = U16(28);
    ExtraLength = U16(30);
    CommentLength = U16(32);
    DiskStart = U16(34);
    InternalAttributes = U16(36);
    ExternalAttributes = U32(38);
    HeaderOffset = U32(42);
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

// Unlike the classic end record, the disk numbers take 32 bits here and the counts, size and
// offset 64, for 56 bytes in total.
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

namespace {

// The element count is passed as a byte count, so Fixed must hold one-byte elements.
void Append(std::string& Out, const auto& Fixed) {
    Out.append(reinterpret_cast<const char*>(Fixed.data()), Fixed.size());
}

// The classic fields hold 32 bits; a value past them needs the Zip64 form.
uint32_t Field32(uint64_t Value) {
    // Raises instead of cutting the value. 0xFFFFFFFF itself passes here, but EndRecordsFor has
    // sent that value to the Zip64 form before it calls this.
    if (Value > 0xFFFFFFFFu) RaiseBeyondSizeLimit();
    return static_cast<uint32_t>(Value);
}

// The limit agrees with NeedsZip64: 65535 entries still fit the classic field, 65536 do not.
uint16_t Field16(uint64_t Value) {
    if (Value > 0xFFFFu) RaiseBeyondEntryLimit();
    return static_cast<uint16_t>(Value);
}

}  // namespace

// Counts the length fields, not the strings, so it also works for a record whose name and extra
// field are not loaded. A name of 8 and an extra field of 28 give 30 + 8 + 28 = 66. The cast comes
// first so that the sum is made in 64 bits.
int64_t LocalHeaderSize(const TLocalFile& Record) {
    return static_cast<int64_t>(TLocalFile::FixedSize) + Record.NameLength + Record.ExtraLength;
}

int64_t LocalRecordSize(const TLocalFile& Record, uint64_t PackedSize) {
    // A claimed size (a Zip64 field) may be near 2^64: such a record reaches past any stream.
    constexpr uint64_t Reach = static_cast<uint64_t>(INT64_MAX) - TLocalFile::FixedSize - 2 * 0xFFFF - 24;
    // Reach sets aside the fixed part, two variable parts of 65535 bytes and the longest
    // descriptor (4 + 4 + 8 + 8 = 24), so the additions below cannot overflow.
    if (PackedSize > Reach) return INT64_MAX;
    int64_t Size = LocalHeaderSize(Record) + static_cast<int64_t>(PackedSize);
    if (Record.Flags & DataDescriptorFlag) Size += DataDescriptorSize(Record.SignedDescriptor, Record.Zip64Descriptor);
    return Size;
}

// The packed size comes from the entry and not from its local record, whose own field may hold
// zero or all ones when the size is in a descriptor or a Zip64 block.
int64_t LocalRecordSize(const TTorvaEntriesEntry& Entry) {
    return LocalRecordSize(Entry.LocalRecord(), Entry.PackedSize());
}

int64_t CentralHeaderSize(const TCentralDirectoryFile& Record) {
    return static_cast<int64_t>(TCentralDirectoryFile::FixedSize) + Record.NameLength + Record.ExtraLength +
           Record.CommentLength;
}

void AppendLocalHeader(std::string& Out, const TLocalFile& Record) {
    Append(Out, Record.Encode());
    // The fixed part already states NameLength and ExtraLength, and the strings go out whole. The
    // caller must have made the lengths agree with them, or a reader would look for the data in
    // the wrong place.
    if (Record.NameLength != 0) Out += Record.Name;
    if (Record.ExtraLength != 0) Out += Record.Extra;
}

namespace {

// Marks a 32-bit field whose value is in the Zip64 block. A real value equal to it would be read
// as the mark, hence the tests with >= rather than >.
constexpr uint64_t AllOnes32 = 0xFFFFFFFF;
// ZIP versions are stored times ten, so this is 4.5, the version that brought Zip64.
constexpr uint16_t Zip64Version = 45;

// Extra with its first 0x0001 block replaced by Block (or Block in front when it has none).
std::string WithZip64Block(const std::string& Extra, const std::string& Block) {
    size_t Pos = 0;
    while (Pos + 4 <= Extra.size()) {
        // The casts to uint8_t keep a signed char of 0x80 or more from spreading its sign bit over
        // the upper byte.
        const auto Id =
            static_cast<uint16_t>(static_cast<uint8_t>(Extra[Pos]) | static_cast<uint8_t>(Extra[Pos + 1]) << 8);
        const size_t Size = static_cast<uint8_t>(Extra[Pos + 2]) | static_cast<uint8_t>(Extra[Pos + 3]) << 8;
        if (Id == Zip64ExtraId) {
            // A block that claims more than Extra holds is taken to reach its end, so the old
            // block goes completely.
            const size_t End = std::min(Extra.size(), Pos + 4 + Size);
            return Extra.substr(0, Pos) + Block + Extra.substr(End);
        }
        // The loop condition keeps the subtraction from wrapping. A field running past the end
        // makes the rest unreadable as fields, so the search ends.
        if (Size > Extra.size() - Pos - 4) break;
        Pos += 4 + Size;
    }
    // In front, the new block is found by FindZip64Block even when a damaged field follows.
    return Block + Extra;
}

}  // namespace

// Patches the given values into the encoded record and moves those that need it to a 0x0001 block.
// The result says where in Out the header offset lies and whether it takes 8 bytes or 4, so it can
// be overwritten later with OffsetFieldBytes. Record itself is not changed.
TOffsetField AppendCentralHeader(std::string& Out, const TCentralDirectoryFile& Record, uint64_t Unpacked,
                                 uint64_t Packed, uint64_t HeaderOffset, bool WideOffset) {
    // The fields in Zip64 form: those whose value does not fit, and those the record read
    // held as all ones already.
    const bool BigUnpacked = Unpacked >= AllOnes32 || Record.UnpackedSize == AllOnes32;
    const bool BigPacked = Packed >= AllOnes32 || Record.PackedSize == AllOnes32;
    // WideOffset asks for the 8-byte form even for a small offset, so that a larger one can be
    // patched in later without changing the header's length.
    const bool BigOffset = WideOffset || HeaderOffset >= AllOnes32 || Record.HeaderOffset == AllOnes32;
    // The record's fixed part with the new values put in; its name, extra field and comment
    // are appended from the record itself (no copy of them for the usual header).
    std::array<uint8_t, TCentralDirectoryFile::FixedSize> Fixed = Record.Encode();
    // The width written follows the type of Value, so a 16-bit field must be given a uint16_t; a
    // plain int would overwrite the two bytes behind it as well.
    const auto Put = [&Fixed](size_t At, auto Value) {
        ByteWriter W(Fixed.data() + At, sizeof Value);
        if constexpr (sizeof Value == 2)
            W.U16(Value);
        else
            W.U32(Value);
    };
    Put(CentralHeaderPackedField, BigPacked ? 0xFFFFFFFFu : Field32OrAllOnes(Packed));
    Put(CentralHeaderUnpackedField, BigUnpacked ? 0xFFFFFFFFu : Field32OrAllOnes(Unpacked));
    Put(CentralHeaderOffsetField, BigOffset ? 0xFFFFFFFFu : Field32OrAllOnes(HeaderOffset));
    // Out has not grown yet, so its size is where this header will begin.
    TOffsetField Field{Out.size() + CentralHeaderOffsetField, false};
    const std::string* Extra = &Record.Extra;
    uint16_t ExtraLength = Record.ExtraLength;
    std::string Zip64Extra;
    // A DiskStart of 0xFFFF is a mark too: a reader then expects a disk number in the block.
    if (BigUnpacked || BigPacked || BigOffset || Record.DiskStart == 0xFFFF) {
        std::string Values;
        // The values carry no tags. ReadZip64Extra takes unpacked, packed, offset and disk in this
        // order, and just those whose field is marked, so the conditions here must match the marks
        // put in the fixed part.
        if (BigUnpacked) AppendU64(Values, Unpacked);
        if (BigPacked) AppendU64(Values, Packed);
        // The offset's place within the values: 0, 8 or 16, depending on how many sizes precede
        // it.
        const size_t OffsetAt = Values.size();
        if (BigOffset) AppendU64(Values, HeaderOffset);
        if (Record.DiskStart == 0xFFFF) AppendU32(Values, 0);
        std::string Block;
        AppendU16(Block, Zip64ExtraId);
        AppendU16(Block, static_cast<uint16_t>(Values.size()));
        Block += Values;
        Zip64Extra = WithZip64Block(Record.Extra, Block);
        // The length field has 16 bits. Nothing has been appended yet, so Out is unchanged when
        // this is raised.
        if (Zip64Extra.size() > 0xFFFF) throw EZipError("The extra field of " + Record.Name + " is full");
        Extra = &Zip64Extra;
        ExtraLength = static_cast<uint16_t>(Zip64Extra.size());
        Put(CentralHeaderExtraLengthField, ExtraLength);
        // A record that already asks for a higher version keeps it.
        Put(CentralHeaderVersionNeededField, std::max(Record.VersionNeeded, Zip64Version));
        if (BigOffset) {
            const size_t BlockAt = Zip64Extra.find(Block);  // where the block landed
            // The 4 skips the block's tag and length. With Out at 1000 bytes, a name of 8, the
            // block in front and one size before the offset: 1000 + 46 + 8 + 0 + 4 + 8 = 1066.
            Field = {Out.size() + TCentralDirectoryFile::FixedSize + Record.NameLength + BlockAt + 4 + OffsetAt, true};
        }
    }
    Append(Out, Fixed);
    if (Record.NameLength != 0) Out += Record.Name;
    if (ExtraLength != 0) Out += *Extra;
    if (Record.CommentLength != 0) Out += Record.Comment;
    return Field;
}

TOffsetField AppendCentralHeader(std::string& Out, const TTorvaEntriesEntry& Entry, uint64_t HeaderOffset,
                                 bool WideOffset) {
    return AppendCentralHeader(Out, Entry.CentralRecord(), Entry.UnpackedSize(), Entry.PackedSize(), HeaderOffset,
                               WideOffset);
}

// Encodes the header into a throwaway string, because the length depends on which values need the
// Zip64 block. The overload for a bare record adds up its stored lengths instead.
int64_t CentralHeaderSize(const TTorvaEntriesEntry& Entry, uint64_t HeaderOffset) {
    std::string Bytes;
    AppendCentralHeader(Bytes, Entry, HeaderOffset);
    return static_cast<int64_t>(Bytes.size());
}

// The bytes must be exactly as wide as the field already written, or they would run into its
// neighbours. An offset too large for a narrow field raises.
std::string OffsetFieldBytes(const TOffsetField& Field, uint64_t Offset) {
    std::string Bytes;
    if (Field.Wide)
        AppendU64(Bytes, Offset);
    else
        AppendU32(Bytes, Field32(Offset));
    return Bytes;
}

// Both sizes go in as soon as one needs it, as the format asks of a local header: 5 GiB packed to
// 100 bytes still gives a block of 4 + 16 = 20 bytes.
std::string LocalZip64Extra(uint64_t Unpacked, uint64_t Packed) {
    if (Unpacked < AllOnes32 && Packed < AllOnes32) return {};
    std::string Block;
    AppendU16(Block, Zip64ExtraId);
    AppendU16(Block, 16);
    AppendU64(Block, Unpacked);
    AppendU64(Block, Packed);
    return Block;
}

TNewEntryExtra NewEntryExtraFields(uint64_t Unpacked, uint64_t Packed, int64_t UnixTime) {
    std::string Timestamp;
    // A time outside signed 32 bits, past January 2038 for instance, gets no timestamp field
    // rather than a wrapped one.
    if (UnixTime >= INT32_MIN && UnixTime <= INT32_MAX) {
        AppendU16(Timestamp, ExtendedTimestampTag);
        // One flag byte and four bytes of time.
        AppendU16(Timestamp, 5);
        Timestamp += '\x01';  // flags: the modification time follows
        // The bits of a negative time are kept: -1 is stored as 0xFFFFFFFF, and TimestampOf casts
        // it back to -1.
        AppendU32(Timestamp, static_cast<uint32_t>(static_cast<int32_t>(UnixTime)));
    }
    // The second string leaves out the Zip64 block because AppendCentralHeader builds its own for
    // the central header.
    return {LocalZip64Extra(Unpacked, Packed) + Timestamp, Timestamp};
}

// The length is 12 bytes, or 20 with Zip64, plus 4 when signed. Nothing in the descriptor tells
// the forms apart, so whoever measures the record must know both flags.
void AppendDataDescriptor(std::string& Out, uint32_t Crc, uint64_t PackedSize, uint64_t UnpackedSize, bool Signed,
                          bool Zip64) {
    if (Signed) AppendU32(Out, DataDescriptorSignature);
    AppendU32(Out, Crc);
    if (Zip64) {
        AppendU64(Out, PackedSize);
        AppendU64(Out, UnpackedSize);
        return;
    }
    AppendU32(Out, Field32(PackedSize));
    AppendU32(Out, Field32(UnpackedSize));
}

// Later sources win: the classic record first, then the Zip64 record's disks and total, then the
// count, size and offset the archive itself reports.
TDirectoryEnd TDirectoryEnd::Of(const TTorva& Archive) {
    TDirectoryEnd End = Of(Archive.EndOfCentralDir());
    if (Archive.HasZip64End()) {
        const TZip64EndOfCentralDir& Z = Archive.Zip64EndOfCentralDir();
        End.DiskNumber = static_cast<uint16_t>(Z.DiskNumber);
        End.CentralDirDisk = static_cast<uint16_t>(Z.CentralDirDisk);
        End.EntriesTotal = Z.EntriesTotal;
    }
    End.EntriesOnDisk = Archive.CentralDirEntries();
    // When the stored count is at odds with the directory, the total follows the entries on disk,
    // so the new end record agrees with itself.
    if (Archive.EntryCountDisagrees()) End.EntriesTotal = End.EntriesOnDisk;
    End.DirectorySize = static_cast<uint64_t>(Archive.CentralDirSize());
    End.DirectoryOffset = static_cast<uint64_t>(Archive.CentralDirOffset());
    return End;
}

// Changes the archive's state in memory and writes nothing. FEnd is replaced as a whole, so a
// member not named here goes back to its default.
void AdoptEnd(TTorva& Archive, const TDirectoryEnd& End, const TWrittenEnd& Written) {
    Archive.FEnd = {.EndOfCentralDirOffset = Written.EndAt,
                    .EndOfCentralDir = Written.Record,
                    .ZipCommentOffset = Written.EndAt + static_cast<int64_t>(TEndOfCentralDir::FixedSize),
                    .CentralDirOffset = static_cast<int64_t>(End.DirectoryOffset),
                    .CentralDirSize = static_cast<int64_t>(End.DirectorySize),
                    .EntryCount = End.EntriesOnDisk,
                    .HasZip64End = Written.Zip64,
                    .Zip64EndOfCentralDir = Written.Zip64Record,
                    .Zip64EndOfCentralDirOffset = Written.Zip64 ? Written.Zip64At : 0};
}

// Copies the classic values as they stand, all-ones marks included; the overload for an archive
// puts the real ones over them.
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

// The counts become too large at 65536, while a size or offset of exactly 0xFFFFFFFF already needs
// Zip64 because it equals the mark.
bool TDirectoryEnd::NeedsZip64() const {
    return EntriesOnDisk > 0xFFFF || EntriesTotal > 0xFFFF || DirectorySize >= AllOnes32 ||
           DirectoryOffset >= AllOnes32;
}

// Works out the records and their positions without writing them, so a size can be known before
// room is reserved. At is where the end records begin; a negative value means directly behind the
// directory.
TWrittenEnd EndRecordsFor(const TDirectoryEnd& End, size_t CommentLength, bool Force, int64_t At) {
    if (CommentLength > 0xFFFF) RaiseCommentTooLong();
    TWrittenEnd Written;
    Written.Zip64 = Force || End.NeedsZip64();
    TEndOfCentralDir& Record = Written.Record;
    Record.Signature = EndOfCentralDirSignature;
    Record.DiskNumber = End.DiskNumber;
    Record.CentralDirDisk = End.CentralDirDisk;
    // In Zip64 form a field that does not fit holds all ones; the others their values, as
    // Info-ZIP writes them.
    const auto Count = [](uint64_t V) { return static_cast<uint16_t>(std::min<uint64_t>(V, 0xFFFF)); };
    if (Written.Zip64) {
        Record.EntriesOnDisk = Count(End.EntriesOnDisk);
        Record.EntriesTotal = Count(End.EntriesTotal);
        Record.CentralDirSize = Field32OrAllOnes(End.DirectorySize);
        Record.CentralDirOffset = Field32OrAllOnes(End.DirectoryOffset);
        TZip64EndOfCentralDir& Z = Written.Zip64Record;
        Z.Signature = Zip64EndOfCentralDirSignature;
        // The format leaves the signature (4) and this field (8) out of the record's size: 56 - 12
        // = 44.
        Z.RecordSize = TZip64EndOfCentralDir::FixedSize - 12;
        Z.VersionMadeBy = Zip64Version;
        Z.VersionNeeded = Zip64Version;
        Z.DiskNumber = End.DiskNumber;
        Z.CentralDirDisk = End.CentralDirDisk;
        Z.EntriesOnDisk = End.EntriesOnDisk;
        Z.EntriesTotal = End.EntriesTotal;
        Z.CentralDirSize = End.DirectorySize;
        Z.CentralDirOffset = End.DirectoryOffset;
    } else {
        // NeedsZip64 was false on this path, so the values fit and these calls just narrow them.
        Record.EntriesOnDisk = Field16(End.EntriesOnDisk);
        Record.EntriesTotal = Field16(End.EntriesTotal);
        Record.CentralDirSize = Field32(End.DirectorySize);
        Record.CentralDirOffset = Field32(End.DirectoryOffset);
    }
    Record.CommentLength = static_cast<uint16_t>(CommentLength);
    // With a directory at 1000 of 200 bytes, Zip64At is 1200 and EndAt is 1200 + 56 + 20 = 1276.
    // Without Zip64 records both are 1200.
    Written.Zip64At = At >= 0 ? At : static_cast<int64_t>(End.DirectoryOffset + End.DirectorySize);
    const int64_t Zip64Size =
        Written.Zip64 ? static_cast<int64_t>(TZip64EndOfCentralDir::FixedSize + TZip64EndLocator::FixedSize) : 0;
    Written.EndAt = Written.Zip64At + Zip64Size;
    Written.Size = Zip64Size + EndRecordSize(CommentLength);
    return Written;
}

int64_t EndRecordsSize(const TDirectoryEnd& End, size_t CommentLength, bool Force) {
    return EndRecordsFor(End, CommentLength, Force).Size;
}

TWrittenEnd AppendDirectoryEnd(std::string& Out, const TDirectoryEnd& End, std::string_view Comment, bool Force,
                               int64_t At) {
    // CommentLength is taken from Comment.size(), so the record and the comment appended below
    // agree.
    const TWrittenEnd Written = EndRecordsFor(End, Comment.size(), Force, At);
    if (Written.Zip64) {
        // The order is fixed by how readers search: they find the end record from the back, the
        // locator directly in front of it, and through the locator the Zip64 record.
        Append(Out, Written.Zip64Record.Encode());
        TZip64EndLocator Locator;
        Locator.Signature = Zip64EndLocatorSignature;
        Locator.EndRecordDisk = End.DiskNumber;
        // A position in the file, not in Out, so the bytes must be written where At or the
        // directory's end placed them.
        Locator.EndRecordOffset = static_cast<uint64_t>(Written.Zip64At);
        Locator.TotalDisks = 1;
        Append(Out, Locator.Encode());
    }
    AppendEndRecord(Out, Written.Record, Comment);
    return Written;
}

void AppendEndRecord(std::string& Out, const TEndOfCentralDir& Record, std::string_view Comment) {
    Append(Out, Record.Encode());
    Out += Comment;
}

void WriteBytes(TStream& Stream, std::string_view Bytes) {
    Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

// Built in memory first so that the header goes out in a single write.
void WriteLocalHeader(TStream& Stream, const TLocalFile& Record) {
    std::string Bytes;
    AppendLocalHeader(Bytes, Record);
    WriteBytes(Stream, Bytes);
}

void ZlibHeaderFor(uint16_t Flags, uint8_t Header[2]) {
    static constexpr uint8_t Flg[4] = {0x9C, 0xDA, 0x5E, 0x01};  // normal, maximum, fast, super fast
    Header[0] = 0x78;
    // Bits 1 and 2 of the flags hold the deflate level: Flags 0x0002 gives index 1, maximum. The
    // two bytes read as one big-endian number must be a multiple of 31 for zlib to accept them, as
    // 0x789C = 996 * 31 is, so neither byte can be changed alone.
    Header[1] = Flg[(Flags >> 1) & 3];
}

}  // namespace torva
