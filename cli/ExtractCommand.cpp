// extract: the entries with their folder structure below a folder, never outside it.
#include "CliCommon.h"
#include "Commands.h"
#include "FdStream.h"
#include "OrderedWork.h"
#include "Format.h"
#include "Progress.h"
#include "SafePath.h"
#include "Password.h"
#include "Torva.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// What a worker keeps from one entry to the next: the folder it wrote into last (the next
// entry usually lies in the same folder) and the last modification time it converted.
// Folders are only ever created here, never removed or replaced, so a folder opened once
// stays the folder of that path.
struct TWorkerCache {
    bool HasFolder = false;
    std::vector<std::string> Folders;
    TUniqueFd Dir;
    bool HasTime = false;
    TDateTime Modified = 0;
    std::time_t Time = -1;
};

// The descriptor of the entry's folder chain, created when missing (see OpenFolders).
int EntryFolder(TExtractionFolder& Folder, TWorkerCache& Cache, const std::vector<std::string>& Folders)
{
    if (!Cache.HasFolder || Cache.Folders != Folders) {
        Cache.HasFolder = false;
        Cache.Dir = Folder.OpenFolders(Folders);
        Cache.Folders = Folders;
        Cache.HasFolder = true;
    }
    return Cache.Dir.Get();
}

// Local time as stored, to seconds since the epoch; -1 when it does not exist.
std::time_t LocalTime(TDateTime Value)
{
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
    DecodeDateTime(Value, Year, Month, Day, Hour, Minute, Second, Millisecond);
    std::tm Tm{};
    Tm.tm_year = Year - 1900;
    Tm.tm_mon = Month - 1;
    Tm.tm_mday = Day;
    Tm.tm_hour = Hour;
    Tm.tm_min = Minute;
    Tm.tm_sec = Second;
    Tm.tm_isdst = -1;
    // mktime reads and may reload the time zone: one thread at a time.
    static std::mutex TimeZone;
    std::lock_guard<std::mutex> Guard(TimeZone);
    return std::mktime(&Tm);
}

// The entry's modification time on the extracted file (local time, as stored).
void SetModificationTime(int Fd, TDateTime Value, TWorkerCache& Cache)
{
    if (Value == 0) return;
    if (!Cache.HasTime || Cache.Modified != Value) {
        Cache.Time = LocalTime(Value);
        Cache.Modified = Value;
        Cache.HasTime = true;
    }
    if (Cache.Time == static_cast<std::time_t>(-1)) return;
    struct timespec Times[2] = {{Cache.Time, 0}, {Cache.Time, 0}};
    ::futimens(Fd, Times);  // the data is what matters; a failure here is not an error
}

// One selected entry: where it goes and what came of it.
struct TItem {
    TTorvaEntriesEntry* Entry = nullptr;
    TEntryTarget Target;
    bool Planned = false;  // a target was found and the engine can read the entry
    bool Ok = false;
    std::string Failure;   // why the entry was skipped
};

// Resolves the target and checks the entry before any work; false with Failure set when the
// entry is skipped.
bool Plan(TItem& Item)
{
    std::string Reason;
    if (!ResolveEntryTarget(Item.Entry->FileName(), Item.Target, Reason)) {
        Item.Failure = Reason;
        return false;
    }
    Reason = UnreadableReason(*Item.Entry);
    if (!Reason.empty()) {
        Item.Failure = Reason;
        return false;
    }
    Item.Planned = true;
    return true;
}

// Whether the outcome could depend on the order of the entries: two entries for one file,
// or a file where another entry needs a folder. Such archives are extracted one entry after
// the other, so that the last of two equal names wins as it always has.
bool TargetsCollide(const std::vector<TItem>& Items)
{
    std::unordered_set<std::string> Files, Folders;
    for (const TItem& Item : Items) {
        if (!Item.Planned) continue;
        std::string Folder;
        for (const auto& Part : Item.Target.Folders) {
            Folder += Part;
            Folders.insert(Folder);
            Folder += '/';
        }
        if (!Files.insert(Item.Target.Joined()).second) return true;
    }
    for (const auto& File : Files)
        if (Folders.count(File)) return true;
    return false;
}

// Writes the entry's data into a new file below the folder; a file whose data failed is
// removed. Runs on a worker thread: the result goes into Item, nothing is printed.
void ExtractItem(TExtractionFolder& Folder, TFileStream& Source, TWorkerCache& Cache, TItem& Item,
                 const TEntryDataHook& Hook)
{
    const TTorvaEntriesEntry& E = *Item.Entry;
    try {
        const int Dir = EntryFolder(Folder, Cache, Item.Target.Folders);
        TUniqueFd File = Folder.CreateFile(Dir, Item.Target);
        std::string Failure;
        try {
            TFdStream Out(File.Release(), Item.Target.Joined(), true);
            ExtractEntryToStream(Source, E, Out, Hook);
            // The engine writes nothing for deflate data that ends early; the size and the
            // CRC-32 of what came out tell a damaged entry from a good one.
            if (Out.BytesWritten() != E.UnpackedSize() || !EntryCrcMatches(E, Out.WrittenCrc()))
                Failure = "the data is damaged (CRC-32 or size mismatch)";
            else
                SetModificationTime(Out.Handle(), E.LastModified(), Cache);
            Out.Close();
        } catch (const std::exception& Error) {
            if (Failure.empty()) Failure = Error.what();
        }
        if (!Failure.empty()) {
            ::unlinkat(Dir, Item.Target.File.c_str(), 0);
            Item.Failure = Failure;
            return;
        }
    } catch (const TOutsideError& Error) {
        Item.Failure = std::string("the target lies outside the extraction folder (") + Error.what() + ")";
        return;
    } catch (const std::exception& Error) {
        Item.Failure = Error.what();
        return;
    }
    Item.Ok = true;
}

}  // namespace

int CmdExtract(const TArgs& Args)
{
    ParsedArgs Parsed = ParseArgs(Args, WithPasswordOptions({{"-d", "--dir", true}, {"-j", "--jobs", true}}));
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    const std::string Path = Parsed.Positional[0];
    const std::vector<std::string> Patterns(Parsed.Positional.begin() + 1, Parsed.Positional.end());
    CheckPatterns(Patterns);
    const std::string Dir = Parsed.Value("-d").value_or(".");
    if (Dir.empty()) throw UsageError("the folder given with -d is empty");
    const std::optional<std::string> JobsValue = Parsed.Value("-j");
    unsigned Jobs = JobCount(JobsValue ? &*JobsValue : nullptr);

    const TReadOnlyArchive Archive = OpenForReading(Path);
    ApplyPassword(Parsed, *Archive.Zip);
    TExtractionFolder Folder(Dir);

    std::vector<bool> PatternUsed(Patterns.size(), false);
    std::vector<TItem> Items;
    TTorvaEntries& Entries = Archive.Zip->Entries();
    int64_t TotalBytes = 0;
    for (int I = 0; I < Entries.Count(); ++I) {
        TTorvaEntriesEntry& E = Entries.Items(I);
        bool Selected = Patterns.empty();
        for (size_t P = 0; P < Patterns.size(); ++P) {
            if (NameMatchesPattern(E.FileName(), Patterns[P])) {
                Selected = true;
                PatternUsed[P] = true;
            }
        }
        if (!Selected) continue;
        // Folder entries create nothing by themselves: their folders come with the files
        // inside them. A name ending in a separator is a folder whatever its attributes.
        const std::string& Name = E.FileName();
        if (E.IsDirectory() || (!Name.empty() && (Name.back() == '/' || Name.back() == '\\'))) continue;
        TItem& Item = Items.emplace_back();
        Item.Entry = &E;
        if (Plan(Item)) TotalBytes += E.UnpackedSize();
    }
    if (TargetsCollide(Items)) Jobs = 1;

    TWorkProgress Progress("extracting", TotalBytes);
    TOrderedWork Work;
    Work.Count = Items.size();
    Work.Jobs = static_cast<unsigned>(std::min<size_t>(Jobs, std::max<size_t>(Items.size(), 1)));
    const auto Sources = OpenSources(Path, Work.Jobs);
    std::vector<TWorkerCache> Caches(Work.Jobs);
    Work.Work = [&](unsigned Worker, size_t I) {
        TItem& Item = Items[I];
        if (!Item.Planned) return;
        TEntryDataHook Hook;
        if (Progress.Enabled()) {
            Hook = [&](int64_t Bytes) {
                Progress.Add(Bytes);
                if (Work.Jobs == 1) Progress.Show(Item.Entry->FileName());
            };
        }
        ExtractItem(Folder, *Sources[Worker], Caches[Worker], Item, Hook);
    };
    Work.Tick = [&](size_t Next) { Progress.Show(Items[Next].Entry->FileName()); };
    bool AllOk = true;
    Work.Report = [&](size_t I) {
        TItem& Item = Items[I];
        Progress.Clear();
        if (Item.Ok) {
            WriteOut("extracted: " + DisplayName(Item.Target.Joined()) + "\n");
        } else {
            AllOk = false;
            PrintError("skipped " + DisplayName(Item.Entry->FileName()) + ": " + Item.Failure);
        }
        Item.Target = TEntryTarget();
        Item.Failure.clear();
    };
    RunOrdered(Work);

    for (size_t P = 0; P < Patterns.size(); ++P) {
        if (!PatternUsed[P]) {
            PrintError("no entry matches '" + Patterns[P] + "'");
            AllOk = false;
        }
    }
    return AllOk ? ExitOk : ExitSomeFailed;
}

}  // namespace cli
