/*
 * Reads a ZIP archive from standard input, a FIFO or a similar source in one forward pass.
 * Testing, printing and extracting share a walk that hands each entry to a visitor, which reads
 * the data or passes it over and says whether to go on. CRC and size are compared after the data
 * has been written, so a bad entry is reported, or its extracted file deleted, afterwards. Opening
 * for reading instead drops all entry data and parses the central directory kept from the end of
 * the pipe. When the pipe fails inside an entry's data, the walk ends there.
 */
#include "PipeArchive.h"

#include "Damage.h"
#include "FdStream.h"
#include "Format.h"
#include "StreamReader.h"
#include "TestReport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// The most of a central directory read from a pipe (the directory of 65535 entries with
// long names takes a few MiB).
constexpr size_t MostDirectoryBytes = size_t{256} << 20;

// The bytes read from the pipe from Start on, at their offsets; what lies before them was
// read past and reads as zeros (the directory's parsing reads only the tail).
class TTailStream : public TStream {
public:
    TTailStream(uint64_t Start, std::string Bytes) : FStart(Start), FBytes(std::move(Bytes)) {}
    // With FStart 1000 and 50 bytes held, the stream is 1050 long; a read of 20 at offset 990
    // gives ten zeros and then the first ten held bytes. Past the end the count is 0, not
    // negative.
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t End = static_cast<int64_t>(FStart + FBytes.size());
        const int64_t Take = std::max<int64_t>(0, std::min(Count, End - FPosition));
        auto* Out = static_cast<char*>(Buffer);
        for (int64_t I = 0; I < Take; ++I) {
            const int64_t At = FPosition + I - static_cast<int64_t>(FStart);
            Out[I] = At >= 0 ? FBytes[static_cast<size_t>(At)] : '\0';
        }
        FPosition += Take;
        return Take;
    }
    int64_t Write(const void*, int64_t) override { throw EStreamError("a piped archive is read-only"); }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        const int64_t Base = Origin == TSeekOrigin::soBeginning ? 0
                             : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                : static_cast<int64_t>(FStart + FBytes.size());
        FPosition = Base + Offset;
        return FPosition;
    }
    void SetSize(int64_t) override { throw EStreamError("a piped archive is read-only"); }

private:
    uint64_t FStart;
    std::string FBytes;
    int64_t FPosition = 0;
};

// The pipe, open for reading.
std::unique_ptr<ops::TFdStream> OpenPipe(const std::string& Path) {
    if (Path == "-") return std::make_unique<ops::TFdStream>(STDIN_FILENO, "standard input", false);
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) throw CliError(Path + ": " + SystemError(errno));
    return std::make_unique<ops::TFdStream>(Fd, Path, true);
}

// The name of the archive in messages.
std::string Shown(const std::string& Path) { return Path == "-" ? "standard input" : Path; }

// The time a piped entry records: its extended timestamp, else its DOS time as local time.
std::optional<int64_t> EntryTime(const TStreamedEntry& Entry) {
    if (Entry.UnixTime) return Entry.UnixTime;
    return LocalDateTimeToUnixTime(DosToDateTime(Entry.Header.DosDateTime));
}

// Reads Entry's data through Out; the reason it failed, or "" when it is sound. Sets
// Broken when the pipe cannot be read on.
std::string ReadChecked(TArchiveStreamReader& Reader, TStream* Out, bool& Broken, std::string* Skipped = nullptr) {
    TStreamedData Data;
    try {
        Data = Reader.ReadData(Out);
    } catch (const EWriteError&) {
        // A failure of the output says nothing about the pipe, so it is passed on for the caller
        // to handle and must be caught before the general case below.
        throw;
    } catch (const std::exception& Error) {
        Broken = true;
        return ReadErrorText(Error.what());
    }
    // An empty result means only that reading raised no error: callers look at Skipped first and
    // compare CRC and size themselves.
    if (Skipped) *Skipped = Data.Skipped;
    return "";
}

// Walks the entries of a piped archive: Visit is called with each one's header.
void EachEntry(const std::string& Path, const std::function<bool(TArchiveStreamReader&, TStreamedEntry&)>& Visit) {
    const auto Pipe = OpenPipe(Path);
    TArchiveStreamReader Reader(*Pipe);
    TStreamedEntry Entry;
    for (;;) {
        try {
            // Visitors may return without reading the data and rely on Next to pass over it.
            if (!Reader.Next(Entry)) break;
        } catch (const EZipError& Error) {
            throw CliError(Shown(Path) + ": " + Error.what(), Reader.Position() == 0 ? ExitUsage : ExitSomeFailed);
        }
        // Called outside the try, so errors a visitor throws reach the caller unchanged.
        if (!Visit(Reader, Entry)) break;
    }
    if (Reader.Position() == 0) throw CliError(Shown(Path) + ": Not a ZIP archive");
}

}  // namespace

bool IsPipeArchive(const std::string& Path) {
    if (Path == "-") return true;
    // stat follows links, so a link to a FIFO counts as a pipe. A path it cannot examine does not.
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0) return false;
    return S_ISFIFO(St.st_mode) || S_ISCHR(St.st_mode) || S_ISSOCK(St.st_mode);
}

// The directory lies behind all entries, so their data must be read and dropped first. The result
// serves for what the directory holds; the entries' data reads as zeros from its stream.
TReadOnlyArchive OpenPipeForReading(const std::string& Path, const TTorvaEntries::TNameFilter& Keep) {
    const auto Pipe = OpenPipe(Path);
    TArchiveStreamReader Reader(*Pipe);
    std::string Rest;
    try {
        TStreamedEntry Entry;
        while (Reader.Next(Entry)) Reader.ReadData(nullptr);
        Rest = Reader.ReadRest(MostDirectoryBytes);
    } catch (const std::exception& Error) {
        throw CliError(Shown(Path) + ": " + ReadErrorText(Error.what()));
    }
    TReadOnlyArchive Archive;
    // The rest keeps its place in the pipe, so that offsets stored in the archive fit: with 5000
    // bytes read and 300 kept, it starts at 4700. std::move only casts, so Rest.size() still gives
    // the full size here.
    Archive.Stream = std::make_unique<TTailStream>(Reader.Position() - Rest.size(), std::move(Rest));
    Archive.Zip = std::make_unique<TTorva>();
    Archive.Zip->SetFileName(Path);
    TTorvaEntries& Entries = Archive.Zip->Entries();
    // Does not return, so the code after each call may count on success.
    const auto NoArchive = [&](std::string Reason) {
        throw CliError(Shown(Path) + ": " + (Reason.empty() ? "Not a ZIP archive" : Reason));
    };
    if (!Entries.FindEndOfCentralDirectory(*Archive.Stream)) NoArchive(Archive.Zip->LastParseError());
    if (!Entries.ParseCentralDirectory(*Archive.Stream, Keep)) {
        const std::string Reason = Archive.Zip->LastParseError();
        Entries.Clear();
        NoArchive(Reason.empty() ? "The central directory is damaged" : Reason);
    }
    return Archive;
}

int TestPipe(const std::string& Path, TSelection& Selection) {
    ops::TTestCounts Counts;
    bool Broken = false;
    EachEntry(Path, [&](TArchiveStreamReader& Reader, TStreamedEntry& Entry) {
        if (!Selection.Selects(Entry.Name())) return true;
        TCrcCount Sink;
        TEntryCheck Check;
        Check.Verdict = cvPassed;
        std::string Skipped;
        Check.Reason = ReadChecked(Reader, &Sink, Broken, &Skipped);
        // Skipped is asked first: such an entry comes with an empty reason and would otherwise be
        // compared as if its data had been read.
        if (!Skipped.empty()) {
            Check.Verdict = cvSkipped;
            Check.Reason = Skipped;
        } else if (!Check.Reason.empty()) {
            Check.Verdict = cvFailed;
        } else if (Sink.Crc != Entry.Crc || static_cast<uint64_t>(Sink.Size) != Entry.UnpackedSize) {
            Check.Verdict = cvFailed;
            Check.Reason = MismatchText(Entry.Crc, Entry.UnpackedSize, Sink.Crc, static_cast<uint64_t>(Sink.Size));
        }
        Counts.Add(Check);
        const std::string Name = DisplayName(Entry.Name());
        if (Check.Verdict == cvFailed) PrintError(Name + ": " + Check.Reason);
        if (Verbosity() >= 0 || Check.Verdict != cvPassed)
            WriteOut(std::string(ops::VerdictLabel(Check.Verdict)) + "\t" + Name +
                     (Check.Verdict == cvSkipped ? " (" + Check.Reason + ")\n" : std::string("\n")));
        return !Broken;
    });
    if (Broken) PrintError(Shown(Path) + ": the rest of the archive cannot be read from the pipe");
    if (Verbosity() >= 0) WriteOut(ops::TestSummary(Counts) + "\n");
    // Called on its own, since inside the && below a failed entry would keep the unused patterns
    // from being reported.
    const bool AllMatched = ReportUnusedPatterns(Selection);
    return Counts.Failed == 0 && Counts.Skipped == 0 && AllMatched && !Broken ? ExitOk : ExitSomeFailed;
}

// Takes the first entry in pipe order that matches exactly or after folding; a later exact match
// cannot win, as the walk stops at the first hit.
int CatPipe(const std::string& Path, const std::string& Name) {
    const std::string Folded = FoldCase(ToZipName(Name));
    bool Found = false;
    int Code = ExitOk;
    // Text still buffered in stdout must leave before Out writes to the same descriptor directly,
    // or the order would change.
    std::fflush(stdout);
    EachEntry(Path, [&](TArchiveStreamReader& Reader, TStreamedEntry& Entry) {
        if (Entry.Name() != Name && FoldCase(ToZipName(Entry.Name())) != Folded) return true;
        Found = true;
        if (Entry.IsDirectory()) throw CliError(DisplayName(Entry.Name()) + ": is a folder", ExitSomeFailed);
        ops::TFdStream Out(STDOUT_FILENO, "standard output", false);
        TCrcCount Checked(&Out);
        bool Broken = false;
        std::string Skipped;
        std::string Reason = ReadChecked(Reader, &Checked, Broken, &Skipped);
        if (!Skipped.empty()) Reason = Skipped;
        // The data has already gone out by now, so a mismatch can only change the message and the
        // exit code.
        if (Reason.empty() && (Checked.Crc != Entry.Crc || static_cast<uint64_t>(Checked.Size) != Entry.UnpackedSize))
            Reason = MismatchText(Entry.Crc, Entry.UnpackedSize, Checked.Crc, static_cast<uint64_t>(Checked.Size));
        if (!Reason.empty()) {
            PrintError(DisplayName(Entry.Name()) + ": " + Reason);
            Code = ExitSomeFailed;
        }
        return false;
    });
    if (!Found) throw CliError(Name + ": no such entry in " + Shown(Path));
    return Code;
}

int ExtractPipeToOutput(const std::string& Path, TSelection& Selection) {
    bool AllOk = true, Broken = false;
    std::fflush(stdout);
    ops::TFdStream Out(STDOUT_FILENO, "standard output", false);
    EachEntry(Path, [&](TArchiveStreamReader& Reader, TStreamedEntry& Entry) {
        // Folders are passed over before the patterns are asked, so a pattern that matches only
        // folders is reported as unused.
        if (Entry.IsDirectory() || !Selection.Selects(Entry.Name())) return true;
        TCrcCount Checked(&Out);
        std::string Skipped;
        std::string Reason = ReadChecked(Reader, &Checked, Broken, &Skipped);
        if (!Skipped.empty()) Reason = "skipped: " + Skipped;
        if (Reason.empty() && (Checked.Crc != Entry.Crc || static_cast<uint64_t>(Checked.Size) != Entry.UnpackedSize))
            Reason = MismatchText(Entry.Crc, Entry.UnpackedSize, Checked.Crc, static_cast<uint64_t>(Checked.Size));
        if (!Reason.empty()) {
            PrintError(DisplayName(Entry.Name()) + ": " + Reason);
            AllOk = false;
        }
        return !Broken;
    });
    if (Broken) PrintError(Shown(Path) + ": the rest of the archive cannot be read from the pipe");
    // ReportUnusedPatterns stands first so that it runs even after a failure.
    return ReportUnusedPatterns(Selection) && AllOk ? ExitOk : ExitSomeFailed;
}

int ExtractPipe(const std::string& Path, TSelection& Selection, const TPipeExtraction& How) {
    // The optional lets the construction sit inside the try while the folder lives on to the end
    // of the function.
    std::optional<ops::TExtractionFolder> Opened;
    try {
        Opened.emplace(How.Dir, true);
    } catch (const std::exception& Error) {
        throw CliError(Error.what());
    }
    ops::TExtractionFolder& Folder = *Opened;
    bool AllOk = true, Broken = false;
    int Extracted = 0;
    const auto Fail = [&](const std::string& Name, const std::string& Reason) {
        PrintError("skipped " + DisplayName(Name) + ": " + DisplayName(Reason));
        AllOk = false;
    };
    EachEntry(Path, [&](TArchiveStreamReader& Reader, TStreamedEntry& Entry) {
        if (!Selection.Selects(Entry.Name())) return true;
        std::string Reason;
        if (Entry.IsDirectory()) {
            if (How.JunkPaths) return true;
            const auto Parts = ops::ResolveInside(Entry.Name(), Reason);
            // The comma operator returns true after Fail: a refused entry makes the run fail, but
            // the walk goes on.
            if (!Parts) return Fail(Entry.Name(), Reason), true;
            const ops::TExtractResult Made = Folder.MakeFolders(*Parts);
            if (!Made.Ok()) Fail(Entry.Name(), Made.Reason);
            return true;
        }
        ops::TEntryTarget Target;
        if (!ops::ResolveEntryTarget(Entry.Name(), Target, Reason)) return Fail(Entry.Name(), Reason), true;
        // Without folders, entries from different folders can meet under one file name; the second
        // then counts as existing.
        if (How.JunkPaths) Target.Folders.clear();
        try {
            const ops::TUniqueFd Dir = Folder.OpenFolders(Target.Folders);
            const auto Create = [&] {
                // O_EXCL makes the test for an existing name and the creation one step, and with
                // it a symbolic link at that name is an error instead of being followed. Dir fixes
                // the folder even if its path changes meanwhile.
                return ::openat(Dir.Get(), Target.File.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0666);
            };
            int Fd = Create();
            if (Fd < 0 && errno == EEXIST) {
                struct stat St {};
                // A link to a folder is not taken for a folder here; like a file, it may be kept
                // or replaced.
                if (::fstatat(Dir.Get(), Target.File.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(St.st_mode))
                    return Fail(Entry.Name(), "a folder of that name is in the way"), true;
                if (How.OnExisting(Target) == ops::TExisting::Keep) {
                    // A kept file is only a note when QuietKept or AskedOrForced is set; otherwise
                    // it counts as a failure and changes the exit code.
                    if (How.QuietKept || How.AskedOrForced) {
                        if (Verbosity() >= 0) WriteOut("kept: " + DisplayName(Target.Joined()) + " (it exists)\n");
                    } else {
                        PrintError("skipped " + DisplayName(Target.Joined()) +
                                   ": it exists (-o overwrites, -n keeps quietly)");
                        AllOk = false;
                    }
                    return true;
                }
                // Removes the name and creates a new file rather than truncating the old one, so
                // other hard links to it, or the target of a symbolic link, keep their contents.
                // If the name comes back in between, O_EXCL makes the second attempt fail.
                if (::unlinkat(Dir.Get(), Target.File.c_str(), 0) == 0) Fd = Create();
            }
            if (Fd < 0) return Fail(Entry.Name(), Folder.PathOf(Target) + ": " + SystemError(errno)), true;
            ops::TFdStream Out(Fd, Folder.PathOf(Target), true);
            std::string Skipped;
            try {
                Reason = ReadChecked(Reader, &Out, Broken, &Skipped);
            } catch (const EWriteError& Error) {
                // The file cannot be written (a full disk): nothing of it stays, and the
                // pipe stands inside its data.
                Reason = Error.what();
                Broken = true;
            }
            if (!Skipped.empty()) Reason = Skipped;
            if (Reason.empty() &&
                (Out.WrittenCrc() != Entry.Crc || static_cast<uint64_t>(Out.BytesWritten()) != Entry.UnpackedSize))
                Reason = MismatchText(Entry.Crc, Entry.UnpackedSize, Out.WrittenCrc(),
                                      static_cast<uint64_t>(Out.BytesWritten()));
            if (Reason.empty()) {
                // Set after the data, because each write renews the modification time.
                if (const auto Time = EntryTime(Entry)) {
                    const struct timespec Times[2] = {{*Time, 0}, {*Time, 0}};
                    ::futimens(Fd, Times);
                }
                // Closed before the count and the message, so that an exception from Close keeps
                // the entry from being called extracted.
                Out.Close();
                ++Extracted;
                if (Verbosity() >= 0) WriteOut("extracted: " + DisplayName(Target.Joined()) + "\n");
            } else {
                // A damaged file is not left behind.
                ::unlinkat(Dir.Get(), Target.File.c_str(), 0);
                Fail(Entry.Name(), Reason);
            }
        } catch (const ops::EOutsideFolder& Error) {
            Fail(Entry.Name(), std::string("the target lies outside the extraction folder (") + Error.what() + ")");
        } catch (const std::exception& Error) {
            // Fails this entry alone; the walk stops only if Broken was set.
            Fail(Entry.Name(), Error.what());
        }
        return !Broken;
    });
    if (Broken) PrintError(Shown(Path) + ": the rest of the archive cannot be read from the pipe");
    AllOk = ReportUnusedPatterns(Selection) && AllOk;
    if (Verbosity() > 0)
        WriteOut(std::to_string(Extracted) + (Extracted == 1 ? " entry" : " entries") + " extracted\n");
    return AllOk && !Broken ? ExitOk : ExitSomeFailed;
}

}  // namespace cli
