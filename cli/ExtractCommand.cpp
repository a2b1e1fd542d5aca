// extract: the entries with their folder structure below a folder, never outside it.
#include "CliCommon.h"
#include "Commands.h"
#include "OrderedWork.h"
#include "Format.h"
#include "Progress.h"
#include "ExtractionFolder.h"
#include "Password.h"
#include "Torva.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_set>
#include <vector>

namespace cli {
namespace {

// What a worker keeps from one entry to the next: the folder it wrote into last (the next
// entry usually lies in the same folder). Folders are only ever created here, never removed
// or replaced, so a folder opened once stays the folder of that path.
struct TWorkerCache {
    bool HasFolder = false;
    std::vector<std::string> Folders;
    ops::TUniqueFd Dir;
};

// The descriptor of the entry's folder chain, created when missing (see OpenFolders).
int EntryFolder(ops::TExtractionFolder& Folder, TWorkerCache& Cache, const std::vector<std::string>& Folders)
{
    if (!Cache.HasFolder || Cache.Folders != Folders) {
        Cache.HasFolder = false;
        Cache.Dir = Folder.OpenFolders(Folders);
        Cache.Folders = Folders;
        Cache.HasFolder = true;
    }
    return Cache.Dir.Get();
}

// One selected entry: where it goes and what came of it.
struct TItem {
    TTorvaEntriesEntry* Entry = nullptr;
    ops::TEntryTarget Target;
    bool Planned = false;  // a target was found and the engine can read the entry
    bool Ok = false;
    std::string Failure;   // why the entry was skipped
};

// Resolves the target and checks the entry before any work; false with Failure set when the
// entry is skipped.
bool Plan(TItem& Item)
{
    std::string Reason;
    if (!ops::ResolveEntryTarget(Item.Entry->FileName(), Item.Target, Reason)) {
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

// Writes the entry's data into a new file below the folder (a damaged one is removed again).
// Runs on a worker thread: the result goes into Item, nothing is printed.
void ExtractItem(ops::TExtractionFolder& Folder, TFileStream& Source, TWorkerCache& Cache, TItem& Item,
                 const TEntryDataHook& Hook)
{
    const TTorvaEntriesEntry& E = *Item.Entry;
    ops::TExtractResult Result;
    try {
        const auto Write = [&](TStream& Out) { ExtractEntryToStream(Source, E, Out, Hook); };
        Result = Folder.WriteFile(EntryFolder(Folder, Cache, Item.Target.Folders), Item.Target, E, Write,
                                  {.SetTimes = true, .OnExisting = {}});
    } catch (const ops::EOutsideFolder& Error) {
        Result = {ops::TOutcome::Outside, Error.what()};
    } catch (const std::exception& Error) {
        Item.Failure = Error.what();
        return;
    }
    if (Result.Outcome == ops::TOutcome::Outside)
        Item.Failure = "the target lies outside the extraction folder (" + Result.Reason + ")";
    else
        Item.Failure = Result.Reason;
    Item.Ok = Result.Ok();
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
    std::optional<ops::TExtractionFolder> Opened;
    try {
        Opened.emplace(Dir, true);
    } catch (const std::exception& Error) {
        throw CliError(Error.what());
    }
    ops::TExtractionFolder& Folder = *Opened;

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
        Item.Target = ops::TEntryTarget();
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
