// Adding and removing entries: the writer behind TTorvaEntries::AddStream*, Remove,
// RemoveBatch and the comment change. Not part of the public API.
//
// Every change keeps the archive file readable with a known set of entries when a step
// fails (a read, a write, a size change, zlib, a full disk):
//
// - The source is read, checksummed and compressed into a scratch buffer (memory for small
//   data, a temporary file otherwise) before the archive is touched, and the limits of the
//   format are checked then, so a bad source or an add that does not fit changes nothing.
// - FastSave add: the file is extended to its final size first; then the new local record
//   overwrites the old central directory. If a later step fails, the old central directory
//   (still in memory), end record and comment are written back and the old size restored.
// - Compaction: the bytes of the removed record that the moves will overwrite are saved
//   first; records move toward lower offsets in ascending order through a bounded buffer,
//   with a journal of what has moved. If a step fails, the moves are undone in reverse
//   order, the saved bytes put back and the old directory rewritten.
// - Rebuild (RebuildAll, or the last entry removed): the new archive is built in a
//   temporary file; the archive is extended (when it grows) before the copy-back starts and
//   cut only after it. If the copy-back fails, an archive with exactly the old entries is
//   written from the records in the temporary file (which also holds a spare copy of a
//   removed record).
//
// Each undo is itself a series of writes; should one of those fail too, the error says so
// and the collection is read again from whatever the file then holds.
//
// A process killed in the middle of a change cannot undo anything; for that, every change
// first puts a bridge behind the bytes it will write (see TBridge below), so that the file
// reads as the old archive or the new one after a kill at any write, for Torva and for
// other programs alike.
#pragma once

#include "Torva.h"
#include "internal/record_encoding.h"
#include "TorvaZlib.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDeflatePool;

namespace torva {

// The system's text for an errno value.
std::string SystemReason(int Error);

// zlib level for a compression type: normal -1, maximum 9, fast and super fast 1, none 0.
int ZlibLevelFor(TZipCompressionType Type);

// True when Text is valid UTF-8 and holds at least one byte above 0x7F: the name then gets
// general purpose flag bit 11 ("name is UTF-8").
bool IsNonAsciiUtf8(std::string_view Text);

// The stored name of a new entry: with StoreRelativePath false only the part after the last
// backslash or colon is kept; then ToZipName, and leading "/" are dropped. EZipError when the
// result is empty or longer than 65535 bytes.
std::string NewEntryName(const std::string& Name, bool StoreRelativePath);

// The folder temporary files go to: $TMPDIR when it names a folder, else /tmp.
std::string TemporaryFolder();

// A new temporary file in TemporaryFolder(), open for reading and writing, that never has a
// name (O_TMPFILE; where the file system has none, a mkstemp name removed at once): its space
// is freed when the object goes or the process ends, however it ends, and a kill leaves
// nothing in the folder. FileName is what messages call it.
class TScratchFile {
public:
    TScratchFile();
    ~TScratchFile();
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    TFileStream& Stream() { return *FStream; }
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    std::unique_ptr<TFileStream> FStream;
};

// Scratch space for ExpectedSize bytes: memory up to Limit (MemoryLimit unless the caller
// names another), a temporary file above.
class TScratch {
public:
    static constexpr int64_t MemoryLimit = 1 << 20;
    explicit TScratch(int64_t ExpectedSize, int64_t Limit = MemoryLimit);
    TStream& Stream();

private:
    std::unique_ptr<TMemoryStream> FMemory;
    std::unique_ptr<TScratchFile> FFile;
};

// What a new entry records of its source besides name and data, as Info-ZIP does on Unix.
struct TSourceFacts {
    uint16_t DosAttributes = 0;  // the low 16 bits of the external attributes
    uint32_t UnixMode = 0;       // st_mode, in the upper 16 bits
    int64_t UnixTime = 0;        // modification time, seconds since 1970 UTC
};
// The facts of a source that is only a stream: a mode from the DOS attributes (see
// TTorvaEntries::AddStreamFast) and LastModified as local time.
TSourceFacts StreamFacts(uint16_t DosAttributes, TDateTime LastModified);

// Compressed data of a new entry, ready to be copied into an archive.
struct TPreparedData {
    uint16_t Method = 0;  // 8, or 0 for empty data; or the component's AddMethod
    uint32_t Crc = 0;
    uint64_t UnpackedSize = 0;
    uint64_t PackedSize = 0;
    std::unique_ptr<TScratch> Scratch;  // the raw deflate data
    uint16_t Flags = 0;                 // flag bits the method needs (LZMA: 2, the end marker)
    bool Encrypted = false;             // WinZip AES: method 99, Extra holds the AES field
    std::string Extra;
};

// With several compression threads, data of more than this is cut into blocks of
// DeflateBlockSize (each block costs a few bytes), small enough that a file of a few hundred
// KiB keeps several threads busy too. Smaller data goes through one stream: it spans too
// few blocks to gain.
constexpr int64_t ParallelDeflateMinimum = 128 << 10;
size_t DeflateBlockSize(int64_t Count, unsigned Threads);
// Bytes (not empty) deflated in one call at the zlib Level (see internal/whole_deflate.h): Data
// gets method 8, sizes, CRC-32 and the deflated bytes in a scratch in memory.
void DeflateBytes(const std::string& Bytes, int Level, TPreparedData& Data);

// Reads Count bytes of Source, deflates them through one raw zlib stream at Level into Out
// (OnProgress, when set, after each full output buffer) and returns their CRC-32.
uint32_t DeflateOneStream(TStream& Source, int64_t Count, TStream& Out, int Level,
                          const std::function<void(TCustomZlibStream&)>& OnProgress);

struct TSearchRec;
// What AddFile refuses of a file it found: a pipe or a device (EFOpenError).
void CheckAddable(const std::string& FileName, const TSearchRec& Found);
// The target of the symbolic link FileName that the search Found (not followed) describes:
// the data of its entry. EFOpenError when it cannot be read.
std::string LinkTarget(const std::string& FileName, const TSearchRec& Found);

// Sets the size of Stream to NewSize (larger than OldSize) and, for a file, reserves the
// disk blocks so that a full disk shows up here and not in a later write. On failure the
// old size is restored and the error passed on.
void GrowStream(TStream& Stream, int64_t OldSize, int64_t NewSize);
// For a file, reserves the disk blocks from From to To (EStreamError with the system's code
// when there is no room for them); the size stays.
void ReserveBlocks(TStream& Stream, int64_t From, int64_t To);

// True for the errors of a full disk or a file size limit (ENOSPC, EFBIG, EDQUOT).
bool IsOutOfRoom(const Exception& Error);

// Whether the entry's local record ends at or before Limit whatever its local header says
// (the most a header can hold besides the data), so that the header need not be read.
bool EndsWellBefore(const TTorvaEntriesEntry& Entry, uint64_t Limit);

// Runs Body. A read or write error that carries only the generic text ("Stream read error",
// "Stream write error") gets the system's reason added, such as "No space left on device".
template <class F>
decltype(auto) WithSystemReason(F&& Body) {
    try {
        return Body();
    } catch (const EWriteError& Error) {
        if (Error.SysError() == 0 || Error.Message() != "Stream write error") throw;
        throw EWriteError(Error.Message() + " (" + SystemReason(Error.SysError()) + ")", Error.SysError());
    } catch (const EReadError& Error) {
        if (Error.SysError() == 0 || Error.Message() != "Stream read error") throw;
        throw EReadError(Error.Message() + " (" + SystemReason(Error.SysError()) + ")", Error.SysError());
    }
}

class TArchiveWriter {
public:
    explicit TArchiveWriter(TTorvaEntries& Entries);

    TTorvaEntriesEntry* AddStream(const std::string& Name, const TSourceFacts& Facts, TStream& Source,
                                  TDateTime LastModified, TZipSaveMethod Method);
    void Remove(int Index);
    // Removes the entries at these indexes (ascending, each once) in one change: one
    // compaction sweep or one rebuild, one bridge, one pair of flushes. No change event. On
    // failure the archive and the collection hold every entry as before.
    void RemoveSet(const std::vector<int>& Indexes);
    // The work of TTorvaEntries::AddFileBatch (see there): Result receives what became of
    // each file; errors of the file being prepared end the batch in Result, errors of the
    // archive's writes are raised (the archive is then as before the batch).
    void AddBatch(const std::vector<TTorvaEntries::TFileToAdd>& Files, const std::function<void(size_t)>& OnFile,
                  const std::function<bool(const TTorvaEntries::TUnopenedFile&)>& OnUnopened,
                  TTorvaEntries::TBatchResult& Result);
    // Puts Record and Comment in place of the end record and everything behind it (a Zip64
    // end record before it stays as it is): all or nothing under a failed write, and behind a
    // bridge under a kill. A full disk fails before anything is overwritten; on any failure
    // later the old bytes go back. The component takes the new end record.
    void ReplaceEndRecord(const TEndOfCentralDir& Record, const std::string& Comment);

private:
    // A central directory, end record and comment, encoded and ready to be written.
    struct TTail {
        std::string Bytes;
        TDirectoryEnd Directory;
        TWrittenEnd Written;
        int64_t CentralDirOffset = 0;
        int64_t End = 0;  // position after the comment
    };
    // What describes the open archive besides the entries: enough to write its tail again
    // and to give the component back its state.
    struct TSnapshot {
        int64_t Size = 0;
        TDirectoryEnd End;          // the directory's values, 64-bit
        int64_t EndRecordsAt = 0;   // where the end records begin (the Zip64 one, if any)
        std::string EndRecords;     // their bytes and the comment's, as stored
        std::string Comment;        // the stored bytes
        bool Shifted = false;       // the stored offsets do not count data in front
        TTorva::TEndState Records;  // the component's state of the end records
    };
    // One local record inside a temporary file, and the entry it belongs to.
    struct TSpan {
        TTorvaEntriesEntry* Entry = nullptr;
        int64_t Offset = 0;
        int64_t Length = 0;
        TStream* From = nullptr;  // the stream it lies in, when not the temporary file itself
    };

    TStream& Zip();
    void RequireOpen() const;
    TSnapshot Snapshot();
    void Restore(const TSnapshot& Old);
    // The central headers of the first Count entries as they stand; FieldOffsets receives the
    // position of each header's offset field.
    // WideOffsets: every offset in the Zip64 extra field, so that any value can be patched in.
    std::string EncodeDirectory(size_t Count, std::vector<TOffsetField>* FieldOffsets = nullptr,
                                bool WideOffsets = false) const;
    // Appends the central headers of the entries from First up to End as they stand.
    void AppendDirectory(std::string& Out, size_t First, size_t End) const;
    // The bytes of the central headers from First to the end, about (for reserving room).
    size_t DirectoryBytesHint(size_t First = 0) const;
    // Leading: the central headers of the first entries, already encoded (as EncodeDirectory
    // gives them), the tail's first bytes: moved in when their buffer has room for the whole
    // tail, else copied into one that is allocated once at its full size; the rest are
    // encoded here.
    TTail BuildTail(int64_t CentralDirOffset, int EntriesDelta, const std::string& Comment, std::string Leading = {},
                    size_t LeadingCount = 0) const;
    // Appends to Tail.Bytes the end records and the comment for a directory of DirectorySize
    // bytes at Tail.CentralDirOffset, and fills in the rest of Tail.
    void AppendTailEnd(TTail& Tail, int64_t DirectorySize, int EntriesDelta, const std::string& Comment) const;
    // The bytes of the local records lie below this position.
    int64_t DirectoryStart() const { return FArchive.FEnd.CentralDirOffset; }
    void WriteTail(const TTail& Tail);
    // The component takes Tail's end records: what every commit of a new directory adopts.
    void CommitTail(const TTail& Tail);
    // The end records RebuildCentralDirectory and RebuildEndOfCentralDirectory wrote, as a
    // tail the component can take (after the copy-back put them in place).
    TTail RebuiltTail() const;
    // Whether a compaction can take out the entries at Indexes (ascending): the records it
    // moves (every one behind the first removed record) and those ahead of it that could reach
    // it have their local headers, lie apart in the file and end ahead of the central
    // directory, those ahead before the first removed record. Records further ahead are not
    // looked at, nor are the removed ones. Sizes receives the LocalRecordSize of the records
    // looked at, in the collection's order (-1 for the others).
    bool RecordsMovable(const std::vector<int>& Indexes, std::vector<int64_t>& Sizes);
    // The same for a gap at Gap that no entry of the collection holds (Removed: the entries
    // skipped, by index; empty for none).
    bool RecordsMovableFrom(uint64_t Gap, const std::vector<bool>& Removed, std::vector<int64_t>& Sizes);
    // New records may go where the central directory starts: the records' spans as the
    // directory gives them lie apart (see Overlapping), and no record runs into the
    // directory. Only the local headers of records that could reach it are read.
    bool RecordsEndBeforeDirectory();

    // A file of a batch, read and compressed, in its turn to be written.
    struct TReadyFile {
        size_t Index = 0;  // in the batch
        std::string StoredName;
        TSourceFacts Facts;
        TDateTime LastModified = 0;
        TPreparedData Data;
        TTorvaEntriesEntry* Replaces = nullptr;  // the entry the new one takes the place of
        TTorvaEntriesEntry* Entry = nullptr;
    };
    // The files of an add in their order: a batch's (TBatchFeed), or the one of a single add.
    class TFeed {
    public:
        virtual ~TFeed() = default;
        // The next file to write, or false when the add has ended (all done, or an error).
        virtual bool Next(TReadyFile& Out) = 0;
        // Ends the add at the file last taken: it and the files after it are not added.
        virtual void Stop(const std::string& Error) = 0;
    };
    class TBatchFeed;
    class TOneFile;
    // Admit: the entry a file replaces (none: it is a new name). Added: its new entry has
    // joined the collection.
    using TAdmit = std::function<TTorvaEntriesEntry*(const TReadyFile&)>;
    using TAdded = std::function<void(const TReadyFile&, TTorvaEntriesEntry&)>;
    // Entries taken out of the collection, with the index each had.
    using TRemoved = std::vector<std::pair<int, std::unique_ptr<TTorvaEntriesEntry>>>;
    // The one road of every add, single or batch: the new records are written and the entries
    // they replace leave the directory in the same change (the new directory is the commit),
    // so a kill, a failure or a full disk leaves the old set of entries or the new one. The
    // records of replaced entries are then closed up by a compaction that changes no entry.
    // Slots receives the new entry of each file in its order (none for a file skipped by
    // the feed); a slot whose entry a later file of the add replaced is set to none.
    void AppendFeed(TFeed& Feed, TZipSaveMethod Method, const TAdmit& Admit, const TAdded& Added,
                    std::vector<TTorvaEntriesEntry*>& Slots);
    TRemoved AppendInPlace(TFeed& Feed, const TAdmit& Admit, const TAdded& Added,
                           std::vector<TTorvaEntriesEntry*>& Slots);
    void AppendByRebuild(TFeed& Feed, const TAdmit& Admit, const TAdded& Added,
                         std::vector<TTorvaEntriesEntry*>& Slots);
    // Moves the entries Replaced names out of the collection (ascending by index).
    TRemoved TakeOut(const std::vector<TTorvaEntriesEntry*>& Replaced);
    // Closes up the records of entries that already left the directory: a compaction of the
    // archive as it stands (no entry changes), or a rebuild (Rebuild, or records that cannot
    // move in place). A failure whose undo
    // left the archive as it was is not passed on: the archive holds the new set either way.
    void CloseGaps(TRemoved& Dead, bool Rebuild);

    // Pool: deflate workers shared with other files of the same batch (null: the archive's
    // CompressionThreads started for this file alone).
    TPreparedData Prepare(TStream& Source, const std::string& StoredName, TDeflatePool* Pool = nullptr);
    TTorvaEntriesEntry& AppendEntry(const std::string& StoredName, const TSourceFacts& Facts, const TPreparedData& Data,
                                    uint32_t DosDateTime, uint64_t HeaderOffset);
    void WriteLocalRecord(TStream& Dest, const TTorvaEntriesEntry& Entry, const TPreparedData& Data);
    void PutBack(TRemoved& Removed);
    // Reads, in one pass, the local records still to be read (see DeferLocalHeaders) of the
    // entries the collection holds: a rebuild reads every record.
    void ReadDeferredHeaders();
    // Sizes: the LocalRecordSize of each entry the collection still holds.
    // AlreadyOut: the removed entries left the directory in an earlier step of the change
    // (a replacement); the undo then keeps them out.
    void Compact(TRemoved& Removed, const std::vector<int64_t>& Sizes, bool AlreadyOut = false);
    void RemoveByRebuild(TRemoved& Removed);

    // Copies the first NewSize bytes of Temp (a rebuilt archive, its end records in
    // FNewEndOfCentralDir and the like) over the archive, from the first byte that differs
    // from what the file holds (see StageCopy), then commits: the component takes
    // the rebuilt end records, and Place (when set) gives the entries their new offsets. If the
    // copy fails, writes an archive of the given records (taken from Temp, in this order)
    // and passes the error on.
    void CopyBack(TStream& Temp, int64_t NewSize, const std::vector<TSpan>& Fallback, const TSnapshot& Old,
                  const std::function<void()>& Place);
    void WriteFallback(TStream& Temp, const std::vector<TSpan>& Fallback, const TSnapshot& Old);
    void WriteOldTail(const TSnapshot& Old);
    // The undo of an in-place add: drops the entries from OldCount on and writes the old
    // directory back.
    void UndoAppend(size_t OldCount, const TSnapshot& Old);
    [[noreturn]] void FailUnrestored(std::exception_ptr Original, const std::exception& Second);

public:
    // Crash safety. A change that overwrites the records a reader depends on first puts a
    // bridge behind everything it will write: a central directory and, directly behind it,
    // the end records naming it and the comment, written in one go, that describe a readable
    // archive (the old one, or for a removal the new set of entries at their present places).
    // While the bridge is the end of the file every reader finds that archive, peers too
    // (they look for the directory right in front of the end record that names it); the
    // change then writes its records in their final places and cuts the file to its final
    // size, which drops the bridge and makes the final end record the one found. A kill at
    // any write leaves the old or the new archive; the layout of the finished file is
    // unchanged. With the archive's sync setting on, the bridge reaches the disk before
    // anything it stands in for is overwritten, so a power loss leaves old or new as well.
    // (Public for the sweeps of a compaction, which move the records the bridge names.)
    class TBridge {
    public:
        bool Placed = false;      // false: no room for it, the change goes without
        int64_t Position = 0;     // the bridge's central directory
        int64_t EndRecordAt = 0;  // its end records
        int64_t End = 0;          // the end of the file while the bridge stands

        // The bridge's directory as the offsets noted so far make it (whether written or not;
        // kept when the bridge could not be placed too).
        std::string& Directory() { return FDirectory; }
        // A compaction moves records the bridge names: entry number Field of its directory
        // names Offset from now on (in memory; Repoint writes it). Needs the offset fields
        // PlaceBridge was given.
        void Point(size_t Field, uint64_t Offset);
        // Writes the offsets noted since the last time and flushes (SyncPoint). The writes
        // never cross a page boundary of the file, but for a field that straddles one, which
        // goes alone: a write torn at a page boundary leaves every field whole, with its old
        // value or its new one.
        void Repoint();
        // Flushes the records written so far, then Repoint: an offset never reaches the disk
        // ahead of the record it names. Nothing when no offset was noted.
        void RepointAfterData();

    private:
        friend class TArchiveWriter;
        TArchiveWriter* FWriter = nullptr;
        std::string FDirectory;
        std::vector<TOffsetField> FFields;  // ascending
        std::vector<int64_t> FStarts;       // their positions
        int64_t FLow = INT64_MAX, FHigh = 0;
    };

private:
    // The one placement of a bridge, for every change: puts Directory (Entries entries), the
    // end records naming it at Position and the comment at Position, not below the end of the
    // file, in one write (or three, see WriteBridge); then reserves the disk blocks from the
    // end of the file before it up to Position (room for what the change will write in front
    // of it) and, with Flush, flushes. Not placed when there is no room for it, or when the
    // archive's offsets do not count data in front of it (a copy of its directory elsewhere
    // could not describe it); the file is then as before. Fields: the offset fields of
    // Directory, for a bridge whose offsets follow the records a compaction moves (Point).
    TBridge PlaceBridge(int64_t Position, std::string Directory, uint64_t Entries, const TSnapshot& Old,
                        bool Flush = true, std::vector<TOffsetField> Fields = {});
    // The same for a directory the caller keeps: copied once, with room for the end records.
    TBridge PlaceBridgeCopy(int64_t Position, const std::string& Directory, uint64_t Entries, const TSnapshot& Old,
                            bool Flush = true);
    // Writes Bytes (the bridge's directory, DirectorySize bytes, and its end records) at
    // Bridge.Position: in one write, or, where a torn write would hide the live end record
    // from readers, in three (see there).
    void WriteBridge(const TBridge& Bridge, const std::string& Bytes, size_t DirectorySize, const TSnapshot& Old,
                     bool Flush);
    // Cuts the file back to Size, dropping a bridge behind it.
    void DropBridge(int64_t Size);
    // Flushes the archive to disk when its sync setting is on: what was written before
    // reaches the disk before anything written after.
    void SyncPoint();
    // Flushes the records to disk, cuts the file to FinalSize (dropping the bridge), flushes.
    void Settle(int64_t FinalSize);
    // The last step of a change: Settle when a bridge stands; without one, cuts the file to
    // FinalSize if it is longer and flushes once (there is no bridge to keep in order).
    void Conclude(bool Bridged, int64_t FinalSize);
    // How a change's writes leave the file: whether a bridge stands behind them, the size the
    // settle cuts it to, and the last bytes the change wrote there (its end records and what
    // of the directory it has at hand), which the commit checks.
    struct TSettle {
        bool Bridged = false;
        int64_t FinalSize = 0;
        std::string_view Ending;
    };
    // The road of every change after its bridge, in one place. Writes puts the records in
    // place and says how to settle (nothing when it found nothing to write: false then, no
    // commit). The settle follows (Conclude), then the commit: Commit lets the component take
    // the new end records and offsets, and RequireUntouched checks that no other program
    // wrote meanwhile. On any failure of the writes or the settle, Undo writes back what the
    // change overwrote (from the snapshot, a journal, a fallback copy) and the failure passes
    // on; an undo that fails too reads the collection again and says so (FailUnrestored).
    bool CarryOut(const std::function<std::optional<TSettle>()>& Writes, const std::function<void()>& Undo,
                  const std::function<void()>& Commit);
    // The old archive's central directory as stored.
    std::string StoredDirectory(const TSnapshot& Old);
    // Copy-back: the new archive's records and a bridge to them, behind the old archive.
    // Same: the first bytes of the new archive that the file holds already, as they are; the
    // staged directory names the records among them where they lie, at the front, and the
    // copy-back leaves them alone.
    TBridge StageCopy(TStream& Temp, int64_t NewSize, const TSnapshot& Old, int64_t Same);
    // How many of the first Size bytes of Temp the archive file holds already, as they are.
    int64_t SamePrefix(TStream& Temp, int64_t Size);

    // The entry a new entry named StoredName replaces: the one of exactly that name, else,
    // only when none has it, the first one whose name matches ignoring case; -1 for none.
    int ReplacedIndex(const std::string& StoredName) const;

    TTorvaEntries& FEntries;
    TTorva& FArchive;
    // Other programs that take no lock. RequireFresh, right before the first byte of a change
    // that cannot be taken back: the file must still be the one the collection describes;
    // else the collection is read again and EArchiveChanged raised, nothing written. Later
    // calls in the same change pass. RequireUntouched, after the change: the file must have
    // the size the change left it and end in Ending, the last bytes the change wrote (its end
    // records and what of the directory it has at hand); else another program wrote during
    // the change, and the collection is read again and EArchiveChanged raised, the file left
    // as that program left it.
    void RequireFresh();
    void RequireUntouched(int64_t Size, std::string_view Ending = {});
    // The last bytes (up to 64 KiB) before Size of a rebuilt archive: what RequireUntouched
    // compares after its copy-back.
    static std::string EndOf(TStream& Built, int64_t Size);
    void ReadAgain();

    bool FReparsed = false;  // the collection was read again from the file (a failed undo, another writer)
    bool FFreshChecked = false;
};

}  // namespace torva
