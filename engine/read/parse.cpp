// Parsing: the end record, the central directory and the local headers.
//
// The end record is searched backwards from the end of the stream in three windows over one
// read of the stream's tail; the central directory is read front to back through a bounded
// window and decoded from memory; local headers that lie close together share one read.
#include "Torva.h"
#include "internal/byte_cursor.h"
#include "internal/directory_place.h"
#include "internal/extra_fields.h"
#include "internal/engine_internal.h"
#include "internal/zip64.h"
#include "internal/record_encoding.h"

#include <algorithm>
#include <mutex>
#include <cstring>
#include <optional>
#include <vector>

using torva::ByteReader;
using torva::PlaceDirectory;
using torva::SplitPartMessage;
using torva::StartsAsSplitPart;
using torva::TDirectoryPlace;

namespace {

constexpr uint8_t EndSignature[4] = {0x50, 0x4B, 0x05, 0x06};
constexpr uint8_t DescriptorSignature[4] = {0x50, 0x4B, 0x07, 0x08};
constexpr uint8_t LocatorSignature[4] = {0x50, 0x4B, 0x06, 0x07};

// A local record cut off by the end of the stream.
[[noreturn]] void RaiseTruncatedLocal(const std::string& Name, uint64_t Offset) {
    if (Name.empty()) throw EZipError("The archive ends inside the local record at offset " + std::to_string(Offset));
    throw EZipError("The archive ends inside the local record of " + Name);
}

// Positioned reads for local headers, served from one block of the archive when they fall
// inside it (the headers of many small entries lie close together), else from the stream.
// The stream's size is asked for once (a system call per header for a file).
class HeaderReader {
public:
    explicit HeaderReader(TStream& Stream) : FStream(Stream), FStreamSize(Stream.Size()) {}
    void Load(int64_t Start, int64_t End) {
        FBlock.resize(static_cast<size_t>(End - Start));
        FBlock.resize(static_cast<size_t>(torva::ReadAtMost(FStream, Start, FBlock.data(), End - Start)));
        FStart = Start;
        FAtEnd = Start + static_cast<int64_t>(FBlock.size()) >= FStreamSize;
    }
    bool Holds(int64_t Offset, int64_t Count) const {
        // Written so that an offset near 2^63 (a claimed Zip64 value) cannot overflow.
        return Offset >= FStart && Count <= FStart + static_cast<int64_t>(FBlock.size()) - Offset;
    }
    int64_t Read(int64_t Offset, void* Buffer, int64_t Count) const {
        const int64_t End = FStart + static_cast<int64_t>(FBlock.size());
        if (Offset >= FStart && (Count <= End - Offset || (FAtEnd && Offset <= End))) {
            const int64_t N = std::min(Count, End - Offset);
            std::memcpy(Buffer, FBlock.data() + (Offset - FStart), static_cast<size_t>(N));
            return N;
        }
        return torva::ReadAtMost(FStream, Offset, Buffer, Count);
    }
    TStream& Stream() const { return FStream; }
    int64_t StreamSize() const { return FStreamSize; }

private:
    TStream& FStream;
    const int64_t FStreamSize;
    std::string FBlock;
    int64_t FStart = 0;
    bool FAtEnd = false;
};

// Sequential reading of the central directory between Start and Limit through a window of
// about 1 MiB, so that a directory of a million records never sits in memory twice; or,
// after LoadWhole, from one read of everything from Start to the end of the archive.
class DirectoryReader {
public:
    DirectoryReader(TStream& Stream, int64_t Start, int64_t Limit) : FStream(Stream), FNext(Start), FLimit(Limit) {}
    int64_t Position() const { return FNext - static_cast<int64_t>(FEnd - FPos); }
    // Reads from the start up to End (the end records and the comment behind the directory
    // included) at once.
    void LoadWhole(int64_t End) {
        FBuffer.resize(static_cast<size_t>(std::max<int64_t>(End - FNext, 0)));
        FBuffer.resize(static_cast<size_t>(
            torva::ReadAtMost(FStream, FNext, FBuffer.data(), static_cast<int64_t>(FBuffer.size()))));
        FEnd = FBuffer.size();
        FNext += static_cast<int64_t>(FBuffer.size());
        FWhole = true;
    }
    // After LoadWhole: the bytes read, when they are still the whole piece.
    std::optional<std::string> TakeWhole() {
        if (!FWhole) return std::nullopt;
        FBuffer.resize(FEnd);
        return std::move(FBuffer);
    }
    // The next Count bytes, or nullptr when the directory's room holds fewer.
    const uint8_t* Take(size_t Count) {
        if (!Fill(Count)) return nullptr;
        const auto* Result = reinterpret_cast<const uint8_t*>(FBuffer.data()) + FPos;
        FPos += Count;
        return Result;
    }
    bool StartsWithSignature(uint32_t Signature) {
        if (!Fill(4)) return false;
        ByteReader R(FBuffer.data() + FPos, 4);
        return R.U32() == Signature;
    }

private:
    // The window moves on in reads of 1 MiB; its buffer is reused, never cleared.
    static constexpr int64_t Piece = 1024 * 1024;

    bool Fill(size_t Count) {
        const int64_t At = Position();
        if (At > FLimit || static_cast<uint64_t>(FLimit - At) < Count) return false;
        const size_t Have = FEnd - FPos;
        if (Have >= Count) return true;
        FWhole = false;  // cut short after all: read on in windows
        std::memmove(FBuffer.data(), FBuffer.data() + FPos, Have);
        FPos = 0;
        const int64_t More =
            std::min<int64_t>(FLimit - FNext, std::max<int64_t>(static_cast<int64_t>(Count - Have), Piece));
        if (FBuffer.size() < Have + static_cast<size_t>(More)) FBuffer.resize(Have + static_cast<size_t>(More));
        torva::ReadExactAt(FStream, FNext, FBuffer.data() + Have, More);
        FEnd = Have + static_cast<size_t>(More);
        FNext += More;
        return true;
    }

    TStream& FStream;
    std::string FBuffer;
    size_t FPos = 0;
    size_t FEnd = 0;  // FBuffer's bytes from the directory end here
    int64_t FNext, FLimit;
    bool FWhole = false;
};

constexpr int64_t HeaderProbe = TLocalFile::FixedSize + 512;  // fixed part plus a usual name and extra

// What the central directory says of an entry, for telling its data descriptor apart.
struct TCentralValues {
    uint32_t Crc;
    uint64_t Packed, Unpacked;
};

// The local record at Offset. The data is PackedSize bytes long; the data descriptor holds
// 8-byte sizes when Zip64 is true or the header has a Zip64 extra field. Central, when
// known, decides a descriptor whose CRC-32 equals the descriptor signature.
// Without Names the record comes without its name and extra field (their lengths are set).
void ReadLocalRecord(const HeaderReader& Reader, uint64_t Offset, TLocalFile& LocalRecord, bool HeaderOnly,
                     uint64_t PackedSize, bool Zip64, const TCentralValues* Central = nullptr, bool Names = true);

// A Zip64 entry: one of its sizes does not fit the record's 32-bit fields.
bool IsZip64Entry(const TTorvaEntriesEntry& Entry) {
    return Entry.PackedSize() >= 0xFFFFFFFF || Entry.UnpackedSize() >= 0xFFFFFFFF;
}

TCentralValues CentralValuesOf(const TTorvaEntriesEntry& Entry) {
    return {Entry.Crc(), Entry.PackedSize(), Entry.UnpackedSize()};
}

// Whether the 16 bytes D after an entry's data are a signed data descriptor. They begin with
// the descriptor signature; but an unsigned descriptor whose CRC-32 happens to equal it
// begins the same way. The signed reading is taken unless the unsigned one agrees with the
// central record (all three values when it is known, else the compressed size) and the
// signed one does not.
bool DescriptorIsSigned(const uint8_t D[16], uint64_t PackedSize, const TCentralValues* Central) {
    if (std::memcmp(D, DescriptorSignature, 4) != 0) return false;
    const auto Agrees = [&](const uint8_t* Values) {
        ByteReader R(Values, 12);
        const uint32_t Crc = R.U32(), Packed = R.U32(), Unpacked = R.U32();
        if (!Central) return Packed == PackedSize;
        return Crc == Central->Crc && Packed == Central->Packed && Unpacked == Central->Unpacked;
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
        if (P + static_cast<int64_t>(TEndOfCentralDir::FixedSize) + End.CommentLength != S) continue;
        // The directory lies before it; for a Zip64 archive the locator right before it says where.
        const int64_t LocatorAt = P - static_cast<int64_t>(TZip64EndLocator::FixedSize);
        const bool Located = LocatorAt >= Lowest && std::memcmp(Bytes + (LocatorAt - Lowest), LocatorSignature, 4) == 0;
        if (Located || int64_t{End.CentralDirOffset} + End.CentralDirSize <= P) return P;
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

// The spans of the first Count records of the directory at Start, which were read without
// fault once already.
std::vector<torva::TRecordSpan> RecordSpansBefore(TStream& Stream, int64_t Start, int64_t Limit, uint64_t Count,
                                                  int64_t Shift) {
    std::vector<torva::TRecordSpan> Spans;
    Spans.reserve(static_cast<size_t>(Count) + 1);
    DirectoryReader Reader(Stream, Start, Limit);
    for (uint64_t I = 0; I < Count; ++I) {
        const uint8_t* Fixed = Reader.Take(TCentralDirectoryFile::FixedSize);
        if (!Fixed) break;
        TCentralDirectoryFile Record;
        Record.Decode(Fixed);
        const uint8_t* Parts = Reader.Take(size_t{Record.NameLength} + Record.ExtraLength + Record.CommentLength);
        if (!Parts) break;
        const std::string_view Extra(reinterpret_cast<const char*>(Parts) + Record.NameLength, Record.ExtraLength);
        torva::TZip64Values Values{Record.UnpackedSize, Record.PackedSize, Record.HeaderOffset, Record.DiskStart};
        torva::ReadZip64Extra(Extra, Values);
        Spans.push_back({Values.Offset + static_cast<uint64_t>(Shift), Values.Packed});
    }
    return Spans;
}

// Whether a filter on names keeps a record by the name of its Unicode Path field.
bool KeepsUnicodeName(const TTorvaEntries::TNameFilter& Keep, std::string_view Name, std::string_view Extra) {
    if (Extra.empty()) return false;
    const std::string Unicode = torva::UnicodePathName(Extra, Name);
    return !Unicode.empty() && Keep(Unicode);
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
    TEndOfCentralDir Record = End;
    Record.CommentLength = static_cast<uint16_t>(Text.size());
    AppendEndRecord(Tail, Record, Text);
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
    if (!ReadCentralDirectory(Stream, {}, true)) {
        if (FArchive->FLastParseError.empty()) FArchive->FLastParseError = "The central directory is damaged";
        return;
    }
    FIsZipFile = true;
    if (FArchive->FDeferLocalHeaders)
        for (auto& Entry : FItems) Entry->FLocalRecordRead = false;
    else
        LoadLocalHeaders(Stream);
}

bool TTorvaEntries::FindEndOfCentralDirectory(TStream& Stream) {
    const int64_t S = Stream.Size();
    if (S < static_cast<int64_t>(TEndOfCentralDir::FixedSize)) {
        if (S >= 4 && StartsAsSplitPart(Stream)) FArchive->FLastParseError = SplitPartMessage(1);
        return false;
    }

    // Every position the windows can examine lies in the stream's last 66,6 KB; read them
    // once. Positions below the start of the buffer are below 0 in the stream.
    const int64_t Lowest = std::max<int64_t>(0, S - 1046 - 65536 - 8);
    std::string Tail(static_cast<size_t>(S - Lowest), '\0');
    torva::ReadExactAt(Stream, Lowest, Tail.data(), static_cast<int64_t>(Tail.size()));
    auto At = [&](int64_t P) { return reinterpret_cast<const uint8_t*>(Tail.data()) + (P - Lowest); };

    // An end record whose comment reaches exactly to the end of the stream and whose
    // directory lies before it is taken first, the one nearest the end, anywhere in the
    // format's reach. Without one, the windows' search decides (junk after an archive).
    int64_t Found = LastCompleteEndRecord(Tail, Lowest, S);
    if (Found < 0) Found = SearchWindows(Tail, Lowest, S);
    if (Found < 0) {
        // The first part of a split archive holds no end record but begins with the marker.
        if (StartsAsSplitPart(Stream)) FArchive->FLastParseError = SplitPartMessage(1);
        return false;
    }

    TEndOfCentralDir End;
    End.Decode(At(Found));
    TDirectoryPlace Place;
    if (!PlaceDirectory(Stream, Found, End, Place, FArchive->FLastParseError)) return false;

    TTorva& A = *FArchive;
    A.FEnd = {.EndOfCentralDirOffset = Found,
              .EndOfCentralDir = End,
              .ZipCommentOffset = Found + 22,
              .CentralDirOffset = Place.Start,
              .CentralDirSize = Place.Size,
              .EntryCount = Place.Count,
              .HasZip64End = Place.Zip64,
              .Zip64EndOfCentralDir = Place.Zip64End,
              .Zip64EndOfCentralDirOffset = Place.Zip64At,
              .OffsetShift = Place.Shift};
    A.FZipComment.clear();
    return true;
}

bool TTorvaEntries::ParseCentralDirectory(TStream& Stream) { return ReadCentralDirectory(Stream, {}, false); }

bool TTorvaEntries::ParseCentralDirectory(TStream& Stream, const TNameFilter& Keep) {
    return ReadCentralDirectory(Stream, Keep, false);
}

bool TTorvaEntries::VisitCentralDirectory(TStream& Stream, const TEntryVisitor& Visit) {
    return ReadCentralDirectory(Stream, {}, false, &Visit);
}

bool TTorvaEntries::ReadCentralDirectory(TStream& Stream, const TNameFilter& Keep, bool KeepTail,
                                         const TEntryVisitor* Visit) {
    TTorva& A = *FArchive;
    // The one entry a visit refills record after record.
    std::unique_ptr<TTorvaEntriesEntry> Visited;
    if (Visit) Visited = std::make_unique<TTorvaEntriesEntry>(*this);
    const uint64_t Wanted = A.FEnd.EntryCount;
    const int64_t Shift = A.FEnd.OffsetShift;
    try {
        // The directory lies between its start and the end records; its stored size says
        // where it ends, unless the size lies.
        const int64_t Start = A.FEnd.CentralDirOffset;
        const int64_t Limit = A.FEnd.HasZip64End ? A.FEnd.Zip64EndOfCentralDirOffset : A.FEnd.EndOfCentralDirOffset;
        if (Start > Limit) return false;
        const int64_t DirectoryEnd = Limit - Start >= A.FEnd.CentralDirSize ? Start + A.FEnd.CentralDirSize : Limit;
        // Every record takes at least 46 bytes: a count that cannot fit is a lie, found
        // before anything is allocated for it.
        if (Wanted > static_cast<uint64_t>(Limit - Start) / TCentralDirectoryFile::FixedSize) return false;
        DirectoryReader Reader(Stream, Start, Limit);
        if (KeepTail)
            Reader.LoadWhole(A.FEnd.EndOfCentralDirOffset + static_cast<int64_t>(TEndOfCentralDir::FixedSize) +
                             A.FEnd.EndOfCentralDir.CommentLength);
        // Under a filter the skipped records still count for the overlap check: decided as
        // the records come while they lie in order, over all of their spans otherwise.
        torva::TOrderedSpans Ordered(A);
        std::vector<torva::TRecordSpan> Spans;  // every span so far, once one came out of order
        bool AllSpans = false;
        if (!Keep && !Visit) FItems.reserve(static_cast<size_t>(Wanted));

        uint64_t Found = 0;
        for (;; ++Found) {
            if (Found >= Wanted) {
                // More records than counted (above all more than 65535 under a 16-bit count
                // that wrapped): the directory's size and the records that go on tell the rest.
                if (Reader.Position() >= DirectoryEnd || !Reader.StartsWithSignature(CentralFileSignature)) break;
            }
            const uint8_t* Fixed = Reader.Take(TCentralDirectoryFile::FixedSize);
            if (!Fixed) return false;
            TCentralDirectoryFile Record;
            Record.Decode(Fixed);
            if (Record.Signature != CentralFileSignature) {
                A.FLastParseError =
                    "The central directory is damaged: record " + std::to_string(Found + 1) + " has no signature";
                return false;
            }
            const size_t Variable = size_t{Record.NameLength} + Record.ExtraLength + Record.CommentLength;
            const uint8_t* Parts = Reader.Take(Variable);
            if (!Parts) return false;
            // The name and the extra field are looked at in the reader's window; strings are
            // made only for the entries that are kept.
            const std::string_view Name(reinterpret_cast<const char*>(Parts), Record.NameLength);
            const std::string_view Extra(reinterpret_cast<const char*>(Parts) + Record.NameLength, Record.ExtraLength);

            torva::TZip64Values Values{Record.UnpackedSize, Record.PackedSize, Record.HeaderOffset, Record.DiskStart};
            if (torva::ReadZip64Extra(Extra, Values) == torva::TZip64Extra::CutShort) {
                A.FLastParseError = "The Zip64 extra field of " + std::string(Name) + " is cut short";
                return false;
            }
            constexpr uint64_t Largest = INT64_MAX;
            if (Values.Unpacked > Largest || Values.Packed > Largest || Values.Offset > Largest - Shift) {
                A.FLastParseError = "The sizes or the offset of " + std::string(Name) + " are impossible";
                return false;
            }
            if (Keep && !Visit) {
                const torva::TRecordSpan Span{Values.Offset + static_cast<uint64_t>(Shift), Values.Packed};
                if (AllSpans) {
                    Spans.push_back(Span);
                } else if (!Ordered.Add(Span)) {
                    Spans = RecordSpansBefore(Stream, Start, Limit, Found, Shift);
                    Spans.push_back(Span);
                    AllSpans = true;
                }
                if (!Keep(Name) && !KeepsUnicodeName(Keep, Name, Extra)) continue;
            }
            ByteReader R(Parts, Variable);
            Record.Name = R.Bytes(Record.NameLength);
            Record.Extra = R.Bytes(Record.ExtraLength);
            Record.Comment = R.Bytes(Record.CommentLength);

            TTorvaEntriesEntry& Entry = Visit ? *Visited : Add();
            try {
                Entry.FLastModified = DosToDateTime(Record.DosDateTime);
            } catch (const EConvertError&) {
                Entry.FLastModified = 0;  // listed all the same; the date is shown as unknown
            }
            Entry.FEncrypted = (Record.Flags & 1) != 0;
            Entry.FIsDirectory = torva::IsFolderRecord(Record);
            Entry.FCompressionKind = ctUnknown;
            if (Record.Method == 8 || Record.Method == 9)
                Entry.FCompressionKind = static_cast<TZipCompressionType>((Record.Flags >> 1) & 3);
            Entry.FUnpackedSize = Values.Unpacked;
            Entry.FPackedSize = Values.Packed;
            Entry.FLocalOffset = Values.Offset + static_cast<uint64_t>(Shift);
            // The record describes the file as it lies: a shifted offset is stored corrected
            // where it fits, so that a rewritten directory counts the data in front.
            if (Shift != 0 && Record.HeaderOffset != 0xFFFFFFFF && Entry.FLocalOffset < 0xFFFFFFFF)
                Record.HeaderOffset = static_cast<uint32_t>(Entry.FLocalOffset);
            Entry.FCentralRecord = std::move(Record);
            if (Visit) (*Visit)(Entry);
        }
        if (Visit) return true;  // the counts and verdicts of the first reading stand
        if (Found != Wanted) {
            A.FEnd.EntryCountDisagrees = true;
            A.FEnd.EntryCount = Found;
        }
        if (Keep) FOverlapping = (AllSpans ? torva::RecordSpansOverlap(A, Spans) : Ordered.Overlap()) ? 1 : 0;
        if (KeepTail)
            if (std::optional<std::string> Tail = Reader.TakeWhole()) A.TakeKnownTail(Start, std::move(*Tail));
    } catch (const Exception& E) {
        A.FLastParseError = E.Message();
        return false;
    }
    return true;
}

void TTorvaEntries::LoadLocalHeaders(TStream& Stream) {
    std::vector<TTorvaEntriesEntry*> All;
    All.reserve(FItems.size());
    for (auto& Entry : FItems) All.push_back(Entry.get());
    torva::ReadLocalHeaders(Stream, All,
                            [&All](size_t I, TLocalFile& Record) { All[I]->AdoptLocalRecord(std::move(Record)); });
}

namespace torva {

void ReadLocalHeaders(TStream& Stream, const std::vector<TTorvaEntriesEntry*>& Entries,
                      const std::function<void(size_t Index, TLocalFile& Record)>& Take, bool Names) {
    // Visit the headers in the order they lie in the file and read them in blocks of up to
    // 256 KiB: one read serves every header that lies close to the ones before it. A block
    // ends where the next header lies more than 4 KiB behind the previous one, so the data
    // of large entries is not read along.
    constexpr int64_t BlockLimit = 256 * 1024;
    constexpr int64_t GapLimit = 4 * 1024;
    std::vector<size_t> Order(Entries.size());
    for (size_t i = 0; i < Order.size(); ++i) Order[i] = i;
    std::stable_sort(Order.begin(), Order.end(),
                     [&](size_t A, size_t B) { return Entries[A]->LocalOffset() < Entries[B]->LocalOffset(); });
    HeaderReader Reader(Stream);
    const int64_t StreamSize = Reader.StreamSize();
    TLocalFile Record;
    for (size_t i = 0; i < Order.size(); ++i) {
        const TTorvaEntriesEntry* Entry = Entries[Order[i]];
        const int64_t Offset = Entry->LocalOffset();
        if (!Reader.Holds(Offset, HeaderProbe) && Offset >= 0 && Offset < StreamSize) {
            int64_t End = Offset + HeaderProbe;
            int64_t Previous = Offset;
            for (size_t j = i + 1; j < Order.size(); ++j) {
                const int64_t Start = Entries[Order[j]]->LocalOffset();
                if (Start < 0 || Start >= StreamSize) break;  // the rest lie behind the end as well
                const int64_t Next = Start + HeaderProbe;
                if (Next - Offset > BlockLimit || Start - Previous > GapLimit) break;
                End = std::max(End, Next);
                Previous = Start;
            }
            Reader.Load(Offset, std::min(End, StreamSize));
        }
        try {
            const TCentralValues Central = CentralValuesOf(*Entry);
            ReadLocalRecord(Reader, Entry->LocalOffset(), Record, true, Entry->PackedSize(), IsZip64Entry(*Entry),
                            &Central, Names);
        } catch (const EZipError&) {
            // Cut off by the end of the stream: listed with a cleared local record; reading
            // its data later raises the error.
            Record.Clear();
        }
        Take(Order[i], Record);
    }
}

}  // namespace torva

void TTorvaEntries::ReadLocalFile(TStream& Stream, uint64_t Offset, TLocalFile& LocalRecord, bool HeaderOnly,
                                  uint64_t PackedSize) {
    ReadLocalRecord(HeaderReader(Stream), Offset, LocalRecord, HeaderOnly, PackedSize, PackedSize >= 0xFFFFFFFF);
}

const TLocalFile& TTorvaEntriesEntry::LocalRecord() const {
    static const TLocalFile Cleared;  // of an entry whose record was never read
    if (FLocalRecordRead.load(std::memory_order_acquire)) return FLocalRecord ? *FLocalRecord : Cleared;
    // Deferred: the first caller reads it, a concurrent one waits for that read.
    static std::mutex FirstRead;
    const std::lock_guard<std::mutex> Guard(FirstRead);
    if (FLocalRecordRead.load(std::memory_order_acquire)) return FLocalRecord ? *FLocalRecord : Cleared;
    TLocalFile Record;
    if (TStream* Stream = FCollection->Archive().ZipStream()) {
        try {
            torva::ReadEntryLocalRecord(*Stream, *this, Record, true);
        } catch (const EZipError&) {
            Record.Clear();  // cut off by the end of the stream, as when read on opening
        }
    }
    return AdoptLocalRecord(std::move(Record));
}

const TLocalFile& TTorvaEntriesEntry::AdoptLocalRecord(TLocalFile&& Record) const {
    FLocalRecord = std::make_unique<TLocalFile>(std::move(Record));
    FLocalRecordRead.store(true, std::memory_order_release);
    return *FLocalRecord;
}

namespace torva {

void ReadEntryLocalRecord(TStream& Stream, const TTorvaEntriesEntry& Entry, TLocalFile& LocalRecord, bool HeaderOnly) {
    const TCentralValues Central = CentralValuesOf(Entry);
    ReadLocalRecord(HeaderReader(Stream), Entry.LocalOffset(), LocalRecord, HeaderOnly, Entry.PackedSize(),
                    IsZip64Entry(Entry), &Central);
}

}  // namespace torva

namespace {

void ReadLocalRecord(const HeaderReader& Reader, uint64_t Offset, TLocalFile& LocalRecord, bool HeaderOnly,
                     uint64_t PackedSize, bool Zip64, const TCentralValues* Central, bool Names) {
    if (Offset > INT64_MAX || PackedSize > INT64_MAX) {
        LocalRecord.Clear();
        RaiseTruncatedLocal({}, Offset);
    }
    TStream& Stream = Reader.Stream();
    LocalRecord.Clear();
    // One read for the fixed part and, usually, the name and extra field behind it.
    uint8_t Head[HeaderProbe];
    const int64_t Got = Reader.Read(static_cast<int64_t>(Offset), Head, sizeof Head);
    if (Got < 4 || std::memcmp(Head, "PK\x03\x04", 4) != 0) return;
    if (Got < static_cast<int64_t>(TLocalFile::FixedSize)) RaiseTruncatedLocal({}, Offset);

    TLocalFile Record;
    Record.Decode(Head);
    const size_t Variable = size_t{Record.NameLength} + Record.ExtraLength;
    std::string Read;  // the name and extra field when the probe did not hold them
    const char* Parts = reinterpret_cast<const char*>(Head) + TLocalFile::FixedSize;
    if (static_cast<int64_t>(TLocalFile::FixedSize + Variable) > Got) {
        Read.resize(Variable);
        if (Reader.Read(static_cast<int64_t>(Offset) + static_cast<int64_t>(TLocalFile::FixedSize), Read.data(),
                        static_cast<int64_t>(Variable)) != static_cast<int64_t>(Variable))
            RaiseTruncatedLocal({}, Offset);
        Parts = Read.data();
    }
    const std::string_view Name(Parts, Record.NameLength), Extra(Parts + Record.NameLength, Record.ExtraLength);
    if (Names) {
        Record.Name.assign(Name);
        Record.Extra.assign(Extra);
    }

    // The central directory's compressed size governs how much data there is.
    const int64_t DataStart = static_cast<int64_t>(Offset) + torva::LocalHeaderSize(Record);
    if (static_cast<int64_t>(PackedSize) > Reader.StreamSize() - DataStart) {
        if (!HeaderOnly || (Record.Flags & torva::DataDescriptorFlag)) RaiseTruncatedLocal(std::string(Name), Offset);
    }
    const int64_t DataEnd = DataStart + static_cast<int64_t>(PackedSize);
    if (!HeaderOnly) {
        Record.Data.resize(static_cast<size_t>(PackedSize));
        torva::ReadExactAt(Stream, DataStart, Record.Data.data(), static_cast<int64_t>(PackedSize));
    }
    if (Record.Flags & torva::DataDescriptorFlag) {
        // The data descriptor, with or without its optional signature, with 4- or 8-byte sizes.
        Record.Zip64Descriptor = Zip64 || torva::HasZip64Extra(Extra);
        const int64_t Width = Record.Zip64Descriptor ? 20 : 12;
        uint8_t D[24];
        const int64_t DGot = Reader.Read(DataEnd, D, Width + 4);
        const uint8_t* Values = D;
        const bool Signed = DGot >= Width + 4 && (Record.Zip64Descriptor ? std::memcmp(D, DescriptorSignature, 4) == 0
                                                                         : DescriptorIsSigned(D, PackedSize, Central));
        if (Signed) {
            Record.SignedDescriptor = true;
            Values = D + 4;
        } else if (DGot < Width) {
            RaiseTruncatedLocal(std::string(Name), Offset);
        }
        ByteReader R(Values, static_cast<size_t>(Width));
        Record.Crc = R.U32();
        Record.PackedSize = Record.Zip64Descriptor ? torva::Field32OrAllOnes(R.U64()) : R.U32();
        Record.UnpackedSize = Record.Zip64Descriptor ? torva::Field32OrAllOnes(R.U64()) : R.U32();
    }
    LocalRecord = std::move(Record);
}

}  // namespace
