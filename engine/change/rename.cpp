// Renaming entries in one change: each renamed record is written anew under its new name
// behind the others, the new directory names it (the commit), and the old records are closed
// up afterwards, as the records of replaced entries are.
#include "internal/archive_writer.h"
#include "internal/byte_cursor.h"
#include "internal/change_guard.h"
#include "internal/engine_internal.h"
#include "internal/extra_fields.h"
#include "internal/record_encoding.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr uint16_t Utf8NameFlag = 0x0800;  // general purpose flag bit 11

// A name in a message: shortened, and a control character (a NUL would end the message's
// text) shown as "?".
std::string Quoted(const std::string& Name) {
    std::string Shown = Name.size() <= 80 ? Name : Name.substr(0, 77) + "...";
    for (char& C : Shown)
        if (static_cast<unsigned char>(C) < 0x20) C = '?';
    return "\"" + Shown + "\"";
}

bool EndsInSeparator(std::string_view Name) { return !Name.empty() && (Name.back() == '/' || Name.back() == '\\'); }

// Why NewName cannot name an entry (Folder: a folder entry), or "" when it can.
std::string UnsafeReason(const std::string& NewName, bool Folder) {
    if (NewName.empty()) return "the new name is empty";
    if (NewName.size() > 0xFFFF) return "the new name is longer than 65535 bytes";
    if (NewName.find('\0') != std::string::npos) return "the new name holds a NUL byte";
    const auto First = static_cast<unsigned char>(NewName[0]);
    if (First == '/' || First == '\\' ||
        (NewName.size() >= 2 && NewName[1] == ':' && ((First | 0x20) >= 'a' && (First | 0x20) <= 'z')))
        return "the new name is absolute";
    if (Folder && NewName.back() != '/') return "a folder's name ends in \"/\"";
    if (!Folder && EndsInSeparator(NewName)) return "a file's name cannot end in \"/\"";
    // Every part between separators is a name: none empty, none "." or "..".
    const std::string_view Parts(NewName.data(), NewName.size() - (Folder ? 1 : 0));
    for (size_t Start = 0;;) {
        const size_t End = std::min(Parts.find_first_of("/\\", Start), Parts.size());
        const std::string_view Part = Parts.substr(Start, End - Start);
        if (Part.empty()) return "the new name has an empty part";
        if (Part == "." || Part == "..") return "the new name has a \".\" or \"..\" part";
        if (End == Parts.size()) break;
        Start = End + 1;
    }
    return {};
}

// Each folder a name lies in, and for a folder entry the folder it is: "a/", "a/b/" for
// "a/b/c" (folded names, "/" between folders).
template <class F>
void ForEachFolderOf(std::string_view Folded, F&& Take) {
    for (size_t Pos = Folded.find('/'); Pos != std::string_view::npos; Pos = Folded.find('/', Pos + 1))
        Take(Folded.substr(0, Pos + 1));
}

// Bit 11 for a record that takes Name: set for a UTF-8 name beyond ASCII, cleared for one
// that is no UTF-8; an ASCII name keeps it only where the entry's comment needs it.
uint16_t Utf8FlagFor(const std::string& Name, const std::string& Comment, uint16_t Flags) {
    if (torva::IsNonAsciiUtf8(Name)) return Utf8NameFlag;
    const bool Ascii =
        std::all_of(Name.begin(), Name.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; });
    return Ascii && (Flags & Utf8NameFlag) && torva::IsNonAsciiUtf8(Comment) ? Utf8NameFlag : 0;
}

}  // namespace

void TTorvaEntries::Rename(int Index, const std::string& NewName) { RenameBatch({{Index, NewName}}); }

void TTorvaEntries::RenameBatch(const std::vector<TRenaming>& Renamings) {
    TTorva& Archive = *FArchive;
    if (!Archive.FIsZipFile || !Archive.FZipStream) throw EZipError("No archive is open");
    const torva::TChangeGuard Guard(Archive);
    std::vector<TRenaming> Work;
    std::unordered_set<int> Seen;
    for (const TRenaming& R : Renamings) {
        const TTorvaEntriesEntry& Entry = Items(R.Index);
        if (!Seen.insert(R.Index).second)
            throw EZipError("Cannot rename " + Quoted(Entry.FileName()) + " twice in one change");
        const std::string Reason = UnsafeReason(R.NewName, EndsInSeparator(Entry.FileName()));
        if (!Reason.empty())
            throw EZipError("Cannot rename " + Quoted(Entry.FileName()) + " to " + Quoted(R.NewName) + ": " + Reason);
        if (R.NewName != Entry.FileName()) Work.push_back(R);
    }
    if (Work.empty()) return;

    // The names as they will be: those of the other entries, exactly and folded, and the
    // folders they lie in; then the new names one by one against them and each other. An
    // entry that only changes its letter case meets only itself.
    std::vector<bool> Renamed(FItems.size(), false);
    for (const TRenaming& R : Work) Renamed[static_cast<size_t>(R.Index)] = true;
    std::unordered_map<std::string_view, int> Exact, Folded;
    std::unordered_set<std::string_view> OtherFolders;
    for (size_t I = 0; I < FItems.size(); ++I) {
        if (Renamed[I]) continue;
        Exact.emplace(FItems[I]->FileName(), static_cast<int>(I));
        Folded.emplace(FItems[I]->FoldedName(), static_cast<int>(I));
        ForEachFolderOf(FItems[I]->FoldedName(), [&](std::string_view F) { OtherFolders.insert(F); });
    }
    std::vector<std::string> NewFolded;
    NewFolded.reserve(Work.size());
    std::unordered_set<std::string_view> NewFolders;
    for (const TRenaming& R : Work) NewFolded.push_back(FoldCase(ToZipName(R.NewName)));
    for (const std::string& F : NewFolded)
        ForEachFolderOf(F, [&](std::string_view Folder) { NewFolders.insert(Folder); });
    std::unordered_map<std::string_view, size_t> Taken;  // folded new names, by renaming
    for (size_t I = 0; I < Work.size(); ++I) {
        const std::string& NewName = Work[I].NewName;
        const std::string& Fold = NewFolded[I];
        const std::string Refused = "Cannot rename " + Quoted(FItems[static_cast<size_t>(Work[I].Index)]->FileName()) +
                                    " to " + Quoted(NewName);
        if (Exact.count(NewName)) throw EZipError(Refused + ": an entry of that name exists");
        if (const auto It = Folded.find(Fold); It != Folded.end())
            throw EZipError(Refused + ": the entry " + Quoted(FItems[static_cast<size_t>(It->second)]->FileName()) +
                            " has that name in other letter case");
        if (const auto It = Taken.find(Fold); It != Taken.end())
            throw EZipError(Refused + ": " + Quoted(FItems[static_cast<size_t>(Work[It->second].Index)]->FileName()) +
                            " would take that name too");
        Taken.emplace(Fold, I);
        if (EndsInSeparator(NewName)) {
            // A folder entry takes a folder no other entry lies in, nor a file's name.
            if (OtherFolders.count(Fold)) throw EZipError(Refused + ": a folder of that name exists");
            if (Folded.count(std::string_view(Fold).substr(0, Fold.size() - 1)))
                throw EZipError(Refused + ": a file of that name exists");
        } else if (const std::string AsFolder = Fold + '/';
                   OtherFolders.count(AsFolder) || NewFolders.count(AsFolder)) {
            throw EZipError(Refused + ": a folder of that name exists");
        }
    }
    torva::WithSystemReason([&] { torva::TArchiveWriter(*this).RenameSet(Work); });
    Archive.DoChange(zcRenamed);
}

namespace torva {

namespace {

// What a renamed entry's record becomes: its new header, where its data and data
// descriptor lie now and where the record goes.
struct TRenamedRecord {
    int Index;
    TTorvaEntriesEntry* Entry;
    std::string Header;  // the old fixed part with the new flags and lengths, the name, the extra field
    int64_t From = 0, Length = 0;
    uint64_t At = 0;
    TCentralDirectoryFile Central;
    std::unique_ptr<TLocalFile> Local;
};

// Data up to this size is read into the write buffer; larger data is copied through the
// kernel where it can.
constexpr int64_t BufferedData = 64 << 10;
constexpr size_t WriteBuffer = 1 << 20;

}  // namespace

void TArchiveWriter::RenameSet(const std::vector<TTorvaEntries::TRenaming>& Renamings) {
    RequireOpen();
    if (FEntries.Overlapping())
        throw EZipError(
            "The entries of this archive overlap each other or its central directory (a possible zip "
            "bomb): it is not changed");
    const TSnapshot Old = Snapshot();
    const size_t Count = FEntries.FItems.size();
    // The new records go where the old directory begins; where a record runs into it, behind
    // the old end of the file (the old tail is closed up with the old records then).
    const int64_t Start = RecordsEndBeforeDirectory() ? Old.Records.CentralDirOffset : Old.Size;
    const std::string OldDirectory = EncodeDirectory(Count);

    std::vector<TRenamedRecord> Records;
    Records.reserve(Renamings.size());
    for (const auto& R : Renamings) {
        TTorvaEntriesEntry& Entry = *FEntries.FItems[static_cast<size_t>(R.Index)];
        TLocalFile Local;
        ReadEntryLocalRecord(Zip(), Entry, Local, true);
        if (Local.Signature != LocalFileSignature)
            throw EZipError("Cannot rename " + Quoted(Entry.FileName()) + ": its local header is missing");
        const int64_t HeaderSize = LocalHeaderSize(Local);
        const int64_t Offset = static_cast<int64_t>(Entry.LocalOffset());
        const int64_t Length = LocalRecordSize(Local, Entry.PackedSize()) - HeaderSize;
        if (Length < 0 || Offset + HeaderSize > Old.Size - Length)
            throw EZipError("The archive ends inside the data of " + Entry.FileName());

        TRenamedRecord Record{R.Index, &Entry, {}, Offset + HeaderSize, Length, 0, Entry.CentralRecord(), nullptr};
        TCentralDirectoryFile& Central = Record.Central;
        Central.Name = R.NewName;
        Central.NameLength = static_cast<uint16_t>(R.NewName.size());
        Central.Extra = WithoutExtraField(Central.Extra, UnicodePathTag);
        Central.ExtraLength = static_cast<uint16_t>(Central.Extra.size());
        Central.Flags = static_cast<uint16_t>((Central.Flags & ~Utf8NameFlag) |
                                              Utf8FlagFor(R.NewName, Central.Comment, Central.Flags));
        Local.Name = R.NewName;
        Local.NameLength = Central.NameLength;
        Local.Extra = WithoutExtraField(Local.Extra, UnicodePathTag);
        Local.ExtraLength = static_cast<uint16_t>(Local.Extra.size());
        Local.Flags = static_cast<uint16_t>((Local.Flags & ~Utf8NameFlag) | (Central.Flags & Utf8NameFlag));
        // The old header's fixed part as stored (a data descriptor's values stay where they
        // were), with the new flags and lengths.
        uint8_t Fixed[TLocalFile::FixedSize];
        ReadExactAt(Zip(), Offset, Fixed, sizeof Fixed);
        ByteWriter(Fixed + 6, 2).U16(Local.Flags);
        ByteWriter Lengths(Fixed + 26, 4);
        Lengths.U16(Local.NameLength);
        Lengths.U16(Local.ExtraLength);
        Record.Header.assign(reinterpret_cast<const char*>(Fixed), sizeof Fixed);
        Record.Header += Local.Name;
        Record.Header += Local.Extra;
        Record.Local = std::make_unique<TLocalFile>(std::move(Local));
        Records.push_back(std::move(Record));
    }
    // In the order the old records lie, so that the data is read front to back.
    std::sort(Records.begin(), Records.end(),
              [](const auto& A, const auto& B) { return A.Entry->LocalOffset() < B.Entry->LocalOffset(); });
    int64_t Position = Start;
    for (TRenamedRecord& Record : Records) {
        Record.At = static_cast<uint64_t>(Position);
        Position += static_cast<int64_t>(Record.Header.size()) + Record.Length;
    }

    RequireFresh();  // before the collection takes the new names
    // The entries take their new records; the old ones are kept for an undo, and their
    // places for closing them up.
    struct TWas {
        TCentralDirectoryFile Central;
        std::unique_ptr<TLocalFile> Local;
        bool LocalRead;
        uint64_t Offset;
    };
    std::vector<TWas> Was;
    Was.reserve(Records.size());
    TRemoved Dead;
    for (TRenamedRecord& Record : Records) {
        TTorvaEntriesEntry& E = *Record.Entry;
        Was.push_back(
            {std::move(E.FCentralRecord), std::move(E.FLocalRecord), E.FLocalRecordRead.load(), E.LocalOffset()});
        auto Gone = std::make_unique<TTorvaEntriesEntry>(FEntries);
        Gone->FLocalOffset = E.LocalOffset();
        Dead.push_back({Record.Index, std::move(Gone)});
        E.FCentralRecord = Record.Central;
        E.FLocalRecord = std::move(Record.Local);
        E.FLocalRecordRead.store(true);
        E.FFoldedName.reset();
        E.PlaceAt(Record.At);
    }
    FEntries.FOverlapping = -1;
    const auto PutBackNames = [&] {
        for (size_t I = 0; I < Records.size(); ++I) {
            TTorvaEntriesEntry& E = *Records[I].Entry;
            E.FCentralRecord = std::move(Was[I].Central);
            E.FLocalRecord = std::move(Was[I].Local);
            E.FLocalRecordRead.store(Was[I].LocalRead);
            E.FFoldedName.reset();
            E.PlaceAt(Was[I].Offset);
        }
        FEntries.FOverlapping = -1;
    };

    TTail Tail;
    try {
        Tail = BuildTail(Position, 0, Old.Comment);
    } catch (...) {
        PutBackNames();
        throw;
    }
    const auto Writes = [&]() -> std::optional<TSettle> {
        // Behind everything the change writes, the old directory: readers find the old
        // archive there until the new directory is in place (see TBridge).
        bool Bridged = !Old.Shifted && PlaceBridgeCopy(std::max(Old.Size, Tail.End), OldDirectory, Count, Old).Placed;
        // Without a bridge the whole size first: a full disk shows up before anything is
        // overwritten.
        if (!Bridged && Tail.End > Zip().Size()) GrowStream(Zip(), Zip().Size(), Tail.End);
        Zip().SetPosition(Start);
        std::string Pending;
        Pending.reserve(WriteBuffer + BufferedData);
        const auto Flush = [&] {
            WriteBytes(Zip(), Pending);
            Pending.clear();
        };
        for (const TRenamedRecord& Record : Records) {
            Pending += Record.Header;
            if (Record.Length <= BufferedData) {
                const size_t Size = Pending.size();
                Pending.resize(Size + static_cast<size_t>(Record.Length));
                ReadExactAt(Zip(), Record.From, Pending.data() + Size, Record.Length);
            } else {
                Flush();
                CopyRange(Zip(), Record.From, Record.Length, Zip());
            }
            if (Pending.size() >= WriteBuffer) Flush();
        }
        Flush();
        WriteTail(Tail);
        return TSettle{Bridged, Tail.End, Tail.Bytes};
    };
    const auto Undo = [&] {
        if (FReparsed) return;  // another program changed the file first: nothing was written
        PutBackNames();
        WriteOldTail(Old);
    };
    CarryOut(Writes, Undo, [&] { CommitTail(Tail); });
    // The change is made; what is left is to close up the old records.
    CloseGaps(Dead, FArchive.FSaveMethod == RebuildAll);
}

}  // namespace torva
