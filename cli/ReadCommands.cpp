// The commands that only read an archive: list, info, test, cat.
#include "CliCommon.h"
#include "Commands.h"
#include "FdStream.h"
#include "Format.h"
#include "Json.h"
#include "Progress.h"
#include "Torva.h"

#include <cstdio>
#include <unistd.h>

namespace cli {
namespace {

// Exactly one positional argument, the archive.
std::string SingleArchive(const ParsedArgs& Parsed)
{
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    if (Parsed.Positional.size() > 1) throw UsageError("unexpected argument '" + Parsed.Positional[1] + "'");
    return Parsed.Positional[0];
}

std::string JoinLines(const TStringList& Lines, const char* Separator)
{
    std::string Text;
    for (size_t I = 0; I < Lines.size(); ++I) {
        if (I > 0) Text += Separator;
        Text += Lines[I];
    }
    return Text;
}

void ListJson(TTorva& Zip, const std::string& Path)
{
    std::string Out = "{\"archive\": " + JsonString(Path) + ", \"comment\": " + JsonString(JoinLines(Zip.Comment(), "\n")) +
                      ", \"entries\": [";
    TTorvaEntries& Entries = Zip.Entries();
    for (int I = 0; I < Entries.Count(); ++I) {
        const TTorvaEntriesEntry& E = Entries.Items(I);
        const std::string Modified = FormatDateTime(E.LastModified(), 'T');
        Out += I == 0 ? "\n" : ",\n";
        Out += "  {\"index\": " + std::to_string(I);
        Out += ", \"name\": " + JsonString(E.FileName());
        Out += ", \"size\": " + std::to_string(E.UnpackedSize());
        Out += ", \"packed\": " + std::to_string(E.PackedSize());
        Out += ", \"method\": " + std::to_string(E.CentralRecord().Method);
        Out += ", \"crc\": \"" + FormatCrc(E.Crc()) + "\"";
        Out += ", \"modified\": " + (Modified.empty() ? std::string("null") : "\"" + Modified + "\"");
        Out += ", \"attributes\": " + std::to_string(E.ExternalAttributes());
        Out += std::string(", \"encrypted\": ") + (E.Encrypted() ? "true" : "false");
        Out += std::string(", \"directory\": ") + (E.IsDirectory() ? "true" : "false");
        Out += ", \"comment\": " + JsonString(E.Comment());
        Out += ", \"offset\": " + std::to_string(E.LocalOffset()) + "}";
    }
    Out += Entries.Count() > 0 ? "\n]}\n" : "]}\n";
    std::fwrite(Out.data(), 1, Out.size(), stdout);
}

void ListText(TTorva& Zip, const std::string& Path)
{
    std::printf("Archive: %s\n", DisplayName(Path).c_str());
    std::printf("      Size     Packed Ratio  Method  Modified             CRC-32    Name\n");
    std::printf("---------- ---------- -----  ------  -------------------  --------  ----\n");
    uint64_t TotalSize = 0, TotalPacked = 0;
    TTorvaEntries& Entries = Zip.Entries();
    for (int I = 0; I < Entries.Count(); ++I) {
        const TTorvaEntriesEntry& E = Entries.Items(I);
        std::string Modified = FormatDateTime(E.LastModified());
        if (Modified.empty()) Modified = "(invalid date)";
        std::printf("%10u %10u %4d%%  %-6s  %-19s  %s  %s\n", E.UnpackedSize(), E.PackedSize(),
                    CompressionRatio(E.UnpackedSize(), E.PackedSize()), MethodName(E).c_str(), Modified.c_str(),
                    FormatCrc(E.Crc()).c_str(), DisplayName(E.FileName()).c_str());
        TotalSize += E.UnpackedSize();
        TotalPacked += E.PackedSize();
    }
    std::printf("---------- ---------- -----                                         ----\n");
    std::printf("%10llu %10llu %4d%%                                         %d %s\n",
                static_cast<unsigned long long>(TotalSize), static_cast<unsigned long long>(TotalPacked),
                CompressionRatio(TotalSize, TotalPacked), Entries.Count(), Entries.Count() == 1 ? "entry" : "entries");
}

}  // namespace

int CmdList(const TArgs& Args)
{
    ParsedArgs Parsed = ParseArgs(Args, {{"--json", "", false}});
    const std::string Path = SingleArchive(Parsed);
    auto Zip = OpenArchive(Path, false);
    if (Parsed.Has("--json"))
        ListJson(*Zip, Path);
    else
        ListText(*Zip, Path);
    return ExitOk;
}

int CmdInfo(const TArgs& Args)
{
    ParsedArgs Parsed = ParseArgs(Args, {});
    const std::string Path = SingleArchive(Parsed);
    auto Zip = OpenArchive(Path, false);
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
    const TEndOfCentralDir& End = Zip->EndOfCentralDir();
    std::printf("Archive: %s\n", DisplayName(Path).c_str());
    std::printf("Archive size: %lld bytes\n", static_cast<long long>(Zip->ZipStream()->Size()));
    const int Files = Entries.Count() - Folders;
    std::printf("Entries: %d (%d %s, %d %s", Entries.Count(), Files, Files == 1 ? "file" : "files", Folders,
                Folders == 1 ? "folder" : "folders");
    if (Encrypted > 0) std::printf(", %d encrypted", Encrypted);
    std::printf(")\n");
    std::printf("Total size: %llu bytes\n", static_cast<unsigned long long>(TotalSize));
    std::printf("Total packed size: %llu bytes (%d%% saved)\n", static_cast<unsigned long long>(TotalPacked),
                CompressionRatio(TotalSize, TotalPacked));
    std::printf("Central directory: %u bytes at offset %u\n", End.CentralDirSize, End.CentralDirOffset);
    std::printf("End of central directory: at offset %u\n", Zip->EndOfCentralDirOffset());
    const TStringList& Comment = Zip->Comment();
    if (Comment.empty()) {
        std::printf("Comment: (none)\n");
    } else {
        std::printf("Comment (%u bytes):\n", End.CommentLength);
        for (const auto& Line : Comment) std::printf("  %s\n", DisplayName(Line).c_str());
    }
    return ExitOk;
}

int CmdTest(const TArgs& Args)
{
    ParsedArgs Parsed = ParseArgs(Args, {});
    const std::string Path = SingleArchive(Parsed);
    auto Zip = OpenArchive(Path, false);
    TProgressLine Progress;
    Progress.Attach(*Zip);
    int Errors = 0;
    TTorvaEntries& Entries = Zip->Entries();
    for (int I = 0; I < Entries.Count(); ++I) {
        TTorvaEntriesEntry& E = Entries.Items(I);
        bool Ok = false;
        std::string Reason;
        Progress.SetLabel("testing " + E.FileName());
        try {
            Ok = E.Test();
            if (!Ok) Reason = "CRC-32 or size mismatch";
        } catch (const std::exception& Error) {
            Reason = Error.what();
        }
        Progress.Clear();
        if (!Ok) {
            ++Errors;
            PrintError(DisplayName(E.FileName()) + ": " + Reason);
        }
        std::printf("%s\t%s\n", Ok ? "OK" : "ERROR", DisplayName(E.FileName()).c_str());
        std::fflush(stdout);
    }
    if (Errors == 0)
        std::printf("No errors detected on this zip file.\n");
    else
        std::printf("%d errors detected on this zip file.\n", Errors);
    return Errors == 0 ? ExitOk : ExitSomeFailed;
}

int CmdCat(const TArgs& Args)
{
    ParsedArgs Parsed = ParseArgs(Args, {});
    if (Parsed.Positional.size() < 2) throw UsageError(Parsed.Positional.empty() ? "no archive given" : "no entry name given");
    if (Parsed.Positional.size() > 2) throw UsageError("unexpected argument '" + Parsed.Positional[2] + "'");
    const std::string& Path = Parsed.Positional[0];
    const std::string& Name = Parsed.Positional[1];
    auto Zip = OpenArchive(Path, false);
    TTorvaEntries& Entries = Zip->Entries();
    // The stored name exactly, else the engine's lookup (either separator, case ignored).
    int Index = -1;
    for (int I = 0; I < Entries.Count() && Index < 0; ++I)
        if (Entries.Items(I).FileName() == Name) Index = I;
    if (Index < 0) Index = Entries.IndexOf(Name);
    if (Index < 0) throw CliError(Name + ": no such entry in " + Path);
    TTorvaEntriesEntry& E = Entries.Items(Index);
    if (E.IsDirectory()) throw CliError(E.FileName() + ": is a folder", ExitSomeFailed);

    TProgressLine Progress;
    Progress.Attach(*Zip);
    Progress.SetLabel("extracting " + E.FileName());
    std::fflush(stdout);
    TFdStream Out(STDOUT_FILENO, "standard output", false);
    E.ExtractToStream(Out);
    Progress.Clear();
    if (Out.BytesWritten() != E.UnpackedSize() || Out.WrittenCrc() != E.Crc())
        throw CliError(E.FileName() + ": the data is damaged (CRC-32 or size mismatch)", ExitSomeFailed);
    return ExitOk;
}

}  // namespace cli
