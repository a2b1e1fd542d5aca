// TArchiveStreamWriter: a new archive written once, front to back.
#include "StreamWriter.h"

#include <zlib.h>

#include <ctime>
#include <vector>

namespace {

// Writes a ZIP archive to a stream that need not seek. Add sends out a local header, the data and
// a descriptor with the CRC and sizes, which are known only after the data has gone by, and keeps
// a record in FCentral. Finish turns those records into the central directory and the end records,
// so it must follow the last Add. FOffset counts the bytes put out and supplies the offsets stored
// in the archive.
constexpr size_t BlockSize = 1 << 16;
constexpr uint64_t Max32 = 0xFFFFFFFF;
// Deflate can grow data a little; a hint this close to 4 GiB takes Zip64 sizes.
constexpr uint64_t Zip64Hint = Max32 - (uint64_t{1} << 24);

// ZIP numbers go low byte first whatever the host's order: 0x5455 becomes the bytes 55 54.
void Append16(std::string& Out, uint16_t V) {
    Out += static_cast<char>(V & 0xFF);
    Out += static_cast<char>(V >> 8);
}
void Append32(std::string& Out, uint32_t V) {
    Append16(Out, static_cast<uint16_t>(V & 0xFFFF));
    Append16(Out, static_cast<uint16_t>(V >> 16));
}
void Append64(std::string& Out, uint64_t V) {
    Append32(Out, static_cast<uint32_t>(V & Max32));
    Append32(Out, static_cast<uint32_t>(V >> 32));
}

// The extended timestamp field (modification time only), as Info-ZIP writes it.
std::string TimestampField(int64_t Time) {
    std::string Field;
    Append16(Field, 0x5455);
    // Five bytes follow: one of flags, where 1 means a modification time is present, and four of
    // time.
    Append16(Field, 5);
    Field += '\x01';
    Append32(Field, static_cast<uint32_t>(static_cast<int32_t>(Time)));
    return Field;
}

// The local DOS date-time of a moment.
uint32_t DosTimeOf(int64_t Time) {
    const std::time_t T = static_cast<std::time_t>(Time);
    std::tm Local{};
    if (!::localtime_r(&T, &Local)) return DateTimeToDosClamped(EncodeDateTime(1980, 1, 1, 0, 0, 0));
    return DateTimeToDosClamped(EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                                               Local.tm_min, Local.tm_sec));
}

// General purpose bits 1 and 2 tell the deflate level, as zip sets them.
uint16_t LevelFlags(int Level) {
    if (Level >= 8) return 2;
    if (Level == 2) return 4;
    if (Level == 1) return 6;
    return 0;
}

}  // namespace

TArchiveStreamWriter::TArchiveStreamWriter(TStream& Out) : FOut(Out) {}

// Output has to pass through here, or FOffset and the header offsets taken from it would be wrong.
// They count from the first byte this writer puts out, not from the position of FOut.
void TArchiveStreamWriter::Put(const void* Bytes, size_t Count) {
    FOut.WriteBuffer(Bytes, static_cast<int64_t>(Count));
    FOffset += Count;
}

// A null Data makes a folder entry without data or descriptor. Otherwise Data is read from its
// current position to its end, and the packed size is returned.
uint64_t TArchiveStreamWriter::Add(const TItem& Item, TStream* Data, int Level) {
    const bool Folder = Data == nullptr;
    // Decided from the hint alone, because the header leaves before the data is seen. Hints from
    // 4278190079 bytes up choose Zip64.
    const bool Zip64 = !Folder && Item.SizeHint >= Zip64Hint;
    const uint16_t Method = Folder || Level == 0 ? 0 : 8;
    TRecord Record;
    Record.Offset = FOffset;

    TLocalFile Local;
    Local.Signature = LocalFileSignature;
    Local.VersionNeeded = Zip64 ? 45 : 20;
    // Bit 3 (value 8) announces the descriptor after the data. Level 9 gives 8 | 2 = 10.
    Local.Flags = static_cast<uint16_t>((Folder ? 0 : 8) | (Method == 8 ? LevelFlags(Level) : 0));
    Local.Method = Method;
    Local.DosDateTime = DosTimeOf(Item.ModifiedTime);
    Local.Name = Item.Name;
    Local.Extra = TimestampField(Item.ModifiedTime);
    if (Zip64) {
        // The sizes follow in the descriptor, eight bytes each, as this field announces.
        Local.PackedSize = Local.UnpackedSize = static_cast<uint32_t>(Max32);
        Append16(Local.Extra, Zip64ExtraId);
        Append16(Local.Extra, 16);
        Append64(Local.Extra, 0);
        Append64(Local.Extra, 0);
    }
    // Checked before the first Put, so a refused name leaves no bytes in the output.
    if (Local.Name.size() > 0xFFFF) throw EZipError("the name is longer than a ZIP archive holds: " + Item.Name);
    Local.NameLength = static_cast<uint16_t>(Local.Name.size());
    Local.ExtraLength = static_cast<uint16_t>(Local.Extra.size());
    const auto Fixed = Local.Encode();
    Put(Fixed.data(), Fixed.size());
    Put(Local.Name.data(), Local.Name.size());
    Put(Local.Extra.data(), Local.Extra.size());

    uint32_t Crc = 0;
    if (!Folder) {
        std::vector<uint8_t> In(BlockSize), Out(BlockSize);
        z_stream Z{};
        // The negative window size makes raw deflate data, without the zlib header and trailer, as
        // ZIP stores it.
        if (Method == 8 && deflateInit2(&Z, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw ECompressionError("deflate cannot start");
        // Frees the deflate state also when a read or a write throws. A stored entry never set one
        // up, so Active is false for it.
        struct TEnd {
            z_stream& Z;
            bool Active;
            ~TEnd() {
                if (Active) deflateEnd(&Z);
            }
        } End{Z, Method == 8};
        for (bool Last = false; !Last;) {
            const int64_t Got = Data->Read(In.data(), static_cast<int64_t>(In.size()));
            // The end of the data still takes one more pass, with Count 0, so that deflate can
            // flush with Z_FINISH.
            Last = Got <= 0;
            const size_t Count = Last ? 0 : static_cast<size_t>(Got);
            Crc = torva::UpdateCrc32(Crc, In.data(), Count);
            Record.Unpacked += Count;
            if (Method == 0) {
                Put(In.data(), Count);
                Record.Packed += Count;
                continue;
            }
            Z.next_in = In.data();
            Z.avail_in = static_cast<uInt>(Count);
            int Code;
            // A full output buffer may mean more is waiting, so deflate is called again. The last
            // pass goes on until Z_STREAM_END, or the tail would be lost.
            do {
                Z.next_out = Out.data();
                Z.avail_out = static_cast<uInt>(Out.size());
                Code = deflate(&Z, Last ? Z_FINISH : Z_NO_FLUSH);
                // Z_BUF_ERROR is let through: it only says that nothing was left to do after a
                // buffer that was filled exactly.
                if (Code == Z_STREAM_ERROR) throw ECompressionError("deflate failed");
                const size_t Made = Out.size() - Z.avail_out;
                Put(Out.data(), Made);
                Record.Packed += Made;
            } while (Z.avail_out == 0 || (Last && Code != Z_STREAM_END));
        }
        // The true sizes are known only now, and without Zip64 the descriptor has four bytes for
        // each. The throw comes before the entry joins FCentral.
        if (!Zip64 && (Record.Packed > Max32 || Record.Unpacked > Max32))
            throw EZipError(Item.Name + ": the data grew past 4 GiB while it was read");
        std::string Descriptor;
        Append32(Descriptor, DataDescriptorSignature);
        Append32(Descriptor, Crc);
        if (Zip64) {
            Append64(Descriptor, Record.Packed);
            Append64(Descriptor, Record.Unpacked);
        } else {
            Append32(Descriptor, static_cast<uint32_t>(Record.Packed));
            Append32(Descriptor, static_cast<uint32_t>(Record.Unpacked));
        }
        Put(Descriptor.data(), Descriptor.size());
    }

    TCentralDirectoryFile& C = Record.Central;
    C.Signature = CentralFileSignature;
    C.VersionNeeded = Local.VersionNeeded;
    C.Flags = Local.Flags;
    C.Method = Method;
    C.DosDateTime = Local.DosDateTime;
    C.Crc = Crc;
    C.Name = Item.Name;
    // The Unix mode takes the upper half and the DOS folder bit the lower: a folder of mode 040755
    // gives 0x41ED0010.
    C.ExternalAttributes = (Item.Mode << 16) | (Folder ? 0x10 : 0);
    // Built anew rather than copied from Local, whose extra data may hold the Zip64 size field;
    // Finish adds its own where needed.
    C.Extra = TimestampField(Item.ModifiedTime);
    FCentral.push_back(std::move(Record));
    // Record has been moved from, so the size is read from the stored copy.
    return FCentral.back().Packed;
}

// Call it once: it extends the stored extra fields, and a second run would add to them again and
// write another directory.
void TArchiveStreamWriter::Finish() {
    const uint64_t DirectoryStart = FOffset;
    for (TRecord& R : FCentral) {
        TCentralDirectoryFile& C = R.Central;
        // The Zip64 field holds, in this order, the values that do not fit their fields.
        std::string Zip64;
        // The limit itself counts as too large, since 0xFFFFFFFF in the 32-bit field is the mark
        // for a value held here. With 5 GiB unpacked and 1 GiB packed, only the unpacked size goes
        // in.
        if (R.Unpacked >= Max32) Append64(Zip64, R.Unpacked);
        if (R.Packed >= Max32) Append64(Zip64, R.Packed);
        if (R.Offset >= Max32) Append64(Zip64, R.Offset);
        C.UnpackedSize = static_cast<uint32_t>(std::min(R.Unpacked, Max32));
        C.PackedSize = static_cast<uint32_t>(std::min(R.Packed, Max32));
        C.HeaderOffset = static_cast<uint32_t>(std::min(R.Offset, Max32));
        if (!Zip64.empty()) {
            std::string Field;
            Append16(Field, Zip64ExtraId);
            Append16(Field, static_cast<uint16_t>(Zip64.size()));
            C.Extra += Field + Zip64;
            C.VersionNeeded = 45;
        }
        // The high byte 3 names Unix as the host, which makes readers take the mode from the
        // external attributes. Version 45 gives 0x032D.
        C.VersionMadeBy = static_cast<uint16_t>((3 << 8) | C.VersionNeeded);
        C.NameLength = static_cast<uint16_t>(C.Name.size());
        C.ExtraLength = static_cast<uint16_t>(C.Extra.size());
        const auto Fixed = C.Encode();
        Put(Fixed.data(), Fixed.size());
        Put(C.Name.data(), C.Name.size());
        Put(C.Extra.data(), C.Extra.size());
    }
    const uint64_t DirectorySize = FOffset - DirectoryStart;
    const uint64_t Count = FCentral.size();
    // 65535 entries already need the Zip64 records, as 0xFFFF is the mark in the plain end record.
    if (Count >= 0xFFFF || DirectorySize >= Max32 || DirectoryStart >= Max32) {
        const uint64_t EndStart = FOffset;
        TZip64EndOfCentralDir End64;
        End64.Signature = Zip64EndOfCentralDirSignature;
        // The size leaves out the signature and this field itself: 56 - 12 = 44.
        End64.RecordSize = 44;
        End64.VersionMadeBy = (3 << 8) | 45;
        End64.VersionNeeded = 45;
        End64.EntriesOnDisk = End64.EntriesTotal = Count;
        End64.CentralDirSize = DirectorySize;
        End64.CentralDirOffset = DirectoryStart;
        const auto E64 = End64.Encode();
        Put(E64.data(), E64.size());
        TZip64EndLocator Locator;
        Locator.Signature = Zip64EndLocatorSignature;
        // Readers search from the end of the archive, and this leads them back to the Zip64 end
        // record.
        Locator.EndRecordOffset = EndStart;
        Locator.TotalDisks = 1;
        const auto L = Locator.Encode();
        Put(L.data(), L.size());
    }
    TEndOfCentralDir End;
    End.Signature = EndOfCentralDirSignature;
    // The plain end record is always written; values too large for it are capped to the marks that
    // send readers to the Zip64 one.
    End.EntriesOnDisk = End.EntriesTotal = static_cast<uint16_t>(std::min<uint64_t>(Count, 0xFFFF));
    End.CentralDirSize = static_cast<uint32_t>(std::min(DirectorySize, Max32));
    End.CentralDirOffset = static_cast<uint32_t>(std::min(DirectoryStart, Max32));
    const auto E = End.Encode();
    Put(E.data(), E.size());
}
