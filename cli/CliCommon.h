// Shared pieces of the torva-cli commands: exit codes, errors, argument parsing, opening
// archives and matching entry names against patterns.
#pragma once

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "NamePattern.h"
#include "Torva.h"

namespace cli {

constexpr const char* ProgramName = "torva-cli";

// Exit codes, as Unix tools use them.
enum : int {
    ExitOk = 0,
    ExitSomeFailed = 1,  // the command ran, but some entries or files failed
    ExitUsage = 2,       // bad arguments, missing or unreadable files, no ZIP archive
};

// An error that ends the command: the message goes to stderr, the code is the exit code.
class CliError : public std::runtime_error {
public:
    explicit CliError(const std::string& Message, int Code = ExitUsage) : std::runtime_error(Message), FCode(Code) {}
    int Code() const { return FCode; }

private:
    int FCode;
};

// A mistake in the command line; main adds a hint to the command's --help.
class UsageError : public CliError {
public:
    explicit UsageError(const std::string& Message) : CliError(Message, ExitUsage) {}
};

// Writes "torva-cli: MESSAGE" and a line break to stderr.
void PrintError(const std::string& Message);

// The command-line arguments of one command, split into options and the rest.
struct OptionSpec {
    std::string Name;         // "-d", "--as", "--json"
    std::string Alias;        // a second spelling, or ""
    bool TakesValue = false;  // "-d DIR", "--as NAME", "--as=NAME"
};

struct ParsedArgs {
    std::vector<std::string> Positional;
    std::vector<std::pair<std::string, std::string>> Options;  // (Name, value) in command-line order

    bool Has(const std::string& Name) const;
    // The last value given for Name.
    std::optional<std::string> Value(const std::string& Name) const;
};

// Options may stand anywhere; "--" ends them, and "-" alone is an argument (standard input
// or output). Short options bundle ("-on") and take their value attached or apart ("-dDIR",
// "-d DIR"); long ones take it as "--dir=DIR" or "--dir DIR". Every command also takes the
// common options -q/--quiet, -v/--verbose, --no-wait and -J/--jobs N (recorded under "-q",
// "-v", "--no-wait" and "-J"). Unknown options raise UsageError.
ParsedArgs ParseArgs(const std::vector<std::string>& Args, const std::vector<OptionSpec>& Specs);

// -1 after -q (only errors), 1 after -v, else 0; the last of them given counts.
int Verbosity();

// Whether commands wait for another program's lock on an archive (true unless --no-wait).
void SetWaitForLocks(bool Wait);

// What a command does when another program holds the lock of Path: nothing with --no-wait
// (an empty function: fail at once), else say so on a terminal and wait.
std::function<void()> LockWaitFor(const std::string& Path);

// Takes a shared (readers) or exclusive (changes) lock on the archive file for as long as
// Stream stays open. When another program holds a conflicting one, waits for it, saying so
// on a terminal, or with --no-wait raises CliError at once. A file system without locks
// goes without.
void LockArchiveFile(TFileStream& Stream, bool Exclusive, const std::string& Path);

// Writes the whole file Path through ops::WriteFileAtomically (see there), a replaced file
// locked as every change locks an archive. A target that is no regular file raises CliError
// with exit code 2.
bool WriteFileAtomically(const std::string& Path, bool Replace, const std::function<void(TStream& Out)>& Write,
                         bool Flush = true);

// Opens an existing archive read-only (Writable false) or for reading and writing.
// The archive is locked (shared, or exclusive when Writable) before it is read, and its
// name is checked to still name the file locked (it may have been replaced meanwhile).
// A missing, unreadable or non-regular file, or one that is no ZIP archive, raises
// CliError with exit code 2 and the reason (for a non-archive, the engine's). A part of a
// split archive opens the joined parts read-only; opened Writable it raises CliError (a
// split archive is never changed: copy writes one joined archive).
std::unique_ptr<TTorva> OpenArchive(const std::string& Path, bool Writable, bool DeferLocalHeaders = false);

// An archive opened read-only for the commands that only read entries (list, info, test,
// cat, extract). Its central directory is parsed into Zip's entries, but the local headers
// are not read at opening: extraction and testing read each entry's own header when they
// reach it (ExtractEntryToStream and TestEntry through Stream or another descriptor), so
// opening costs one read of the archive's tail and one of its directory. Zip owns no
// stream: entries are read through Stream, never through the component.
struct TReadOnlyArchive {
    std::unique_ptr<TTorva> Zip;
    // The archive file, or the joined parts of a split archive (a TJoinedStream).
    std::unique_ptr<TStream> Stream;
    // The archive comment's bytes, and its lines (CommentLines).
    std::string CommentBytes() const;
    TStringList Comment() const;
};
// The lines of a comment: CR LF, CR or LF end a line; a NUL byte is a character like any other.
TStringList CommentLines(std::string_view Comment);
// The same checks and errors as OpenArchive(Path, false). With Keep, the collection holds
// only the entries whose stored name it accepts (see TTorvaEntries::ParseCentralDirectory).
TReadOnlyArchive OpenForReading(const std::string& Path, const TTorvaEntries::TNameFilter& Keep = {});

// -x PATTERN (exclude, repeatable) and -C (--ignore-case) for the commands that select
// entries by patterns, and -@ (names from standard input).
extern const std::vector<OptionSpec> SelectionOptions;
// The lines of standard input, one name each (a final line break may be missing; empty
// lines are skipped).
std::vector<std::string> NamesFromStdin();
// The selection of the include patterns, the names read with -@ when given (each selects
// its entry only: it is escaped), and Parsed's -x and -C.
TSelection SelectionOf(const ParsedArgs& Parsed, std::vector<std::string> Include);
// Writes "no entry matches 'P'" for each include pattern that selected nothing; true when
// there is none.
bool ReportUnusedPatterns(const TSelection& Selection);

// The text of errno as the C library words it.
std::string SystemError(int Errno);

// Runs Write, which writes to standard output: a failed write ends the command with
// "standard output: REASON" (exit status 1), in the one style of the other messages.
template <class F>
decltype(auto) WritingStandardOutput(F&& Write) {
    try {
        return Write();
    } catch (const EWriteError& Error) {
        throw CliError("standard output: " + SystemError(Error.SysError() != 0 ? Error.SysError() : EIO),
                       ExitSomeFailed);
    }
}

}  // namespace cli
