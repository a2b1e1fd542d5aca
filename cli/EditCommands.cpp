// The commands that change or write archives besides add: delete, comment, new, copy.
#include "CliCommon.h"
#include "Commands.h"
#include "FdStream.h"
#include "Format.h"
#include "ShownNames.h"
#include "Torva.h"
#include "TorvaJoined.h"
#include "base_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace cli {
namespace {

// The comment bytes of a file: at most what a comment can hold is read, so a huge file or
// an endless one (/dev/zero, a pipe that never ends) costs no more; a longer text is
// refused. The bytes are the comment as they are, NUL bytes and line ends included.
std::string ReadCommentFile(const std::string& Path) {
    constexpr size_t Limit = 0xFFFF;
    int Fd = STDIN_FILENO;
    if (Path != "-") {
        struct stat St {};
        if (::stat(Path.c_str(), &St) != 0) throw CliError(Path + ": " + SystemError(errno));
        if (S_ISDIR(St.st_mode)) throw CliError(Path + ": " + SystemError(EISDIR));
        Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (Fd < 0) throw CliError(Path + ": " + SystemError(errno));
    }
    std::string Text(Limit + 1, '\0');
    size_t Got = 0;
    int Error = 0;
    while (Got < Text.size()) {
        const ssize_t N = ::read(Fd, Text.data() + Got, Text.size() - Got);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) Error = errno;
        if (N <= 0) break;
        Got += static_cast<size_t>(N);
    }
    if (Fd != STDIN_FILENO) ::close(Fd);
    if (Error != 0) throw CliError(Path + ": " + SystemError(Error));
    Text.resize(Got);
    if (Got > Limit)
        throw CliError("the comment in " + (Path == "-" ? std::string("standard input") : Path) +
                       " is longer than 65535 bytes, the most an archive comment holds");
    return Text;
}

}  // namespace

int CmdDelete(const TArgs& Args) {
    std::vector<OptionSpec> Specs = SelectionOptions;
    Specs.insert(Specs.end(), {{"--rebuild", "", false}, {"--no-sync", "", false}});
    ParsedArgs Parsed = ParseArgs(Args, Specs);
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    if (Parsed.Positional.size() < 2 && !Parsed.Has("-@")) throw UsageError("no pattern given");
    const std::string Path = Parsed.Positional[0];
    TSelection Selection =
        SelectionOf(Parsed, std::vector<std::string>(Parsed.Positional.begin() + 1, Parsed.Positional.end()));
    // -@ with nothing on standard input names no entry: nothing is removed.
    if (Selection.Everything()) return ExitOk;

    // The local headers are read by the removal, in one pass, where it needs them.
    auto Zip = OpenArchive(Path, true, true);
    Zip->SetSaveMethod(Parsed.Has("--rebuild") ? RebuildAll : FastSave);
    Zip->SetSyncWrites(!Parsed.Has("--no-sync"));
    TTorvaEntries& Entries = Zip->Entries();
    std::vector<int> Indexes;
    std::string Report;  // the "deleted:" lines, written once the entries are gone
    Indexes.reserve(static_cast<size_t>(Entries.Count()));
    for (int I = 0; I < Entries.Count(); ++I) {
        // Each index once: a repeated one would remove the entry that moved into its place.
        const std::string Name = ops::ShownEntryName(Entries.Items(I));
        if (Selection.Selects(Name)) {
            Indexes.push_back(I);
            Report += "deleted: ";
            AppendName(Report, Name);
            Report += '\n';
        }
    }
    const bool AllOk = ReportUnusedPatterns(Selection);
    if (!Indexes.empty()) {
        Zip->Remove(Indexes);
        if (Verbosity() >= 0) WriteOut(Report);
        if (Verbosity() > 0)
            WriteOut(std::to_string(Indexes.size()) + (Indexes.size() == 1 ? " entry" : " entries") + " deleted\n");
    }
    return AllOk ? ExitOk : ExitSomeFailed;
}

int CmdComment(const TArgs& Args) {
    ParsedArgs Parsed = ParseArgs(Args, {{"--set", "", true}, {"--file", "", true}, {"--clear", "", false}});
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    if (Parsed.Positional.size() > 1) throw UsageError("unexpected argument '" + Parsed.Positional[1] + "'");
    const int Choices = Parsed.Has("--set") + Parsed.Has("--file") + Parsed.Has("--clear");
    if (Choices > 1) throw UsageError("--set, --file and --clear exclude each other");
    const std::string& Path = Parsed.Positional[0];

    if (Choices == 0) {
        // The whole comment, line by line (CR LF, CR or LF end a line); a NUL or another
        // control character is shown as DisplayName shows it, never cuts the text.
        auto Zip = OpenArchive(Path, false);
        std::string Shown;
        for (const std::string& Line : CommentLines(Zip->CommentBytes())) {
            AppendName(Shown, Line);
            Shown += '\n';
        }
        WriteOut(Shown);
        return ExitOk;
    }
    // What is given is the comment, byte for byte.
    std::string Comment;
    if (auto Text = Parsed.Value("--set")) Comment = *Text;
    if (auto File = Parsed.Value("--file")) Comment = ReadCommentFile(*File);
    if (Comment.size() > 0xFFFF)
        throw CliError("the comment would take " + std::to_string(Comment.size()) +
                       " bytes; an archive comment holds at most 65535");

    auto Zip = OpenArchive(Path, true);
    Zip->SetCommentBytes(Comment);
    return ExitOk;
}

int CmdNew(const TArgs& Args) {
    ParsedArgs Parsed = ParseArgs(Args, {{"--force", "-f", false}});
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    if (Parsed.Positional.size() > 1) throw UsageError("unexpected argument '" + Parsed.Positional[1] + "'");
    const std::string& Path = Parsed.Positional[0];
    struct stat St {};
    if (::stat(Path.c_str(), &St) == 0) {
        if (S_ISDIR(St.st_mode)) throw CliError(Path + ": " + SystemError(EISDIR));
        if (!Parsed.Has("--force")) throw CliError(Path + ": the file exists (use --force to replace it)");
    }
    if (!WriteNewArchive(Path, Parsed.Has("--force")))
        throw CliError(Path + ": the file exists (use --force to replace it)");
    return ExitOk;
}

int CmdCopy(const TArgs& Args) {
    ParsedArgs Parsed = ParseArgs(Args, {});
    if (Parsed.Positional.size() < 2)
        throw UsageError(Parsed.Positional.empty() ? "no archive given" : "no target given");
    if (Parsed.Positional.size() > 2) throw UsageError("unexpected argument '" + Parsed.Positional[2] + "'");
    const std::string& Path = Parsed.Positional[0];
    const std::string& Target = Parsed.Positional[1];

    // Before anything is opened or written: the target must not be the archive itself,
    // under whatever name (a hard or symbolic link included).
    struct stat Source {
    }, Existing{};
    if (::stat(Path.c_str(), &Source) != 0) throw CliError(Path + ": " + SystemError(errno));
    bool TargetFirst = false;
    if (::stat(Target.c_str(), &Existing) == 0) {
        if (torva::base::SameFile(Existing, Source))
            throw CliError(Target + ": is the archive itself; a copy needs another file");
        if (S_ISDIR(Existing.st_mode)) throw CliError(Target + ": " + SystemError(EISDIR));
        // Two copies crossing (a onto b, b onto a) would each hold the lock the other waits
        // for; the two files are locked in one order, the lower file number first.
        TargetFirst = std::pair(Existing.st_dev, Existing.st_ino) < std::pair(Source.st_dev, Source.st_ino);
    }
    // Nor any other part of a split archive.
    for (const std::string& Part : torva::FindSplitParts(Path).Parts)
        if (torva::base::SameFile(Part, Target))
            throw CliError(Target + ": is a part of the split archive itself; a copy needs another file");
    std::unique_ptr<TTorva> Zip;
    if (!TargetFirst) Zip = OpenArchive(Path, false);

    // The copy is written beside the target and renamed over it once complete, so a
    // failure leaves any existing target as it was.
    WriteFileAtomically(Target, true, [&](TStream& Out) {
        if (!Zip) Zip = OpenArchive(Path, false);
        Zip->SaveToStream(Out);
    });
    return ExitOk;
}

}  // namespace cli
