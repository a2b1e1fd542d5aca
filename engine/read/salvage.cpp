// Salvaging a damaged archive: a scan for directory records and data descriptors, then a
// scan for local headers in which every entry found is checked in full before it is written.
//
// An entry is checked as the engine reads any archive: its record is laid out as it will be
// written (a local header with the values it is checked against, its data as it lies in the
// damaged file, the data descriptor it keeps) behind which a one-record directory is put,
// all in a joined stream that a component of its own parses; CheckEntry then reads it. So
// every method, every kind of encryption and every refusal is the engine's own.
#include "TorvaSalvage.h"

#include "Torva.h"
#include "TorvaJoined.h"
#include "internal/byte_cursor.h"
#include "internal/engine_internal.h"
#include "internal/record_encoding.h"
#include "internal/zip64.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

size_t TSalvageResult::Count(TSalvageVerdict Verdict) const {
    return static_cast<size_t>(std::count_if(Entries.begin(), Entries.end(),
                                             [Verdict](const TSalvagedEntry& E) { return E.Verdict == Verdict; }));
}

namespace {

using torva::ByteReader;

constexpr int64_t ScanBlock = 1 << 20;
// Bounds of what a scan keeps, whatever the file holds: directory records (and the bytes of
// their names, extra fields and comments) and the positions of signed data descriptors.
constexpr size_t MaxDirectoryRecords = size_t{1} << 22;
constexpr size_t MaxDirectoryBytes = size_t{128} << 20;
constexpr size_t MaxDescriptors = size_t{1} << 22;
// Descriptors tried for one entry whose sizes only its descriptor tells.
constexpr size_t DescriptorsPerEntry = 4096;

// Calls Found with the position of every Signature in Stream from From on, in order, read in
// blocks. Found returns -1 to stop, or a position further on to go on from (past an entry
// taken), or anything else to go on with the next one.
template <typename TFound>
void ScanFor(TStream& Stream, int64_t From, const char (&Signature)[5], TFound Found) {
    const int64_t Size = Stream.Size();
    std::string Block;
    int64_t At = From;
    while (At + 4 <= Size) {
        const int64_t Want = std::min(ScanBlock + 3, Size - At);
        Block.resize(static_cast<size_t>(Want));
        Block.resize(static_cast<size_t>(torva::ReadAtMost(Stream, At, Block.data(), Want)));
        if (Block.size() < 4) return;
        int64_t Next = At + static_cast<int64_t>(Block.size()) - 3;
        for (size_t P = Block.find(Signature, 0, 4); P != std::string::npos; P = Block.find(Signature, P + 1, 4)) {
            const int64_t Here = At + static_cast<int64_t>(P);
            const int64_t Skip = Found(Here);
            if (Skip < 0) return;
            if (Skip > Here + 1) {
                Next = Skip;
                break;
            }
        }
        At = Next;
    }
}

struct TDirectoryRecord {
    int64_t Position = 0;
    TCentralDirectoryFile Record;
    torva::TZip64Values Values;
    bool Used = false;
};

// A local header as found, with its 64-bit sizes.
struct TFoundHeader {
    TLocalFile Record;
    int64_t DataStart = 0;
    uint64_t Packed = 0, Unpacked = 0;
};

bool ReadHeaderAt(TStream& Stream, int64_t At, int64_t Size, TFoundHeader& Found) {
    uint8_t Fixed[TLocalFile::FixedSize];
    if (torva::ReadAtMost(Stream, At, Fixed, sizeof Fixed) != static_cast<int64_t>(sizeof Fixed)) return false;
    TLocalFile& R = Found.Record;
    R.Decode(Fixed);
    if (R.Signature != LocalFileSignature || R.NameLength == 0) return false;
    const int64_t Variable = int64_t{R.NameLength} + R.ExtraLength;
    if (Variable > Size - At - static_cast<int64_t>(TLocalFile::FixedSize)) return false;
    std::string Parts(static_cast<size_t>(Variable), '\0');
    torva::ReadExactAt(Stream, At + static_cast<int64_t>(TLocalFile::FixedSize), Parts.data(), Variable);
    R.Name = Parts.substr(0, R.NameLength);
    R.Extra = Parts.substr(R.NameLength);
    Found.DataStart = At + static_cast<int64_t>(TLocalFile::FixedSize) + Variable;
    torva::TZip64Values Values{R.UnpackedSize, R.PackedSize, 0, 0};
    torva::ReadZip64Extra(R.Extra, Values);
    Found.Packed = Values.Packed;
    Found.Unpacked = Values.Unpacked;
    return true;
}

// A header that a writer could have made: worth reporting when its data does not check.
// Headers that chance made out of other bytes rarely pass.
bool LooksWritten(const TLocalFile& R) {
    static constexpr uint16_t Methods[] = {0, 1, 6, 8, 9, 12, 14, 93, 95, 96, 97, 98, 99};
    if (std::find(std::begin(Methods), std::end(Methods), R.Method) == std::end(Methods)) return false;
    if ((R.VersionNeeded & 0xFF) > 63) return false;
    if (R.Name.find('\0') != std::string::npos) return false;
    try {
        DosToDateTime(R.DosDateTime);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// Extra without its Zip64 blocks (the writer puts in the ones the values need).
std::string WithoutZip64(const std::string& Extra) {
    std::string Kept;
    size_t Pos = 0;
    while (Pos + 4 <= Extra.size()) {
        const auto Id = static_cast<uint16_t>(uint8_t(Extra[Pos]) | uint8_t(Extra[Pos + 1]) << 8);
        const size_t Length = uint8_t(Extra[Pos + 2]) | uint8_t(Extra[Pos + 3]) << 8;
        if (Pos + 4 + Length > Extra.size()) break;
        if (Id != Zip64ExtraId) Kept.append(Extra, Pos, 4 + Length);
        Pos += 4 + Length;
    }
    if (Pos < Extra.size() && Pos + 4 > Extra.size()) Kept.append(Extra, Pos, std::string::npos);
    return Kept;
}

// The extent and values one reading of an entry gives.
struct TAttempt {
    uint64_t Packed = 0, Unpacked = 0;
    uint32_t Crc = 0;
    int64_t RecordEnd = 0;  // where the record ends in the damaged file (descriptor included)
};

// An entry as it will be written: the local header, where its data lies in the damaged
// file, the data descriptor behind it, and its directory record (offset not yet set).
struct TLaidOut {
    std::string Header;
    int64_t DataStart = 0;
    uint64_t Packed = 0, Unpacked = 0;
    std::string Descriptor;
    TCentralDirectoryFile Central;
};

TLaidOut LayOut(const TFoundHeader& Found, const TDirectoryRecord* Directory, const TAttempt& A) {
    TLaidOut L;
    L.DataStart = Found.DataStart;
    L.Packed = A.Packed;
    L.Unpacked = A.Unpacked;
    TLocalFile Local = Found.Record;
    const bool Encrypted = (Local.Flags & 1) != 0;
    // Traditional encryption with flag bit 3 checks the password against the time, not the
    // CRC-32: that entry keeps its descriptor. Every other entry states its values up front.
    const bool KeepDescriptor = Encrypted && (Local.Flags & torva::DataDescriptorFlag);
    if (!KeepDescriptor) Local.Flags &= static_cast<uint16_t>(~torva::DataDescriptorFlag);
    Local.Crc = A.Crc;
    Local.PackedSize = torva::Field32OrAllOnes(A.Packed);
    Local.UnpackedSize = torva::Field32OrAllOnes(A.Unpacked);
    Local.Extra = WithoutZip64(Local.Extra) + torva::LocalZip64Extra(A.Unpacked, A.Packed);
    if (Local.Extra.size() > 0xFFFF) Local.Extra = torva::LocalZip64Extra(A.Unpacked, A.Packed);
    Local.ExtraLength = static_cast<uint16_t>(Local.Extra.size());

    TCentralDirectoryFile C;
    if (Directory) {
        C = Directory->Record;
        Local.Method = C.Method;
    } else {
        C.VersionMadeBy = Local.VersionNeeded & 0xFF;  // the host is not known: MS-DOS
        C.VersionNeeded = Local.VersionNeeded;
        C.Flags = Local.Flags;
        C.Method = Local.Method;
        C.DosDateTime = Local.DosDateTime;
        C.Name = Local.Name;
        C.Extra = Local.Extra;
        const char Last = Local.Name.back();
        C.ExternalAttributes = Last == '/' || Last == '\\' ? 0x10 : 0;
    }
    C.Signature = CentralFileSignature;
    C.Flags = static_cast<uint16_t>((C.Flags & ~torva::DataDescriptorFlag) | (Local.Flags & torva::DataDescriptorFlag));
    if (Directory) C.Flags = static_cast<uint16_t>((C.Flags & ~1) | (Local.Flags & 1));
    C.Crc = A.Crc;
    C.PackedSize = C.UnpackedSize = C.HeaderOffset = 0;
    C.DiskStart = 0;
    C.Extra = WithoutZip64(C.Extra);
    C.NameLength = static_cast<uint16_t>(C.Name.size());
    C.ExtraLength = static_cast<uint16_t>(C.Extra.size());
    C.CommentLength = static_cast<uint16_t>(C.Comment.size());
    L.Central = std::move(C);
    torva::AppendLocalHeader(L.Header, Local);
    if (KeepDescriptor)
        torva::AppendDataDescriptor(L.Descriptor, A.Crc, A.Packed, A.Unpacked, true,
                                    A.Packed >= 0xFFFFFFFF || A.Unpacked >= 0xFFFFFFFF);
    return L;
}

// Reads the entry laid out as L, as the engine reads any entry: the verdict of CheckEntry.
TEntryCheck CheckLaidOut(TStream& Damaged, const TLaidOut& L, const std::optional<std::string>& Password) {
    // The data is read where it lies, through the damaged file's own descriptor (or its
    // parts').
    auto View = std::make_unique<TJoinedStream>("An entry being checked is not changed");
    View->AddBytes(L.Header);
    if (auto* File = dynamic_cast<TFileStream*>(&Damaged))
        View->AddFileRange(std::shared_ptr<TFileStream>(File, [](TFileStream*) {}), L.DataStart,
                           static_cast<int64_t>(L.Packed));
    else if (auto* Joined = dynamic_cast<TJoinedStream*>(&Damaged))
        View->AddRangeOf(*Joined, L.DataStart, static_cast<int64_t>(L.Packed));
    else
        throw EZipError("A damaged archive is read from a file or the parts of a split archive");
    View->AddBytes(L.Descriptor);
    std::string Tail;
    const auto DirectoryAt = static_cast<uint64_t>(View->JoinedSize());
    torva::AppendCentralHeader(Tail, L.Central, L.Unpacked, L.Packed, 0);
    torva::TDirectoryEnd End;
    End.EntriesOnDisk = End.EntriesTotal = 1;
    End.DirectoryOffset = DirectoryAt;
    End.DirectorySize = Tail.size();
    torva::AppendDirectoryEnd(Tail, End, {});
    View->AddBytes(std::move(Tail));

    TTorva Zip;
    Zip.SetDeferLocalHeaders(true);
    Zip.OpenStream(std::move(View));
    if (!Zip.IsZipFile() || Zip.Entries().Count() != 1) return {cvFailed, "the record cannot be read"};
    Zip.SetPassword(Password);
    return CheckEntry(Zip.Entries().Items(0));
}

// The end of a raw deflate stream that starts at Start, with the CRC-32 and size of what it
// inflates to; none when it is no whole deflate stream. Budget counts the input bytes read.
std::optional<TAttempt> InflateToEnd(TStream& Stream, int64_t Start, int64_t Size, int64_t& Budget) {
    z_stream Z{};
    if (inflateInit2(&Z, -MAX_WBITS) != Z_OK) return std::nullopt;
    struct TEnd {
        z_stream& Z;
        ~TEnd() { inflateEnd(&Z); }
    } Ender{Z};
    std::vector<unsigned char> In(65536), Out(65536);
    TAttempt A;
    int64_t At = Start;
    for (;;) {
        if (Z.avail_in == 0) {
            if (Budget <= 0 || At >= Size) return std::nullopt;
            const int64_t Got = torva::ReadAtMost(Stream, At, In.data(), std::min<int64_t>(65536, Size - At));
            if (Got <= 0) return std::nullopt;
            At += Got;
            Budget -= Got;
            Z.next_in = In.data();
            Z.avail_in = static_cast<uInt>(Got);
        }
        Z.next_out = Out.data();
        Z.avail_out = static_cast<uInt>(Out.size());
        const int Result = inflate(&Z, Z_NO_FLUSH);
        const size_t Made = Out.size() - Z.avail_out;
        A.Crc = torva::UpdateCrc32(A.Crc, Out.data(), Made);
        A.Unpacked += Made;
        if (Result == Z_STREAM_END) {
            A.Packed = Z.total_in;
            return A;
        }
        if (Result != Z_OK && !(Result == Z_BUF_ERROR && Z.avail_in == 0)) return std::nullopt;
    }
}

// The data descriptor at At, signed or not, with 4- or 8-byte sizes, when its compressed
// size is Packed.
std::optional<TAttempt> DescriptorAt(TStream& Stream, int64_t At, uint64_t Packed, bool Zip64) {
    uint8_t D[24];
    const int64_t Got = torva::ReadAtMost(Stream, At, D, sizeof D);
    const int Width = Zip64 ? 20 : 12;
    for (const int Skip : {4, 0}) {
        if (Got < Skip + Width) continue;
        if (Skip == 4 && std::memcmp(D, "PK\x07\x08", 4) != 0) continue;
        ByteReader R(D + Skip, static_cast<size_t>(Width));
        TAttempt A;
        A.Crc = R.U32();
        A.Packed = Zip64 ? R.U64() : R.U32();
        A.Unpacked = Zip64 ? R.U64() : R.U32();
        if (A.Packed != Packed) continue;
        A.RecordEnd = At + Skip + Width;
        return A;
    }
    return std::nullopt;
}

class TSalvage {
public:
    TSalvage(TStream& Damaged, TStream& Out, const TSalvageOptions& Options)
        : FDamaged(Damaged), FOut(Out), FOptions(Options), FSize(Damaged.Size()), FBudget(4 * FSize + (64 << 20)) {}

    TSalvageResult Run() {
        FindDirectoryAndDescriptors();
        ScanFor(FDamaged, 0, "PK\x03\x04", [this](int64_t At) { return TakeEntryAt(At); });
        Progress(FSize);
        ReportLost();
        WriteDirectory();
        return std::move(FResult);
    }

private:
    void Progress(int64_t Done) {
        if (FOptions.OnProgress) FOptions.OnProgress(Done, FSize);
    }

    void FindDirectoryAndDescriptors() {
        size_t Bytes = 0;
        ScanFor(FDamaged, 0, "PK\x01\x02", [&](int64_t At) -> int64_t {
            if (FRecords.size() >= MaxDirectoryRecords || Bytes >= MaxDirectoryBytes) return -1;
            uint8_t Fixed[TCentralDirectoryFile::FixedSize];
            if (torva::ReadAtMost(FDamaged, At, Fixed, sizeof Fixed) != static_cast<int64_t>(sizeof Fixed)) return 0;
            TDirectoryRecord D;
            D.Position = At;
            D.Record.Decode(Fixed);
            const int64_t Variable = int64_t{D.Record.NameLength} + D.Record.ExtraLength + D.Record.CommentLength;
            if (D.Record.NameLength == 0 || Variable > FSize - At - static_cast<int64_t>(sizeof Fixed)) return 0;
            std::string Parts(static_cast<size_t>(Variable), '\0');
            torva::ReadExactAt(FDamaged, At + static_cast<int64_t>(sizeof Fixed), Parts.data(), Variable);
            ByteReader R(Parts);
            D.Record.Name = std::string(R.Bytes(D.Record.NameLength));
            D.Record.Extra = std::string(R.Bytes(D.Record.ExtraLength));
            D.Record.Comment = std::string(R.Bytes(D.Record.CommentLength));
            D.Values = {D.Record.UnpackedSize, D.Record.PackedSize, D.Record.HeaderOffset, D.Record.DiskStart};
            if (torva::ReadZip64Extra(D.Record.Extra, D.Values) == torva::TZip64Extra::CutShort) return 0;
            Bytes += static_cast<size_t>(Variable) + sizeof(TDirectoryRecord);
            FByName.emplace(D.Record.Name, FRecords.size());
            FRecords.push_back(std::move(D));
            return 0;
        });
        ScanFor(FDamaged, 0, "PK\x07\x08", [&](int64_t At) -> int64_t {
            if (FDescriptors.size() >= MaxDescriptors) return -1;
            FDescriptors.push_back(At);
            return 0;
        });
        FResult.DirectoryFound = !FRecords.empty();
        // The end record nearest the end: its comment is taken over.
        int64_t EndAt = -1;
        ScanFor(FDamaged, std::max<int64_t>(0, FSize - 22 - 0xFFFF - 3), "PK\x05\x06", [&](int64_t At) -> int64_t {
            EndAt = At;
            return 0;
        });
        uint8_t EndBytes[TEndOfCentralDir::FixedSize];
        if (EndAt >= 0 && torva::ReadAtMost(FDamaged, EndAt, EndBytes, 22) == 22) {
            TEndOfCentralDir End;
            End.Decode(EndBytes);
            FResult.Comment.resize(End.CommentLength);
            FResult.Comment.resize(static_cast<size_t>(
                torva::ReadAtMost(FDamaged, EndAt + 22, FResult.Comment.data(), End.CommentLength)));
        }
    }

    // The unused directory record of this name whose offset lies nearest At.
    TDirectoryRecord* DirectoryRecordFor(const std::string& Name, int64_t At) {
        TDirectoryRecord* Best = nullptr;
        uint64_t BestDistance = UINT64_MAX;
        const auto [First, Last] = FByName.equal_range(Name);
        for (auto It = First; It != Last; ++It) {
            TDirectoryRecord& D = FRecords[It->second];
            if (D.Used) continue;
            const uint64_t Offset = D.Values.Offset, Here = static_cast<uint64_t>(At);
            const uint64_t Distance = Offset > Here ? Offset - Here : Here - Offset;
            if (Distance < BestDistance) {
                Best = &D;
                BestDistance = Distance;
            }
        }
        return Best;
    }

    // The readings of the entry at Found worth a check, the likeliest first.
    std::vector<TAttempt> AttemptsFor(const TFoundHeader& Found, const TDirectoryRecord* Directory) {
        std::vector<TAttempt> Attempts;
        const TLocalFile& R = Found.Record;
        const bool Bit3 = (R.Flags & torva::DataDescriptorFlag) != 0;
        const bool Zip64 = torva::HasZip64Extra(R.Extra);
        const auto Add = [&](TAttempt A, bool WithDescriptor) {
            if (A.Packed > static_cast<uint64_t>(FSize - Found.DataStart)) return;
            if (A.RecordEnd == 0) {
                A.RecordEnd = Found.DataStart + static_cast<int64_t>(A.Packed);
                // A descriptor that follows the data is part of the record.
                if (WithDescriptor)
                    if (auto D = DescriptorAt(FDamaged, A.RecordEnd, A.Packed, Zip64 || A.Packed >= 0xFFFFFFFF))
                        A.RecordEnd = D->RecordEnd;
            }
            for (const TAttempt& B : Attempts)
                if (B.Packed == A.Packed && B.Unpacked == A.Unpacked && B.Crc == A.Crc) return;
            Attempts.push_back(A);
        };
        if (Directory) Add({Directory->Values.Packed, Directory->Values.Unpacked, Directory->Record.Crc, 0}, Bit3);
        if (!Bit3 || Found.Packed != 0 || R.Crc != 0) Add({Found.Packed, Found.Unpacked, R.Crc, 0}, Bit3);
        if (!Bit3) return Attempts;
        // Only a data descriptor tells: for deflate, where the deflate stream ends; else a
        // signed descriptor whose compressed size is its distance from the data.
        if (R.Method == 8 && !(R.Flags & 1)) {
            if (auto Inflated = InflateToEnd(FDamaged, Found.DataStart, FSize, FBudget)) {
                const int64_t DataEnd = Found.DataStart + static_cast<int64_t>(Inflated->Packed);
                if (auto D = DescriptorAt(FDamaged, DataEnd, Inflated->Packed, Zip64)) {
                    if (D->Crc == Inflated->Crc && D->Unpacked == Inflated->Unpacked) Add(*D, true);
                }
            }
            return Attempts;
        }
        auto It = std::upper_bound(FDescriptors.begin(), FDescriptors.end(), Found.DataStart - 1);
        for (size_t Tried = 0; It != FDescriptors.end() && Tried < DescriptorsPerEntry; ++It, ++Tried) {
            const auto Distance = static_cast<uint64_t>(*It - Found.DataStart);
            if (auto D = DescriptorAt(FDamaged, *It, Distance, Zip64)) {
                Add(*D, true);
                break;
            }
        }
        return Attempts;
    }

    bool EndsAtRecord(int64_t At) {
        if (At == FSize) return true;
        char Next[4];
        return torva::ReadAtMost(FDamaged, At, Next, 4) == 4 && Next[0] == 'P' && Next[1] == 'K' &&
               ((Next[2] == 3 && Next[3] == 4) || (Next[2] == 1 && Next[3] == 2) || (Next[2] == 7 && Next[3] == 8) ||
                (Next[2] == 5 && Next[3] == 6) || (Next[2] == 6 && Next[3] == 6));
    }

    // The local header at At: checked and written, or reported; returns where the scan goes on.
    int64_t TakeEntryAt(int64_t At) {
        Progress(At);
        TFoundHeader Found;
        if (!ReadHeaderAt(FDamaged, At, FSize, Found)) return 0;
        TDirectoryRecord* Directory = DirectoryRecordFor(Found.Record.Name, At);
        const std::vector<TAttempt> Attempts = AttemptsFor(Found, Directory);
        std::string Reason;
        for (const TAttempt& A : Attempts) {
            TLaidOut L = LayOut(Found, Directory, A);
            const TEntryCheck Check = CheckLaidOut(FDamaged, L, FOptions.Password);
            // An entry that cannot be checked is taken as found only when its directory
            // record vouches for where it ends, or another record or the end of the file
            // follows it there.
            if (Check.Verdict == cvPassed || (Check.Verdict == cvSkipped && (Directory || EndsAtRecord(A.RecordEnd)))) {
                if (Directory) Directory->Used = true;
                Write(std::move(L), At, Check.Verdict == cvPassed ? svRecovered : svUnchecked, Check.Reason);
                FCovered.push_back({At, A.RecordEnd});
                return A.RecordEnd;
            }
            if (Reason.empty()) Reason = Check.Reason;
        }
        if (!Directory && !LooksWritten(Found.Record)) return 0;
        if (Directory) Directory->Used = true;
        if (Attempts.empty())
            Reason = Found.DataStart + static_cast<int64_t>(Found.Packed) > FSize && !(Found.Record.Flags & 8)
                         ? "the archive ends inside its data"
                         : "its end was not found (no data descriptor)";
        TSalvagedEntry E{Found.Record.Name, svDamaged, Reason, At,
                         Directory ? Directory->Values.Unpacked : Found.Unpacked};
        FDamagedEntries.push_back(std::move(E));
        return 0;
    }

    void Write(TLaidOut L, int64_t At, TSalvageVerdict Verdict, const std::string& Reason) {
        const int64_t Offset = FOut.Position();
        torva::WriteBytes(FOut, L.Header);
        torva::CopyRange(FDamaged, L.DataStart, static_cast<int64_t>(L.Packed), FOut);
        torva::WriteBytes(FOut, L.Descriptor);
        torva::AppendCentralHeader(FDirectory, L.Central, L.Unpacked, L.Packed, static_cast<uint64_t>(Offset));
        FResult.Entries.push_back({L.Central.Name, Verdict, Reason, At, L.Unpacked});
    }

    // Directory records never matched: lost, unless an entry of the same name was written
    // or the record lies inside an entry written (an archive stored in the archive).
    void ReportLost() {
        std::unordered_map<std::string, bool> Written;
        for (const TSalvagedEntry& E : FResult.Entries) Written[E.Name] = true;
        for (const TSalvagedEntry& E : FDamagedEntries) Written[E.Name] = true;
        for (TSalvagedEntry& E : FDamagedEntries) FResult.Entries.push_back(std::move(E));
        std::sort(FCovered.begin(), FCovered.end());
        for (const TDirectoryRecord& D : FRecords) {
            if (D.Used || Written.count(D.Record.Name)) continue;
            auto It = std::upper_bound(FCovered.begin(), FCovered.end(), std::pair{D.Position, INT64_MAX});
            if (It != FCovered.begin() && std::prev(It)->second > D.Position) continue;
            Written[D.Record.Name] = true;
            FResult.Entries.push_back({D.Record.Name, svLost, "its local record was not found", -1, D.Values.Unpacked});
        }
    }

    void WriteDirectory() {
        torva::TDirectoryEnd End;
        End.EntriesOnDisk = End.EntriesTotal = FResult.Written();
        End.DirectoryOffset = static_cast<uint64_t>(FOut.Position());
        End.DirectorySize = FDirectory.size();
        torva::AppendDirectoryEnd(FDirectory, End, FResult.Comment);
        torva::WriteBytes(FOut, FDirectory);
    }

    TStream& FDamaged;
    TStream& FOut;
    const TSalvageOptions& FOptions;
    const int64_t FSize;
    int64_t FBudget;  // input bytes the search for deflate streams' ends may still read
    std::vector<TDirectoryRecord> FRecords;
    std::unordered_multimap<std::string, size_t> FByName;
    std::vector<int64_t> FDescriptors;
    std::vector<std::pair<int64_t, int64_t>> FCovered;  // the records written, in the damaged file
    std::vector<TSalvagedEntry> FDamagedEntries;
    std::string FDirectory;
    TSalvageResult FResult;
};

}  // namespace

TSalvageResult SalvageArchive(TStream& Damaged, TStream& Out, const TSalvageOptions& Options) {
    return TSalvage(Damaged, Out, Options).Run();
}
