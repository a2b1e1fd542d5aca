/*
 * Parses a command's arguments, opens archives under a lock and builds entry selections, ending
 * the command with CliError when one of these fails. ParseArgs belongs first: it sets the
 * verbosity and the waiting flag, process-wide variables that later steps read. Both openers try
 * the path as a part of a split archive before they open it as a plain file. OpenArchive gives the
 * stream to the component, while OpenForReading keeps it beside the component and parses only the
 * end record and the directory.
 */
#include "CliCommon.h"

#include "AtomicFile.h"
#include "Torva.h"
#include "TorvaJoined.h"
#include "base_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

void PrintError(const std::string& Message) {
    // Messages carry entry names: on a terminal no control character gets through.
    static const bool Terminal = ::isatty(STDERR_FILENO) == 1;
    std::string Text = Message;
    // Bytes from 0x80 up stay, so UTF-8 names survive; without the cast a signed char such as 0xC3
    // would be negative and become '?'. Line breaks are replaced too, which keeps a message on one
    // line.
    if (Terminal)
        for (char& C : Text)
            if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F) C = '?';
    // Buffered output goes out first, so that the error follows it when both streams end in the
    // same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", ProgramName, Text.c_str());
}

std::string SystemError(int Errno) { return std::strerror(Errno); }

// Name must be the spelling in OptionSpec::Name, since ParseArgs records that one even when the
// alias was typed: after "--exclude" only "-x" is found.
bool ParsedArgs::Has(const std::string& Name) const {
    for (const auto& [Key, Value] : Options)
        if (Key == Name) return true;
    return false;
}

// Runs to the end instead of stopping at a match, so "-d a -d b" gives "b". An option given with
// an empty value yields "", not nullopt.
std::optional<std::string> ParsedArgs::Value(const std::string& Name) const {
    std::optional<std::string> Result;
    for (const auto& [Key, Value] : Options)
        if (Key == Name) Result = Value;
    return Result;
}

namespace {

int CurrentVerbosity = 0;

// The options every command takes.
const std::vector<OptionSpec> CommonOptions = {
    {"-q", "--quiet", false}, {"-v", "--verbose", false}, {"--no-wait", "", false}, {"-J", "--jobs", true}};

bool IsShort(const std::string& Spelling) { return Spelling.size() == 2 && Spelling[0] == '-' && Spelling[1] != '-'; }

// A command's own options are searched first and so hide a common one of the same spelling. The
// result points into Specs or CommonOptions and is valid only as long as that vector.
const OptionSpec* FindOption(const std::vector<OptionSpec>& Specs, const std::string& Spelling) {
    for (const auto& S : Specs)
        if (S.Name == Spelling || (!S.Alias.empty() && S.Alias == Spelling)) return &S;
    for (const auto& S : CommonOptions)
        if (S.Name == Spelling || S.Alias == Spelling) return &S;
    return nullptr;
}

}  // namespace

int Verbosity() { return CurrentVerbosity; }

ParsedArgs ParseArgs(const std::vector<std::string>& Args, const std::vector<OptionSpec>& Specs) {
    ParsedArgs Result;
    bool OptionsEnded = false;
    for (size_t I = 0; I < Args.size(); ++I) {
        const std::string& Arg = Args[I];
        // "-" alone is standard input or output, an argument like any other.
        if (OptionsEnded || Arg.size() < 2 || Arg[0] != '-') {
            Result.Positional.push_back(Arg);
            continue;
        }
        // Only the first "--" is dropped; a later one counts as an argument.
        if (Arg == "--") {
            OptionsEnded = true;
            continue;
        }
        if (Arg[1] == '-') {
            // "--name", "--name=value" or "--name value".
            const size_t Eq = Arg.find('=');
            // Without '=' Eq is npos and the whole argument is the name. Only the first '='
            // splits: "--as=a=b" gives "--as" and "a=b".
            const std::string Name = Arg.substr(0, Eq);
            const OptionSpec* Option = FindOption(Specs, Name);
            if (!Option || IsShort(Name)) throw UsageError("unknown option '" + Name + "'");
            if (!Option->TakesValue) {
                if (Eq != std::string::npos) throw UsageError("option '" + Name + "' takes no value");
                Result.Options.emplace_back(Option->Name, "");
            } else if (Eq != std::string::npos) {
                Result.Options.emplace_back(Option->Name, Arg.substr(Eq + 1));
            } else {
                if (I + 1 >= Args.size()) throw UsageError("option '" + Name + "' needs a value");
                // The next argument is the value even when it starts with a dash; the increment
                // keeps the outer loop from reading it again.
                Result.Options.emplace_back(Option->Name, Args[++I]);
            }
            continue;
        }
        // Short options, bundled ("-on") or with their value attached ("-dDIR") or apart.
        for (size_t C = 1; C < Arg.size(); ++C) {
            const std::string Spelling = std::string("-") + Arg[C];
            const OptionSpec* Option = FindOption(Specs, Spelling);
            if (!Option || !IsShort(Spelling))
                throw UsageError("unknown option '" + Spelling + "'" + (Arg.size() > 2 ? " in '" + Arg + "'" : ""));
            if (!Option->TakesValue) {
                Result.Options.emplace_back(Option->Name, "");
                continue;
            }
            // In "-Cx*.o" the flag C is recorded first; at 'x' C is 2, so substr(3) gives the
            // value "*.o".
            if (C + 1 < Arg.size()) {
                Result.Options.emplace_back(Option->Name, Arg.substr(C + 1));
            } else {
                if (I + 1 >= Args.size()) throw UsageError("option '" + Spelling + "' needs a value");
                Result.Options.emplace_back(Option->Name, Args[++I]);
            }
            break;
        }
    }
    // Settings change only after the whole line has parsed, so a UsageError leaves them alone.
    // Command-line order decides between -q and -v: "-v -q" ends at -1.
    for (const auto& [Name, Value] : Result.Options) {
        if (Name == "-q") CurrentVerbosity = -1;
        if (Name == "-v") CurrentVerbosity = 1;
        if (Name == "--no-wait") SetWaitForLocks(false);
    }
    return Result;
}

namespace {

bool WaitForLocks = true;

// A missing, unreadable or non-regular file raises CliError; else the file, opened and
// locked.
std::unique_ptr<TFileStream> OpenArchiveFile(const std::string& Path, bool Writable) {
    // Checks and opening form one callable, so each call looks at what the name stands for at that
    // moment.
    const auto Open = [&] {
        struct stat St {};
        if (::stat(Path.c_str(), &St) != 0) throw CliError(Path + ": " + SystemError(errno));
        // A folder, a pipe or a device is never an archive, and reading a pipe could block.
        if (S_ISDIR(St.st_mode)) throw CliError(Path + ": " + SystemError(EISDIR));
        if (!S_ISREG(St.st_mode)) throw CliError(Path + ": not a regular file");
        try {
            return std::make_unique<TFileStream>(Path, Writable ? fmOpenReadWrite : fmOpenRead);
        } catch (const Exception& E) {
            // The path as the user gave it, and the reason.
            throw CliError(E.SysError() != 0 ? Path + ": " + SystemError(E.SysError()) : std::string(E.what()));
        }
    };
    using TFile = std::unique_ptr<TFileStream>;
    return torva::base::OpenLockedAsNamed(
        Path, Open, [&](const TFile& Stream) { LockArchiveFile(*Stream, Writable, Path); },
        [](const TFile& Stream) { return Stream->Handle(); }, [](const TFile& Stream) { return Stream != nullptr; });
}

[[noreturn]] void RaiseNoArchive(const std::string& Path, std::string Reason) {
    if (Reason.empty()) Reason = "Not a ZIP archive";
    throw CliError(Path + ": " + Reason);
}

}  // namespace

void SetWaitForLocks(bool Wait) { WaitForLocks = Wait; }

std::function<void()> LockWaitFor(const std::string& Path) {
    if (!WaitForLocks) return {};
    // Path is captured by value because the function can outlive the caller's string. Without a
    // terminal it prints nothing, yet it is not empty, and that is what tells LockArchiveFile to
    // wait.
    return [Path] {
        if (::isatty(STDERR_FILENO) == 1) PrintError("waiting for another program to finish with " + Path + " ...");
    };
}

bool WriteFileAtomically(const std::string& Path, bool Replace, const std::function<void(TStream& Out)>& Write,
                         bool Flush) {
    try {
        // Only a refused target is turned into CliError here; other exceptions pass through
        // unchanged.
        return ops::WriteFileAtomically(Path, Replace, Write, LockWaitFor(Path), Flush);
    } catch (const ops::ETargetRefused& E) {
        throw CliError(E.what(), ExitUsage);
    }
}

void LockArchiveFile(TFileStream& Stream, bool Exclusive, const std::string& Path) {
    const TFileLock Kind = Exclusive ? TFileLock::Exclusive : TFileLock::Shared;
    try {
        // The first try does not wait, so the message appears only when there is a conflict. The
        // CliError for --no-wait is no EStreamError and therefore leaves the handler below
        // untouched.
        if (Stream.Lock(Kind, false)) return;
        const std::function<void()> Wait = LockWaitFor(Path);
        if (!Wait) throw CliError(Path + ": the archive is in use by another program", ExitSomeFailed);
        Wait();
        Stream.Lock(Kind, true);
    } catch (const EStreamError&) {
        // No locks on this file system.
    }
}

// The joined parts when Path is a part of a split archive, else none; a split archive is
// refused for a change.
std::unique_ptr<TStream> OpenSplitParts(const std::string& Path, bool Writable) {
    const torva::TSplitParts Split = torva::FindSplitParts(Path);
    // Null tells the callers to open Path as a plain file; every other problem with the parts is
    // raised.
    if (Split.Scheme == torva::TSplitScheme::None) return nullptr;
    if (!Split.Missing.empty()) throw CliError(Path + ": " + Split.Missing);
    if (Writable)
        throw CliError(Path + ": a split archive of " + std::to_string(Split.Parts.size()) +
                       " parts cannot be changed; write one joined archive with '" + ProgramName + " copy " + Path +
                       " JOINED.zip' and change that one");
    try {
        return torva::OpenSplitArchive(Split);
    } catch (const Exception& E) {
        throw CliError(Path + ": " + E.what());
    }
}

std::unique_ptr<TTorva> OpenArchive(const std::string& Path, bool Writable, bool DeferLocalHeaders) {
    std::unique_ptr<TStream> Stream = OpenSplitParts(Path, Writable);
    if (!Stream) Stream = OpenArchiveFile(Path, Writable);
    auto Zip = std::make_unique<TTorva>();
    Zip->SetDeferLocalHeaders(DeferLocalHeaders);
    // The component owns the stream from here on, and with it the lock, which lasts while the
    // stream is open.
    Zip->OpenStream(std::move(Stream));
    Zip->SetFileName(Path);
    if (!Zip->IsZipFile()) RaiseNoArchive(Path, Zip->LastParseError());
    return Zip;
}

TReadOnlyArchive OpenForReading(const std::string& Path, const TTorvaEntries::TNameFilter& Keep) {
    TReadOnlyArchive Archive;
    // The caller must keep the returned struct while reading entries: Stream holds the lock as
    // well as the data.
    Archive.Stream = OpenSplitParts(Path, false);
    if (!Archive.Stream) Archive.Stream = OpenArchiveFile(Path, false);
    Archive.Zip = std::make_unique<TTorva>();
    Archive.Zip->SetFileName(Path);
    // The two steps of parsing that reading needs; the collection stays empty unless both
    // succeed, as after a failed open.
    TTorvaEntries& Entries = Archive.Zip->Entries();
    if (!Entries.FindEndOfCentralDirectory(*Archive.Stream)) RaiseNoArchive(Path, Archive.Zip->LastParseError());
    if (!Entries.ParseCentralDirectory(*Archive.Stream, Keep)) {
        // Copied before Clear, so the message does not depend on what clearing leaves behind.
        const std::string Reason = Archive.Zip->LastParseError();
        Entries.Clear();
        RaiseNoArchive(Path, Reason.empty() ? "The central directory is damaged" : Reason);
    }
    return Archive;
}

std::string TReadOnlyArchive::CommentBytes() const {
    const uint16_t Length = Zip->EndOfCentralDir().CommentLength;
    if (Length == 0) return {};
    std::string Bytes(Length, '\0');
    // This moves the position of the stream that entries are read through, so a reader must not
    // rely on its old position afterwards.
    Stream->SetPosition(Zip->ZipCommentOffset());
    int64_t Done = 0;
    // A read may return less than asked: for 10 bytes, reads of 6 and 4 take Done to 6 and then
    // 10. Got starts at 1 only to enter the loop, and a read of 0 ends it early.
    for (int64_t Got = 1; Done < Length && Got > 0; Done += Got)
        Got = Stream->Read(Bytes.data() + Done, static_cast<int64_t>(Length) - Done);
    Bytes.resize(static_cast<size_t>(Done));
    return Bytes;
}

TStringList TReadOnlyArchive::Comment() const { return CommentLines(CommentBytes()); }

TStringList CommentLines(std::string_view Comment) {
    TStringList Lines;
    // "a\r\nb\n" gives "a" and "b": End is 1, Pos becomes 2 and then 3 past the pair, and after
    // "b" Pos equals the size, so no empty last line is added. Empty lines in between are kept.
    for (size_t Pos = 0; Pos < Comment.size();) {
        size_t End = Comment.find_first_of("\r\n", Pos);
        if (End == std::string_view::npos) End = Comment.size();
        Lines.emplace_back(Comment.substr(Pos, End - Pos));
        Pos = End + 1;
        if (End + 1 < Comment.size() && Comment[End] == '\r' && Comment[End + 1] == '\n') ++Pos;
    }
    return Lines;
}

const std::vector<OptionSpec> SelectionOptions = {
    {"-x", "--exclude", true}, {"-C", "--ignore-case", false}, {"-@", "--names-stdin", false}};

std::vector<std::string> NamesFromStdin() {
    std::vector<std::string> Names;
    std::string Line;
    // An int, so that EOF stays distinct from the byte 0xFF.
    int C;
    while ((C = std::getchar()) != EOF) {
        if (C != '\n') {
            Line += static_cast<char>(C);
            continue;
        }
        if (!Line.empty()) Names.push_back(std::move(Line));
        // A moved-from string has no specified content, so it is emptied before the next name.
        Line.clear();
    }
    // EOF also stands for a failed read; this check keeps a partial list from being used as if
    // complete.
    if (std::ferror(stdin)) throw CliError(std::string("standard input: ") + SystemError(errno));
    if (!Line.empty()) Names.push_back(std::move(Line));
    return Names;
}

TSelection SelectionOf(const ParsedArgs& Parsed, std::vector<std::string> Include) {
    if (Parsed.Has("-@"))
        for (const auto& Name : NamesFromStdin()) Include.push_back(EscapePattern(Name));
    std::vector<std::string> Exclude;
    // Reads the options directly because Value would return only the last -x.
    for (const auto& [Name, Value] : Parsed.Options)
        if (Name == "-x") Exclude.push_back(Value);
    return TSelection(Include, Exclude, Parsed.Has("-C"));
}

bool ReportUnusedPatterns(const TSelection& Selection) {
    // Meaningful only after all entry names have been tried against the selection.
    const std::vector<std::string> Unused = Selection.Unused();
    for (const auto& P : Unused) PrintError("no entry matches '" + P + "'");
    return Unused.empty();
}

}  // namespace cli
