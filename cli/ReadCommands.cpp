// The commands that only read an archive: list, info, test, cat.
#include "CliCommon.h"
#include "EntryFacts.h"
#include "Commands.h"
#include "FdStream.h"
#include "TestReport.h"
#include "Format.h"
#include "Password.h"
#include "Json.h"
#include "Damage.h"
#include "PipeArchive.h"
#include "OrderedWork.h"
#include "Progress.h"
#include "ShownNames.h"
#include "Torva.h"
#include "TorvaJoined.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>
#include <unistd.h>

namespace cli {
namespace {

// The archive, then the patterns of the entries to take (with -x, -C and -@: see SelectionOf).
TSelection PatternsAfterArchive(const ParsedArgs& Parsed) {
    // Checked first, because the range below starts at begin() + 1 and needs at least one
    // positional argument.
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    return SelectionOf(Parsed, std::vector<std::string>(Parsed.Positional.begin() + 1, Parsed.Positional.end()));
}

// The collection's filter for a selection: none when it takes every entry.
TTorvaEntries::TNameFilter FilterOf(TSelection& Selection) {
    // An empty function stands for no filter, and TListing tests for it before a call. Exclusions
    // need a filter even when no pattern narrows the choice.
    if (Selection.Everything() && !Selection.Excludes()) return {};
    // By the names as they are shown (see ops::ShownText), decoded only when they are no UTF-8.
    return [&Selection](std::string_view Stored) {
        // ShownText may return a view into Decoded, so the string has to live until Selects has
        // returned. The lambda holds Selection by reference: the selection must outlive the
        // filter.
        std::string Decoded;
        return Selection.Selects(ops::ShownText(Stored, Decoded));
    };
}

// The entries a listing shows, in directory order, each passed to Show. An archive file is
// read and checked whole with no entry kept, then read once more with every record through
// one reused entry (TTorvaEntries::VisitCentralDirectory): a listing of a million entries
// costs the memory of its output, not of a million entries. An archive on a pipe holds the
// selected entries already.
class TListing {
public:
    // The archive is opened in the body, not in the initializer list: Archive is declared before
    // FKeep and FVisit, so it is initialized ahead of them and could not use them there. The
    // filter refers to the caller's Selection, which must outlive this object.
    TListing(const std::string& Path, TSelection& Selection)
        : FKeep(FilterOf(Selection)), FVisit(!IsPipeArchive(Path)) {
        Archive =
            FVisit ? OpenForReading(Path, [](std::string_view) { return false; }) : OpenPipeForReading(Path, FKeep);
    }

    // Show gets a reference that is good for that call alone, since for a file the next record
    // reuses the same entry. The listings therefore turn each entry into text and sums at once.
    void ForEach(const TTorvaEntries::TEntryVisitor& Show) const {
        TTorvaEntries& Entries = Archive.Zip->Entries();
        // A pipe cannot be read a second time, so the entries kept at opening, already filtered by
        // FKeep, are walked in memory.
        if (!FVisit) {
            for (int I = 0; I < Entries.Count(); ++I) Show(Entries.Items(I));
            return;
        }
        // The filter as the reading of the directory applies it: by the stored name, or by
        // the name of the Unicode Path field.
        const auto Selected = [this](const TTorvaEntriesEntry& E) {
            // An entry passes when either of its names is selected. The stored name is tried
            // first, and an empty extra field ends the search, since the Unicode Path name comes
            // from there.
            if (!FKeep || FKeep(E.FileName())) return true;
            if (E.CentralRecord().Extra.empty()) return false;
            const std::string Unicode = E.UnicodePath();
            return !Unicode.empty() && FKeep(Unicode);
        };
        // A false result becomes an exception. Entries ahead of the bad record may have been shown
        // by then, so part of the output may already be written.
        if (!Entries.VisitCentralDirectory(*Archive.Stream, [&](const TTorvaEntriesEntry& E) {
                if (Selected(E)) Show(E);
            }))
            throw CliError(Archive.Zip->FileName() + ": " + Archive.Zip->LastParseError());
    }

    // For a file this collection holds no entries, as the filter at opening refuses each name; the
    // entries are to be had from ForEach only. The listings use it for facts such as the archive
    // comment.
    TReadOnlyArchive Archive;

private:
    TTorvaEntries::TNameFilter FKeep;
    bool FVisit;
};

// Exactly one positional argument, the archive.
std::string SingleArchive(const ParsedArgs& Parsed) {
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    if (Parsed.Positional.size() > 1) throw UsageError("unexpected argument '" + Parsed.Positional[1] + "'");
    return Parsed.Positional[0];
}

// info's facts as one JSON object.
void InfoJson(const TReadOnlyArchive& Archive, const std::string& Path, uint64_t TotalSize, uint64_t TotalPacked,
              int Folders, int Encrypted) {
    TTorva& Zip = *Archive.Zip;
    const int Count = Zip.Entries().Count();
    // The text begins with a comma, so some member has to stand before the first use; version and
    // archive do.
    const auto Number = [](std::string_view Key, int64_t Value) {
        return ", \"" + std::string(Key) + "\": " + std::to_string(Value);
    };
    std::string Out = "{\"version\": " + std::to_string(JsonSchemaVersion) + ", " + JsonTextMember("archive", Path);
    Out += Number("size", Archive.Stream->Size());
    Out += Number("entries", Count) + Number("files", Count - Folders) + Number("folders", Folders);
    Out += Number("encrypted", Encrypted);
    // The totals are unsigned 64-bit sums and Number takes a signed value, so they are written
    // directly.
    Out += ", \"total_size\": " + std::to_string(TotalSize) + ", \"total_packed\": " + std::to_string(TotalPacked);
    Out += Number("central_directory_offset", Zip.CentralDirOffset());
    Out += Number("central_directory_size", Zip.CentralDirSize());
    // null tells an archive without this record from one that has it, whatever its offset.
    Out += ", \"zip64_end_offset\": " +
           (Zip.HasZip64End() ? std::to_string(Zip.Zip64EndOfCentralDirOffset()) : std::string("null"));
    Out += Number("end_offset", Zip.EndOfCentralDirOffset());
    Out += Number("offset_shift", Zip.OffsetShift());
    Out += std::string(", \"entry_count_disagrees\": ") + (Zip.EntryCountDisagrees() ? "true" : "false");
    Out += ", " + JsonTextMember("comment", Archive.CommentBytes()) + "}\n";
    WriteOut(Out);
}

// Appends Value right-aligned in Width columns, as printf's %*d / %*u do.
void AppendNumber(std::string& Out, int64_t Value, int Width) {
    // The longest value has 19 digits and a sign, 20 characters. The buffer is filled from its end
    // backwards, because the division yields the lowest digit first.
    char Digits[24];
    char* End = Digits + sizeof Digits;
    char* P = End;
    // Negated as an unsigned value, because the lowest int64_t has no positive counterpart. -5
    // gives the magnitude 5, and the sign is put in front after the digits.
    uint64_t Magnitude = Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
    // The test comes after the body so that 0 still gives one digit.
    do {
        *--P = static_cast<char>('0' + Magnitude % 10);
        Magnitude /= 10;
    } while (Magnitude != 0);
    if (Value < 0) *--P = '-';
    const int Length = static_cast<int>(End - P);
    // A number wider than the column is written whole and pushes the rest of the line to the
    // right; Width 0 thus means no padding. 42 in 5 columns gives three blanks, then 42.
    if (Length < Width) Out.append(static_cast<size_t>(Width - Length), ' ');
    Out.append(P, static_cast<size_t>(Length));
}

// Appends Text left-aligned in Width columns, as printf's %-*s does.
void AppendPadded(std::string& Out, std::string_view Text, size_t Width) {
    // Width counts bytes, and text longer than it is not cut.
    Out.append(Text);
    if (Text.size() < Width) Out.append(Width - Text.size(), ' ');
}

// Writes eight digits, the highest four bits first and leading zeros kept: 0x1A2B gives 00001A2B.
// ListText relies on the fixed width to align the names that follow.
void AppendCrc(std::string& Out, uint32_t Crc) {
    static const char Hex[] = "0123456789ABCDEF";
    for (int Shift = 28; Shift >= 0; Shift -= 4) Out += Hex[(Crc >> Shift) & 15];
}

// The document goes out in pieces of about 64 KiB as it is made, so memory stays bounded
// whatever the count of entries; each entry's object is appended in place.
void ListJson(const TListing& Listing, const std::string& Path) {
    constexpr size_t Piece = 64 * 1024;
    const TReadOnlyArchive& Archive = Listing.Archive;
    std::string Out = "{\"version\": " + std::to_string(JsonSchemaVersion) + ", " + JsonTextMember("archive", Path) +
                      ", " + JsonTextMember("comment", Archive.CommentBytes()) + ", \"entries\": [";
    // The extra 4096 bytes leave room for the entry that crosses the limit; a longer one merely
    // makes the string grow.
    Out.reserve(Piece + 4096);
    // Declared outside the visitor so that one buffer serves the names of all entries; a view into
    // it is good only until the next name is decoded.
    std::string Decoded;
    // Counts the entries shown, not the records of the directory: when a pattern passes over the
    // first two records, the third gets index 0.
    int64_t I = 0;
    Listing.ForEach([&](const TTorvaEntriesEntry& E) {
        // The separator goes in front of each object but the first, so no comma is left behind the
        // last one, which is not known as such while it is written.
        Out += I == 0 ? "\n" : ",\n";
        Out += "  {\"index\": ";
        AppendNumber(Out, I, 0);
        const std::string_view Shown = ops::ShownEntryName(E, Decoded);
        Out += ", \"name\": ";
        AppendJsonString(Out, Shown);
        // Written only when the shown name is not the stored one, so that a program can still get
        // at the exact bytes.
        if (Shown != E.FileName()) {
            Out += ", \"name_bytes\": \"";
            AppendHexBytes(Out, E.FileName());
            Out += '"';
        }
        Out += ", \"size\": ";
        AppendNumber(Out, static_cast<int64_t>(E.UnpackedSize()), 0);
        Out += ", \"packed\": ";
        AppendNumber(Out, static_cast<int64_t>(E.PackedSize()), 0);
        Out += ", \"method\": ";
        AppendNumber(Out, E.CentralRecord().Method, 0);
        Out += ", \"crc\": \"";
        AppendCrc(Out, E.Crc());
        Out += "\", \"modified\": ";
        // Both modified and unix_time come from this one value, so an entry without a usable time
        // has null in both.
        const std::optional<std::time_t> OnDisk = ops::EntryTime(E);
        if (OnDisk) {
            Out += '"';
            AppendLocalTime(Out, *OnDisk, 'T', true);
            Out += '"';
        } else {
            Out += "null";
        }
        Out += ", \"attributes\": ";
        AppendNumber(Out, E.ExternalAttributes(), 0);
        Out += ", \"mode\": ";
        // Mode 0 is taken as no Unix mode at all and becomes null, not a number.
        if (E.UnixMode() != 0)
            AppendNumber(Out, E.UnixMode(), 0);
        else
            Out += "null";
        Out += ", \"unix_time\": ";
        if (OnDisk)
            AppendNumber(Out, *OnDisk, 0);
        else
            Out += "null";
        Out += E.Encrypted() ? ", \"encrypted\": true" : ", \"encrypted\": false";
        Out += E.IsDirectory() ? ", \"directory\": true, " : ", \"directory\": false, ";
        AppendJsonTextMember(Out, "comment", E.Comment());
        Out += ", \"offset\": ";
        AppendNumber(Out, static_cast<int64_t>(E.LocalOffset()), 0);
        Out += '}';
        // Tested after a whole object, so a piece can pass 64 KiB by up to the length of its last
        // entry.
        if (Out.size() >= Piece) {
            std::fwrite(Out.data(), 1, Out.size(), stdout);
            Out.clear();
        }
        ++I;
    });
    // With no entry shown the array closes right after its bracket, as []; otherwise the closing
    // bracket gets its own line.
    Out += I > 0 ? "\n]}\n" : "]}\n";
    std::fwrite(Out.data(), 1, Out.size(), stdout);
}

// One line per entry. The lines are built in one buffer and leave in large writes: a
// listing of 65535 entries costs a few writes, not one per line.
void ListText(const TListing& Listing, const std::string& Path) {
    constexpr size_t FlushAt = 1 << 18;
    std::string Out;
    Out.reserve(FlushAt + 4096);
    Out += "Archive: ";
    AppendName(Out, Path);
    Out +=
        "\nMode              Size     Packed Ratio  Method  Modified             CRC-32    Name\n"
        "----------  ---------- ---------- -----  ------  -------------------  --------  ----\n";
    // Summed during the one pass, because the listing of a file keeps no entries that could be
    // added up afterwards.
    uint64_t TotalSize = 0, TotalPacked = 0;
    int64_t Count = 0;
    std::string Decoded;
    Listing.ForEach([&](const TTorvaEntriesEntry& E) {
        AppendPadded(Out, ModeText(E), 10);
        Out += "  ";
        AppendNumber(Out, E.UnpackedSize(), 10);
        Out += ' ';
        AppendNumber(Out, E.PackedSize(), 10);
        Out += ' ';
        // Four columns and the percent sign fill the five of Ratio.
        AppendNumber(Out, CompressionRatio(E.UnpackedSize(), E.PackedSize()), 4);
        Out += "%  ";
        // Seven columns and one blank equal the six of Method and its gap of two, so a name of
        // seven letters fits without shifting the line.
        AppendPadded(Out, MethodName(E), 7);
        Out += " ";
        const size_t DateStart = Out.size();
        if (const std::optional<std::time_t> OnDisk = ops::EntryTime(E))
            AppendLocalTime(Out, *OnDisk, ' ', false);
        else
            Out += "(invalid date)";
        // The column is 19 wide, the length of a date and time down to the second. "(invalid
        // date)" has 14 characters and gets 5 blanks, which keeps the CRC-32 column in place.
        if (Out.size() - DateStart < 19) Out.append(19 - (Out.size() - DateStart), ' ');
        Out += "  ";
        AppendCrc(Out, E.Crc());
        Out += "  ";
        AppendName(Out, ops::ShownEntryName(E, Decoded));
        Out += '\n';
        TotalSize += E.UnpackedSize();
        TotalPacked += E.PackedSize();
        if (Out.size() >= FlushAt) {
            WriteOut(Out);
            Out.clear();
        }
        ++Count;
    });
    Out += "----------  ---------- ---------- -----                                         ----\n";
    // Twelve blanks cover the mode column of 10 and its gap of 2, so that the totals stand under
    // Size and Packed.
    Out += "            ";
    AppendNumber(Out, static_cast<int64_t>(TotalSize), 10);
    Out += ' ';
    AppendNumber(Out, static_cast<int64_t>(TotalPacked), 10);
    Out += ' ';
    AppendNumber(Out, CompressionRatio(TotalSize, TotalPacked), 4);
    Out += "%                                         ";
    AppendNumber(Out, Count, 0);
    Out += Count == 1 ? " entry\n" : " entries\n";
    WriteOut(Out);
}

// -0: the names as patterns select them (shown names: the stored bytes when they are UTF-8),
// each followed by a NUL byte and nothing escaped, for programs (the shell's completion
// among them) that need every byte of a name.
void ListNames(const TListing& Listing) {
    std::string Out;
    std::string Decoded;
    Listing.ForEach([&](const TTorvaEntriesEntry& E) {
        Out += ops::ShownEntryName(E, Decoded);
        // This has to be a char: "\0" appended as a C string would add nothing.
        Out += '\0';
        if (Out.size() >= (1 << 18)) {
            WriteOut(Out);
            Out.clear();
        }
    });
    WriteOut(Out);
}

}  // namespace

// Prints the selected entries in one of three forms. The listing opens and checks the archive
// before the first byte of output, so an archive that cannot be opened leaves no half-written
// document behind.
int CmdList(const TArgs& Args) {
    std::vector<OptionSpec> Specs = SelectionOptions;
    Specs.insert(Specs.end(), {{"--json", "", false}, {"-0", "--null", false}});
    ParsedArgs Parsed = ParseArgs(Args, Specs);
    TSelection Selection = PatternsAfterArchive(Parsed);
    // PatternsAfterArchive has thrown if there was no argument, so element 0 exists.
    const std::string& Path = Parsed.Positional[0];
    const TListing Listing(Path, Selection);
    // --json wins when -0 is given as well.
    if (Parsed.Has("--json"))
        ListJson(Listing, Path);
    else if (Parsed.Has("-0"))
        ListNames(Listing);
    else
        ListText(Listing, Path);
    // Has to come last: for a file the patterns meet the names while the listing runs, not when
    // the archive is opened.
    return ReportUnusedPatterns(Selection) ? ExitOk : ExitSomeFailed;
}

// Opens the archive without a filter, as the counts and totals cover all its entries, and adds
// them up once for both forms of output.
int CmdInfo(const TArgs& Args) {
    ParsedArgs Parsed = ParseArgs(Args, {{"--json", "", false}});
    const std::string Path = SingleArchive(Parsed);
    const TReadOnlyArchive Archive = IsPipeArchive(Path) ? OpenPipeForReading(Path) : OpenForReading(Path);
    TTorva* Zip = Archive.Zip.get();
    TTorvaEntries& Entries = Zip->Entries();
    uint64_t TotalSize = 0, TotalPacked = 0;
    int Folders = 0, Encrypted = 0;
    for (int I = 0; I < Entries.Count(); ++I) {
        const TTorvaEntriesEntry& E = Entries.Items(I);
        TotalSize += E.UnpackedSize();
        TotalPacked += E.PackedSize();
        Folders += E.IsDirectory() ? 1 : 0;
        Encrypted += E.Encrypted() ? 1 : 0;
    }
    if (Parsed.Has("--json")) {
        InfoJson(Archive, Path, TotalSize, TotalPacked, Folders, Encrypted);
        return ExitOk;
    }
    const TEndOfCentralDir& End = Zip->EndOfCentralDir();
    std::printf("Archive: %s\n", DisplayName(Path).c_str());
    std::printf("Archive size: %lld bytes\n", static_cast<long long>(Archive.Stream->Size()));
    // The cast gives null for a stream of another type, and the line is then left out.
    if (const auto* Joined = dynamic_cast<const TJoinedStream*>(Archive.Stream.get());
        Joined && !Joined->PartNames.empty())
        std::printf("Split archive: %zu parts, read as one (%s ... %s)\n", Joined->PartNames.size(),
                    DisplayName(Joined->PartNames.front()).c_str(), DisplayName(Joined->PartNames.back()).c_str());
    const int Files = Entries.Count() - Folders;
    std::printf("Entries: %d (%d %s, %d %s", Entries.Count(), Files, Files == 1 ? "file" : "files", Folders,
                Folders == 1 ? "folder" : "folders");
    if (Encrypted > 0) std::printf(", %d encrypted", Encrypted);
    std::printf(")\n");
    std::printf("Total size: %llu bytes\n", static_cast<unsigned long long>(TotalSize));
    std::printf("Total packed size: %llu bytes (%d%% saved)\n", static_cast<unsigned long long>(TotalPacked),
                CompressionRatio(TotalSize, TotalPacked));
    std::printf("Central directory: %lld bytes at offset %lld\n", static_cast<long long>(Zip->CentralDirSize()),
                static_cast<long long>(Zip->CentralDirOffset()));
    if (Zip->HasZip64End())
        std::printf("Zip64 end of central directory: at offset %lld\n",
                    static_cast<long long>(Zip->Zip64EndOfCentralDirOffset()));
    std::printf("End of central directory: at offset %lld\n", static_cast<long long>(Zip->EndOfCentralDirOffset()));
    if (Zip->OffsetShift() != 0)
        std::printf("Data in front of the archive: %lld bytes that its offsets do not count (read shifted by them)\n",
                    static_cast<long long>(Zip->OffsetShift()));
    if (Zip->EntryCountDisagrees()) {
        // The count of the Zip64 record is preferred where there is one, since the ordinary record
        // has only 16 bits for it.
        const uint64_t Counted = Zip->HasZip64End() ? Zip->Zip64EndOfCentralDir().EntriesOnDisk : End.EntriesOnDisk;
        // A count cut to 16 bits is off by a multiple of 65536: for 70000 entries the record says
        // 4464, and 70000 - 4464 = 65536. A record that says 8 for 10 entries leaves 2 and is no
        // wrap. A Zip64 count is wide enough and is not taken as wrapped.
        const bool Wrapped = !Zip->HasZip64End() && (static_cast<uint64_t>(Entries.Count()) - Counted) % 65536 == 0;
        std::printf("Entry count: the end record says %llu (%s); all %d records were read\n",
                    static_cast<unsigned long long>(Counted),
                    Wrapped ? "the 16-bit count wrapped" : "fewer than the directory holds", Entries.Count());
    }
    const TStringList Comment = Archive.Comment();
    if (Comment.empty()) {
        std::printf("Comment: (none)\n");
    } else {
        // The length is the one in the end record, in stored bytes; the lines below are indented
        // and pass through DisplayName, so their printed length can differ.
        std::printf("Comment (%u bytes):\n", End.CommentLength);
        for (const auto& Line : Comment) std::printf("  %s\n", DisplayName(Line).c_str());
    }
    return ExitOk;
}

// Workers check the entries, each on its own source, and leave the verdicts in Results; Report
// prints and counts a verdict and empties its slot. A failed or skipped entry, or a pattern that
// matched nothing, makes the exit code ExitSomeFailed.
int CmdTest(const TArgs& Args) {
    ParsedArgs Parsed = ParseArgs(Args, WithPasswordOptions(SelectionOptions));
    TSelection Selection = PatternsAfterArchive(Parsed);
    const std::string& Path = Parsed.Positional[0];
    const std::optional<std::string> JobsValue = Parsed.Value("-J");
    const unsigned Jobs = JobCount(JobsValue ? &*JobsValue : nullptr);
    if (IsPipeArchive(Path)) {
        // TestPipe takes no password, so the options are refused before anything is read from the
        // pipe.
        if (Parsed.Has("-P") || Parsed.Has("--password-file"))
            throw UsageError("encrypted entries are not read from a pipe");
        return TestPipe(Path, Selection);
    }
    const TReadOnlyArchive Archive = OpenForReading(Path, FilterOf(Selection));
    // Set before RunOrdered starts the checks, which need it for encrypted entries.
    ApplyPassword(Parsed, *Archive.Zip);
    TTorvaEntries& Entries = Archive.Zip->Entries();
    const size_t Count = static_cast<size_t>(Entries.Count());

    // Sized once with one slot per entry: the workers write to different elements and the vector
    // does not grow meanwhile, so the slots need no lock.
    std::vector<TEntryCheck> Results(Count);
    // Entries that cannot be read produce no data; counting their sizes would keep the percentage
    // from reaching 100.
    int64_t TotalBytes = 0;
    for (size_t I = 0; I < Count; ++I)
        if (UnreadableReason(Entries.Items(static_cast<int>(I))).empty())
            TotalBytes += Entries.Items(static_cast<int>(I)).UnpackedSize();
    TWorkProgress Progress("testing", TotalBytes);

    TOrderedWork Work;
    Work.Count = Count;
    // No more workers than entries, yet at least one: -J 8 with 3 entries gives 3, and an empty
    // selection gives 1. Settled before OpenSources, whose result is indexed by worker number.
    Work.Jobs = static_cast<unsigned>(std::min<size_t>(Jobs, std::max<size_t>(Count, 1)));
    const auto Sources = OpenSources(Path, Work.Jobs);
    Work.Work = [&](unsigned Worker, size_t I) {
        const TTorvaEntriesEntry& E = Entries.Items(static_cast<int>(I));
        Results[I] = CheckEntry(*Sources[Worker], E, Progress.Hook(E.FileName(), Work.Jobs));
        // Only a failed entry is looked at again, on the same worker's source, with the first
        // reason handed in and replaced by the result.
        if (Results[I].Verdict == cvFailed) Results[I].Reason = DamageReason(*Sources[Worker], E, Results[I].Reason);
    };
    // Names the entry whose result is awaited, which need not be the one a worker is reading at
    // the moment.
    Work.Tick = [&](size_t Next) { Progress.Show(Entries.Items(static_cast<int>(Next)).FileName()); };
    ops::TTestCounts Counts;
    Work.Report = [&](size_t I) {
        const TTorvaEntriesEntry& E = Entries.Items(static_cast<int>(I));
        TEntryCheck& R = Results[I];
        // The progress line goes first, or the result would be printed behind it on the same
        // terminal row.
        Progress.Clear();
        Counts.Add(R);
        const std::string Shown = DisplayName(ops::ShownEntryName(E));
        // A failure is told twice: its reason through PrintError, then the labelled line, without
        // the reason, through WriteOut. A skipped entry has its reason in the labelled line.
        if (R.Verdict == cvFailed) PrintError(Shown + ": " + R.Reason);
        // Quiet: only what went wrong.
        if (Verbosity() >= 0 || R.Verdict != cvPassed)
            WriteOut(std::string(ops::VerdictLabel(R.Verdict)) + "\t" + Shown +
                     (R.Verdict == cvSkipped ? " (" + R.Reason + ")\n" : std::string("\n")));
        // Drops the reason text once it is printed, so that finished entries do not hold it until
        // the end of the run.
        R = TEntryCheck();
    };
    RunOrdered(Work);
    if (Verbosity() >= 0) WriteOut(ops::TestSummary(Counts) + "\n");
    const bool AllMatched = ReportUnusedPatterns(Selection);
    return Counts.Failed == 0 && Counts.Skipped == 0 && AllMatched ? ExitOk : ExitSomeFailed;
}

// Finds one entry, decodes it straight to standard output and compares size and CRC afterwards.
// The data is out by then, so a mismatch can be told only by the message and the exit code.
int CmdCat(const TArgs& Args) {
    ParsedArgs Parsed = ParseArgs(Args, PasswordOptions);
    if (Parsed.Positional.size() < 2)
        throw UsageError(Parsed.Positional.empty() ? "no archive given" : "no entry name given");
    if (Parsed.Positional.size() > 2) throw UsageError("unexpected argument '" + Parsed.Positional[2] + "'");
    const std::string& Path = Parsed.Positional[0];
    const std::string& Name = Parsed.Positional[1];
    if (IsPipeArchive(Path)) return WritingStandardOutput([&] { return CatPipe(Path, Name); });
    // The first entry of that shown name exactly, else by the engine's rule of lookup
    // (either separator, case ignored). Only the entries of that name are built, not every
    // entry of the archive (the filter sees the Unicode Path names too).
    const auto Exact = [&](std::string_view Shown) { return Shown == Name; };
    // Comparing the stored bytes first spares the decoding when they are equal. The filter only
    // limits which entries are built; Find makes the choice, by the shown names.
    TReadOnlyArchive Archive = OpenForReading(Path, [&](std::string_view Stored) {
        std::string Decoded;
        return Stored == Name || Exact(ops::ShownText(Stored, Decoded));
    });
    // The pointer leads into the collection of Archive, so it has to be looked up anew once
    // Archive is replaced, as happens below.
    const auto Find = [&](const std::function<bool(std::string_view)>& Same) -> TTorvaEntriesEntry* {
        TTorvaEntries& Entries = Archive.Zip->Entries();
        std::string Decoded;
        for (int I = 0; I < Entries.Count(); ++I)
            if (Same(ops::ShownEntryName(Entries.Items(I), Decoded))) return &Entries.Items(I);
        return nullptr;
    };
    TTorvaEntriesEntry* Found = Find(Exact);
    if (!Found) {
        // The first opening kept only exact matches, so other spellings need a second one with a
        // wider filter. Asked for docs\README.txt, it finds Docs/readme.txt; of several such
        // entries the first in the collection is taken.
        const std::string Wanted = FoldCase(ToZipName(Name));
        const auto Folded = [&](std::string_view Shown) { return FoldCase(ToZipName(std::string(Shown))) == Wanted; };
        Archive = OpenForReading(Path, [&](std::string_view Stored) {
            std::string Decoded;
            return Folded(ops::ShownText(Stored, Decoded));
        });
        Found = Find(Folded);
    }
    if (!Found) throw CliError(Name + ": no such entry in " + Path);
    TTorvaEntriesEntry& E = *Found;
    // Missing names and folders are refused before a password is asked for.
    if (E.IsDirectory()) throw CliError(E.FileName() + ": is a folder", ExitSomeFailed);
    // WinZip AES entries need the password whatever their flags say.
    if (E.Encrypted() || E.CentralRecord().Method == 99) Archive.Zip->SetPassword(ObtainPassword(Parsed, true));

    TWorkProgress Progress("extracting", E.UnpackedSize());
    // One job: this thread both decodes and draws, so the hook shows the line itself.
    const TEntryDataHook Hook = Progress.Hook(E.FileName(), 1);
    // Out writes to the descriptor directly, past the buffer of stdio; text still waiting there
    // has to leave first to keep its place.
    std::fflush(stdout);
    ops::TFdStream Out(STDOUT_FILENO, "standard output", false);
    try {
        WritingStandardOutput([&] { ExtractEntryToStream(*Archive.Stream, E, Out, Hook); });
    } catch (const CliError&) {
        // A CliError has its own message and exit code and passes unchanged; other exceptions get
        // the entry's name and ExitSomeFailed below.
        throw;
    } catch (const std::exception& Error) {
        // Removed before the throw, so that the error message does not start behind the progress
        // text.
        Progress.Clear();
        throw CliError(DisplayName(E.FileName()) + ": " + ReadErrorText(Error.what()), ExitSomeFailed);
    }
    Progress.Clear();
    // Both tests go by what was written, as Out counts the bytes and keeps their CRC; data that
    // ends early is caught by the size.
    if (static_cast<uint64_t>(Out.BytesWritten()) != E.UnpackedSize() || !EntryCrcMatches(E, Out.WrittenCrc()))
        throw CliError(DisplayName(E.FileName()) + ": " +
                           MismatchText(E, Out.WrittenCrc(), static_cast<uint64_t>(Out.BytesWritten())),
                       ExitSomeFailed);
    // What the test fails and extraction warns of, cat warns of too.
    const std::string Mismatch = LocalNameMismatch(*Archive.Stream, E);
    // Size and CRC have matched by now, yet a local name that disagrees still makes the exit code
    // ExitSomeFailed.
    if (!Mismatch.empty()) {
        PrintError("warning: " + DisplayName(ops::ShownEntryName(E)) + ": " + DisplayName(Mismatch));
        return ExitSomeFailed;
    }
    return ExitOk;
}

}  // namespace cli
