// Adding entries: a file from disk, a list of files, or the rest of any stream, written in
// place (FastSave) or through a rebuilt copy (RebuildAll). An entry of the same name,
// ignoring case, is replaced.
#include "TorvaZlib.h"
#include "internal/change_guard.h"
#include "internal/add_methods.h"
#include "internal/engine_internal.h"
#include "internal/payload.h"
#include "internal/parallel_deflate.h"
#include "internal/record_encoding.h"
#include "internal/archive_writer.h"
#include "internal/file_search.h"
#include "internal/whole_deflate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr int64_t ReadChunkSize = 1 << 20;
constexpr int64_t SmallestBlock = 64 << 10, LargestBlock = 256 << 10;

std::string FullPath(const std::string& FileName) {
    if (!FileName.empty() && FileName[0] == '/') return FileName;
    char Buffer[PATH_MAX + 1];
    if (!::getcwd(Buffer, sizeof Buffer)) return FileName;
    std::string Dir(Buffer);
    if (Dir.back() != '/') Dir += '/';
    return Dir + FileName;
}

// Deflates Count bytes of Source on the archive's CompressionThreads threads into Out as raw
// deflate data (on Pool's workers when one is given). Returns the CRC-32.
uint32_t DeflateInBlocks(TTorva& Archive, TStream& Source, int64_t Count, TStream& Out, TDeflatePool* Pool) {
    TParallelDeflateOptions Options;
    Options.Level = torva::ZlibLevelFor(Archive.CompressionType());
    Options.Threads = Archive.CompressionThreads();
    Options.Pool = Pool;
    Options.BlockSize = torva::DeflateBlockSize(Count, Options.Threads);
    Options.OnProgress = [&Archive](int64_t Consumed) {
        if (!Archive.OnCompressFile) return;
        int32_t Current, Total;
        torva::ScaleProgress(Consumed, Archive.CurrentDataSize(), Current, Total);
        Archive.OnCompressFile(Archive, Current, Total);
    };
    return ParallelDeflate(Source, Count, Out, Options).Crc;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TTorvaEntries: the public calls
// ---------------------------------------------------------------------------------------

TTorvaEntriesEntry* TTorvaEntries::AddFile(const std::string& FileName) { return AddFile(FileName, FileName); }

TTorvaEntriesEntry* TTorvaEntries::AddFile(const std::string& FileName, const std::string& NewFileName) {
    torva::TSearchRec Found;
    const bool KeepLinks = FArchive->StoreSymbolicLinks();
    if (!torva::FindFirst(FileName, torva::faAnyFile, Found, !KeepLinks)) return nullptr;
    const torva::TChangeGuard Guard(*FArchive);
    const torva::TSourceFacts Facts{Found.Attr, Found.Mode, Found.UnixTime};
    const TDateTime Date = DosToDateTime(Found.Time);
    const auto Add = [&](TStream& Source) {
        return torva::WithSystemReason([&] {
            return torva::TArchiveWriter(*this).AddStream(NewFileName, Facts, Source, Date, FArchive->SaveMethod());
        });
    };
    if (KeepLinks && S_ISLNK(Found.Mode)) {
        TMemoryStream Link(torva::LinkTarget(FileName, Found));
        return Add(Link);
    }
    torva::CheckAddable(FileName, Found);

    TFileStream File(FileName, fmOpenRead);
    File.SetPosition(0);
    return Add(File);
}

TTorvaEntriesEntry* TTorvaEntries::AddFolder(const std::string& FolderName, const std::string& NewFolderName) {
    torva::TSearchRec Found;
    if (!torva::FindFirst(FolderName, torva::faAnyFile, Found) || !(Found.Attr & torva::faDirectory)) return nullptr;
    const torva::TChangeGuard Guard(*FArchive);
    std::string Name = NewFolderName;
    if (Name.empty() || (Name.back() != '/' && Name.back() != '\\')) Name += '/';
    TMemoryStream Empty;
    return torva::WithSystemReason([&] {
        return torva::TArchiveWriter(*this).AddStream(Name, {Found.Attr, Found.Mode, Found.UnixTime}, Empty,
                                                      DosToDateTime(Found.Time), FArchive->SaveMethod());
    });
}

TTorvaEntriesEntry* TTorvaEntries::AddStreamFast(const std::string& Name, uint16_t ExternalAttributes, TStream& Stream,
                                                 TDateTime LastModified) {
    const torva::TChangeGuard Guard(*FArchive);
    return torva::WithSystemReason([&] {
        return torva::TArchiveWriter(*this).AddStream(Name, torva::StreamFacts(ExternalAttributes, LastModified),
                                                      Stream, LastModified, FastSave);
    });
}

TTorvaEntriesEntry* TTorvaEntries::AddStreamRebuild(const std::string& Name, uint16_t ExternalAttributes,
                                                    TStream& Stream, TDateTime LastModified) {
    const torva::TChangeGuard Guard(*FArchive);
    return torva::WithSystemReason([&] {
        return torva::TArchiveWriter(*this).AddStream(Name, torva::StreamFacts(ExternalAttributes, LastModified),
                                                      Stream, LastModified, RebuildAll);
    });
}

// ---------------------------------------------------------------------------------------
// The writer
// ---------------------------------------------------------------------------------------

namespace torva {

TSourceFacts StreamFacts(uint16_t DosAttributes, TDateTime LastModified) {
    TSourceFacts Facts;
    Facts.DosAttributes = DosAttributes;
    Facts.UnixMode = (DosAttributes & faDirectory) ? 040755 : (DosAttributes & faReadOnly) ? 0100444 : 0100644;
    // A time the zone cannot place gets no extended timestamp (see NewEntryExtraFields).
    Facts.UnixTime = LocalDateTimeToUnixTime(LastModified).value_or(INT64_MIN);
    return Facts;
}

void CheckAddable(const std::string& FileName, const TSearchRec& Found) {
    // A pipe or a device would block the read or never end; folders are refused by the
    // file stream itself.
    if (!Found.Regular && !(Found.Attr & faDirectory))
        throw EFOpenError("Cannot open file \"" + FullPath(FileName) + "\". Not a regular file", EINVAL);
}

std::string LinkTarget(const std::string& FileName, const TSearchRec& Found) {
    std::string Target(static_cast<size_t>(std::max<int64_t>(Found.Size, 0)) + 1, '\0');
    const ssize_t Length = ::readlink(FileName.c_str(), Target.data(), Target.size());
    if (Length < 0 || static_cast<size_t>(Length) >= Target.size()) {
        const int Error = Length < 0 ? errno : EOVERFLOW;  // it changed since the search
        throw EFOpenError("Cannot open file \"" + FullPath(FileName) + "\". " + SystemReason(Error), Error);
    }
    Target.resize(static_cast<size_t>(Length));
    return Target;
}

// The one file of a single add, prepared before the archive is touched.
class TArchiveWriter::TOneFile : public TArchiveWriter::TFeed {
public:
    explicit TOneFile(TReadyFile File) : FFile(std::move(File)) {}
    bool Next(TReadyFile& Out) override {
        if (FTaken) return false;
        FTaken = true;
        Out = std::move(FFile);
        return true;
    }
    void Stop(const std::string& Error) override { throw EZipError(Error); }

private:
    TReadyFile FFile;
    bool FTaken = false;
};

int TArchiveWriter::ReplacedIndex(const std::string& StoredName) const {
    for (size_t i = 0; i < FEntries.FItems.size(); ++i)
        if (FEntries.FItems[i]->FileName() == StoredName) return static_cast<int>(i);
    return FEntries.IndexOf(StoredName);
}

TTorvaEntriesEntry* TArchiveWriter::AddStream(const std::string& Name, const TSourceFacts& Facts, TStream& Source,
                                              TDateTime LastModified, TZipSaveMethod Method) {
    RequireOpen();
    TReadyFile File;
    File.StoredName = NewEntryName(Name, FArchive.FStoreRelativePath);
    File.Facts = Facts;
    File.LastModified = LastModified;

    // Everything that can fail on the source's side happens before the archive is touched.
    // Sizes, offsets and counts past the classic limits are written in Zip64 form.
    File.Data = Prepare(Source, File.StoredName);
    if (FArchive.FEncryptAdded) {
        if (!FArchive.FPassword) throw EZipError("No password to encrypt the added entries with");
        EncryptPrepared(*FArchive.FPassword, File.Data);
    }

    // A batch of one: the same road, and the same bytes, as AddFileBatch.
    bool Replaced = false;
    std::vector<TTorvaEntriesEntry*> Slots;
    TOneFile Feed(std::move(File));
    const TAdmit Admit = [&](const TReadyFile& F) -> TTorvaEntriesEntry* {
        const int Index = ReplacedIndex(F.StoredName);
        Replaced = Index >= 0;
        return Index >= 0 ? FEntries.FItems[static_cast<size_t>(Index)].get() : nullptr;
    };
    AppendFeed(Feed, Method, Admit, {}, Slots);
    TTorvaEntriesEntry* Entry = Slots.empty() ? nullptr : Slots.front();

    if (!FArchive.FBatchMode) {
        if (Replaced) FArchive.DoChange(zcRemoved);
        FArchive.DoChange(zcAdded);
    }
    return Entry;
}

// Blocks of 64 to 256 KiB in whole rounds, one block for each thread: a last round of a
// single block would leave the other threads idle while it is deflated.
size_t DeflateBlockSize(int64_t Count, unsigned Threads) {
    const int64_t Blocks = (Count + LargestBlock - 1) / LargestBlock;
    const int64_t PerRound = std::max(1u, Threads);
    const int64_t Even = (Blocks + PerRound - 1) / PerRound * PerRound;
    return static_cast<size_t>(std::clamp<int64_t>((Count + Even - 1) / Even, SmallestBlock, LargestBlock));
}

uint32_t DeflateOneStream(TStream& Source, int64_t Count, TStream& Out, int Level,
                          const std::function<void(TCustomZlibStream&)>& OnProgress) {
    TCompressionStream Compressor(Level, Out, TZlibFormat::Raw);
    if (OnProgress) Compressor.OnProgress = OnProgress;
    std::vector<char> Buffer(static_cast<size_t>(std::min(Count, ReadChunkSize)));
    uint32_t Crc = 0;
    for (int64_t Left = Count; Left > 0;) {
        const int64_t Chunk = std::min<int64_t>(Left, static_cast<int64_t>(Buffer.size()));
        Source.ReadBuffer(Buffer.data(), Chunk);
        Crc = UpdateCrc32(Crc, Buffer.data(), static_cast<size_t>(Chunk));
        Compressor.Write(Buffer.data(), Chunk);
        Left -= Chunk;
    }
    Compressor.Finish();
    return Crc;
}

void DeflateBytes(const std::string& Bytes, int Level, TPreparedData& Data) {
    Data.Method = 8;
    Data.UnpackedSize = Bytes.size();
    Data.Crc = UpdateCrc32(0, Bytes.data(), Bytes.size());
    std::string Packed;
    DeflateWhole(Bytes.data(), Bytes.size(), Level, Packed);
    if (Packed.empty()) throw ECompressionError("Error");
    Data.PackedSize = Packed.size();
    Data.Scratch = std::make_unique<TScratch>(static_cast<int64_t>(Packed.size()));
    Data.Scratch->Stream().WriteBuffer(Packed.data(), static_cast<int64_t>(Packed.size()));
}

TPreparedData TArchiveWriter::Prepare(TStream& Source, const std::string& StoredName, TDeflatePool* Pool) {
    (void)StoredName;
    const int64_t Count = std::max<int64_t>(0, Source.Size() - Source.Position());
    TPreparedData Data;
    Data.UnpackedSize = static_cast<uint64_t>(Count);
    FArchive.FCurrentDataSize = Count;
    if (Count == 0) return Data;  // stored, no data, CRC-32 0

    if (FArchive.FAddMethod != 8) {
        EncodeWithMethod(FArchive, FArchive.FAddMethod, Source, Count, Data);
        return Data;
    }
    Data.Method = 8;
    // Small data is read whole and deflated in one call (no progress call is due for it).
    if (Count <= (FArchive.OnCompressFile ? WholeDeflateLimitWithProgress : WholeDeflateLimit)) {
        std::string Bytes(static_cast<size_t>(Count), '\0');
        Source.ReadBuffer(Bytes.data(), Count);
        DeflateBytes(Bytes, ZlibLevelFor(FArchive.FCompressionType), Data);
        return Data;
    }
    Data.Scratch = std::make_unique<TScratch>(Count + Count / 1000 + 64);
    TStream& Out = Data.Scratch->Stream();
    if (FArchive.FCompressionThreads > 1 && Count > ParallelDeflateMinimum)
        Data.Crc = DeflateInBlocks(FArchive, Source, Count, Out, Pool);
    else
        Data.Crc = DeflateOneStream(Source, Count, Out, ZlibLevelFor(FArchive.FCompressionType),
                                    [this](TCustomZlibStream& Sender) { FArchive.CompressProgress(Sender); });
    const int64_t Packed = Out.Size();
    if (Packed <= 0) throw ECompressionError("Error");
    Data.PackedSize = static_cast<uint64_t>(Packed);
    return Data;
}

TTorvaEntriesEntry& TArchiveWriter::AppendEntry(const std::string& StoredName, const TSourceFacts& Facts,
                                                const TPreparedData& Data, uint32_t DosDateTime,
                                                uint64_t HeaderOffset) {
    const auto Flags =
        static_cast<uint16_t>((IsNonAsciiUtf8(StoredName) ? 0x0800 : 0) | Data.Flags | (Data.Encrypted ? 1 : 0));
    const auto NameLength = static_cast<uint16_t>(StoredName.size());
    const TNewEntryExtra Extra = NewEntryExtraFields(Data.UnpackedSize, Data.PackedSize, Facts.UnixTime);
    // Data of 4 GiB or more: both headers hold all ones, and the local header's Zip64 extra
    // field both sizes, as Info-ZIP and Python write it (the central one is encoded so).
    // WinZip AES: method 99 wraps the real one in the AES field; AE-2 stores no CRC-32, and
    // version 5.1 is needed to read it.
    const uint16_t Method = Data.Encrypted ? AesMethod : Data.Method;
    const uint32_t Crc = Data.Encrypted ? 0 : Data.Crc;
    const uint16_t Version = Data.Encrypted                                                   ? 51
                             : Data.UnpackedSize < 0xFFFFFFFF && Data.PackedSize < 0xFFFFFFFF ? 20
                                                                                              : 45;
    TTorvaEntriesEntry& Entry = FEntries.Add();

    Entry.FLocalRecord = std::make_unique<TLocalFile>();
    TLocalFile& Local = *Entry.FLocalRecord;
    Local.Signature = LocalFileSignature;
    Local.VersionNeeded = Version;
    Local.Flags = Flags;
    Local.Method = Method;
    Local.DosDateTime = DosDateTime;
    Local.Crc = Crc;
    // With a Zip64 field (either size 4 GiB or more) both fields say so, as the field holds both.
    const bool LocalZip64 = Data.UnpackedSize >= 0xFFFFFFFF || Data.PackedSize >= 0xFFFFFFFF;
    Local.PackedSize = LocalZip64 ? 0xFFFFFFFF : Field32OrAllOnes(Data.PackedSize);
    Local.UnpackedSize = LocalZip64 ? 0xFFFFFFFF : Field32OrAllOnes(Data.UnpackedSize);
    Local.NameLength = NameLength;
    Local.Extra = Extra.Local + Data.Extra;
    Local.ExtraLength = static_cast<uint16_t>(Local.Extra.size());
    Local.Name = StoredName;

    TCentralDirectoryFile& Central = Entry.FCentralRecord;
    Central.Signature = CentralFileSignature;
    Central.VersionMadeBy = MadeByUnix | Version;
    Central.VersionNeeded = Version;
    Central.Flags = Flags;
    Central.Method = Method;
    Central.DosDateTime = DosDateTime;
    Central.Crc = Crc;
    Central.PackedSize = Field32OrAllOnes(Data.PackedSize);
    Central.UnpackedSize = Field32OrAllOnes(Data.UnpackedSize);
    Central.NameLength = NameLength;
    Central.Extra = Extra.Central + Data.Extra;
    Central.ExtraLength = static_cast<uint16_t>(Central.Extra.size());
    Central.ExternalAttributes = (Facts.UnixMode << 16) | Facts.DosAttributes;
    Central.Name = StoredName;
    Entry.PlaceAt(HeaderOffset);
    Entry.FUnpackedSize = Data.UnpackedSize;
    Entry.FPackedSize = Data.PackedSize;

    Entry.FEncrypted = Data.Encrypted;
    Entry.FIsDirectory = torva::IsFolderRecord(Central);
    Entry.FCompressionKind = Data.Method == 8 ? ctNormal : ctUnknown;
    Entry.FMarked = false;
    return Entry;
}

void TArchiveWriter::WriteLocalRecord(TStream& Dest, const TTorvaEntriesEntry& Entry, const TPreparedData& Data) {
    WriteLocalHeader(Dest, Entry.LocalRecord());
    if (Data.PackedSize > 0) CopyRange(Data.Scratch->Stream(), 0, Data.PackedSize, Dest);
}

void TArchiveWriter::UndoAppend(size_t OldCount, const TSnapshot& Old) {
    FEntries.FItems.resize(OldCount);
    WriteOldTail(Old);  // the records ahead of the old directory were never touched
}

}  // namespace torva
