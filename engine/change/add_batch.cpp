// Adding many files as one change: read and compressed on several threads, written in
// order as new local records followed by one central directory and end record.
#include "TorvaZlib.h"
#include "base_files.h"
#include "internal/change_guard.h"
#include "internal/add_methods.h"
#include "internal/engine_internal.h"
#include "internal/parallel_deflate.h"
#include "internal/record_encoding.h"
#include "internal/archive_writer.h"
#include "internal/file_search.h"
#include "internal/whole_deflate.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------
// TTorvaEntries: the public calls
// ---------------------------------------------------------------------------------------

bool TTorvaEntries::AddFiles(const TStringList& FileNames) {
    std::vector<TFileToAdd> Files;
    Files.reserve(FileNames.size());
    for (const std::string& Name : FileNames) Files.push_back({Name, Name});
    return AddFileBatch(Files).Error.empty();
}

TTorvaEntries::TBatchResult TTorvaEntries::AddFileBatch(const std::vector<TFileToAdd>& Files,
                                                        const std::function<void(size_t Index)>& OnFile,
                                                        const std::function<bool(const TUnopenedFile&)>& OnUnopened) {
    TTorva& Archive = *FArchive;
    const bool WasBatch = Archive.FBatchMode;
    Archive.FBatchMode = true;
    TBatchResult Result;
    try {
        const torva::TChangeGuard Guard(Archive);
        torva::WithSystemReason([&] { torva::TArchiveWriter(*this).AddBatch(Files, OnFile, OnUnopened, Result); });
    } catch (const std::exception& Error) {
        Result = {{}, Error.what()};  // the archive is as before the batch
    } catch (...) {
        Result = {{}, "Unknown error"};
    }
    Archive.FBatchMode = WasBatch;
    Archive.DoChange(zcAdded);
    return Result;
}

namespace torva {

namespace {

// Without a progress handler every regular file is read and compressed on the worker
// threads, several at once whatever their size. With one, only files up to this size: their
// compressed form stays below the compressor's first 65536-byte output buffer, so adding
// them one by one would fire no OnCompressFile call either. Larger files are then compressed
// in their turn on the caller's thread, with their progress calls, as AddFile does.
constexpr int64_t WorkerLimit = 65000;
// Compressed data of a worker's file stays in memory up to this size (a temporary file
// above), and the files prepared ahead hold at most HeldLimit input bytes between them
// (the file the caller waits for is always prepared).
constexpr int64_t ScratchLimit = 8 << 20;
constexpr int64_t HeldLimit = 64 << 20;
// No zlib level: the added entries use another method.
constexpr int NoWorkerDeflate = -100;
// Files prepared ahead of the one being written, at most; workers that wait for room take
// up work again once this many places are free.
constexpr size_t Ahead = 1024;
constexpr size_t Refill = 64;
// New records gathered before they are written: each group is written behind one bridge.
constexpr int64_t GroupBytes = 64 << 20;
constexpr size_t GroupFiles = 8192;
// Workers at the start: for small files the time goes mostly to opening and reading, and
// more threads than this only wait on one another (measured: 4-8 workers fastest for
// 10,000 files of 1-4 KiB on 15 cores, all 15 markedly slower). A file of more than GrowAt
// bytes, whose deflate is the larger part of its cost, starts one more worker, up to the
// batch's thread count.
constexpr unsigned SmallFileWorkers = 8;
constexpr int64_t GrowAt = 64 << 10;

// A file of the batch opened for reading, with what fstat says of it.
class TFileHandle {
public:
    explicit TFileHandle(const std::string& Path) : FPath(Path) {}
    ~TFileHandle() {
        if (FHandle >= 0) ::close(FHandle);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    bool Open(bool FollowLink) {
        do {
            FHandle =
                ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (FollowLink ? 0 : O_NOFOLLOW));
        } while (FHandle < 0 && errno == EINTR);
        if (FHandle >= 0 && ::fstat(FHandle, &FStat) == 0) return true;
        FErrno = errno;
        return false;
    }
    int Errno() const { return FErrno; }
    const struct stat& Stat() const { return FStat; }

    // Up to Count bytes from the start (fewer when the file ends first).
    int Handle() const { return FHandle; }
    std::string ReadAll(int64_t Count) {
        std::string Bytes(static_cast<size_t>(Count), '\0');
        size_t Done = 0;
        while (Done < Bytes.size()) {
            const ssize_t Got = ::read(FHandle, Bytes.data() + Done, Bytes.size() - Done);
            if (Got < 0 && errno == EINTR) continue;
            if (Got < 0) throw EReadError("Stream read error", errno);
            if (Got == 0) break;
            Done += static_cast<size_t>(Got);
        }
        Bytes.resize(Done);
        return Bytes;
    }

private:
    const std::string& FPath;
    int FHandle = -1;
    int FErrno = 0;
    struct stat FStat {};
};

// The device and inode of the archive's file, to know it among the files of a batch.
std::optional<struct stat> ArchiveFileOf(TStream& Zip) {
    struct stat St {};
    if (auto* File = dynamic_cast<TFileStream*>(&Zip); File && ::fstat(File->Handle(), &St) == 0) return St;
    return std::nullopt;
}

// A file of the batch as the worker threads leave it.
struct TPrepared {
    bool Found = false;
    bool Deferred = false;   // compressed on the caller's thread in its turn
    int OpenErrno = 0;       // open failed for a file that exists (Error holds the failure)
    bool IsArchive = false;  // the archive itself
    TSearchRec Search;
    std::string StoredName;
    TPreparedData Data;
    std::exception_ptr Error;
};

// Reads and compresses the small files of the batch on worker threads, in order and at most
// Ahead files in front of the one the caller takes.
class TPreparer {
public:
    // Level NoWorkerDeflate: the workers only look the files up, and every file is compressed
    // in its turn (a method other than deflate goes through the one encoder of that method).
    // Threads: the workers at most (SmallFileWorkers at first). AnySize: files of any size are
    // compressed here (no progress calls are wanted); else those up to WorkerLimit.
    // DeflateThreads: the deflate pool's threads for the large files (1: none, each file in
    // one stream).
    TPreparer(const std::vector<TTorvaEntries::TFileToAdd>& Files, bool StoreRelativePath, bool StoreLinks, int Level,
              unsigned Threads, bool AnySize, unsigned DeflateThreads, std::optional<struct stat> Archive)
        : FFiles(Files),
          FStoreRelativePath(StoreRelativePath),
          FStoreLinks(StoreLinks),
          FLevel(Level),
          FAnySize(AnySize),
          FDeflateThreads(DeflateThreads),
          FArchiveFile(Archive),
          FMaxWorkers(std::max(1u, std::min<unsigned>(Threads, static_cast<unsigned>(Files.size())))) {
        const unsigned Count = std::min(FMaxWorkers, SmallFileWorkers);
        std::lock_guard Lock(FMutex);
        for (unsigned i = 0; i < Count && !Files.empty(); ++i) FWorkers.emplace_back([this] { Work(); });
    }
    ~TPreparer() {
        {
            std::lock_guard Lock(FMutex);
            FStop = true;  // no worker is added from here on
        }
        FRoom.notify_all();
        for (auto& T : FWorkers) T.join();
    }
    TPreparer(const TPreparer&) = delete;
    TPreparer& operator=(const TPreparer&) = delete;

    // The file at Index (taken in ascending order, each once).
    TPrepared Take(size_t Index) {
        std::unique_lock Lock(FMutex);
        FReady.wait(Lock, [&] { return FDone.count(Index) > 0; });
        TPrepared Item = std::move(FDone[Index]);
        FDone.erase(Index);
        const bool WasOpen = HasRoom();
        FTaken = Index + 1;
        FHeld -= HeldBytes(Item);
        if (FTaken + Ahead - FNext >= std::min(Refill, FFiles.size() - std::min(FNext, FFiles.size()))) FFilling = true;
        const bool Wake = !WasOpen && HasRoom();
        Lock.unlock();
        if (Wake) FRoom.notify_all();
        return Item;
    }

    // The deflate pool of the batch, started when the first large file needs it; null when
    // the files go through one stream each.
    TDeflatePool* Pool() {
        if (FDeflateThreads <= 1 || FLevel == NoWorkerDeflate) return nullptr;
        std::call_once(FPoolOnce, [this] { FDeflatePool = std::make_unique<TDeflatePool>(FDeflateThreads, FLevel); });
        return FDeflatePool.get();
    }

private:
    void Work() {
        for (;;) {
            size_t Index;
            {
                std::unique_lock Lock(FMutex);
                FRoom.wait(Lock, [&] { return FStop || HasRoom(); });
                if (FStop) return;
                Index = FNext++;
                if (FNext >= FTaken + Ahead) FFilling = false;  // full: wait for a refill
            }
            TPrepared Item = Prepare(FFiles[Index]);
            bool Awaited;
            {
                std::lock_guard Lock(FMutex);
                FHeld += HeldBytes(Item);
                FDone.emplace(Index, std::move(Item));
                Awaited = Index == FTaken;  // the file the caller takes next
            }
            if (Awaited) FReady.notify_one();  // only the caller waits, and only for that file
        }
    }

    // Whether a worker may take the next file (under the lock): always the one the caller
    // waits for; else while the files prepared ahead hold less than HeldLimit bytes and a
    // place is free ahead, once the places were refilled. Workers that ran Ahead files ahead
    // of the writing so wait until Refill files were taken, and are woken once for them,
    // not once for each file.
    bool HasRoom() const {
        if (FNext >= FFiles.size()) return false;
        if (FNext == FTaken) return true;
        return FFilling && FHeld < HeldLimit && FNext < FTaken + Ahead;
    }

    // One more worker, while there are fewer than the batch may have.
    void Grow() {
        std::lock_guard Lock(FMutex);
        if (!FStop && FWorkers.size() < FMaxWorkers) FWorkers.emplace_back([this] { Work(); });
    }

    static int64_t HeldBytes(const TPrepared& Item) {
        return Item.Deferred || Item.Error ? 0 : static_cast<int64_t>(Item.Data.UnpackedSize);
    }

    TPrepared Prepare(const TTorvaEntries::TFileToAdd& File) {
        TPrepared Item;
        try {
            // One open and one fstat per file: the search record comes from the open file.
            // O_NONBLOCK keeps a pipe from blocking the open; it changes nothing for the
            // regular files read here, and anything else goes to the caller's thread, which
            // refuses it. A link kept as a link is not followed.
            TFileHandle Source(File.FileName);
            if (!Source.Open(!FStoreLinks)) {
                Item.Found = FindFirst(File.FileName, faAnyFile, Item.Search, !FStoreLinks);
                if (!Item.Found) return Item;  // not there: skipped, as AddFile does
                if (!(FStoreLinks && S_ISLNK(Item.Search.Mode))) {
                    // It exists but does not open: the file stream raises the error AddFile
                    // would, kept in Error; should it open now, it is done in its turn.
                    Item.OpenErrno = Source.Errno();
                    TFileStream Again(File.FileName, fmOpenRead);
                    Item.OpenErrno = 0;
                }
                Item.Deferred = true;
                return Item;
            }
            Item.Found = SearchRecOf(File.FileName, Source.Stat(), faAnyFile, Item.Search);
            if (FArchiveFile && torva::base::SameFile(Source.Stat(), *FArchiveFile)) Item.IsArchive = true;
            if (Item.IsArchive || FLevel == NoWorkerDeflate || !Item.Search.Regular ||
                (!FAnySize && Item.Search.Size > WorkerLimit)) {
                Item.Deferred = true;
                return Item;
            }
            Item.StoredName = NewEntryName(File.NewFileName, FStoreRelativePath);
            if (Item.Search.Size > GrowAt) Grow();
            // A large file is deflated in blocks on the batch's deflate pool (several files'
            // blocks at once), cut as AddFile cuts it; a smaller one whole, here, as AddFile
            // deflates it too.
            if (Item.Search.Size > (FAnySize ? WholeDeflateLimit : WholeDeflateLimitWithProgress)) {
                DeflateLarge(Source, Item);
                return Item;
            }
            const std::string Bytes = Source.ReadAll(Item.Search.Size);  // less when it shrank since
            if (!Bytes.empty()) DeflateBytes(Bytes, FLevel, Item.Data);
        } catch (...) {
            Item.Error = std::current_exception();
        }
        return Item;
    }

    // A large file: read in blocks and deflated on the pool (in one stream without one),
    // its size as fstat gave it; a file that shrank since raises EReadError.
    void DeflateLarge(TFileHandle& Source, TPrepared& Item) {
        const int64_t Count = Item.Search.Size;
        Item.Data.UnpackedSize = static_cast<uint64_t>(Count);
        Item.Data.Method = 8;
        Item.Data.Scratch = std::make_unique<TScratch>(Count + Count / 1000 + 64, ScratchLimit);
        TStream& Out = Item.Data.Scratch->Stream();
        TParallelDeflateOptions Options;
        Options.Level = FLevel;
        Options.Pool = Pool();
        Options.Threads = FDeflateThreads;
        Options.BlockSize = DeflateBlockSize(Count, FDeflateThreads);
        Item.Data.Crc = ParallelDeflateFile(Source.Handle(), 0, Count, Out, Options).Crc;
        if (Out.Size() <= 0) throw ECompressionError("Error");
        Item.Data.PackedSize = static_cast<uint64_t>(Out.Size());
    }

    const std::vector<TTorvaEntries::TFileToAdd>& FFiles;
    const bool FStoreRelativePath;
    const bool FStoreLinks;
    const int FLevel;
    const bool FAnySize;
    const unsigned FDeflateThreads;
    const std::optional<struct stat> FArchiveFile;  // set when the caller skips it
    const unsigned FMaxWorkers;
    std::once_flag FPoolOnce;
    std::unique_ptr<TDeflatePool> FDeflatePool;  // outlives the workers that use it
    std::mutex FMutex;
    std::condition_variable FReady, FRoom;
    std::map<size_t, TPrepared> FDone;
    size_t FNext = 0, FTaken = 0;
    int64_t FHeld = 0;     // input bytes of the files prepared and not yet taken
    bool FFilling = true;  // false from a full window until Refill places are free again
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};

// Writes local records one after the other from a position, gathering small ones into
// large writes.
class TRecordWriter {
public:
    TRecordWriter(TStream& Zip, int64_t Position) : FZip(Zip) { FZip.SetPosition(Position); }
    void Add(const TLocalFile& Header, TPreparedData& Data) {
        AppendLocalHeader(FPending, Header);
        if (Data.PackedSize == 0) return;
        if (auto* Memory = dynamic_cast<TMemoryStream*>(&Data.Scratch->Stream())) {
            FPending += Memory->Bytes();
        } else {
            Finish();
            CopyRange(Data.Scratch->Stream(), 0, Data.PackedSize, FZip);
        }
        if (FPending.size() >= PendingLimit) Finish();
    }
    void Finish() {
        WriteBytes(FZip, FPending);
        FPending.clear();
    }

private:
    static constexpr size_t PendingLimit = 1 << 20;
    TStream& FZip;
    std::string FPending;
};

}  // namespace

// The files of a batch in their order, ready to be written; a failing file ends it.
class TArchiveWriter::TBatchFeed : public TArchiveWriter::TFeed {
public:
    TBatchFeed(TArchiveWriter& Writer, const std::vector<TTorvaEntries::TFileToAdd>& Files,
               const std::function<void(size_t)>& OnFile,
               const std::function<bool(const TTorvaEntries::TUnopenedFile&)>& OnUnopened,
               TTorvaEntries::TBatchResult& Result)
        : FWriter(Writer),
          FFiles(Files),
          FOnFile(OnFile),
          FOnUnopened(OnUnopened),
          FResult(Result),
          FPool(Files, Writer.FArchive.FStoreRelativePath, Writer.FArchive.FStoreSymbolicLinks,
                Writer.FArchive.FAddMethod == 8 ? ZlibLevelFor(Writer.FArchive.FCompressionType) : NoWorkerDeflate,
                Writer.FArchive.FCompressionThreads > 1 ? Writer.FArchive.FCompressionThreads
                                                        : std::max(1u, std::thread::hardware_concurrency()),
                !Writer.FArchive.OnCompressFile, std::max(1u, Writer.FArchive.FCompressionThreads),
                OnUnopened ? ArchiveFileOf(Writer.Zip()) : std::nullopt) {}

    bool Next(TReadyFile& Out) override {
        while (FIndex < FFiles.size() && !FStopped) {
            const size_t Index = FIndex++;
            if (FOnFile) FOnFile(Index);
            TPrepared Item = FPool.Take(Index);
            try {
                if ((Item.OpenErrno != 0 || Item.IsArchive) && FOnUnopened && FOnUnopened({Index, Item.OpenErrno})) {
                    FResult.Entries.push_back(nullptr);
                    continue;
                }
                if (Item.Error) std::rethrow_exception(Item.Error);
                if (!Item.Found) {
                    FResult.Entries.push_back(nullptr);
                    continue;
                }
                if (Item.Deferred) PrepareHere(FFiles[Index], Item);
                if (!Item.Found) {
                    FResult.Entries.push_back(nullptr);
                    continue;
                }
                if (FWriter.FArchive.FEncryptAdded) {
                    if (!FWriter.FArchive.FPassword) throw EZipError("No password to encrypt the added entries with");
                    EncryptPrepared(*FWriter.FArchive.FPassword, Item.Data);
                }
                if (!Item.Deferred) {
                    FWriter.FArchive.FCurrentDataSize = static_cast<int64_t>(Item.Data.UnpackedSize);
                }
            } catch (const std::exception& Error) {
                Stop(Error.what());
                return false;
            }
            Out.Index = Index;
            Out.StoredName = std::move(Item.StoredName);
            Out.Facts = {Item.Search.Attr, Item.Search.Mode, Item.Search.UnixTime};
            Out.LastModified = DosToDateTime(Item.Search.Time);
            Out.Data = std::move(Item.Data);
            return true;
        }
        return false;
    }

    void Stop(const std::string& Error) override {
        FStopped = true;
        FResult.Error = Error;
    }

private:
    // What AddFile does for one file before it writes: the search, the open, the name, and
    // the compression with its progress calls. A link kept as a link has its target as data;
    // a folder given with a name that ends in "/" becomes a folder entry, as AddFolder makes.
    void PrepareHere(const TTorvaEntries::TFileToAdd& File, TPrepared& Item) {
        const bool StoreLinks = FWriter.FArchive.FStoreSymbolicLinks;
        Item.Found = FindFirst(File.FileName, faAnyFile, Item.Search, !StoreLinks);
        if (!Item.Found) return;
        const bool FolderEntry = (Item.Search.Attr & faDirectory) && !File.NewFileName.empty() &&
                                 (File.NewFileName.back() == '/' || File.NewFileName.back() == '\\');
        if ((StoreLinks && S_ISLNK(Item.Search.Mode)) || FolderEntry) {
            TMemoryStream Data(FolderEntry ? std::string() : LinkTarget(File.FileName, Item.Search));
            Item.StoredName = NewEntryName(File.NewFileName, FWriter.FArchive.FStoreRelativePath);
            Item.Data = FWriter.Prepare(Data, Item.StoredName);
            return;
        }
        CheckAddable(File.FileName, Item.Search);
        TFileStream Source(File.FileName, fmOpenRead);
        Source.SetPosition(0);
        Item.StoredName = NewEntryName(File.NewFileName, FWriter.FArchive.FStoreRelativePath);
        Item.Data = FWriter.Prepare(Source, Item.StoredName, FPool.Pool());
    }

    TArchiveWriter& FWriter;
    const std::vector<TTorvaEntries::TFileToAdd>& FFiles;
    const std::function<void(size_t)>& FOnFile;
    const std::function<bool(const TTorvaEntries::TUnopenedFile&)>& FOnUnopened;
    TTorvaEntries::TBatchResult& FResult;
    TPreparer FPool;
    size_t FIndex = 0;
    bool FStopped = false;
};

void TArchiveWriter::AddBatch(const std::vector<TTorvaEntries::TFileToAdd>& Files,
                              const std::function<void(size_t)>& OnFile,
                              const std::function<bool(const TTorvaEntries::TUnopenedFile&)>& OnUnopened,
                              TTorvaEntries::TBatchResult& Result) {
    RequireOpen();
    if (Files.empty()) return;
    TBatchFeed Feed(*this, Files, OnFile, OnUnopened, Result);
    // Which entry each new one replaces, as adding the files one by one would find it: the
    // first entry present at that moment of exactly the same name, else of the same name
    // ignoring case. The folded index is made only when a name has no exact match.
    std::unordered_map<std::string, std::deque<TTorvaEntriesEntry*>> Exact, Folded;
    bool FoldedMade = false;
    for (const auto& Item : FEntries.FItems) Exact[Item->FileName()].push_back(Item.get());
    const auto Drop = [](std::deque<TTorvaEntriesEntry*>& Same, const TTorvaEntriesEntry* Entry) {
        const auto It = std::find(Same.begin(), Same.end(), Entry);
        if (It != Same.end()) Same.erase(It);
    };
    const TAdmit Admit = [&](const TReadyFile& File) -> TTorvaEntriesEntry* {
        if (const auto It = Exact.find(File.StoredName); It != Exact.end() && !It->second.empty())
            return It->second.front();
        if (!FoldedMade) {
            for (const auto& [Name, Same] : Exact)
                for (TTorvaEntriesEntry* Entry : Same) Folded[Entry->FoldedName()].push_back(Entry);
            // In the collection's order, as IndexOf finds them.
            std::unordered_map<const TTorvaEntriesEntry*, size_t> Order;
            for (size_t i = 0; i < FEntries.FItems.size(); ++i) Order[FEntries.FItems[i].get()] = i;
            for (auto& [Name, Same] : Folded)
                std::sort(Same.begin(), Same.end(), [&](auto* A, auto* B) { return Order.at(A) < Order.at(B); });
            FoldedMade = true;
        }
        const auto It = Folded.find(FoldCase(ToZipName(File.StoredName)));
        return It != Folded.end() && !It->second.empty() ? It->second.front() : nullptr;
    };
    const TAdded Added = [&](const TReadyFile& File, TTorvaEntriesEntry& Entry) {
        if (File.Replaces) {
            Drop(Exact[File.Replaces->FileName()], File.Replaces);
            if (FoldedMade) Drop(Folded[File.Replaces->FoldedName()], File.Replaces);
        }
        Exact[Entry.FileName()].push_back(&Entry);
        if (FoldedMade) Folded[Entry.FoldedName()].push_back(&Entry);
    };
    AppendFeed(Feed, FArchive.FSaveMethod, Admit, Added, Result.Entries);
}

TArchiveWriter::TRemoved TArchiveWriter::TakeOut(const std::vector<TTorvaEntriesEntry*>& Replaced) {
    TRemoved Out;
    if (Replaced.empty()) return Out;
    std::vector<bool> Gone(FEntries.FItems.size(), false);
    std::unordered_map<const TTorvaEntriesEntry*, size_t> IndexOf;
    for (size_t i = 0; i < FEntries.FItems.size(); ++i) IndexOf[FEntries.FItems[i].get()] = i;
    for (const TTorvaEntriesEntry* Entry : Replaced) Gone[IndexOf.at(Entry)] = true;
    std::vector<std::unique_ptr<TTorvaEntriesEntry>> Kept;
    Kept.reserve(FEntries.FItems.size());
    for (size_t i = 0; i < FEntries.FItems.size(); ++i) {
        if (Gone[i])
            Out.push_back({static_cast<int>(i), std::move(FEntries.FItems[i])});
        else
            Kept.push_back(std::move(FEntries.FItems[i]));
    }
    FEntries.FItems = std::move(Kept);
    FEntries.FOverlapping = -1;
    return Out;
}

void TArchiveWriter::AppendFeed(TFeed& Feed, TZipSaveMethod Method, const TAdmit& Admit, const TAdded& Added,
                                std::vector<TTorvaEntriesEntry*>& Slots) {
    const size_t FirstSlot = Slots.size();
    const size_t OldCount = FEntries.FItems.size();
    if (Method == FastSave && RecordsEndBeforeDirectory()) {
        TRemoved Dead = AppendInPlace(Feed, Admit, Added, Slots);
        if (Dead.empty()) return;
        // Every old entry replaced: the archive is written anew, as a removal that empties
        // the collection is (nothing in front of the first record stays).
        const bool NoneLeft = std::count_if(Dead.begin(), Dead.end(), [&](const auto& D) {
                                  return static_cast<size_t>(D.first) < OldCount;
                              }) == static_cast<std::ptrdiff_t>(OldCount);
        // The change is made: the new directory names the new set. What is left is to close
        // up the records of the replaced entries; every entry keeps its index.
        std::unordered_map<const TTorvaEntriesEntry*, size_t> IndexOf;
        for (size_t i = 0; i < FEntries.FItems.size(); ++i) IndexOf[FEntries.FItems[i].get()] = i;
        std::vector<std::pair<size_t, size_t>> Live;  // slot -> index
        for (size_t Slot = FirstSlot; Slot < Slots.size(); ++Slot) {
            if (!Slots[Slot]) continue;
            const auto It = IndexOf.find(Slots[Slot]);
            if (It == IndexOf.end())
                Slots[Slot] = nullptr;  // replaced by a later file of the same add
            else
                Live.emplace_back(Slot, It->second);
        }
        CloseGaps(Dead, NoneLeft);
        for (const auto& [Slot, Index] : Live) Slots[Slot] = FEntries.FItems.at(Index).get();
    } else {
        AppendByRebuild(Feed, Admit, Added, Slots);
    }
}

TArchiveWriter::TRemoved TArchiveWriter::AppendInPlace(TFeed& Feed, const TAdmit& Admit, const TAdded& Added,
                                                       std::vector<TTorvaEntriesEntry*>& Slots) {
    const TSnapshot Old = Snapshot();
    const int64_t Offset = Old.Records.CentralDirOffset;  // the new records replace the old directory
    const size_t OldCount = FEntries.FItems.size();
    const size_t FirstSlot = Slots.size();
    // Its capacity (room for a Zip64 field a header) holds the bridge's end records too: the
    // bridge is written from this buffer without a copy. When no entry is replaced the new
    // tail begins with it: the buffer moves into the tail, and the bridge is written from the
    // tail's front (InTail).
    std::string OldDirectory = EncodeDirectory(OldCount);
    const size_t OldDirectorySize = OldDirectory.size();
    bool InTail = false;

    // Readers find the old directory at LiveAt and the end record naming it behind that,
    // up to LiveEnd, the end of the file. Before new records reach LiveAt, a copy of the old
    // directory (a bridge, see TBridge) goes behind everything written so far.
    int64_t LiveAt = Offset, LiveEnd = Old.Size;
    // false: no bridge (no room for one, or the archive's offsets do not count data in front
    // of it); the add goes without.
    bool Bridged = !Old.Shifted;
    TTail Tail;
    const auto Relocate = [&](int64_t Position) {
        // Once the tail holds the old directory (InTail), the bridge takes its copy from there.
        const TBridge Bridge = InTail ? PlaceBridge(Position, Tail.Bytes.substr(0, OldDirectorySize), OldCount, Old)
                                      : PlaceBridgeCopy(Position, OldDirectory, OldCount, Old);
        if (!Bridge.Placed) return false;
        LiveAt = Bridge.Position;
        LiveEnd = Bridge.End;
        return true;
    };

    int64_t Write = Offset;
    std::vector<TReadyFile> Group;
    std::vector<TTorvaEntriesEntry*> Replaced;
    TRemoved Dead;
    bool TailBuilt = false;
    size_t Count = 0;  // files added
    // The new directory: the entries less the replaced ones, behind the records.
    const auto MakeTail = [&](int64_t At) {
        Dead = TakeOut(Replaced);
        const int Delta = static_cast<int>(FEntries.FItems.size()) - static_cast<int>(OldCount);
        InTail = Dead.empty();
        Tail = InTail ? BuildTail(At, Delta, Old.Comment, std::move(OldDirectory), OldCount)
                      : BuildTail(At, Delta, Old.Comment);
        TailBuilt = true;
    };
    const auto Writes = [&]() -> std::optional<TSettle> {
        for (bool More = true; More;) {
            // A group of records whose sizes are known before any of it is written.
            Group.clear();
            int64_t Bytes = 0;
            while (Bytes < GroupBytes && Group.size() < GroupFiles) {
                TReadyFile File;
                if (!Feed.Next(File)) {
                    More = false;
                    break;
                }
                try {
                    File.Replaces = Admit(File);
                } catch (const std::exception& Error) {
                    Feed.Stop(Error.what());
                    More = false;
                    break;
                }
                File.Entry =
                    &AppendEntry(File.StoredName, File.Facts, File.Data, DateTimeToDosClamped(File.LastModified),
                                 static_cast<uint64_t>(Write + Bytes));
                File.Entry->FLastModified = File.LastModified;
                if (File.Replaces) Replaced.push_back(File.Replaces);
                if (Added) Added(File, *File.Entry);
                Slots.push_back(File.Entry);
                ++Count;
                Bytes += LocalRecordSize(*File.Entry);  // a Zip64 extra field included
                Group.push_back(std::move(File));
            }
            if (Group.empty()) break;
            RequireFresh();  // before the first write
            // The last group: the directory is known before any of it is written, so that one
            // bridge stands for the records and the directory.
            if (!More) MakeTail(Write + Bytes);
            const int64_t Reach = TailBuilt ? Tail.End : Write + Bytes;
            if (Bridged && Reach > LiveAt) Bridged = Relocate(std::max({Old.Size, Reach, LiveEnd}));
            // Without a bridge the whole size first: a full disk shows up before the old
            // directory is overwritten.
            if (!Bridged && TailBuilt && Tail.End > Zip().Size()) GrowStream(Zip(), Zip().Size(), Tail.End);
            TRecordWriter Records(Zip(), Write);
            for (TReadyFile& File : Group) {
                Records.Add(File.Entry->LocalRecord(), File.Data);
                File.Data.Scratch.reset();
            }
            Records.Finish();
            Write += Bytes;
        }
        if (Count == 0) return std::nullopt;
        if (!TailBuilt) {
            MakeTail(Write);
            if (Bridged && Tail.End > LiveAt) Bridged = Relocate(std::max(Tail.End, LiveEnd));
        }
        WriteTail(Tail);
        return TSettle{Bridged, Tail.End, Tail.Bytes};
    };
    const auto Undo = [&] {
        for (size_t Slot = FirstSlot; Slot < Slots.size(); ++Slot) Slots[Slot] = nullptr;
        if (FReparsed) return;  // another program changed the file first: nothing was written
        PutBack(Dead);
        UndoAppend(OldCount, Old);
    };
    if (!CarryOut(Writes, Undo, [&] { CommitTail(Tail); })) return {};
    if (Dead.empty()) FArchive.TakeKnownTail(Tail.CentralDirOffset, std::move(Tail.Bytes));  // what the file ends with
    return Dead;
}

void TArchiveWriter::AppendByRebuild(TFeed& Feed, const TAdmit& Admit, const TAdded& Added,
                                     std::vector<TTorvaEntriesEntry*>& Slots) {
    const TSnapshot Old = Snapshot();
    const size_t OldCount = FEntries.FItems.size();
    const size_t FirstSlot = Slots.size();
    TScratchFile Temp;
    TStream& Out = Temp.Stream();
    FArchive.RebuildLocalFiles(Out);
    std::vector<uint64_t> Offsets(FArchive.FLocalHeaderOffsets.begin(),
                                  FArchive.FLocalHeaderOffsets.begin() + static_cast<std::ptrdiff_t>(OldCount));

    std::vector<TTorvaEntriesEntry*> Written, Replaced;
    TRemoved Dead;
    std::unique_ptr<TScratchFile> Spares;
    try {
        TReadyFile File;
        while (Feed.Next(File)) {
            const int64_t Position = Out.Position();
            try {
                File.Replaces = Admit(File);
            } catch (const std::exception& Error) {
                Feed.Stop(Error.what());
                break;
            }
            TTorvaEntriesEntry& Entry =
                AppendEntry(File.StoredName, File.Facts, File.Data, DateTimeToDosClamped(File.LastModified),
                            static_cast<uint64_t>(Position));
            WriteLocalRecord(Out, Entry, File.Data);
            Offsets.push_back(static_cast<uint64_t>(Position));
            if (File.Replaces) Replaced.push_back(File.Replaces);
            if (Added) Added(File, Entry);
            Slots.push_back(&Entry);
            Written.push_back(&Entry);
            File = TReadyFile();
        }
        if (Written.empty()) return;
        const int64_t RecordsEnd = Out.Position();
        // Where each record lies in the temporary file, by entry.
        std::unordered_map<const TTorvaEntriesEntry*, std::pair<int64_t, int64_t>> Span;
        for (size_t i = 0; i < FEntries.FItems.size(); ++i) {
            const auto Start = static_cast<int64_t>(Offsets[i]);
            const int64_t End = i + 1 < FEntries.FItems.size() ? static_cast<int64_t>(Offsets[i + 1]) : RecordsEnd;
            Span[FEntries.FItems[i].get()] = {Start, End - Start};
        }
        // Should the copy-back fail: the old entries, from their copies (a replaced entry's
        // from a spare copy, since the records close up below).
        std::vector<TSpan> Fallback;
        for (size_t i = 0; i < OldCount; ++i) {
            TTorvaEntriesEntry* Entry = FEntries.FItems[i].get();
            Fallback.push_back({Entry, Span[Entry].first, Span[Entry].second});
        }
        std::vector<uint64_t> NewOffsets;
        if (Replaced.empty()) {
            NewOffsets = Offsets;
        } else {
            const std::unordered_set<const TTorvaEntriesEntry*> Gone(Replaced.begin(), Replaced.end());
            Spares = std::make_unique<TScratchFile>();
            for (TSpan& S : Fallback)
                if (Gone.count(S.Entry)) {
                    const int64_t At = Spares->Stream().Position();
                    CopyRange(Out, S.Offset, S.Length, Spares->Stream());
                    S = {S.Entry, At, S.Length, &Spares->Stream()};
                }
            Dead = TakeOut(Replaced);
            // The records of the entries that stay close up in the temporary file.
            int64_t To = 0;
            for (const auto& Item : FEntries.FItems) {
                auto& [From, Length] = Span[Item.get()];
                if (From != To) {
                    Out.SetPosition(To);
                    CopyRange(Out, From, Length, Out);
                }
                NewOffsets.push_back(static_cast<uint64_t>(To));
                From = To;
                To += Length;
            }
            Out.SetPosition(To);
            for (TSpan& S : Fallback)
                if (!S.From) S.Offset = Span[S.Entry].first;
            for (size_t Slot = FirstSlot; Slot < Slots.size(); ++Slot)
                if (Gone.count(Slots[Slot])) Slots[Slot] = nullptr;
        }
        FArchive.FLocalHeaderOffsets = NewOffsets;
        FArchive.RebuildCentralDirectory(Out);
        FArchive.RebuildEndOfCentralDirectory(Out);
        const int64_t NewSize = Out.Position();
        CopyBack(Out, NewSize, Fallback, Old, [&] {
            for (size_t i = 0; i < FEntries.FItems.size(); ++i) FEntries.FItems[i]->PlaceAt(NewOffsets[i]);
        });
    } catch (...) {
        if (!FReparsed) {
            PutBack(Dead);
            FEntries.FItems.resize(OldCount);
        }
        for (size_t Slot = FirstSlot; Slot < Slots.size(); ++Slot) Slots[Slot] = nullptr;
        throw;
    }

    for (size_t Slot = FirstSlot; Slot < Slots.size(); ++Slot)
        if (TTorvaEntriesEntry* Entry = Slots[Slot])
            Entry->FLastModified = DosToDateTime(Entry->FCentralRecord.DosDateTime);  // even seconds, as stored
}

}  // namespace torva
