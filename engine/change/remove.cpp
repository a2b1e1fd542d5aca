// Removing entries: one, or a batch with a single change event. Under FastSave the records
// behind the first removed one move down in place (compaction), every surviving record at
// most once in one ascending sweep; under RebuildAll, or when the last entry goes, the
// archive is rebuilt once through a temporary file and read again.
#include "internal/change_guard.h"
#include "internal/engine_internal.h"
#include "internal/record_encoding.h"
#include "internal/archive_writer.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

// ---------------------------------------------------------------------------------------
// TTorvaEntries: the public calls
// ---------------------------------------------------------------------------------------

void TTorvaEntries::Remove(int Index) {
    const torva::TChangeGuard Guard(*FArchive);
    torva::WithSystemReason([&] { torva::TArchiveWriter(*this).Remove(Index); });
}

namespace {

// The entries a sorted index list names, as removing them one by one from the largest
// index down would: a repeated index names, the second time, the entry that has moved into
// its place. Stops at the first index outside the collection as it would then stand, and
// returns it in Bad (INT_MIN when there is none).
std::vector<int> ResolveBatch(const std::vector<int>& Sorted, int Count, int& Bad) {
    std::vector<bool> Gone(static_cast<size_t>(Count), false);
    std::vector<int> Originals;
    Bad = INT_MIN;
    int Left = Count;
    for (auto It = Sorted.rbegin(); It != Sorted.rend(); ++It) {
        if (*It < 0 || *It >= Left) {
            Bad = *It;
            break;
        }
        // Every entry removed so far stood at this index or above, so the entry here now is
        // the first one still present from the index on.
        int Original = *It;
        while (Gone[static_cast<size_t>(Original)]) ++Original;
        Gone[static_cast<size_t>(Original)] = true;
        Originals.push_back(Original);
        --Left;
    }
    std::sort(Originals.begin(), Originals.end());
    return Originals;
}

}  // namespace

void TTorvaEntries::RemoveBatch(std::vector<int>& IndexList) {
    if (IndexList.size() == 1) {
        Remove(IndexList[0]);
        return;
    }
    SortList(IndexList);
    const torva::TChangeGuard Guard(*FArchive);  // one lock and one check for the whole batch
    TTorva& Archive = *FArchive;
    Archive.FBatchMode = true;
    try {
        int Bad;
        const std::vector<int> Originals = ResolveBatch(IndexList, Count(), Bad);
        if (!Originals.empty()) torva::WithSystemReason([&] { torva::TArchiveWriter(*this).RemoveSet(Originals); });
        if (Bad != INT_MIN) Items(Bad);  // the index error, after the removals it follows
    } catch (...) {
        Archive.FBatchMode = false;
        throw;
    }
    Archive.FBatchMode = false;
    Archive.DoChange(zcBatchRemoved);
}

void TTorvaEntries::SortList(std::vector<int>& List) {
    // Ascending as unsigned 32-bit values (a negative index sorts last); equal items keep
    // their order.
    std::stable_sort(List.begin(), List.end(),
                     [](int A, int B) { return static_cast<uint32_t>(A) < static_cast<uint32_t>(B); });
}

// ---------------------------------------------------------------------------------------
// The writer
// ---------------------------------------------------------------------------------------

namespace torva {

namespace {

constexpr int64_t MoveBufferSize = 8 << 20;  // the most a step moves
// The most a window moves with flushes: a quarter of all bytes moved, between 8 and 32 MiB.
// Larger windows spend less time in flushes (deleting from a 559 MiB archive: 1.05 s with
// 8 MiB, 0.82 s with 32 MiB); the two rooms stay a small part of the archive.
constexpr int64_t WindowMinimum = 8 << 20, WindowMaximum = 32 << 20;
// Records that move down at least this far go in windows no longer than that distance, each
// straight to its new place: every byte is written once, for a pair of flushes a window. Below
// it the flushes of many small windows would cost more than writing the bytes twice.
constexpr int64_t StraightDistance = 4 << 20;
// The undo bytes of a compaction stay in memory up to this size.
constexpr int64_t UndoMemoryLimit = 64 << 20;

// The buffer of the moves, left uninitialised (every byte is read into it before use) and
// at most 4 MiB: zeroing and faulting in a large buffer cost more than the extra calls.
class TMoveBuffer {
public:
    explicit TMoveBuffer(int64_t Wanted)
        : FSize(std::clamp<int64_t>(Wanted, 1, 4 << 20)), FData(new char[static_cast<size_t>(FSize)]) {}
    char* data() { return FData.get(); }
    int64_t size() const { return FSize; }

private:
    int64_t FSize;
    std::unique_ptr<char[]> FData;
};

// The undo bytes of a compaction in memory, its pages mapped in one go (on this kind of
// machine a third cheaper than a fault for each page as the bytes arrive).
class TUndoMemory {
public:
    explicit TUndoMemory(int64_t Size) : FSize(static_cast<size_t>(Size)) {
        if (FSize == 0) return;
        void* Mapped =
            ::mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (Mapped == MAP_FAILED) throw std::bad_alloc();
        FData = static_cast<char*>(Mapped);
    }
    ~TUndoMemory() {
        if (FData) ::munmap(FData, FSize);
    }
    TUndoMemory(const TUndoMemory&) = delete;
    TUndoMemory& operator=(const TUndoMemory&) = delete;
    char* data() { return FData; }

private:
    size_t FSize;
    char* FData = nullptr;
};

// One write of the compaction's journal: Length bytes from Source down to Target, and how
// far it got. The bytes are read from From: Source itself, or a copy of them in the room.
struct TStep {
    int64_t Source;
    int64_t Target;  // below Source
    int64_t Length;
    int64_t From;
    int64_t Done = 0;     // bytes written at Target
    int64_t Pending = 0;  // bytes of the chunk after Done held in the buffer while it is written
};

// With Writeback, each piece of this size starts for the disk as soon as it is written, so
// that the disk writes it while the next one is copied and the flush that follows waits
// only for the last pieces (measured on the middle delete of a 30 MiB archive: the flushes
// of its two windows of 8 MiB took 4 ms each, most of it after the copy had ended).
constexpr int64_t WritebackPiece = 1 << 20;

void MoveDown(TStream& Zip, TStep& Step, TMoveBuffer& Buffer, bool Writeback) {
    // Ranges that lie apart go through the kernel; the rest, and an overlapping move, through
    // the buffer.
    const int64_t Piece = Writeback ? WritebackPiece : Step.Length;
    while (Step.Done < Step.Length) {
        const int64_t Before = Step.Done;
        KernelCopy(Zip, Step.From, Zip, Step.Target, std::min(Step.Length, Before + Piece), Step.Done);
        if (Step.Done == Before) break;
        if (Writeback) StartWriteback(Zip, Step.Target + Before, Step.Done - Before);
    }
    while (Step.Done < Step.Length) {
        const int64_t Chunk = std::min<int64_t>(Step.Length - Step.Done, Buffer.size());
        ReadExactAt(Zip, Step.From + Step.Done, Buffer.data(), Chunk);
        Step.Pending = Chunk;
        Zip.SetPosition(Step.Target + Step.Done);
        Zip.WriteBuffer(Buffer.data(), Chunk);
        if (Writeback) StartWriteback(Zip, Step.Target + Step.Done, Chunk);
        Step.Done += Chunk;
        Step.Pending = 0;
    }
}

// Puts the bytes back at Source. Copying front to back toward lower offsets overwrote the
// front of the old place only with bytes that now stand at Target, and the chunk that was
// being written is still in the buffer.
void UndoStep(TStream& Zip, TStep& Step, TMoveBuffer& Buffer) {
    if (Step.Pending > 0) {
        Zip.SetPosition(Step.Source + Step.Done);
        Zip.WriteBuffer(Buffer.data(), Step.Pending);
        Step.Pending = 0;
    }
    for (int64_t End = Step.Done; End > 0;) {  // back to front: the target lies below
        const int64_t Chunk = std::min<int64_t>(End, Buffer.size());
        const int64_t Start = End - Chunk;
        ReadExactAt(Zip, Step.Target + Start, Buffer.data(), Chunk);
        Zip.SetPosition(Step.Source + Start);
        Zip.WriteBuffer(Buffer.data(), Chunk);
        End = Start;
    }
    Step.Done = 0;
}

// A survivor that moves down, and its place in the directory.
struct TMove {
    TTorvaEntriesEntry* Entry;
    int64_t Source, Target, Length;
    size_t Field = 0;
};

// What a sweep works with: the moves in ascending order, the bridge (none: the change goes
// without), where the room in front of the bridge begins, and the end of the new
// directory; the journal and the buffer of the moves.
struct TSweep {
    TStream& Zip;
    const std::vector<TMove>& Moves;
    TArchiveWriter::TBridge* Pointers;
    int64_t RoomAt, TailEnd;
    std::vector<TStep>& Journal;
    TMoveBuffer& Buffer;
    bool Writeback = false;  // the sweep flushes: start each piece's writeback early

    void Move(int64_t Source, int64_t Target, int64_t Length) { MoveFrom(Source, Source, Target, Length); }
    void MoveFrom(int64_t From, int64_t Source, int64_t Target, int64_t Length) {
        Journal.push_back({Source, Target, Length, From});
        MoveDown(Zip, Journal.back(), Buffer, Writeback);
    }
    // Copies Length bytes from Source to To (the room), nothing journaled: the room holds
    // nothing the archive needs.
    void CopyToRoom(int64_t Source, int64_t Length, int64_t To) {
        const int64_t Piece = Writeback ? WritebackPiece : Length;
        for (int64_t Done = 0; Done < Length;) {
            const int64_t Count = std::min(Piece, Length - Done);
            Zip.SetPosition(To + Done);
            CopyRange(Zip, Source + Done, Count, Zip);
            if (Writeback) StartWriteback(Zip, To + Done, Count);
            Done += Count;
        }
    }
};

// Without flushes: step by step. Records that lie one behind the other and fit in the
// distance they move go down together in one step; a record that overlaps its own new place
// hops through the room. A moved record's new offset reaches the bridge before anything
// overwrites its old place (or its hop copy). The room: the largest record that hops.
int64_t StepRoom(const std::vector<TMove>& Moves) {
    int64_t Room = 0;
    for (const TMove& M : Moves)
        if (M.Target + M.Length > M.Source) Room = std::max(Room, M.Length);
    return Room;
}

void SweepInSteps(TSweep& S) {
    const auto& Moves = S.Moves;
    int64_t Unpointed = INT64_MAX;  // lowest old place still named by the bridge after its record moved
    bool HopInUse = false;
    for (size_t i = 0; i < Moves.size();) {
        const TMove& First = Moves[i];
        const int64_t Distance = First.Source - First.Target;
        if (First.Length > Distance) {
            if (S.Pointers) {
                if (HopInUse) S.Pointers->Repoint();
                S.Zip.SetPosition(S.RoomAt);
                CopyRange(S.Zip, First.Source, First.Length, S.Zip);
                S.Pointers->Point(First.Field, static_cast<uint64_t>(S.RoomAt));
                S.Pointers->Repoint();
                Unpointed = INT64_MAX;
                HopInUse = true;
            }
            S.Move(First.Source, First.Target, First.Length);
            if (S.Pointers) S.Pointers->Point(First.Field, static_cast<uint64_t>(First.Target));
            ++i;
            continue;
        }
        size_t End = i + 1;
        int64_t Length = First.Length;
        while (End < Moves.size() && Moves[End].Source == First.Source + Length &&
               Length + Moves[End].Length <= std::min<int64_t>(Distance, MoveBufferSize))
            Length += Moves[End++].Length;
        if (S.Pointers && First.Target + Length > Unpointed) {
            S.Pointers->Repoint();
            Unpointed = INT64_MAX;
        }
        S.Move(First.Source, First.Target, Length);
        if (S.Pointers) {
            for (size_t j = i; j < End; ++j) S.Pointers->Point(Moves[j].Field, static_cast<uint64_t>(Moves[j].Target));
            Unpointed = std::min(Unpointed, First.Source);
        }
        i = End;
    }
    if (S.Pointers && S.TailEnd > Unpointed) S.Pointers->Repoint();
}

// With flushes (each update of the bridge's directory reaches the disk after the records it
// names and before what it stood for is overwritten), window by window, so that the flushes
// do not come at every step. A window (8 to 32 MiB, or one larger record) whose new places
// lie clear of its old ones goes straight down. Any other is copied into one of two rooms
// and the bridge points at the copies; in the next round, while the next window is copied
// into the other room (or goes straight down), it moves down from its copy, however its new
// places overlap its old ones. One pair of flushes a round: the records, then the offsets.
// Where the records move far (StraightDistance), the windows are cut to the distance, so
// that all go straight but a record longer than the distance it moves, which goes alone.
struct TWindow {
    size_t First, End;  // moves
    int64_t Start, Length;
};

bool GoesStraight(const std::vector<TMove>& Moves, const TWindow& W);

std::vector<TWindow> Windows(const std::vector<TMove>& Moves) {
    int64_t Largest = 0, Moved = 0;
    for (const TMove& M : Moves) Largest = std::max(Largest, M.Length), Moved += M.Length;
    const int64_t Limit = std::max(Largest, std::clamp(Moved / 4, WindowMinimum, WindowMaximum));
    std::vector<TWindow> Result;
    for (size_t i = 0; i < Moves.size();) {
        // The distance only grows along the sweep, so a window no longer than the distance
        // of its first record lies clear of its new places.
        const int64_t Distance = Moves[i].Source - Moves[i].Target;
        const int64_t Bound =
            Distance >= StraightDistance ? std::max(Moves[i].Length, std::min(Limit, Distance)) : Limit;
        TWindow W{i, i + 1, Moves[i].Source, Moves[i].Length};
        while (W.End < Moves.size() && Moves[W.End].Source + Moves[W.End].Length - W.Start <= Bound) ++W.End;
        W.Length = Moves[W.End - 1].Source + Moves[W.End - 1].Length - W.Start;
        Result.push_back(W);
        i = W.End;
    }
    return Result;
}

// The size of each of the two rooms, one behind the other: the longest window that does not
// go straight.
int64_t RoomSize(const std::vector<TMove>& Moves, const std::vector<TWindow>& All) {
    int64_t Room = 0;
    for (const TWindow& W : All)
        if (!GoesStraight(Moves, W)) Room = std::max(Room, W.Length);
    return Room;
}

int64_t WindowRoom(const std::vector<TMove>& Moves) { return 2 * RoomSize(Moves, Windows(Moves)); }

bool GoesStraight(const std::vector<TMove>& Moves, const TWindow& W) {
    const TMove& Last = Moves[W.End - 1];
    return Last.Target + Last.Length <= W.Start;
}

// Moves a window's records down, reading them at From (their old places or a copy of them);
// records that lie one behind the other and move the same distance go together.
void WindowDown(TSweep& S, const TWindow& W, int64_t From) {
    const auto& Moves = S.Moves;
    for (size_t i = W.First; i < W.End;) {
        const TMove& First = Moves[i];
        size_t End = i + 1;
        int64_t Length = First.Length;
        while (End < W.End && Moves[End].Source == First.Source + Length && Moves[End].Target == First.Target + Length)
            Length += Moves[End++].Length;
        S.MoveFrom(From + First.Source - W.Start, First.Source, First.Target, Length);
        if (S.Pointers)
            for (size_t j = i; j < End; ++j) S.Pointers->Point(Moves[j].Field, static_cast<uint64_t>(Moves[j].Target));
        i = End;
    }
}

void SweepInWindows(TSweep& S) {
    const auto& Moves = S.Moves;
    const std::vector<TWindow> All = Windows(Moves);
    const int64_t Room = RoomSize(Moves, All);
    const TWindow* Held = nullptr;  // the window whose copies the bridge names, in room HeldAt
    int64_t HeldAt = 0;
    int NextRoom = 0;
    for (const TWindow& W : All) {
        // The held window's old places are free, and its new ones lie below this window. It
        // goes first, so that the journal stays in ascending order for the undo.
        if (Held) WindowDown(S, *Held, HeldAt);
        Held = nullptr;
        const bool Straight = GoesStraight(Moves, W);
        if (!S.Pointers || Straight) {
            // Without a bridge the records move in place; nothing names them meanwhile.
            WindowDown(S, W, W.Start);
        } else {
            // The other room than the held window's: nothing the bridge names lies there.
            const int64_t At = S.RoomAt + NextRoom * Room;
            S.CopyToRoom(W.Start, W.Length, At);
            for (size_t j = W.First; j < W.End; ++j)
                S.Pointers->Point(Moves[j].Field, static_cast<uint64_t>(At + Moves[j].Source - W.Start));
        }
        if (!S.Pointers) continue;
        S.Pointers->RepointAfterData();
        if (!Straight) {
            Held = &W;
            HeldAt = S.RoomAt + NextRoom * Room;
            NextRoom ^= 1;
        }
    }
    if (Held) WindowDown(S, *Held, HeldAt);
    // The new directory overwrites no copy the bridge names, unless it reaches the rooms.
    if (S.Pointers && S.TailEnd > S.RoomAt) S.Pointers->RepointAfterData();
}

}  // namespace

void TArchiveWriter::Remove(int Index) {
    RequireOpen();
    FEntries.Items(Index);  // the index error, before anything changes
    RemoveSet({Index});
    if (!FArchive.FBatchMode) FArchive.DoChange(zcRemoved);
}

void TArchiveWriter::RemoveSet(const std::vector<int>& Indexes) {
    RequireOpen();
    for (int Index : Indexes) FEntries.Items(Index);
    std::vector<int64_t> Sizes;
    const bool InPlace = FArchive.FSaveMethod == FastSave && FEntries.Count() > static_cast<int>(Indexes.size()) &&
                         RecordsMovable(Indexes, Sizes);
    if (!InPlace) ReadDeferredHeaders();

    // Out of the collection first; back in at their places if the file keeps them.
    auto& Items = FEntries.FItems;
    TRemoved Removed;
    std::vector<int64_t> KeptSizes;
    {
        std::vector<std::unique_ptr<TTorvaEntriesEntry>> Kept;
        Kept.reserve(Items.size() - Indexes.size());
        if (InPlace) KeptSizes.reserve(Kept.capacity());
        size_t Next = 0;
        for (size_t i = 0; i < Items.size(); ++i) {
            if (Next < Indexes.size() && static_cast<size_t>(Indexes[Next]) == i) {
                Removed.push_back({static_cast<int>(i), std::move(Items[i])});
                ++Next;
            } else {
                Kept.push_back(std::move(Items[i]));
                if (InPlace) KeptSizes.push_back(Sizes[i]);
            }
        }
        Items = std::move(Kept);
    }
    try {
        if (InPlace)
            Compact(Removed, KeptSizes);
        else
            RemoveByRebuild(Removed);
    } catch (...) {
        // The archive still holds the entries (unless it had to be read again after a failed undo).
        if (!FReparsed) PutBack(Removed);
        throw;
    }
}

void TArchiveWriter::PutBack(TRemoved& Removed) {
    auto& Items = FEntries.FItems;
    for (auto& [Index, Entry] : Removed)
        if (Entry) Items.insert(Items.begin() + Index, std::move(Entry));
    Removed.clear();
}

bool TArchiveWriter::RecordsMovable(const std::vector<int>& Indexes, std::vector<int64_t>& Sizes) {
    const auto& Items = FEntries.FItems;
    std::vector<bool> Removed(Items.size(), false);
    uint64_t Gap = UINT64_MAX;
    for (int Index : Indexes) {
        Removed[static_cast<size_t>(Index)] = true;
        Gap = std::min(Gap, Items[static_cast<size_t>(Index)]->LocalOffset());
    }
    return RecordsMovableFrom(Gap, Removed, Sizes);
}

bool TArchiveWriter::RecordsMovableFrom(uint64_t Gap, const std::vector<bool>& Removed, std::vector<int64_t>& Sizes) {
    const auto& Items = FEntries.FItems;
    Sizes.assign(Items.size(), -1);
    std::vector<size_t> Looked;
    std::vector<TTorvaEntriesEntry*> Unread;  // opened with DeferLocalHeaders: read here in one pass, left unread
    std::vector<size_t> UnreadAt;
    for (size_t i = 0; i < Items.size(); ++i) {
        TTorvaEntriesEntry& Item = *Items[i];
        if ((!Removed.empty() && Removed[i]) || EndsWellBefore(Item, Gap)) continue;
        Looked.push_back(i);
        if (!Item.FLocalRecordRead) {
            Unread.push_back(&Item);
            UnreadAt.push_back(i);
        } else if (Item.LocalRecord().Signature != LocalFileSignature) {
            return false;
        } else {
            Sizes[i] = LocalRecordSize(Item);
        }
    }
    bool Missing = false;
    if (!Unread.empty())
        ReadLocalHeaders(
            Zip(), Unread,
            [&](size_t I, TLocalFile& Record) {
                if (Record.Signature != LocalFileSignature)
                    Missing = true;
                else
                    Sizes[UnreadAt[I]] = LocalRecordSize(Record, Unread[I]->PackedSize());
            },
            false);
    if (Missing) return false;
    std::vector<std::pair<int64_t, int64_t>> Ranges;
    Ranges.reserve(Looked.size());
    for (size_t i : Looked) {
        const auto Start = static_cast<int64_t>(Items[i]->LocalOffset());
        const int64_t End = Sizes[i] > INT64_MAX - Start ? INT64_MAX : Start + Sizes[i];
        // A record ahead of the gap that reaches into it would be overwritten.
        if (static_cast<uint64_t>(Start) <= Gap && static_cast<uint64_t>(End) > Gap) return false;
        Ranges.emplace_back(Start, End);
    }
    std::sort(Ranges.begin(), Ranges.end());
    int64_t PreviousEnd = 0;
    for (const auto& [Start, End] : Ranges) {
        if (Start < PreviousEnd || End > DirectoryStart()) return false;
        PreviousEnd = End;
    }
    return true;
}

void TArchiveWriter::ReadDeferredHeaders() {
    std::vector<TTorvaEntriesEntry*> Unread;
    for (const auto& Item : FEntries.FItems)
        if (!Item->FLocalRecordRead) Unread.push_back(Item.get());
    if (Unread.empty()) return;
    ReadLocalHeaders(Zip(), Unread,
                     [&Unread](size_t I, TLocalFile& Record) { Unread[I]->AdoptLocalRecord(std::move(Record)); });
}

void TArchiveWriter::CloseGaps(TRemoved& Dead, bool Rebuild) {
    uint64_t Gap = UINT64_MAX;
    for (const auto& Item : Dead) Gap = std::min(Gap, Item.second->LocalOffset());
    std::vector<int64_t> Sizes;
    try {
        if (!Rebuild && RecordsMovableFrom(Gap, {}, Sizes)) {
            Compact(Dead, Sizes, true);
        } else {
            // Records that cannot move in place: the archive is written anew, with the
            // entries it has.
            TRemoved None;
            ReadDeferredHeaders();
            RemoveByRebuild(None);
        }
    } catch (const std::exception&) {
        // Undone: the records stay where they are, and the directory names the new set.
        if (FReparsed) throw;
    }
    Dead.clear();
}

void TArchiveWriter::Compact(TRemoved& Removed, const std::vector<int64_t>& Sizes, bool AlreadyOut) {
    const TSnapshot Old = Snapshot();
    const int Delta = AlreadyOut ? 0 : -static_cast<int>(Removed.size());
    uint64_t Gap = UINT64_MAX;
    for (const auto& Item : Removed) Gap = std::min(Gap, Item.second->LocalOffset());

    // Every survivor behind the first gap, in the order the records lie in the file, goes
    // down to follow the one before it: gaps behind the first removed record disappear, a gap
    // ahead of it remains.
    std::vector<TMove> Moves;
    for (size_t i = 0; i < FEntries.FItems.size(); ++i) {
        TTorvaEntriesEntry* Item = FEntries.FItems[i].get();
        if (Item->LocalOffset() > Gap)
            Moves.push_back({Item, static_cast<int64_t>(Item->LocalOffset()), 0, Sizes[i], i});
    }
    std::stable_sort(Moves.begin(), Moves.end(), [](const TMove& A, const TMove& B) { return A.Source < B.Source; });
    auto Write = static_cast<int64_t>(Gap);
    for (TMove& Move : Moves) {
        Move.Target = Write;
        Write += Move.Length;
    }
    const bool Windowed = FArchive.FSyncWrites;
    const int64_t HopRoom = Windowed ? WindowRoom(Moves) : StepRoom(Moves);
    const auto SetOffsets = [&Moves](bool Moved) {
        for (const TMove& Move : Moves) Move.Entry->PlaceAt(static_cast<uint64_t>(Moved ? Move.Target : Move.Source));
    };

    // The directory of the remaining entries at their present places: the bridge's. Where
    // every offset in it takes 4 bytes, the new directory is the same with the new offsets
    // written in, and is not encoded again; else it is encoded with the new offsets.
    const size_t Count = FEntries.FItems.size();
    std::vector<TOffsetField> Fields;
    std::string Directory;
    bool Patched = true;
    TTail Tail;
    Tail.CentralDirOffset = Write;
    // Then the bytes from the gap on that the moves and the new directory will overwrite and
    // that no survivor holds (the removed records, the gaps between records): kept until the
    // removal is complete, to put back on failure.
    struct THole {
        int64_t Offset, Length, Saved;
    };
    std::vector<THole> Holes;
    std::unique_ptr<TUndoMemory> SavedInMemory;
    std::unique_ptr<TScratchFile> SavedInFile;
    try {
        // A record copied into the room at the old end of the file is pointed at there: past
        // 4 GiB every offset of the bridge's directory takes 8 bytes, so any value fits.
        Directory = EncodeDirectory(Count, &Fields, Old.Size + HopRoom >= static_cast<int64_t>(0xFFFFFFFF));
        for (const TOffsetField& Field : Fields) Patched = Patched && !Field.Wide;
        if (Patched) {
            AppendTailEnd(Tail, static_cast<int64_t>(Directory.size()), Delta, Old.Comment);
        } else {
            SetOffsets(true);
            Tail = BuildTail(Write, Delta, Old.Comment);
            SetOffsets(false);
        }
        const int64_t Limit = std::min<int64_t>(Tail.End, Old.Records.CentralDirOffset);
        auto Cursor = static_cast<int64_t>(Gap);
        int64_t Total = 0;
        const auto Hole = [&](int64_t From, int64_t To) {
            To = std::min(To, Limit);
            if (To > From) Holes.push_back({From, To - From, Total}), Total += To - From;
        };
        for (const TMove& Move : Moves) {
            Hole(Cursor, Move.Source);
            Cursor = Move.Source + Move.Length;
        }
        Hole(Cursor, Limit);
        if (Total <= UndoMemoryLimit) {
            SavedInMemory = std::make_unique<TUndoMemory>(Total);
            for (const THole& H : Holes) ReadExactAt(Zip(), H.Offset, SavedInMemory->data() + H.Saved, H.Length);
        } else {
            SavedInFile = std::make_unique<TScratchFile>();
            for (const THole& H : Holes) CopyRange(Zip(), H.Offset, H.Length, SavedInFile->Stream());
        }
    } catch (...) {
        SetOffsets(false);
        throw;
    }

    // The remaining entries at their present places go behind everything the compaction
    // writes (see TBridge); the bridge's offsets follow the records as they move.
    TBridge Bridge;
    try {
        RequireFresh();
        Bridge = PlaceBridge(Old.Size + HopRoom, std::move(Directory), Count, Old, true, std::move(Fields));
    } catch (...) {
        if (!FReparsed) SetOffsets(false);  // read again: the moves name entries that are gone
        throw;
    }
    // The new directory and end records, in one write. The bridge's directory names every
    // record at its new place once the sweep is done; without a bridge the new offsets are
    // written into it here.
    const auto WriteNewTail = [&] {
        if (!Patched) return WriteTail(Tail);
        if (!Bridge.Placed)
            for (const TMove& Move : Moves) Bridge.Point(Move.Field, static_cast<uint64_t>(Move.Target));
        std::string& Bytes = Bridge.Directory();
        Bytes += Tail.Bytes;
        Zip().SetPosition(Tail.CentralDirOffset);
        WriteBytes(Zip(), Bytes);
    };

    // One ascending sweep.
    std::vector<TStep> Journal;
    Journal.reserve(Moves.size());
    TMoveBuffer Buffer(Write - static_cast<int64_t>(Gap));
    CarryOut(
        [&] {
            TSweep Sweep{Zip(),  Moves,   Bridge.Placed ? &Bridge : nullptr, Old.Size, Tail.End, Journal,
                         Buffer, Windowed};
            if (Windowed)
                SweepInWindows(Sweep);
            else
                SweepInSteps(Sweep);
            WriteNewTail();
            return std::optional<TSettle>(TSettle{Bridge.Placed, Tail.End, Tail.Bytes});
        },
        [&] {
            for (auto It = Journal.rbegin(); It != Journal.rend(); ++It) UndoStep(Zip(), *It, Buffer);
            for (const THole& H : Holes) {
                Zip().SetPosition(H.Offset);
                if (SavedInMemory)
                    Zip().WriteBuffer(SavedInMemory->data() + H.Saved, H.Length);
                else
                    CopyRange(SavedInFile->Stream(), H.Saved, H.Length, Zip());
            }
            if (!AlreadyOut) PutBack(Removed);
            WriteOldTail(Old);
        },
        [&] {
            SetOffsets(true);
            CommitTail(Tail);
        });
}

void TArchiveWriter::RemoveByRebuild(TRemoved& Removed) {
    const TSnapshot Old = Snapshot();
    TScratchFile Temp;
    TStream& Out = Temp.Stream();
    FArchive.SaveToStream(Out);  // the collection no longer holds the removed entries
    const int64_t NewSize = Out.Position();

    std::vector<TSpan> Fallback;
    const std::vector<uint64_t>& Offsets = FArchive.FLocalHeaderOffsets;
    const int Count = FEntries.Count();
    for (int i = 0; i < Count; ++i) {
        const auto Start = static_cast<int64_t>(Offsets[static_cast<size_t>(i)]);
        const int64_t End =
            i + 1 < Count ? static_cast<int64_t>(Offsets[static_cast<size_t>(i) + 1]) : FArchive.FNewCentralDirOffset;
        Fallback.push_back({FEntries.FItems[static_cast<size_t>(i)].get(), Start, End - Start});
    }
    // Behind the new archive, spare copies of the removed records: should the copy-back
    // fail, an archive with every old entry can still be written from the temporary file.
    Out.SetPosition(NewSize);
    for (const auto& [Index, Entry] : Removed) {
        const int64_t Spare = Out.Position();
        const int64_t Length = std::max<int64_t>(
            0, std::min<int64_t>(LocalRecordSize(*Entry), Old.Size - static_cast<int64_t>(Entry->LocalOffset())));
        CopyRange(Zip(), static_cast<int64_t>(Entry->LocalOffset()), Length, Out);
        Fallback.insert(Fallback.begin() + Index, TSpan{Entry.get(), Spare, Length});
    }

    CopyBack(Out, NewSize, Fallback, Old, {});
    Removed.clear();  // gone from the file now

    // Read the new file: every entry object is new, with its new offsets.
    FEntries.ParseZip(Zip());
    FArchive.FIsZipFile = FEntries.IsZipFile();
    if (!FArchive.FIsZipFile) throw EZipError("The rewritten archive could not be read again");
}

}  // namespace torva
