// torva-cli: the command-line companion of Torva. Lists, tests, extracts and edits ZIP
// archives with the same engine as the desktop program.
#include "CliCommon.h"
#include "Commands.h"
#include "Format.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <malloc.h>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace cli;

// Turns the command line into one call of a command's function and the outcome into the process's
// exit code. The table Commands ties each command name to its function and help texts; main takes
// out the lock option, answers help and version requests itself and looks the first word up in the
// table. The function gets the arguments behind its name and returns a code or throws. A returned
// code passes through FinishOutput, which can turn success into failure when stdout could not be
// written; a thrown error becomes a message and a code in main's catch clauses.
struct TCommand {
    const char* Name;
    // Gets the arguments without the command name and returns the exit code; it may throw, since
    // main calls it inside a try block.
    int (*Run)(const TArgs&);
    // Starts with the command name and has no line break at its end: both the command help and the
    // message after a usage error put "Usage:" and the program name before it.
    const char* Usage;
    // Written with a small first letter and no full stop, because the command list prints it as it
    // is while PrintCommandHelp adds both.
    const char* Summary;
    // Whole lines, each ending in its own line break. An empty string leaves the block out; a null
    // pointer is not allowed, as PrintCommandHelp reads the first character.
    const char* Details;
};

// The password options of the commands that read encrypted entries.
#define PASSWORD_HELP                                                                      \
    "Encrypted entries (ZipCrypto, WinZip AES) need a password, taken from:\n"             \
    "  --password-file FILE  the first line of FILE (an empty file: the empty password)\n" \
    "  TORVA_PASSWORD        the environment variable, when no file is given\n"            \
    "  otherwise a prompt without echo when standard input is a terminal\n"                \
    "  -P PW                 the password itself (other users can see it: avoid)\n"

// The pattern and selection options of the commands that pick entries.
#define PATTERN_HELP                                                                          \
    "PATTERNs are read as unzip and bsdtar read them: * is any run of characters and ? any\n" \
    "one, both crossing '/'; [abc], [a-z], [!abc] and [^abc] are sets; a backslash makes\n"   \
    "the next character literal; case counts unless -C is given.\n"                           \
    "  -x PATTERN        leave out the entries matching PATTERN (repeatable)\n"               \
    "  -C, --ignore-case  patterns ignore letter case\n"

// The order of the rows is the order of the command list in the main help. Names have to be
// unique: "help COMMAND" takes the first match but running a command takes the last, so a doubled
// name could show one row's help and run the other. The help macros are string literals that join
// the text before them, which therefore has to end in a line break. The repair row spells out its
// password sources instead of using PASSWORD_HELP, because that command never prompts.
const TCommand Commands[] = {
    {"list", CmdList, "list [--json | -0] [-x PATTERN] [-C] ARCHIVE [PATTERN...]", "list the entries",
     "One line per entry in central directory order: mode (-rwxr-xr-x for entries made on\n"
     "Unix, the DOS attributes DRHSA otherwise), size, packed size, ratio, method,\n"
     "modification time, CRC-32 and stored name; only the entries matching a PATTERN when\n"
     "any is given. In JSON (see torva-cli(1) for its members), mode and unix_time are null\n"
     "when the entry has none, and a name that is no UTF-8 comes with name_bytes in hex.\n"
     "  --json   one JSON object with the archive comment and every entry's fields\n"
     "  -0, --null  only the stored names, each followed by a NUL byte, as they are\n" PATTERN_HELP},
    {"info", CmdInfo, "info [--json] ARCHIVE", "show entry count, sizes, comment and layout",
     "  --json   the same facts as one JSON object\n"},
    {"test", CmdTest, "test [-q] [-x PATTERN] [-C] [-J N] [--password-file FILE] ARCHIVE [PATTERN...]",
     "check every entry against its CRC-32",
     "Prints OK or ERROR, a tab and the stored name for each entry, or SKIPPED, a tab, the\n"
     "name and the reason for an entry that cannot be checked (encrypted, no password;\n"
     "method N not supported), then a summary with the entries checked, failed and skipped.\n"
     "A failed entry is named on standard error with its reason (for a CRC mismatch the\n"
     "stored and the computed CRC-32). Exits with 1 when any entry failed or was skipped.\n"
     "  -q              print only the entries that failed or were skipped\n"
     "  -J N, --jobs N  test N entries at once (default: one per hardware thread;\n"
     "                  the output is the same in every case)\n" PATTERN_HELP PASSWORD_HELP},
    {"extract", CmdExtract,
     "extract [-d DIR] [-o | -n] [-j] [-p] [-x PATTERN] [-C] [-@] [-J N] [--password-file FILE] ARCHIVE "
     "[PATTERN...]",
     "extract entries with their folders",
     "Extracts every entry, or those whose stored name matches a PATTERN, below DIR\n"
     "(default: the current folder), folder entries and symbolic links included, with the\n"
     "permissions (less the umask, never setuid, setgid or sticky) and times the entries\n"
     "record. Entries whose target would lie outside DIR, and links that would lead outside\n"
     "it, are skipped. An existing file is asked for on a terminal, else kept.\n"
     "  -d DIR          the folder to extract into (created when missing)\n"
     "  -o, --overwrite  replace existing files without asking\n"
     "  -n, --never-overwrite  keep existing files without asking\n"
     "  -j, --junk-paths  put every file in DIR itself, without its folders\n"
     "  -p, --pipe      write the data of the files to standard output, nothing else\n"
     "  -@              read more entry names from standard input, one a line (each\n"
     "                  selects the entry of exactly that name)\n"
     "  -q, -v          print only errors; or a count at the end too\n"
     "  -J N, --jobs N  extract N entries at once (default: one per hardware thread;\n"
     "                  the output is the same in every case)\n" PATTERN_HELP PASSWORD_HELP},
    {"cat", CmdCat, "cat [--password-file FILE] ARCHIVE NAME", "write one entry's data to standard output",
     "NAME is the stored name as it stands (no pattern); else the name with either\n"
     "separator and letter case ignored. A damaged entry is named with the stored and the\n"
     "computed CRC-32.\n" PASSWORD_HELP},
    {"add", CmdAdd,
     "add [-l LEVEL] [-m METHOD] [--encrypt] [--rebuild] [-j] [-r] [-y] [-u | -f] [-x PATTERN] [-@] [--as NAME] "
     "[-J N] [--no-sync] ARCHIVE FILE...",
     "add files (creates the archive)",
     "Adds each FILE under its relative path; an entry of the same name (ignoring case)\n"
     "is replaced. The archive is created when it does not exist.\n"
     "  -l LEVEL   normal, maximum (default), fast, superfast or none\n"
     "  -m METHOD  deflate (default), store, bzip2, lzma, xz or zstd\n"
     "  --encrypt  encrypt the added entries with WinZip AES-256 (7-Zip, WinZip and\n"
     "             others open them); the password as for test: --password-file FILE,\n"
     "             TORVA_PASSWORD, a prompt on a terminal, or -P PW (avoid)\n"
     "  --rebuild  rewrite the archive through a temporary file instead of in place\n"
     "  -j, --junk-paths  store bare file names, without their folders\n"
     "  -r         add folders with the files inside them, recursively\n"
     "  -y, --symlinks  store symbolic links as links, not the files they point to\n"
     "  -u, --update   add only files that have no entry yet or are newer than it\n"
     "  -f, --freshen  replace only entries whose file is newer; add no new ones\n"
     "  -x PATTERN  leave out the files whose path or stored name matches (repeatable)\n"
     "  -@         read more file names from standard input, one a line\n"
     "  --as NAME  store the single FILE under NAME\n"
     "  -q         print only errors\n"
     "  -J N, --jobs N  compress each file of over 128 KiB on N threads (default: one per\n"
     "             hardware thread); the entries stay normal deflated entries\n"
     "  --no-sync  do not flush the archive to disk around the change (faster; a killed\n"
     "             process still leaves a readable archive, a power loss may not)\n"},
    {"delete", CmdDelete, "delete [-x PATTERN] [-C] [-@] [--rebuild] [--no-sync] ARCHIVE PATTERN...",
     "remove the entries whose stored name matches",
     "  -@         read more entry names from standard input, one a line (each selects\n"
     "             the entry of exactly that name)\n"
     "  -q, -v     print only errors; or a count at the end too\n"
     "  --rebuild  rewrite the archive through a temporary file instead of in place\n"
     "  --no-sync  do not flush the archive to disk around the change (faster; a killed\n"
     "             process still leaves a readable archive, a power loss may not)\n" PATTERN_HELP},
    {"rename", CmdRename, "rename [--rebuild] [--no-sync] ARCHIVE OLD NEW", "rename or move an entry or a folder",
     "OLD is an entry's name as list shows it, or a folder: a name ending in '/', or one\n"
     "that no entry has but that entries lie below. The exact name counts first, else the\n"
     "name with letter case ignored. An entry is renamed NEW; every entry in a folder is\n"
     "moved below NEW. Both of each entry's records take the new name, in one change: a\n"
     "killed or failed rename leaves every old name or every new one. Refused: a NEW that\n"
     "another entry has (also in other letter case), a folder moved into itself, and names\n"
     "that are empty, absolute, hold a '.' or '..' part or a NUL byte.\n"
     "  -q, -v     print only errors; or a count at the end too\n"
     "  --rebuild  rewrite the archive through a temporary file instead of in place\n"
     "  --no-sync  do not flush the archive to disk around the change (faster; a killed\n"
     "             process still leaves a readable archive, a power loss may not)\n"},
    {"comment", CmdComment, "comment [--set TEXT | --file PATH | --clear] ARCHIVE", "show or set the archive comment",
     "Without an option the comment is printed.\n"
     "  --set TEXT   set the comment; line breaks in TEXT separate its lines\n"
     "  --file PATH  set the comment to the text of a file ('-': standard input)\n"
     "  --clear      remove the comment\n"},
    {"new", CmdNew, "new [--force] ARCHIVE", "create an empty archive", "  --force  replace an existing file\n"},
    {"copy", CmdCopy, "copy ARCHIVE TARGET", "write a compact copy of the archive to TARGET",
     "TARGET is replaced when it exists; it may not be the archive itself.\n"},
    {"repair", CmdRepair, "repair DAMAGED NEW [--password-file FILE]", "salvage a damaged archive into a new one",
     "Reads what the central directory still gives and scans for local headers and data\n"
     "descriptors where it gives nothing; every entry found is checked against its CRC-32,\n"
     "and those that pass are written to NEW (replaced when it exists; DAMAGED is never\n"
     "changed). Prints recovered, not checked (encrypted, no password), damaged or lost,\n"
     "a tab and the name for each entry, then a summary. Exits with 0 when every entry was\n"
     "recovered, 1 when some were not, 2 when nothing could be (NEW is not written then).\n"
     "Encrypted entries are checked with the password from:\n"
     "  --password-file FILE  the first line of FILE (an empty file: the empty password)\n"
     "  TORVA_PASSWORD        the environment variable, when no file is given\n"
     "  -P PW                 the password itself (other users can see it: avoid)\n"
     "Without one they are written unchecked (never asked for: the scan cannot know\n"
     "beforehand whether an entry is encrypted).\n"},
};

// Prints to stdout only; the caller passes its code through FinishOutput to flush the text and
// notice a failed write.
void PrintMainHelp() {
    std::printf("Usage: %s COMMAND [OPTIONS] ARGUMENTS\n\nList, test, extract and edit ZIP archives.\n\nCommands:\n",
                ProgramName);
    // Pads names to nine characters, so "comment" with its seven gets two more spaces before the
    // separating one. A name longer than nine would push its summary out of the column.
    for (const auto& C : Commands) std::printf("  %-9s %s\n", C.Name, C.Summary);
    // This text is itself the format string: its two %s take the two ProgramName arguments, and a
    // literal percent sign added here would have to be doubled.
    std::printf(
        "\nRun '%s help COMMAND' or '%s COMMAND --help' for the options of a command.\n"
        "  --help         show this help\n  -V, --version  show the version\n"
        "With any command:\n"
        "  --no-wait      fail at once when another program holds the archive, instead of\n"
        "                 waiting for it\n"
        "  -q, --quiet    print only errors\n"
        "  -v, --verbose  print a little more\n"
        "  -J N, --jobs N  use N threads where the command can\n"
        "Short options bundle (-on) and take values attached (-dDIR) or apart; '--' ends\n"
        "the options. An ARCHIVE of '-' (or a pipe) is read from standard input by list,\n"
        "info, test, extract and cat; 'add -' writes a new archive to standard output.\n",
        ProgramName, ProgramName);
}

// Serves both "help COMMAND" and "COMMAND --help", so the two show the same text.
void PrintCommandHelp(const TCommand& C) {
    // A copy, because the table's text is a constant literal and its first letter is changed next.
    std::string Summary = C.Summary;
    // std::toupper is defined only for EOF and values an unsigned char can hold, hence the inner
    // cast. "list the entries" comes out as "List the entries."
    Summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Summary[0])));
    std::printf("Usage: %s %s\n\n%s.\n", ProgramName, C.Usage, Summary.c_str());
    // Goes through %s rather than serving as the format, so a percent sign in the details prints
    // as it stands.
    if (*C.Details) std::printf("\n%s", C.Details);
}

// What is still in stdout's buffer goes out; a write that failed, now or before (a full
// disk, a closed pipe), fails the command: its output is incomplete.
int FinishOutput(int Code) {
    // Without this a leftover value from some earlier, unrelated call could be reported as the
    // reason for the output error.
    errno = 0;
    // Both tests are needed: fflush reports a failure to write what is still buffered, while
    // ferror remembers a write that failed earlier, even if this flush has nothing left to do. In
    // that second case errno stays 0 and the message falls back to "write error".
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return Code;
    PrintError(std::string("standard output: ") + (errno != 0 ? SystemError(errno) : "write error"));
    // Only success is changed. A command that already returned another code, such as ExitUsage,
    // keeps it, since that says more about what went wrong.
    return Code == ExitOk ? ExitSomeFailed : Code;
}

// Looks at whole words up to "--", behind which a word is an operand: "list -- --help" is no
// request for help and leaves "--help" to the command. An "h" bundled with other short options, as
// in "-qh", is not seen here.
bool AsksForHelp(const TArgs& Args) {
    for (const auto& A : Args) {
        if (A == "--") return false;
        if (A == "--help" || A == "-h") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A command's worker threads take and free buffers of some hundred KiB for every file;
    // by default the allocator hands such memory back to the system at once and asks for it
    // again (an madvise or mprotect each time, which also flushes the other threads' TLB
    // entries). A run of torva-cli is short: its heaps keep what they have.
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
    ::mallopt(M_TOP_PAD, 4 << 20);
    UseLargeOutputBuffer();
    // The program's own path in argv[0] is left out, so the first element can be the command name.
    TArgs Args(argv + 1, argv + argc);
    // --no-wait goes with any command, before or after its name.
    for (auto It = Args.begin(); It != Args.end() && *It != "--";) {
        if (*It != "--no-wait") {
            ++It;
            continue;
        }
        // Set here, before the command runs, so that the choice is in place when the command comes
        // to open its archive. Repeating the option changes nothing more.
        SetWaitForLocks(false);
        // Erasing invalidates the old iterator; the returned one already points at the following
        // word, so it is not advanced again. From "--no-wait list a.zip" this leaves "list a.zip".
        It = Args.erase(It);
    }
    // Tested after the loop above, so a command line of nothing but "--no-wait" ends here too, and
    // front() below has an element to return.
    if (Args.empty()) {
        PrintError("no command given");
        std::fprintf(stderr, "Try '%s --help'.\n", ProgramName);
        return ExitUsage;
    }
    const std::string Name = Args.front();
    // Only the word "help" takes a command behind it; "--help list" and "-h list" show the main
    // help.
    if (Name == "--help" || Name == "-h" || Name == "help") {
        // "help COMMAND": that command's help.
        if (Args.size() > 1 && Name == "help") {
            // Words behind the command name are ignored here.
            for (const auto& C : Commands)
                if (Args[1] == C.Name) {
                    PrintCommandHelp(C);
                    return FinishOutput(ExitOk);
                }
            PrintError("unknown command '" + Args[1] + "'");
            std::fprintf(stderr, "Try '%s --help'.\n", ProgramName);
            return ExitUsage;
        }
        PrintMainHelp();
        return FinishOutput(ExitOk);
    }
    // A lone "-v" asks for the version, but with more words it does not: "-v list a.zip" goes on
    // to the lookup and fails there as an unknown command, because the command name has to come
    // first.
    if (Name == "--version" || Name == "-V" || (Name == "-v" && Args.size() == 1)) {
        std::printf("%s %s\n", ProgramName, TORVA_VERSION);
        return FinishOutput(ExitOk);
    }
    // Points into the static table, so it stays valid for the usage text in the catch clause
    // below.
    const TCommand* Command = nullptr;
    // The comparison is exact, letter case included: "List" finds nothing.
    for (const auto& C : Commands)
        if (Name == C.Name) Command = &C;
    if (!Command) {
        PrintError("unknown command '" + Name + "'");
        std::fprintf(stderr, "Try '%s --help'.\n", ProgramName);
        return ExitUsage;
    }
    // From "test -q a.zip" the command gets "-q" and "a.zip". The name is not lost for messages,
    // as Command still has it.
    Args.erase(Args.begin());
    // Asked before the command runs, so help appears even when its other arguments are wrong or
    // missing, and no archive is touched.
    if (AsksForHelp(Args)) {
        PrintCommandHelp(*Command);
        return FinishOutput(ExitOk);
    }
    try {
        // The command's output may still be in the buffer when it returns, so its code counts only
        // once the flush has succeeded.
        return FinishOutput(Command->Run(Args));
    } catch (const UsageError& E) {
        PrintError(E.what());
        // Goes to stderr, which keeps stdout free for the command's data, and shows just the usage
        // line with a pointer to the full help.
        std::fprintf(stderr, "Usage: %s %s\nTry '%s %s --help'.\n", ProgramName, Command->Usage, ProgramName,
                     Command->Name);
        return E.Code();
    } catch (const CliError& E) {
        PrintError(E.what());
        return E.Code();
    } catch (const std::bad_alloc&) {
        // Has its own clause ahead of std::exception, its base class, which would otherwise catch
        // it and print the library's wording from what().
        PrintError("out of memory");
        return ExitSomeFailed;
    } catch (const std::exception& E) {
        // An engine error that ended the command (I/O, a ZIP format limit, ...).
        PrintError(E.what());
        return ExitSomeFailed;
    }
}
