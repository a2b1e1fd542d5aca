// Shared parts of adding and removing entries: names and levels of new entries, scratch
// space, growing the archive file, the central directory tail, and the copy-back of a
// rebuilt archive with its fallback. See internal/archive_writer.h for the failure scheme.
#include "base_text.h"
#include "internal/byte_cursor.h"
#include "internal/engine_internal.h"
#include "internal/record_encoding.h"
#include "internal/archive_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace torva {

std::string SystemReason(int Error) { return std::strerror(Error); }

int ZlibLevelFor(TZipCompressionType Type) {
    switch (Type) {
        case ctMaximum:
            return 9;
        case ctFast:
        case ctSuperFast:
            return 1;
        case ctNone:
            return 0;
        case ctNormal:
        case ctUnknown:
            break;
    }
    return -1;
}

bool IsNonAsciiUtf8(std::string_view Text) {
    const bool Ascii = std::all_of(Text.begin(), Text.end(), [](char C) { return static_cast<uint8_t>(C) < 0x80; });
    return !Ascii && torva::base::IsValidUtf8(Text);
}

namespace {

// Whether the file ends at Size in the bytes Ending, compared piece by piece (a directory
// can be large); false when it cannot be read.
bool EndsIn(TStream& File, int64_t Size, std::string_view Ending) {
    char Now[16 << 10];
    const int64_t Start = Size - static_cast<int64_t>(Ending.size());
    for (size_t Done = 0; Done < Ending.size();) {
        const auto Piece = static_cast<int64_t>(std::min(sizeof Now, Ending.size() - Done));
        try {
            if (torva::ReadAtMost(File, Start + static_cast<int64_t>(Done), Now, Piece) != Piece) return false;
        } catch (const EReadError&) {
            return false;
        }
        if (std::memcmp(Now, Ending.data() + Done, static_cast<size_t>(Piece)) != 0) return false;
        Done += static_cast<size_t>(Piece);
    }
    return true;
}

std::string Shortened(const std::string& Name) { return Name.size() <= 80 ? Name : Name.substr(0, 77) + "..."; }

}  // namespace

std::string NewEntryName(const std::string& Name, bool StoreRelativePath) {
    std::string Result = ToZipName(StoreRelativePath ? Name : Name.substr(LastPartStart(Name)));
    // A stored name never begins with "/": the ZIP format forbids absolute paths, and a
    // file added by its full path on this system is stored under that path less the "/",
    // as a drive is dropped elsewhere.
    const auto First = Result.find_first_not_of('/');
    Result.erase(0, First == std::string::npos ? Result.size() : First);
    if (Result.empty()) throw EZipError("Cannot add \"" + Shortened(Name) + "\": the entry would have no name");
    if (Result.size() > 0xFFFF)
        throw EZipError("Cannot add \"" + Shortened(Name) + "\": the name is longer than 65535 bytes");
    return Result;
}

// ---------------------------------------------------------------------------------------
// Scratch space
// ---------------------------------------------------------------------------------------

TScratchFile::TScratchFile() {
    const std::string Folder = TemporaryFolder();
    int Handle;
    do {
        Handle = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (Handle < 0 && errno == EINTR);
    FFileName = Folder + "/torva-scratch";
    if (Handle < 0) {
        // No unnamed files here: a name for the moment between mkstemp and unlink.
        std::string Template = Folder + "/torva-XXXXXX";
        Handle = ::mkostemp(Template.data(), O_CLOEXEC);
        if (Handle < 0) throw EFCreateError("Cannot create file \"" + Template + "\". " + SystemReason(errno), errno);
        ::unlink(Template.c_str());
        FFileName = Template;
    }
    FStream = std::make_unique<TFileStream>(Handle, FFileName);
}

TScratchFile::~TScratchFile() = default;

TScratch::TScratch(int64_t ExpectedSize, int64_t Limit) {
    if (ExpectedSize <= Limit)
        FMemory = std::make_unique<TMemoryStream>();
    else
        FFile = std::make_unique<TScratchFile>();
}

TStream& TScratch::Stream() {
    if (FMemory) return *FMemory;
    return FFile->Stream();
}

void ReserveBlocks(TStream& Stream, int64_t From, int64_t To) {
    auto* File = dynamic_cast<TFileStream*>(&Stream);
    if (!File || To <= From) return;
    const int Error = ::posix_fallocate(File->Handle(), From, To - From);
    if (Error == ENOSPC || Error == EDQUOT || Error == EFBIG)
        throw EStreamError("Cannot change the size of file \"" + File->FileName() + "\". " + std::strerror(Error),
                           Error);
}

void GrowStream(TStream& Stream, int64_t OldSize, int64_t NewSize) {
    try {
        Stream.SetSize(NewSize);
        // Extending a file only marks its size; reserve the blocks too, so that a full disk
        // fails here rather than in the middle of the writes that follow.
        ReserveBlocks(Stream, OldSize, NewSize);
    } catch (...) {
        try {
            Stream.SetSize(OldSize);
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
}

// ---------------------------------------------------------------------------------------
// TArchiveWriter: state, tails and layout
// ---------------------------------------------------------------------------------------

TArchiveWriter::TArchiveWriter(TTorvaEntries& Entries) : FEntries(Entries), FArchive(Entries.Archive()) {}

TStream& TArchiveWriter::Zip() { return *FArchive.FZipStream; }

void TArchiveWriter::RequireOpen() const {
    if (!FArchive.FIsZipFile || !FArchive.FZipStream) throw EZipError("No archive is open");
}

TArchiveWriter::TSnapshot TArchiveWriter::Snapshot() {
    const TTorva& A = FArchive;
    TSnapshot Result;
    Result.Size = Zip().Size();
    Result.End = TDirectoryEnd::Of(A);
    Result.Comment = StoredCommentBytes(FArchive);
    Result.Shifted = A.FEnd.OffsetShift != 0;
    Result.EndRecordsAt = A.FEnd.HasZip64End ? A.FEnd.Zip64EndOfCentralDirOffset : A.FEnd.EndOfCentralDirOffset;
    // The end records as stored, to be put back as they were. Extensible data in a Zip64
    // end record could make them any size: an archive whose end records spread over more
    // than a few KiB (besides the comment) is not changed.
    const int64_t Length =
        std::min(Result.Size, A.FEnd.ZipCommentOffset + static_cast<int64_t>(Result.Comment.size())) -
        Result.EndRecordsAt;
    if (Length < 0 || Length > (64 << 10) + static_cast<int64_t>(Result.Comment.size()))
        throw EZipError("The end records of the archive lie too far apart to change it");
    Result.EndRecords.resize(static_cast<size_t>(Length));
    ReadExactAt(Zip(), Result.EndRecordsAt, Result.EndRecords.data(), Length);
    Result.Records = A.FEnd;
    return Result;
}

void TArchiveWriter::Restore(const TSnapshot& Old) { FArchive.FEnd = Old.Records; }

size_t TArchiveWriter::DirectoryBytesHint(size_t First) const {
    size_t Bytes = 0;
    for (size_t i = First; i < FEntries.FItems.size(); ++i)
        Bytes += static_cast<size_t>(CentralHeaderSize(FEntries.FItems[i]->CentralRecord()));
    return Bytes;
}

void TArchiveWriter::AppendDirectory(std::string& Out, size_t First, size_t End) const {
    for (size_t i = First; i < End && i < FEntries.FItems.size(); ++i) {
        const TTorvaEntriesEntry& Entry = *FEntries.FItems[i];
        AppendCentralHeader(Out, Entry, Entry.LocalOffset());
    }
}

std::string TArchiveWriter::EncodeDirectory(size_t Count, std::vector<TOffsetField>* FieldOffsets,
                                            bool WideOffsets) const {
    Count = std::min(Count, FEntries.FItems.size());
    // Room for the headers as they stand, a Zip64 field each, and the end records behind them.
    size_t Estimate = 128;
    for (size_t i = 0; i < Count; ++i) Estimate += CentralHeaderSize(FEntries.FItems[i]->CentralRecord()) + 32;
    std::string Bytes;
    Bytes.reserve(Estimate);
    if (FieldOffsets) FieldOffsets->reserve(Count);
    for (size_t i = 0; i < Count; ++i) {
        const TTorvaEntriesEntry& Entry = *FEntries.FItems[i];
        const TOffsetField Field = AppendCentralHeader(Bytes, Entry, Entry.LocalOffset(), WideOffsets);
        if (FieldOffsets) FieldOffsets->push_back(Field);
    }
    return Bytes;
}

TArchiveWriter::TTail TArchiveWriter::BuildTail(int64_t CentralDirOffset, int EntriesDelta, const std::string& Comment,
                                                std::string Leading, size_t LeadingCount) const {
    TTail Tail;
    // Room for the leading headers, the rest, the end records (a Zip64 pair at most) and the
    // comment. A buffer that has to grow is made once at that size: growing it in place
    // would double it and copy a large directory into fresh pages.
    const size_t Needed = Leading.size() + DirectoryBytesHint(LeadingCount) + 128 + Comment.size();
    if (Leading.capacity() >= Needed) {
        Tail.Bytes = std::move(Leading);
    } else {
        Tail.Bytes.reserve(Needed);
        Tail.Bytes.append(Leading);
    }
    AppendDirectory(Tail.Bytes, LeadingCount, FEntries.FItems.size());
    Tail.CentralDirOffset = CentralDirOffset;
    AppendTailEnd(Tail, static_cast<int64_t>(Tail.Bytes.size()), EntriesDelta, Comment);
    return Tail;
}

void TArchiveWriter::AppendTailEnd(TTail& Tail, int64_t DirectorySize, int EntriesDelta,
                                   const std::string& Comment) const {
    const int64_t CentralDirOffset = Tail.CentralDirOffset;
    TDirectoryEnd& End = Tail.Directory;
    End = TDirectoryEnd::Of(FArchive);
    End.EntriesOnDisk = FEntries.FItems.size();
    // The total count goes up and down with the count; one that wrapped or exceeds 16 bits
    // is the count itself.
    const int64_t Total = static_cast<int64_t>(End.EntriesTotal) + EntriesDelta;
    End.EntriesTotal = Total < 0 || End.EntriesOnDisk > 0xFFFF || FArchive.FEnd.HasZip64End
                           ? End.EntriesOnDisk
                           : static_cast<uint64_t>(Total);
    End.DirectorySize = static_cast<uint64_t>(DirectorySize);
    End.DirectoryOffset = static_cast<uint64_t>(CentralDirOffset);
    Tail.Written = AppendDirectoryEnd(Tail.Bytes, End, Comment);
    Tail.End = Tail.Written.EndAt + EndRecordSize(Comment.size());
}

void TArchiveWriter::WriteTail(const TTail& Tail) {
    Zip().SetPosition(Tail.CentralDirOffset);
    Zip().WriteBuffer(Tail.Bytes.data(), static_cast<int64_t>(Tail.Bytes.size()));
}

void TArchiveWriter::CommitTail(const TTail& Tail) { AdoptEnd(FArchive, Tail.Directory, Tail.Written); }

TArchiveWriter::TTail TArchiveWriter::RebuiltTail() const {
    const TTorva& A = FArchive;
    TTail Tail;
    TDirectoryEnd& End = Tail.Directory;
    End = TDirectoryEnd::Of(A.FNewEndOfCentralDir);
    End.EntriesOnDisk = End.EntriesTotal = FEntries.FItems.size();
    End.DirectoryOffset = static_cast<uint64_t>(A.FNewCentralDirOffset);
    End.DirectorySize = static_cast<uint64_t>(A.FNewCentralDirSize);
    Tail.Written = EndRecordsFor(End, A.FNewEndOfCentralDir.CommentLength, A.FNewZip64End);
    Tail.CentralDirOffset = A.FNewCentralDirOffset;
    return Tail;
}

bool EndsWellBefore(const TTorvaEntriesEntry& Entry, uint64_t Limit) {
    // The most a local record holds besides its data: the fixed header, a name and an extra
    // field of 65535 bytes each, and a Zip64 data descriptor with its signature.
    constexpr uint64_t MostBesidesData = TLocalFile::FixedSize + 2 * 0xFFFF + 24;
    const uint64_t Offset = Entry.LocalOffset(), Packed = Entry.PackedSize();
    return Offset <= Limit && Packed <= Limit - Offset && Limit - Offset - Packed >= MostBesidesData;
}

bool TArchiveWriter::RecordsEndBeforeDirectory() {
    if (FEntries.Overlapping()) return false;
    const int64_t Limit = DirectoryStart();
    for (const auto& Item : FEntries.FItems) {
        // Records that end well ahead of the directory whatever their headers say need no read.
        if (EndsWellBefore(*Item, static_cast<uint64_t>(Limit))) continue;
        const uint64_t Offset = Item->LocalOffset();
        if (Item->LocalRecord().Signature != LocalFileSignature) return false;
        const int64_t Size = LocalRecordSize(*Item);
        if (Offset > static_cast<uint64_t>(Limit) || Size > Limit - static_cast<int64_t>(Offset)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Undo
// ---------------------------------------------------------------------------------------

void TArchiveWriter::WriteOldTail(const TSnapshot& Old) {
    const std::string Directory = EncodeDirectory(FEntries.FItems.size());
    Zip().SetPosition(Old.Records.CentralDirOffset);
    WriteBytes(Zip(), Directory);
    Zip().SetPosition(Old.EndRecordsAt);
    WriteBytes(Zip(), Old.EndRecords);  // as they were, byte for byte
    Zip().SetSize(Old.Size);
    Restore(Old);
}

void TArchiveWriter::ReadAgain() {
    FReparsed = true;
    try {
        FEntries.ParseZip(Zip());
        FArchive.FIsZipFile = FEntries.IsZipFile();
    } catch (...) {
        FEntries.Clear();
        FEntries.FIsZipFile = false;
        FArchive.FIsZipFile = false;
    }
}

void TArchiveWriter::RequireFresh() {
    if (FFreshChecked) return;
    FFreshChecked = true;
    if (!FArchive.ChangedOnDisk()) return;
    ReadAgain();
    const auto* File = dynamic_cast<const TFileStream*>(&Zip());
    throw EArchiveChanged("The archive \"" + (File ? File->FileName() : std::string()) +
                          "\" was changed by another program; it has been read again and the change was not made");
}

void TArchiveWriter::RequireUntouched(int64_t Size, std::string_view Ending) {
    auto* File = dynamic_cast<TFileStream*>(&Zip());
    if (!File) return;
    struct stat St {};
    if (::fstat(File->Handle(), &St) != 0) return;
    if (St.st_size == Size && EndsIn(*File, Size, Ending)) return;
    ReadAgain();
    throw EArchiveChanged("The archive \"" + File->FileName() +
                          "\" was changed by another program while this change was made; it has been read again");
}

std::string TArchiveWriter::EndOf(TStream& Built, int64_t Size) {
    std::string Bytes(static_cast<size_t>(std::min<int64_t>(Size, 64 << 10)), '\0');
    ReadExactAt(Built, Size - static_cast<int64_t>(Bytes.size()), Bytes.data(), static_cast<int64_t>(Bytes.size()));
    return Bytes;
}

void TArchiveWriter::FailUnrestored(std::exception_ptr Original, const std::exception& Second) {
    std::string Message = "Unknown error";
    try {
        std::rethrow_exception(Original);
    } catch (const std::exception& Error) {
        Message = Error.what();
    } catch (...) {}
    ReadAgain();  // whatever the file holds now is what the collection must describe
    throw EZipError(Message + ". Restoring the archive failed too: " + Second.what());
}

void TArchiveWriter::WriteFallback(TStream& Temp, const std::vector<TSpan>& Fallback, const TSnapshot& Old) {
    std::vector<uint64_t> Offsets;
    Offsets.reserve(Fallback.size());
    Zip().SetPosition(0);
    int64_t Position = 0;
    for (const TSpan& Span : Fallback) {
        Offsets.push_back(static_cast<uint64_t>(Position));
        CopyRange(Span.From ? *Span.From : Temp, Span.Offset, Span.Length, Zip());
        Position += Span.Length;
    }
    std::string Tail;
    for (size_t i = 0; i < Fallback.size(); ++i) AppendCentralHeader(Tail, *Fallback[i].Entry, Offsets[i]);
    TDirectoryEnd Directory = Old.End;
    Directory.EntriesOnDisk = Directory.EntriesTotal = Fallback.size();
    Directory.DirectoryOffset = static_cast<uint64_t>(Position);
    Directory.DirectorySize = Tail.size();
    const TWrittenEnd Written = AppendDirectoryEnd(Tail, Directory, Old.Comment);
    WriteBytes(Zip(), Tail);
    Zip().SetSize(Zip().Position());

    for (size_t i = 0; i < Fallback.size(); ++i) Fallback[i].Entry->PlaceAt(Offsets[i]);
    AdoptEnd(FArchive, Directory, Written);
}

void TArchiveWriter::CopyBack(TStream& Temp, int64_t NewSize, const std::vector<TSpan>& Fallback, const TSnapshot& Old,
                              const std::function<void()>& Place) {
    RequireFresh();
    // What the rebuild left as it was (the records in front of the first change) is not
    // written again.
    const int64_t Same = SamePrefix(Temp, NewSize);
    // A staged copy of the new archive behind the old one keeps the file readable while its
    // front is overwritten (see StageCopy); the archive is untouched if staging fails.
    const TBridge Bridge = StageCopy(Temp, NewSize, Old, Same);
    // Grow first (a full disk fails here, with the archive untouched); shrink only once the
    // new bytes are in place, so the fallback below always has the old room to work in.
    if (!Bridge.Placed && NewSize > Old.Size) GrowStream(Zip(), Old.Size, NewSize);
    const std::string Ending = EndOf(Temp, NewSize);
    CarryOut(
        [&] {
            Zip().SetPosition(Same);
            CopyRange(Temp, Same, NewSize - Same, Zip());
            return std::optional<TSettle>(TSettle{Bridge.Placed, NewSize, Ending});
        },
        [&] { WriteFallback(Temp, Fallback, Old); },
        [&] {
            CommitTail(RebuiltTail());
            if (Place) Place();
        });
}

// ---------------------------------------------------------------------------------------
// Crash safety: bridges
// ---------------------------------------------------------------------------------------

namespace {

void FlushIfFile(TStream& Stream) {
    if (auto* File = dynamic_cast<TFileStream*>(&Stream)) File->Flush();
}

}  // namespace

bool IsOutOfRoom(const Exception& Error) {
    const int Code = Error.SysError();
    return Code == ENOSPC || Code == EFBIG || Code == EDQUOT;
}

void TArchiveWriter::Conclude(bool Bridged, int64_t FinalSize) {
    if (Bridged) {
        Settle(FinalSize);
        return;
    }
    if (FinalSize < Zip().Size()) Zip().SetSize(FinalSize);
    SyncPoint();
}

bool TArchiveWriter::CarryOut(const std::function<std::optional<TSettle>()>& Writes, const std::function<void()>& Undo,
                              const std::function<void()>& Commit) {
    std::optional<TSettle> Settled;
    try {
        Settled = Writes();
        if (!Settled) return false;
        Conclude(Settled->Bridged, Settled->FinalSize);
    } catch (...) {
        const std::exception_ptr Original = std::current_exception();
        try {
            Undo();
        } catch (const std::exception& Second) {
            FailUnrestored(Original, Second);
        }
        std::rethrow_exception(Original);
    }
    // The commit: the file holds the new archive now.
    Commit();
    RequireUntouched(Settled->FinalSize, Settled->Ending);
    return true;
}

TArchiveWriter::TBridge TArchiveWriter::PlaceBridgeCopy(int64_t Position, const std::string& Directory,
                                                        uint64_t Entries, const TSnapshot& Old, bool Flush) {
    std::string Bytes;
    Bytes.reserve(Directory.size() + 128 + Old.Comment.size());  // the end records go behind it
    Bytes = Directory;
    return PlaceBridge(Position, std::move(Bytes), Entries, Old, Flush);
}

TArchiveWriter::TBridge TArchiveWriter::PlaceBridge(int64_t Position, std::string Directory, uint64_t Entries,
                                                    const TSnapshot& Old, bool Flush,
                                                    std::vector<TOffsetField> Fields) {
    TBridge Bridge;
    Bridge.FWriter = this;
    const int64_t From = Zip().Size();
    const size_t DirectorySize = Directory.size();
    if (Position >= From && !Old.Shifted) {
        TDirectoryEnd End = Old.End;
        End.EntriesOnDisk = End.EntriesTotal = Entries;
        End.DirectorySize = static_cast<uint64_t>(DirectorySize);
        End.DirectoryOffset = static_cast<uint64_t>(Position);
        Bridge.Position = Position;
        Bridge.EndRecordAt = Position + static_cast<int64_t>(DirectorySize);
        // The end records go behind the directory in its own buffer for the write and are
        // taken off again. The Zip64 form when the old archive's values need it as well as
        // when the bridge's do.
        AppendDirectoryEnd(Directory, End, Old.Comment, Old.End.NeedsZip64(), Bridge.EndRecordAt);
        Bridge.End = Position + static_cast<int64_t>(Directory.size());
        try {
            WriteBridge(Bridge, Directory, DirectorySize, Old, Flush);
            // Everything the change will write behind the old end lies in front of the bridge:
            // with the blocks of that room reserved, a full disk shows up now, while the change
            // can still go without (the bridge's own blocks the write above has, or it failed).
            // The bridge's are not reserved on top: cutting it off would then free allocated
            // blocks, which on ext4 waits for the journal, up to milliseconds.
            ReserveBlocks(Zip(), From, Position);
            if (Flush) SyncPoint();
            Bridge.Placed = true;
        } catch (const Exception& Error) {
            DropBridge(From);
            if (!IsOutOfRoom(Error)) throw;
            // No room for it (a full disk, a size limit): the change goes without.
        }
        Directory.resize(DirectorySize);
    }
    Bridge.FDirectory = std::move(Directory);
    Bridge.FFields = std::move(Fields);
    Bridge.FStarts.reserve(Bridge.FFields.size());
    for (const TOffsetField& F : Bridge.FFields) Bridge.FStarts.push_back(static_cast<int64_t>(F.Position));
    return Bridge;
}

void TArchiveWriter::TBridge::Point(size_t Field, uint64_t Offset) {
    const std::string Value = OffsetFieldBytes(FFields[Field], Offset);
    const auto At = static_cast<int64_t>(FFields[Field].Position);
    FDirectory.replace(static_cast<size_t>(At), Value.size(), Value);
    FLow = std::min(FLow, At);
    FHigh = std::max(FHigh, At + static_cast<int64_t>(Value.size()));
}

void TArchiveWriter::TBridge::RepointAfterData() {
    if (FLow >= FHigh) return;
    FWriter->SyncPoint();
    Repoint();
}

void TArchiveWriter::TBridge::Repoint() {
    if (FLow >= FHigh) return;
    constexpr int64_t PageSize = 4096;
    TStream& Zip = FWriter->Zip();
    int64_t From = FLow;
    while (From < FHigh) {
        const int64_t Absolute = Position + From;
        int64_t To = std::min(FHigh, From + (PageSize - Absolute % PageSize));
        if (To < FHigh) {
            // A field across the boundary at To: end this piece where it begins, or write
            // that field alone when it begins the piece.
            const auto It = std::upper_bound(FStarts.begin(), FStarts.end(), To - 1);
            if (It != FStarts.begin()) {
                const int64_t Start = *(It - 1);
                const int64_t Width = FFields[static_cast<size_t>(It - 1 - FStarts.begin())].Wide ? 8 : 4;
                if (Start + Width > To) To = Start > From ? Start : Start + Width;
            }
        }
        Zip.SetPosition(Position + From);
        WriteBytes(Zip, std::string_view(FDirectory).substr(static_cast<size_t>(From), static_cast<size_t>(To - From)));
        From = To;
    }
    FLow = INT64_MAX;
    FHigh = 0;
    FWriter->SyncPoint();
}

void TArchiveWriter::WriteBridge(const TBridge& Bridge, const std::string& Bytes, size_t DirectorySize,
                                 const TSnapshot& Old, bool Flush) {
    const int64_t From = Zip().Size();
    const auto EndBytes = static_cast<int64_t>(Bytes.size() - DirectorySize);
    // Readers look for the end record in the last 64 KiB of the file. A bridge written in one
    // go and torn (a kill inside the write, a power loss) leaves a partial directory at the
    // end; when the live end record then lies further back than that, no reader finds it.
    // Such a bridge goes in three writes: a copy of the live end records (which name the live
    // directory where it is) at the bridge's end, then the directory, then the bridge's own
    // end records over the copy. Torva reads every state in between as the archive before
    // the bridge; the peers, which want the directory right in front of its end record, read
    // the states from the copy to the last write (the window measured in ARCHITECTURE.md).
    const int64_t LiveEndRecord = From - static_cast<int64_t>(TEndOfCentralDir::FixedSize + Old.Comment.size());
    const bool Split = Bridge.End - LiveEndRecord > (64 << 10) + static_cast<int64_t>(TEndOfCentralDir::FixedSize) &&
                       EndBytes <= From && DirectorySize > 4096;
    std::string Live;
    if (Split) {
        Live.resize(static_cast<size_t>(EndBytes));
        ReadExactAt(Zip(), From - EndBytes, Live.data(), EndBytes);
        const size_t RecordAt = static_cast<size_t>(EndBytes) - TEndOfCentralDir::FixedSize - Old.Comment.size();
        if (Live.compare(RecordAt, 4, "PK\x05\x06") != 0) Live.clear();  // another form: one write
    }
    if (Live.empty()) {
        Zip().SetPosition(Bridge.Position);
        WriteBytes(Zip(), Bytes);
        return;
    }
    Zip().SetPosition(Bridge.EndRecordAt);
    WriteBytes(Zip(), Live);
    if (Flush) SyncPoint();
    Zip().SetPosition(Bridge.Position);
    WriteBytes(Zip(), std::string_view(Bytes).substr(0, DirectorySize));
    if (Flush) SyncPoint();
    Zip().SetPosition(Bridge.EndRecordAt);
    WriteBytes(Zip(), std::string_view(Bytes).substr(DirectorySize));
}

void TArchiveWriter::DropBridge(int64_t Size) {
    try {
        Zip().SetSize(Size);
    } catch (const Exception&) {
        // The bridge then stays behind the archive; it describes the same entries.
    }
}

void TArchiveWriter::SyncPoint() {
    if (FArchive.FSyncWrites) FlushIfFile(Zip());
}

void TArchiveWriter::Settle(int64_t FinalSize) {
    // The final records reach the disk before the cut drops the bridge: otherwise a power
    // loss could keep the cut and lose records the new end record names. The second flush
    // puts the cut itself on the disk before the change is reported done.
    SyncPoint();
    Zip().SetSize(FinalSize);
    SyncPoint();
}

std::string TArchiveWriter::StoredDirectory(const TSnapshot& Old) {
    std::string Directory(static_cast<size_t>(Old.End.DirectorySize), '\0');
    ReadExactAt(Zip(), Old.Records.CentralDirOffset, Directory.data(), static_cast<int64_t>(Directory.size()));
    return Directory;
}

int64_t TArchiveWriter::SamePrefix(TStream& Temp, int64_t Size) {
    Size = std::min(Size, Zip().Size());
    constexpr int64_t Piece = 1 << 20;
    const std::unique_ptr<char[]> Ours(new char[Piece]), Theirs(new char[Piece]);
    for (int64_t Done = 0; Done < Size;) {
        const int64_t Count = std::min(Piece, Size - Done);
        ReadExactAt(Temp, Done, Ours.get(), Count);
        ReadExactAt(Zip(), Done, Theirs.get(), Count);
        if (std::memcmp(Ours.get(), Theirs.get(), static_cast<size_t>(Count)) != 0) {
            int64_t First = 0;
            while (Ours[static_cast<size_t>(First)] == Theirs[static_cast<size_t>(First)]) ++First;
            return Done + First;
        }
        Done += Count;
    }
    return Size;
}

TArchiveWriter::TBridge TArchiveWriter::StageCopy(TStream& Temp, int64_t NewSize, const TSnapshot& Old, int64_t Same) {
    const int64_t Records = FArchive.FNewCentralDirOffset;  // the new local records lie at the front of Temp
    if (Records + FArchive.FNewCentralDirSize > NewSize || Old.Shifted) return {};
    const auto& Offsets = FArchive.FLocalHeaderOffsets;
    const size_t Count = FEntries.FItems.size();
    if (Offsets.size() < Count) return {};
    const int64_t Base = std::max(Old.Size, NewSize);

    // The staged archive's tail: the new directory, its offsets moved to the staged records,
    // and the end records naming it. A record that lies whole in the bytes the file holds
    // already is named where it lies: the file then starts with a record the live directory
    // names, which 7z wants of a file that starts with a local header (it refuses a chain of
    // records from the start that breaks off before the first record named, and the
    // copy-back breaks the chain where it has got to).
    std::vector<uint64_t> Ends(Count, static_cast<uint64_t>(Records));
    {
        std::vector<size_t> Order(Count);
        for (size_t i = 0; i < Count; ++i) Order[i] = i;
        std::sort(Order.begin(), Order.end(), [&](size_t A, size_t B) { return Offsets[A] < Offsets[B]; });
        for (size_t k = 0; k + 1 < Count; ++k) Ends[Order[k]] = Offsets[Order[k + 1]];
    }
    std::string Staged;
    for (size_t i = 0; i < Count; ++i)
        AppendCentralHeader(
            Staged, *FEntries.FItems[i],
            Ends[i] <= static_cast<uint64_t>(Same) ? Offsets[i] : static_cast<uint64_t>(Base) + Offsets[i]);
    TDirectoryEnd End = Old.End;
    End.EntriesOnDisk = End.EntriesTotal = Count;
    End.DirectorySize = static_cast<uint64_t>(Staged.size());
    End.DirectoryOffset = static_cast<uint64_t>(Base + Records);
    AppendDirectoryEnd(Staged, End, Old.Comment, Old.End.NeedsZip64(),
                       Base + Records + static_cast<int64_t>(Staged.size()));
    const int64_t StagedEnd = Base + Records + static_cast<int64_t>(Staged.size());

    // First a copy of the old directory behind the room for the staged archive: the old
    // archive stays the one found while the staged one is written in front of it. Nothing
    // the old archive needs is overwritten before the turn, so the flush before the turn
    // serves for both.
    const TBridge Bridge = PlaceBridge(StagedEnd, StoredDirectory(Old), Old.End.EntriesOnDisk, Old, false);
    if (!Bridge.Placed) return {};
    try {
        Zip().SetPosition(Base);
        CopyRange(Temp, 0, Records, Zip());
        WriteBytes(Zip(), Staged);
        // The turn: the cut makes the staged archive's end record the last one. Its records
        // reach the disk before the cut, and the cut before the copy-back overwrites the
        // old records.
        SyncPoint();
        Zip().SetSize(StagedEnd);
        SyncPoint();
    } catch (const Exception& Error) {
        DropBridge(Old.Size);
        if (!IsOutOfRoom(Error)) throw;
        return {};  // no room for a second copy: the copy-back goes without
    }
    TBridge Turned;
    Turned.Placed = true;
    Turned.Position = Base + Records;
    Turned.EndRecordAt = Turned.Position + static_cast<int64_t>(End.DirectorySize);
    Turned.End = StagedEnd;
    return Turned;
}

// ---------------------------------------------------------------------------------------
// The end record and comment
// ---------------------------------------------------------------------------------------

void TArchiveWriter::ReplaceEndRecord(const TEndOfCentralDir& Record, const std::string& Comment) {
    RequireOpen();
    std::string Bytes;
    AppendEndRecord(Bytes, Record, Comment);
    const TSnapshot Old = Snapshot();
    const int64_t At = Old.Records.EndOfCentralDirOffset;
    std::string Previous(static_cast<size_t>(std::max<int64_t>(0, Old.Size - At)), '\0');
    ReadExactAt(Zip(), At, Previous.data(), static_cast<int64_t>(Previous.size()));
    const int64_t NewSize = At + static_cast<int64_t>(Bytes.size());
    RequireFresh();
    // The old directory and end record behind the new end record's room: a write of it cut
    // short leaves the old archive found, not a comment of old and new bytes.
    const TBridge Bridge = PlaceBridge(std::max(Old.Size, NewSize), StoredDirectory(Old), Old.End.EntriesOnDisk, Old);
    if (!Bridge.Placed && NewSize > Old.Size) GrowStream(Zip(), Old.Size, NewSize);
    CarryOut(
        [&] {
            Zip().SetPosition(At);
            WriteBytes(Zip(), Bytes);
            return std::optional<TSettle>(TSettle{Bridge.Placed, NewSize, Bytes});
        },
        [&] {
            Zip().SetPosition(At);
            WriteBytes(Zip(), Previous);
            Zip().SetSize(Old.Size);
        },
        [&] {
            FArchive.FEnd.EndOfCentralDir = Record;
            FArchive.FEnd.ZipCommentOffset = At + static_cast<int64_t>(TEndOfCentralDir::FixedSize);
        });
}

}  // namespace torva
