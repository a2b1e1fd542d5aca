// Parsing: the end record, the central directory and the local headers.
//
// The end record is searched backwards from the end of the stream in three windows over one
// read of the stream's tail; the central directory is read in one piece and decoded from
// memory; each local header costs one small positioned read.
#include "Torva.h"
#include "internal/ByteCursor.h"
#include "internal/EngineInternal.h"
#include "internal/RecordEncoding.h"

#include <algorithm>
#include <cstring>
#include <vector>

using torva::ByteReader;

namespace {

constexpr uint8_t EndSignature[4] = {0x50, 0x4B, 0x05, 0x06};
constexpr uint8_t Zip64LocatorSignature[4] = {0x50, 0x4B, 0x06, 0x07};
constexpr uint8_t DescriptorSignature[4] = {0x50, 0x4B, 0x07, 0x08};
constexpr size_t Zip64LocatorSize = 20;

// A local record cut off by the end of the stream.
[[noreturn]] void RaiseTruncatedLocal(const std::string& Name, uint32_t Offset) {
    if (Name.empty())
        throw EZipError("The archive ends inside the local record at offset " + std::to_string(Offset));
    throw EZipError("The archive ends inside the local record of " + Name);
}

// Positioned reads for local headers, served from one block of the archive when they fall
// inside it (the headers of many small entries lie close together), else from the stream.
class HeaderReader {
public:
    explicit HeaderReader(TStream& Stream) : FStream(Stream) {}
    void Load(int64_t Start, int64_t End, int64_t StreamSize) {
        FBlock.resize(static_cast<size_t>(End - Start));
        FBlock.resize(static_cast<size_t>(torva::ReadAtMost(FStream, Start, FBlock.data(), End - Start)));
        FStart = Start;
        FAtEnd = Start + static_cast<int64_t>(FBlock.size()) >= StreamSize;
    }
    bool Holds(int64_t Offset, int64_t Count) const {
        return Offset >= FStart && Offset + Count <= FStart + static_cast<int64_t>(FBlock.size());
    }
    int64_t Read(int64_t Offset, void* Buffer, int64_t Count) const {
        const int64_t End = FStart + static_cast<int64_t>(FBlock.size());
        if (Offset >= FStart && (Offset + Count <= End || (FAtEnd && Offset <= End))) {
            const int64_t N = std::min(Count, End - Offset);
            std::memcpy(Buffer, FBlock.data() + (Offset - FStart), static_cast<size_t>(N));
            return N;
        }
        return torva::ReadAtMost(FStream, Offset, Buffer, Count);
    }
    TStream& Stream() const { return FStream; }

private:
    TStream& FStream;
    std::string FBlock;
    int64_t FStart = 0;
    bool FAtEnd = false;
};

constexpr int64_t HeaderProbe = TLocalFile::FixedSize + 512;  // fixed part plus a usual name and extra

void ReadLocalRecord(const HeaderReader& Reader, uint32_t Offset, TLocalFile& LocalRecord, bool HeaderOnly,
                     uint32_t PackedSize, const TCentralDirectoryFile* Central = nullptr);

// Whether the 16 bytes D after an entry's data are a signed data descriptor. They begin with
// the descriptor signature; but an unsigned descriptor whose CRC-32 happens to equal it
// begins the same way. The signed reading is taken unless the unsigned one agrees with the
// central record (all three values when it is known, else the compressed size) and the
// signed one does not.
bool DescriptorIsSigned(const uint8_t D[16], uint32_t PackedSize, const TCentralDirectoryFile* Central) {
    if (std::memcmp(D, DescriptorSignature, 4) != 0) return false;
    const auto Agrees = [&](const uint8_t* Values) {
        ByteReader R(Values, 12);
        const uint32_t Crc = R.U32(), Packed = R.U32(), Unpacked = R.U32();
        if (!Central) return Packed == PackedSize;
        return Crc == Central->Crc && Packed == Central->PackedSize && Unpacked == Central->UnpackedSize;
    };
    return Agrees(D + 4) || !Agrees(D);
}

// The last position in the stream's last 65,557 bytes (the largest comment plus the end
// record) holding an end record whose comment ends the stream and whose central directory
// ends at or before it; -1 if none. Tail holds the stream from Lowest to its end, S.
int64_t LastCompleteEndRecord(const std::string& Tail, int64_t Lowest, int64_t S) {
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Tail.data());
    const int64_t Reach = std::max(Lowest, S - static_cast<int64_t>(TEndOfCentralDir::FixedSize) - 0xFFFF);
    for (int64_t P = S - static_cast<int64_t>(TEndOfCentralDir::FixedSize); P >= Reach; --P) {
        const uint8_t* B = Bytes + (P - Lowest);
        if (B[0] != 0x50 || std::memcmp(B, EndSignature, 4) != 0) continue;
        TEndOfCentralDir End;
        End.Decode(B);
        if (P + static_cast<int64_t>(TEndOfCentralDir::FixedSize) + End.CommentLength == S &&
            int64_t{End.CentralDirOffset} + End.CentralDirSize <= P)
            return P;
    }
    return -1;
}

// The backwards search in three windows: the nearest signature to the end that they reach,
// whatever follows it; -1 if none.
int64_t SearchWindows(const std::string& Tail, int64_t Lowest, int64_t S) {
    struct Window {
        int64_t Budget;
        int64_t First;
        bool Searched;
    };
    const Window Windows[3] = {
        {S < 256 ? S : 256, S - 22, true},
        {1024, S - 278, S >= 1024},
        {65536, S - 1046, S >= 65536},
    };
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Tail.data());
    for (const Window& W : Windows) {
        if (!W.Searched) continue;
        int64_t P = W.First;
        int64_t Budget = W.Budget;
        while (Budget >= 0 && P >= 0) {
            const uint8_t* B = Bytes + (P - Lowest);
            if (B[0] != 0x50) {
                P -= 1;
                Budget -= 1;
            } else if (std::memcmp(B, EndSignature, 4) == 0) {
                return P;
            } else {
                P -= 4;
                Budget -= 4;
            }
        }
    }
    return -1;
}

}  // namespace

namespace torva {

bool IsFolderRecord(const TCentralDirectoryFile& Record) {
    const std::string& Name = Record.Name;
    if (!Name.empty() && (Name.back() == '/' || Name.back() == '\\')) return true;
    return (Record.ExternalAttributes & 0x10) != 0 && Record.UnpackedSize == 0;
}

bool CommentHidesEndRecord(const TEndOfCentralDir& End, const std::string& Text) {
    std::string Tail;
    AppendDirectoryEnd(Tail, TDirectoryEnd::Of(End), Text);
    return Tail.find(reinterpret_cast<const char*>(EndSignature), 1, 4) != std::string::npos;
}

}  // namespace torva

void TTorvaEntries::ParseZip(TStream& Stream) {
    FIsZipFile = false;
    Clear();
    FArchive->FLastParseError.clear();
    if (!FindEndOfCentralDirectory(Stream)) {
        if (FArchive->FLastParseError.empty()) FArchive->FLastParseError = "Not a ZIP archive";
        return;
    }
    if (!ParseCentralDirectory(Stream)) {
        if (FArchive->FLastParseError.empty()) FArchive->FLastParseError = "The central directory is damaged";
        return;
    }
    FIsZipFile = true;
    LoadLocalHeaders(Stream);
}

bool TTorvaEntries::FindEndOfCentralDirectory(TStream& Stream) {
    const int64_t S = Stream.Size();
    if (S < static_cast<int64_t>(TEndOfCentralDir::FixedSize)) return false;
    if (S > TTorva::MaxArchiveSize) {
        FArchive->FLastParseError = "Archive is larger than 4 GiB";
        return false;
    }

    // Every position the windows can examine lies in the stream's last 66,6 KB; read them
    // once. Positions below the start of the buffer are below 0 in the stream.
    const int64_t Lowest = std::max<int64_t>(0, S - 1046 - 65536 - 8 - static_cast<int64_t>(Zip64LocatorSize));
    std::string Tail(static_cast<size_t>(S - Lowest), '\0');
    torva::ReadExactAt(Stream, Lowest, Tail.data(), static_cast<int64_t>(Tail.size()));
    auto At = [&](int64_t P) { return reinterpret_cast<const uint8_t*>(Tail.data()) + (P - Lowest); };

    // An end record whose comment reaches exactly to the end of the stream and whose
    // directory lies before it is taken first, the one nearest the end, anywhere in the
    // format's reach. Without one, the windows' search decides (junk after an archive).
    int64_t Found = LastCompleteEndRecord(Tail, Lowest, S);
    if (Found < 0) Found = SearchWindows(Tail, Lowest, S);
    if (Found < 0) return false;

    TEndOfCentralDir End;
    End.Decode(At(Found));
    // A Zip64 locator sits right before the end record, behind the central directory; the
    // same four bytes inside the directory (a name, an attribute word) are no locator.
    const int64_t LocatorAt = Found - static_cast<int64_t>(Zip64LocatorSize);
    const bool Zip64Markers =
        End.EntriesOnDisk == 0xFFFF || End.CentralDirSize == 0xFFFFFFFF || End.CentralDirOffset == 0xFFFFFFFF;
    if (LocatorAt >= Lowest && std::memcmp(At(LocatorAt), Zip64LocatorSignature, 4) == 0 &&
        (Zip64Markers || int64_t{End.CentralDirOffset} + End.CentralDirSize <= LocatorAt)) {
        FArchive->FLastParseError = "Zip64 archives are not supported";
        return false;
    }

    TTorva& A = *FArchive;
    A.FEndOfCentralDirOffset = static_cast<uint32_t>(Found);
    A.FEndOfCentralDir = End;
    A.FZipCommentOffset = static_cast<uint32_t>(Found + 22);
    A.FZipComment.clear();
    return true;
}

bool TTorvaEntries::ParseCentralDirectory(TStream& Stream) {
    TTorva& A = *FArchive;
    const unsigned Wanted = A.FEndOfCentralDir.EntriesOnDisk;
    try {
        // The directory lies between its offset and the end record.
        const int64_t Start = A.FEndOfCentralDir.CentralDirOffset;
        const int64_t Limit = A.FEndOfCentralDirOffset;
        std::string Buffer;
        size_t Pos = 0;
        // Makes Need bytes from Pos available; false when the directory's room holds fewer.
        auto Ensure = [&](size_t Need) {
            if (Buffer.size() - Pos >= Need) return true;
            const int64_t Loaded = Start + static_cast<int64_t>(Buffer.size());
            const int64_t Room = Limit - Loaded;
            const int64_t Missing = static_cast<int64_t>(Need - (Buffer.size() - Pos));
            if (Room < Missing) return false;
            const int64_t More = std::min<int64_t>(Room, std::max<int64_t>(Missing, static_cast<int64_t>(Buffer.size())));
            const size_t Old = Buffer.size();
            Buffer.resize(Old + static_cast<size_t>(More));
            torva::ReadExactAt(Stream, Loaded, Buffer.data() + Old, More);
            return true;
        };

        if (Wanted > 0) {
            if (Start >= Limit) return false;
            // One read in the usual case: the stored size, when it is plausible.
            const int64_t Stored = A.FEndOfCentralDir.CentralDirSize;
            const int64_t Minimum = static_cast<int64_t>(Wanted) * static_cast<int64_t>(TCentralDirectoryFile::FixedSize);
            const int64_t First = std::min<int64_t>(Limit - Start, std::max(Stored, Minimum));
            Buffer.resize(static_cast<size_t>(First));
            torva::ReadExactAt(Stream, Start, Buffer.data(), First);
        }
        FItems.reserve(Wanted);

        for (unsigned i = 0; i < Wanted; ++i) {
            if (!Ensure(TCentralDirectoryFile::FixedSize)) return false;
            TCentralDirectoryFile Record;
            Record.Decode(reinterpret_cast<const uint8_t*>(Buffer.data()) + Pos);
            Pos += TCentralDirectoryFile::FixedSize;
            const size_t Variable = size_t{Record.NameLength} + Record.ExtraLength + Record.CommentLength;

            TTorvaEntriesEntry& Entry = Add();
            try {
                Entry.FLastModified = DosToDateTime(Record.DosDateTime);
            } catch (const EConvertError&) {
                Entry.FLastModified = 0;  // listed all the same; the date is shown as unknown
            }
            Entry.FEncrypted = (Record.Flags & 1) != 0;
            if (!Ensure(Variable)) return false;
            ByteReader R(Buffer.data() + Pos, Variable);
            Record.Name = R.Bytes(Record.NameLength);
            Record.Extra = R.Bytes(Record.ExtraLength);
            Record.Comment = R.Bytes(Record.CommentLength);
            if (!R.Ok()) return false;
            Pos += Variable;
            Entry.FIsDirectory = torva::IsFolderRecord(Record);
            Entry.FCompressionKind = ctUnknown;
            if (Record.Method == 8 || Record.Method == 9)
                Entry.FCompressionKind = static_cast<TZipCompressionType>((Record.Flags >> 1) & 3);
            Entry.FCentralRecord = std::move(Record);
        }
    } catch (const Exception& E) {
        A.FLastParseError = E.Message();
        return false;
    }
    return Count() == static_cast<int>(Wanted);
}

void TTorvaEntries::LoadLocalHeaders(TStream& Stream) {
    // Visit the headers in the order they lie in the file and read them in blocks of up to
    // 256 KiB: one read serves every header that lies close to the ones before it. A block
    // ends where the next header lies more than 4 KiB behind the previous one, so the data
    // of large entries is not read along.
    constexpr int64_t BlockLimit = 256 * 1024;
    constexpr int64_t GapLimit = 4 * 1024;
    const int64_t StreamSize = Stream.Size();
    std::vector<TTorvaEntriesEntry*> Order;
    Order.reserve(FItems.size());
    for (auto& Entry : FItems) Order.push_back(Entry.get());
    std::stable_sort(Order.begin(), Order.end(),
                     [](const TTorvaEntriesEntry* A, const TTorvaEntriesEntry* B) { return A->LocalOffset() < B->LocalOffset(); });
    HeaderReader Reader(Stream);
    for (size_t i = 0; i < Order.size(); ++i) {
        TTorvaEntriesEntry* Entry = Order[i];
        const int64_t Offset = Entry->LocalOffset();
        if (!Reader.Holds(Offset, HeaderProbe) && Offset < StreamSize) {
            int64_t End = Offset + HeaderProbe;
            int64_t Previous = Offset;
            for (size_t j = i + 1; j < Order.size(); ++j) {
                const int64_t Start = Order[j]->LocalOffset();
                const int64_t Next = Start + HeaderProbe;
                if (Next - Offset > BlockLimit || Start - Previous > GapLimit) break;
                End = std::max(End, Next);
                Previous = Start;
            }
            Reader.Load(Offset, std::min(End, StreamSize), StreamSize);
        }
        TLocalFile Record;
        try {
            ReadLocalRecord(Reader, Entry->LocalOffset(), Record, true, Entry->PackedSize(), &Entry->CentralRecord());
        } catch (const EZipError&) {
            // Cut off by the end of the stream: listed with a cleared local record; reading
            // its data later raises the error.
            Record.Clear();
        }
        Entry->FLocalRecord = std::move(Record);
    }
}

void TTorvaEntries::ReadLocalFile(TStream& Stream, uint32_t Offset, TLocalFile& LocalRecord, bool HeaderOnly,
                                  uint32_t PackedSize) {
    ReadLocalRecord(HeaderReader(Stream), Offset, LocalRecord, HeaderOnly, PackedSize);
}

namespace {

void ReadLocalRecord(const HeaderReader& Reader, uint32_t Offset, TLocalFile& LocalRecord, bool HeaderOnly,
                     uint32_t PackedSize, const TCentralDirectoryFile* Central) {
    TStream& Stream = Reader.Stream();
    LocalRecord.Clear();
    // One read for the fixed part and, usually, the name and extra field behind it.
    uint8_t Head[HeaderProbe];
    const int64_t Got = Reader.Read(Offset, Head, sizeof Head);
    if (Got < 4 || std::memcmp(Head, "PK\x03\x04", 4) != 0) return;
    if (Got < static_cast<int64_t>(TLocalFile::FixedSize)) RaiseTruncatedLocal({}, Offset);

    TLocalFile Record;
    Record.Decode(Head);
    const size_t Variable = size_t{Record.NameLength} + Record.ExtraLength;
    if (static_cast<int64_t>(TLocalFile::FixedSize + Variable) <= Got) {
        const char* Parts = reinterpret_cast<const char*>(Head) + TLocalFile::FixedSize;
        Record.Name.assign(Parts, Record.NameLength);
        Record.Extra.assign(Parts + Record.NameLength, Record.ExtraLength);
    } else {
        std::string Parts(Variable, '\0');
        if (Reader.Read(int64_t{Offset} + static_cast<int64_t>(TLocalFile::FixedSize), Parts.data(), static_cast<int64_t>(Variable)) !=
            static_cast<int64_t>(Variable))
            RaiseTruncatedLocal({}, Offset);
        Record.Name = Parts.substr(0, Record.NameLength);
        Record.Extra = Parts.substr(Record.NameLength);
    }

    // The central directory's compressed size governs how much data there is.
    const int64_t DataStart = int64_t{Offset} + torva::LocalHeaderSize(Record);
    const int64_t DataEnd = DataStart + PackedSize;
    if (!HeaderOnly) {
        if (DataEnd > Stream.Size()) RaiseTruncatedLocal(Record.Name, Offset);
        Record.Data.resize(PackedSize);
        torva::ReadExactAt(Stream, DataStart, Record.Data.data(), PackedSize);
    }
    if (Record.Flags & torva::DataDescriptorFlag) {
        // The data descriptor, with or without its optional signature.
        uint8_t D[16];
        const int64_t DGot = Reader.Read(DataEnd, D, sizeof D);
        const uint8_t* Values = D;
        if (DGot >= 16 && DescriptorIsSigned(D, PackedSize, Central)) {
            Record.SignedDescriptor = true;
            Values = D + 4;
        } else if (DGot < 12) {
            RaiseTruncatedLocal(Record.Name, Offset);
        }
        ByteReader R(Values, 12);
        Record.Crc = R.U32();
        Record.PackedSize = R.U32();
        Record.UnpackedSize = R.U32();
    }
    LocalRecord = std::move(Record);
}

}  // namespace
