// The commands that change or write archives besides add: delete, comment, new, copy.
#include "CliCommon.h"
#include "Commands.h"
#include "FdStream.h"
#include "Format.h"
#include "Torva.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

std::string ReadWholeFile(const std::string& Path)
{
    if (Path == "-") {
        std::ostringstream Text;
        Text << std::cin.rdbuf();
        return Text.str();
    }
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0) throw CliError(Path + ": " + SystemError(errno));
    if (S_ISDIR(St.st_mode)) throw CliError(Path + ": " + SystemError(EISDIR));
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw CliError(Path + ": " + SystemError(errno));
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (In.bad()) throw CliError(Path + ": read error");
    return Text;
}

}  // namespace

int CmdDelete(const TArgs& Args)
{
    ParsedArgs Parsed = ParseArgs(Args, {{"--rebuild", "", false}, {"--no-sync", "", false}});
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    if (Parsed.Positional.size() < 2) throw UsageError("no pattern given");
    const std::string Path = Parsed.Positional[0];
    const std::vector<std::string> Patterns(Parsed.Positional.begin() + 1, Parsed.Positional.end());
    CheckPatterns(Patterns);

    auto Zip = OpenArchive(Path, true);
    Zip->SetSaveMethod(Parsed.Has("--rebuild") ? RebuildAll : FastSave);
    Zip->SetSyncWrites(!Parsed.Has("--no-sync"));
    TTorvaEntries& Entries = Zip->Entries();
    std::vector<int> Indexes;
    std::vector<std::string> Names;
    std::vector<bool> PatternUsed(Patterns.size(), false);
    for (int I = 0; I < Entries.Count(); ++I) {
        bool Selected = false;
        for (size_t P = 0; P < Patterns.size(); ++P) {
            if (NameMatchesPattern(Entries.Items(I).FileName(), Patterns[P])) {
                Selected = true;
                PatternUsed[P] = true;
            }
        }
        // Each index once: a repeated one would remove the entry that moved into its place.
        if (Selected) {
            Indexes.push_back(I);
            Names.push_back(Entries.Items(I).FileName());
        }
    }
    bool AllOk = true;
    for (size_t P = 0; P < Patterns.size(); ++P) {
        if (!PatternUsed[P]) {
            PrintError("no entry matches '" + Patterns[P] + "'");
            AllOk = false;
        }
    }
    if (!Indexes.empty()) {
        Zip->Remove(Indexes);
        for (const auto& N : Names) std::printf("deleted: %s\n", DisplayName(N).c_str());
    }
    return AllOk ? ExitOk : ExitSomeFailed;
}

int CmdComment(const TArgs& Args)
{
    ParsedArgs Parsed = ParseArgs(Args, {{"--set", "", true}, {"--file", "", true}, {"--clear", "", false}});
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    if (Parsed.Positional.size() > 1) throw UsageError("unexpected argument '" + Parsed.Positional[1] + "'");
    const int Choices = Parsed.Has("--set") + Parsed.Has("--file") + Parsed.Has("--clear");
    if (Choices > 1) throw UsageError("--set, --file and --clear exclude each other");
    const std::string& Path = Parsed.Positional[0];

    if (Choices == 0) {
        auto Zip = OpenArchive(Path, false);
        for (const auto& Line : Zip->Comment()) std::printf("%s\n", DisplayName(Line).c_str());
        return ExitOk;
    }
    TStringList Lines;
    if (auto Text = Parsed.Value("--set")) Lines = SplitStringListText(*Text);
    if (auto File = Parsed.Value("--file")) Lines = SplitStringListText(ReadWholeFile(*File));
    // The comment is stored as its lines, each followed by CR LF.
    const size_t Length = StringListText(Lines).size();
    if (Length > 0xFFFF)
        throw CliError("the comment would take " + std::to_string(Length) + " bytes; an archive comment holds at most 65535");

    auto Zip = OpenArchive(Path, true);
    // Reading first makes the engine compare with what the archive holds now.
    Zip->Comment();
    Zip->SetComment(Lines);
    return ExitOk;
}

int CmdNew(const TArgs& Args)
{
    ParsedArgs Parsed = ParseArgs(Args, {{"--force", "-f", false}});
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    if (Parsed.Positional.size() > 1) throw UsageError("unexpected argument '" + Parsed.Positional[1] + "'");
    const std::string& Path = Parsed.Positional[0];
    struct stat St {};
    if (::stat(Path.c_str(), &St) == 0) {
        if (S_ISDIR(St.st_mode)) throw CliError(Path + ": " + SystemError(EISDIR));
        if (!Parsed.Has("--force")) throw CliError(Path + ": the file exists (use --force to replace it)");
    }
    WriteNewArchive(Path, Parsed.Has("--force"));
    return ExitOk;
}

int CmdCopy(const TArgs& Args)
{
    ParsedArgs Parsed = ParseArgs(Args, {});
    if (Parsed.Positional.size() < 2) throw UsageError(Parsed.Positional.empty() ? "no archive given" : "no target given");
    if (Parsed.Positional.size() > 2) throw UsageError("unexpected argument '" + Parsed.Positional[2] + "'");
    const std::string& Path = Parsed.Positional[0];
    const std::string& Target = Parsed.Positional[1];

    // Before anything is opened or written: the target must not be the archive itself,
    // under whatever name (a hard or symbolic link included).
    struct stat Source {}, Existing {};
    if (::stat(Path.c_str(), &Source) != 0) throw CliError(Path + ": " + SystemError(errno));
    if (::stat(Target.c_str(), &Existing) == 0) {
        if (Existing.st_dev == Source.st_dev && Existing.st_ino == Source.st_ino)
            throw CliError(Target + ": is the archive itself; a copy needs another file");
        if (S_ISDIR(Existing.st_mode)) throw CliError(Target + ": " + SystemError(EISDIR));
    }
    auto Zip = OpenArchive(Path, false);

    // The copy is written beside the target and renamed over it once complete, so a
    // failure leaves any existing target as it was.
    std::string Temp = Target + ".XXXXXX";
    int Fd = ::mkstemp(Temp.data());
    if (Fd < 0) throw CliError(Target + ": " + SystemError(errno), ExitSomeFailed);
    try {
        ops::TFdStream Out(Fd, Target, true);
        Zip->SaveToStream(Out);
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        if (::fchmod(Out.Handle(), 0666 & ~Mask) != 0 || ::fsync(Out.Handle()) != 0)
            throw CliError(Target + ": " + SystemError(errno), ExitSomeFailed);
        Out.Close();
        if (::rename(Temp.c_str(), Target.c_str()) != 0)
            throw CliError(Target + ": " + SystemError(errno), ExitSomeFailed);
    } catch (...) {
        ::unlink(Temp.c_str());
        throw;
    }
    return ExitOk;
}

}  // namespace cli
