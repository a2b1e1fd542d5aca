// Removing entries: one, or a batch with a single change event. Under FastSave the records
// behind the removed one move down in place (compaction); under RebuildAll, or when the
// last entry goes, the archive is rebuilt through a temporary file and read again.
#include "internal/EngineInternal.h"
#include "internal/RecordEncoding.h"
#include "internal/write_archive.h"

#include <algorithm>
#include <unordered_map>

// ---------------------------------------------------------------------------------------
// TTorvaEntries: the public calls
// ---------------------------------------------------------------------------------------

void TTorvaEntries::Remove(int Index) {
    torva::WithSystemReason([&] { torva::TArchiveWriter(*this).Remove(Index); });
}

void TTorvaEntries::RemoveBatch(std::vector<int>& IndexList) {
    if (IndexList.size() == 1) {
        Remove(IndexList[0]);
        return;
    }
    SortList(IndexList);
    TTorva& Archive = *FArchive;
    Archive.FBatchMode = true;
    try {
        // Largest index first, so that every index still names the entry it named at the start.
        for (auto It = IndexList.rbegin(); It != IndexList.rend(); ++It) Remove(*It);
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

constexpr int64_t MoveChunkSize = 1 << 20;

// One record that compaction moves down, and how far it got.
struct TMove {
    TTorvaEntriesEntry* Entry;
    int64_t Source;
    int64_t Target;  // below Source
    int64_t Length;
    int64_t Done = 0;     // bytes written at Target
    int64_t Pending = 0;  // bytes of the chunk after Done held in the buffer while it is written
};

void MoveDown(TStream& Zip, TMove& Move, std::vector<char>& Buffer) {
    while (Move.Done < Move.Length) {
        const int64_t Chunk = std::min<int64_t>(Move.Length - Move.Done, static_cast<int64_t>(Buffer.size()));
        ReadExactAt(Zip, Move.Source + Move.Done, Buffer.data(), Chunk);
        Move.Pending = Chunk;
        Zip.SetPosition(Move.Target + Move.Done);
        Zip.WriteBuffer(Buffer.data(), Chunk);
        Move.Done += Chunk;
        Move.Pending = 0;
    }
}

// Puts the record back at Source. Copying front to back toward lower offsets overwrote the
// front of the old place only with bytes that now stand at Target, and the chunk that was
// being written is still in the buffer.
void UndoMove(TStream& Zip, TMove& Move, std::vector<char>& Buffer) {
    if (Move.Pending > 0) {
        Zip.SetPosition(Move.Source + Move.Done);
        Zip.WriteBuffer(Buffer.data(), Move.Pending);
        Move.Pending = 0;
    }
    for (int64_t End = Move.Done; End > 0;) {  // back to front: the target lies below
        const int64_t Chunk = std::min<int64_t>(End, static_cast<int64_t>(Buffer.size()));
        const int64_t Start = End - Chunk;
        ReadExactAt(Zip, Move.Target + Start, Buffer.data(), Chunk);
        Zip.SetPosition(Move.Source + Start);
        Zip.WriteBuffer(Buffer.data(), Chunk);
        End = Start;
    }
    Move.Done = 0;
}

}  // namespace

void TArchiveWriter::Remove(int Index) {
    RequireOpen();
    FEntries.Items(Index);  // the index error, before anything changes
    const bool InPlace = FArchive.FSaveMethod == FastSave && FEntries.Count() > 1 && RecordsLieApart();

    auto& Items = FEntries.FItems;
    std::unique_ptr<TTorvaEntriesEntry> Removed = std::move(Items[static_cast<size_t>(Index)]);
    Items.erase(Items.begin() + Index);
    try {
        if (InPlace)
            Compact(Index, Removed);
        else
            RemoveByRebuild(Index, Removed);
    } catch (...) {
        // The archive still holds the entry (unless it had to be read again after a failed undo).
        if (Removed && !FReparsed) Items.insert(Items.begin() + Index, std::move(Removed));
        throw;
    }
    if (!FArchive.FBatchMode) FArchive.DoChange(zcRemoved);
}

void TArchiveWriter::Compact(int Index, std::unique_ptr<TTorvaEntriesEntry>& Removed) {
    const TSnapshot Old = Snapshot();
    const int64_t Gap = Removed->LocalOffset();

    // The records behind the gap, in the order they lie in the file, so that none is
    // overwritten before it has moved.
    std::vector<TTorvaEntriesEntry*> Behind;
    for (const auto& Item : FEntries.FItems)
        if (Item->LocalOffset() > static_cast<uint32_t>(Gap)) Behind.push_back(Item.get());
    std::stable_sort(Behind.begin(), Behind.end(),
                     [](const TTorvaEntriesEntry* A, const TTorvaEntriesEntry* B) {
                         return A->LocalOffset() < B->LocalOffset();
                     });
    std::vector<TMove> Moves;
    int64_t Write = Gap;
    int64_t Longest = 0;
    for (TTorvaEntriesEntry* Item : Behind) {
        const int64_t Length = LocalRecordSize(*Item);
        Moves.push_back({Item, Item->LocalOffset(), Write, Length});
        Write += Length;
        Longest = std::max(Longest, Length);
    }
    const auto SetOffsets = [&Moves](bool Moved) {
        for (const TMove& Move : Moves)
            Move.Entry->FCentralRecord.HeaderOffset = static_cast<uint32_t>(Moved ? Move.Target : Move.Source);
    };

    // The new directory holds the new offsets. Then the bytes from the gap up to the first
    // record that moves (or the directory) that the moves and the new directory will
    // overwrite: the removed record, kept until the removal is complete.
    TTail Tail;
    int64_t SavedLength = 0;
    std::unique_ptr<TScratch> Saved;
    std::vector<char> Buffer(static_cast<size_t>(std::clamp<int64_t>(Longest, 1, MoveChunkSize)));
    try {
        SetOffsets(true);
        Tail = BuildTail(Write, -1, Old.Comment);
        const int64_t RegionEnd =
            Moves.empty() ? static_cast<int64_t>(Old.EndOfCentralDir.CentralDirOffset) : Moves[0].Source;
        SavedLength = std::max<int64_t>(0, std::min(RegionEnd, Tail.End) - Gap);
        Saved = std::make_unique<TScratch>(SavedLength);
        CopyRange(Zip(), Gap, SavedLength, Saved->Stream());
    } catch (...) {
        SetOffsets(false);
        throw;
    }

    // The remaining entries at their present places go behind everything the compaction
    // writes (see TBridge). A record whose new place overlaps its old one is first copied
    // into room in front of the bridge, so that the bridge always names a whole copy of it.
    TBridge Bridge;
    std::unordered_map<const TTorvaEntriesEntry*, int64_t> FieldOf;
    int64_t HopRoom = 0;
    for (const TMove& Move : Moves)
        if (Move.Target + Move.Length > Move.Source) HopRoom = std::max(HopRoom, Move.Length);
    try {
        SetOffsets(false);
        std::vector<int64_t> Fields;
        const std::string Directory = EncodeDirectory(FEntries.FItems.size(), &Fields);
        SetOffsets(true);
        for (size_t i = 0; i < Fields.size(); ++i) FieldOf[FEntries.FItems[i].get()] = Fields[i];
        Bridge = BeginBridge(Old.Size + HopRoom, static_cast<int64_t>(Directory.size()), Old);
        if (Bridge.Placed) {
            try {
                FinishBridge(Bridge, Directory, static_cast<uint16_t>(FEntries.Count()), Old);
            } catch (const Exception& Error) {
                DropBridge(Old);
                if (!IsOutOfRoom(Error)) throw;
                Bridge.Placed = false;  // no room for it: the compaction goes without
            }
        }
    } catch (...) {
        SetOffsets(false);
        throw;
    }

    try {
        for (TMove& Move : Moves) {
            if (Bridge.Placed && Move.Target + Move.Length > Move.Source) {
                Zip().SetPosition(Old.Size);
                CopyRange(Zip(), Move.Source, Move.Length, Zip());
                PointBridge(Bridge, FieldOf[Move.Entry], static_cast<uint32_t>(Old.Size));
            }
            MoveDown(Zip(), Move, Buffer);
            if (Bridge.Placed) PointBridge(Bridge, FieldOf[Move.Entry], static_cast<uint32_t>(Move.Target));
        }
        WriteTail(Tail);
        if (Bridge.Placed)
            Settle(Tail.End);
        else if (Tail.End < Old.Size)
            Zip().SetSize(Tail.End);
    } catch (...) {
        const std::exception_ptr Original = std::current_exception();
        try {
            for (auto It = Moves.rbegin(); It != Moves.rend(); ++It) UndoMove(Zip(), *It, Buffer);
            Zip().SetPosition(Gap);
            CopyRange(Saved->Stream(), 0, SavedLength, Zip());
            SetOffsets(false);
            auto& Items = FEntries.FItems;
            Items.insert(Items.begin() + Index, std::move(Removed));
            WriteOldTail(Old);
        } catch (const std::exception& Second) {
            FailUnrestored(Original, Second);
        }
        std::rethrow_exception(Original);
    }
    CommitTail(Tail);
}

void TArchiveWriter::RemoveByRebuild(int Index, std::unique_ptr<TTorvaEntriesEntry>& Removed) {
    const TSnapshot Old = Snapshot();
    TScratchFile Temp;
    TStream& Out = Temp.Stream();
    FArchive.SaveToStream(Out);  // the collection no longer holds the removed entry
    const int64_t NewSize = Out.Position();

    // Behind the new archive, a spare copy of the removed record: should the copy-back fail,
    // an archive with every old entry can still be written from the temporary file.
    const int64_t Spare = NewSize;
    const int64_t SpareLength =
        std::max<int64_t>(0, std::min<int64_t>(LocalRecordSize(*Removed), Old.Size - Removed->LocalOffset()));
    Out.SetPosition(Spare);
    CopyRange(Zip(), Removed->LocalOffset(), SpareLength, Out);

    std::vector<TSpan> Fallback;
    const std::vector<uint32_t>& Offsets = FArchive.FLocalHeaderOffsets;
    const int Count = FEntries.Count();
    for (int i = 0; i < Count; ++i) {
        const int64_t Start = Offsets[static_cast<size_t>(i)];
        const int64_t End = i + 1 < Count ? static_cast<int64_t>(Offsets[static_cast<size_t>(i) + 1])
                                          : static_cast<int64_t>(FArchive.FNewEndOfCentralDir.CentralDirOffset);
        Fallback.push_back({FEntries.FItems[static_cast<size_t>(i)].get(), Start, End - Start});
    }
    Fallback.insert(Fallback.begin() + Index, TSpan{Removed.get(), Spare, SpareLength});

    CopyBack(Out, NewSize, Fallback, Old);
    Removed.reset();  // gone from the file now

    // Read the new file: every entry object is new, with its new offsets.
    FEntries.ParseZip(Zip());
    FArchive.FIsZipFile = FEntries.IsZipFile();
    if (!FArchive.FIsZipFile) throw EZipError("The rewritten archive could not be read again");
}

}  // namespace torva
