// extract: the entries with their folder structure below a folder, never outside it.
#include "CliCommon.h"
#include "Commands.h"
#include "OrderedWork.h"
#include "Format.h"
#include "Damage.h"
#include "PipeArchive.h"
#include "FdStream.h"
#include "Progress.h"
#include "EntryFacts.h"
#include "ExtractionFolder.h"
#include "FolderExtraction.h"
#include "Password.h"
#include "ShownNames.h"
#include "Torva.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace cli {
namespace {

// One selected entry: where it goes and what came of it.
struct TItem {
    TTorvaEntriesEntry* Entry = nullptr;
    ops::TEntryKind Kind = ops::TEntryKind::File;
    ops::TEntryTarget Target;  // a folder entry's folder is Target.Folders with Target.File
    bool Planned = false;      // a target was found and the engine can read the entry
    bool Ok = false;
    bool Kept = false;     // an existing file was kept
    bool Outside = false;  // refused: it would lie or lead outside the folder
    std::string Failure;   // why the entry was skipped
    std::string Warning;   // extracted, but the archive disagrees with itself about it
};

// What happens to a file that is already there.
enum class TOverwrite {
    Always,  // -o
    Never,   // -n: kept quietly
    Skip,    // neither, and no terminal to ask: kept, and said so
    Ask,     // neither, on a terminal: the user answers for each file, or for all
};

// Answers the folder's question for each existing file; asks on the terminal under Ask.
class TOverwritePolicy {
public:
    explicit TOverwritePolicy(TOverwrite Mode) : FMode(Mode) {}
    TOverwrite Mode() const { return FMode; }

    ops::TExisting operator()(const ops::TEntryTarget& Target) {
        std::lock_guard<std::mutex> Guard(FLock);
        if (FMode == TOverwrite::Always) return ops::TExisting::Replace;
        if (FMode != TOverwrite::Ask) return ops::TExisting::Keep;
        for (;;) {
            std::fprintf(stderr, "replace %s? [y]es, [n]o, [A]ll, [N]one: ", DisplayName(Target.Joined()).c_str());
            std::fflush(stderr);
            std::string Answer;
            if (!std::getline(std::cin, Answer)) {
                FMode = TOverwrite::Never;  // no more answers: keep the rest
                return ops::TExisting::Keep;
            }
            if (Answer == "y" || Answer == "yes") return ops::TExisting::Replace;
            if (Answer == "n" || Answer == "no") return ops::TExisting::Keep;
            if (Answer == "A") {
                FMode = TOverwrite::Always;
                return ops::TExisting::Replace;
            }
            if (Answer == "N") {
                FMode = TOverwrite::Never;
                return ops::TExisting::Keep;
            }
        }
    }

private:
    std::mutex FLock;
    TOverwrite FMode;
};

// Resolves the target and checks the entry before any work; false with Failure set when the
// entry is skipped.
bool Plan(TItem& Item, bool JunkPaths) {
    std::string Reason;
    Item.Kind = ops::KindOf(*Item.Entry);
    const std::string Name = ops::ExtractName(*Item.Entry);
    // -j: folder entries make nothing; the rest lands in the folder itself.
    if (JunkPaths && Item.Kind == ops::TEntryKind::Folder) return false;
    if (Item.Kind == ops::TEntryKind::Folder) {
        auto Parts = ops::ResolveInside(Name, Reason, ops::NameSeparators(*Item.Entry));
        if (!Parts) {
            Item.Failure = Reason;
            Item.Outside = true;
            return false;
        }
        if (Parts->empty()) return false;  // the folder itself: nothing to make
        Item.Target.File = Parts->back();
        Parts->pop_back();
        Item.Target.Folders = std::move(*Parts);
        Item.Planned = true;
        return true;
    }
    if (!ops::ResolveEntryTarget(Name, Item.Target, Reason, ops::NameSeparators(*Item.Entry))) {
        Item.Failure = Reason;
        Item.Outside = true;
        return false;
    }
    if (JunkPaths) Item.Target.Folders.clear();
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
bool TargetsCollide(const std::vector<TItem>& Items) {
    std::unordered_set<std::string> Files, Folders;
    for (const TItem& Item : Items) {
        if (!Item.Planned) continue;
        std::string Folder;
        for (const auto& Part : Item.Target.Folders) {
            Folder += Part;
            Folders.insert(Folder);
            Folder += '/';
        }
        if (Item.Kind == ops::TEntryKind::Folder)
            Folders.insert(Item.Target.Joined());
        else if (!Files.insert(Item.Target.Joined()).second)
            return true;
    }
    for (const auto& File : Files)
        if (Folders.count(File)) return true;
    return false;
}

// What came of the entry's extraction (Error set: what stopped it), into Item. Source is the
// archive as the thread that wrote the entry reads it.
void Record(TItem& Item, TStream& Source, ops::TExtractResult Result, std::exception_ptr Error) {
    const TTorvaEntriesEntry& E = *Item.Entry;
    if (Error) {
        try {
            std::rethrow_exception(Error);
        } catch (const ops::EOutsideFolder& Raised) {
            Result = {ops::TOutcome::Outside, Raised.what()};
        } catch (const std::exception& Raised) {
            Item.Failure = ReadErrorText(Raised.what());
            return;
        }
    }
    Item.Outside = Result.Outcome == ops::TOutcome::Outside;
    Item.Kept = Result.Outcome == ops::TOutcome::Kept;
    if (Item.Outside)
        Item.Failure = "the target lies outside the extraction folder (" + Result.Reason + ")";
    else if (Result.Outcome == ops::TOutcome::Damaged)
        // Read again to tell the stored and the computed CRC-32 (or sizes).
        Item.Failure = DamageReason(Source, E, "CRC-32 or size mismatch");
    else
        Item.Failure = Result.Reason;
    Item.Ok = Result.Ok();
    if (Item.Ok) {
        try {
            Item.Warning = LocalNameMismatch(Source, E);
        } catch (const std::exception& Raised) {
            Item.Warning = Raised.what();
        }
    }
}

// The entry's data read from Source, with Hook told of every piece.
ops::TDataWriter WriterFrom(TStream& Source, const TTorvaEntriesEntry& Entry, TEntryDataHook Hook = {}) {
    return [&Source, &Entry, Hook = std::move(Hook)](TStream& Out) { ExtractEntryToStream(Source, Entry, Out, Hook); };
}

// What one entry came to, for the person: true when nothing went wrong.
bool ReportItem(TItem& Item, TOverwrite Mode) {
    bool Good = true;
    if (Item.Ok) {
        if (Verbosity() >= 0) WriteOut("extracted: " + DisplayName(Item.Target.Joined()) + "\n");
        if (!Item.Warning.empty()) {
            PrintError("warning: " + DisplayName(Item.Target.Joined()) + ": " + DisplayName(Item.Warning));
            Good = false;
        }
    } else if (Item.Kept && Mode == TOverwrite::Skip) {
        PrintError("skipped " + DisplayName(Item.Target.Joined()) + ": it exists (-o overwrites, -n keeps quietly)");
        Good = false;
    } else if (Item.Kept) {
        if (Verbosity() >= 0) WriteOut("kept: " + DisplayName(Item.Target.Joined()) + " (it exists)\n");
    } else if (Item.Planned || !Item.Failure.empty()) {
        // The reason may quote a link's target, which is the archive's text too.
        PrintError("skipped " + DisplayName(ops::ShownEntryName(*Item.Entry)) + ": " + DisplayName(Item.Failure));
        Good = false;
    }
    Item.Target = ops::TEntryTarget();
    Item.Failure.clear();
    Item.Warning.clear();
    return Good;
}

// -p: the data of the selected files, one after the other, to standard output, as unzip -p
// writes it; nothing else goes there. A damaged entry is named on standard error.
int ExtractToOutput(const TReadOnlyArchive& Archive) {
    bool AllOk = true;
    std::fflush(stdout);
    ops::TFdStream Out(STDOUT_FILENO, "standard output", false);
    TTorvaEntries& Entries = Archive.Zip->Entries();
    for (int I = 0; I < Entries.Count(); ++I) {
        const TTorvaEntriesEntry& E = Entries.Items(I);
        if (E.IsDirectory()) continue;
        const std::string Unreadable = UnreadableReason(E);
        if (!Unreadable.empty()) {
            PrintError("skipped " + DisplayName(E.FileName()) + ": " + Unreadable);
            AllOk = false;
            continue;
        }
        TCrcCount Checked(&Out);
        try {
            ExtractEntryToStream(*Archive.Stream, E, Checked);
        } catch (const EWriteError&) {
            throw;
        } catch (const std::exception& Error) {
            PrintError(DisplayName(E.FileName()) + ": " + ReadErrorText(Error.what()));
            AllOk = false;
            continue;
        }
        const uint64_t Size = static_cast<uint64_t>(Checked.Size);
        if (Size != E.UnpackedSize() || !EntryCrcMatches(E, Checked.Crc)) {
            PrintError(DisplayName(E.FileName()) + ": " + MismatchText(E, Checked.Crc, Size));
            AllOk = false;
        }
    }
    return AllOk ? ExitOk : ExitSomeFailed;
}

}  // namespace

int CmdExtract(const TArgs& Args) {
    std::vector<OptionSpec> Specs = WithPasswordOptions(SelectionOptions);
    Specs.insert(Specs.end(), {{"-d", "--dir", true},
                               {"-o", "--overwrite", false},
                               {"-n", "--never-overwrite", false},
                               {"-j", "--junk-paths", false},
                               {"-p", "--pipe", false}});
    ParsedArgs Parsed = ParseArgs(Args, Specs);
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    const std::string Path = Parsed.Positional[0];
    TSelection Selection =
        SelectionOf(Parsed, std::vector<std::string>(Parsed.Positional.begin() + 1, Parsed.Positional.end()));
    const std::string Dir = Parsed.Value("-d").value_or(".");
    if (Dir.empty()) throw UsageError("the folder given with -d is empty");
    const bool JunkPaths = Parsed.Has("-j");
    const std::optional<std::string> JobsValue = Parsed.Value("-J");
    unsigned Jobs = JobCount(JobsValue ? &*JobsValue : nullptr);
    if (Parsed.Has("-o") && Parsed.Has("-n")) throw UsageError("-o and -n exclude each other");
    if (Parsed.Has("-p") && Parsed.Has("-d")) throw UsageError("-p and -d exclude each other");
    TOverwritePolicy Policy(Parsed.Has("-o")   ? TOverwrite::Always
                            : Parsed.Has("-n") ? TOverwrite::Never
                            // Standard input that holds the archive or names answers no question.
                            : ::isatty(STDIN_FILENO) == 1 && Path != "-" && !Parsed.Has("-@") ? TOverwrite::Ask
                                                                                              : TOverwrite::Skip);
    // The questions come one at a time, between the files.
    if (Policy.Mode() == TOverwrite::Ask) Jobs = 1;
    const ops::TExtractOptions Options{
        .SetTimes = true, .SetModes = true, .OnExisting = [&Policy](const ops::TEntryTarget& T) { return Policy(T); }};

    if (IsPipeArchive(Path)) {
        if (Parsed.Has("-P") || Parsed.Has("--password-file"))
            throw UsageError("encrypted entries are not read from a pipe");
        if (Parsed.Has("-p")) return WritingStandardOutput([&] { return ExtractPipeToOutput(Path, Selection); });
        return ExtractPipe(Path, Selection,
                           {.Dir = Dir,
                            .JunkPaths = JunkPaths,
                            .OnExisting = [&Policy](const ops::TEntryTarget& T) { return Policy(T); },
                            .QuietKept = Policy.Mode() == TOverwrite::Never,
                            .AskedOrForced = Policy.Mode() != TOverwrite::Skip});
    }
    // With patterns, only the entries they select are built.
    // Patterns select by the names as they are shown (see ops::ShownText).
    const TReadOnlyArchive Archive =
        OpenForReading(Path, Selection.Everything() && !Selection.Excludes()
                                 ? TTorvaEntries::TNameFilter()
                                 : TTorvaEntries::TNameFilter([&Selection](std::string_view Stored) {
                                       std::string Decoded;  // only for a name that is no UTF-8
                                       return Selection.Selects(ops::ShownText(Stored, Decoded));
                                   }));
    ApplyPassword(Parsed, *Archive.Zip);
    if (Parsed.Has("-p")) {
        const int Code = WritingStandardOutput([&] { return ExtractToOutput(Archive); });
        return ReportUnusedPatterns(Selection) ? Code : ExitSomeFailed;
    }
    std::optional<ops::TExtractionFolder> Opened;
    try {
        Opened.emplace(Dir, true);
    } catch (const std::exception& Error) {
        throw CliError(Error.what());
    }
    ops::TExtractionFolder& Folder = *Opened;

    std::vector<TItem> Items;
    TTorvaEntries& Entries = Archive.Zip->Entries();
    int64_t TotalBytes = 0;
    for (int I = 0; I < Entries.Count(); ++I) {
        TTorvaEntriesEntry& E = Entries.Items(I);
        TItem& Item = Items.emplace_back();
        Item.Entry = &E;
        if (Plan(Item, JunkPaths) && Item.Kind == ops::TEntryKind::File) TotalBytes += E.UnpackedSize();
    }
    if (TargetsCollide(Items)) Jobs = 1;

    TWorkProgress Progress("extracting", TotalBytes);
    TOrderedWork Work;
    Work.Count = Items.size();
    Work.Jobs = static_cast<unsigned>(std::min<size_t>(Jobs, std::max<size_t>(Items.size(), 1)));
    const auto Sources = OpenSources(Path, Work.Jobs);
    std::vector<ops::TFolderCache> Caches(Work.Jobs);
    ops::TFolderExtraction Extraction(Folder, Options);
    Work.Work = [&](unsigned Worker, size_t I) {
        TItem& Item = Items[I];
        if (!Item.Planned) return;
        const TEntryDataHook Hook = Progress.Hook(Item.Entry->FileName(), Work.Jobs);
        ops::TExtractResult Result;
        std::exception_ptr Error;
        try {
            const auto Now = Extraction.Put(I, *Item.Entry, Item.Target,
                                            WriterFrom(*Sources[Worker], *Item.Entry, Hook), Caches[Worker]);
            if (!Now) return;  // a link: made and told at Finish
            Result = *Now;
        } catch (...) {
            Error = std::current_exception();
        }
        Record(Item, *Sources[Worker], Result, Error);
    };
    Work.Tick = [&](size_t Next) { Progress.Show(Items[Next].Entry->FileName()); };
    bool AllOk = true;
    int Outside = 0;
    const auto Report = [&](TItem& Item) {
        Outside += Item.Outside ? 1 : 0;
        AllOk = ReportItem(Item, Policy.Mode()) && AllOk;
    };
    Work.Report = [&](size_t I) {
        TItem& Item = Items[I];
        if (Item.Planned && Item.Kind == ops::TEntryKind::Link) return;  // made and told at Finish
        Progress.Clear();
        Report(Item);
    };
    RunOrdered(Work);
    std::unordered_map<const TTorvaEntriesEntry*, TItem*> Links;
    for (TItem& Item : Items)
        if (Item.Planned && Item.Kind == ops::TEntryKind::Link) Links.emplace(Item.Entry, &Item);
    Extraction.Finish(
        [&](TTorvaEntriesEntry& Entry, const ops::TExtractResult& Result, std::exception_ptr Error) {
            TItem& Item = *Links.at(&Entry);
            Record(Item, *Sources[0], Result, Error);
            Report(Item);
        },
        [&](TTorvaEntriesEntry& Entry) { return WriterFrom(*Sources[0], Entry); });
    if (Outside > 0)
        PrintError(std::to_string(Outside) + (Outside == 1 ? " entry was" : " entries were") +
                   " not extracted: the name or the link leads outside " + DisplayName(Dir));

    AllOk = ReportUnusedPatterns(Selection) && AllOk;
    if (Verbosity() > 0) {
        size_t Done = 0;
        for (const TItem& Item : Items) Done += Item.Ok ? 1 : 0;
        WriteOut(std::to_string(Done) + (Done == 1 ? " entry" : " entries") + " extracted\n");
    }
    return AllOk ? ExitOk : ExitSomeFailed;
}

}  // namespace cli
