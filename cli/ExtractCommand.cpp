// extract: the entries with their folder structure below a folder, never outside it.
#include "CliCommon.h"
#include "Commands.h"
#include "FdStream.h"
#include "Format.h"
#include "Progress.h"
#include "SafePath.h"
#include "Torva.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// The entry's modification time on the extracted file (local time, as stored).
void SetModificationTime(int Fd, TDateTime Value)
{
    if (Value == 0) return;
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
    DecodeDateTime(Value, Year, Month, Day, Hour, Minute, Second, Millisecond);
    std::tm Tm{};
    Tm.tm_year = Year - 1900;
    Tm.tm_mon = Month - 1;
    Tm.tm_mday = Day;
    Tm.tm_hour = Hour;
    Tm.tm_min = Minute;
    Tm.tm_sec = Second;
    Tm.tm_isdst = -1;
    std::time_t T = std::mktime(&Tm);
    if (T == static_cast<std::time_t>(-1)) return;
    struct timespec Times[2] = {{T, 0}, {T, 0}};
    ::futimens(Fd, Times);  // the data is what matters; a failure here is not an error
}

// Why the engine would refuse the entry, or "".
std::string RefusalReason(const TTorvaEntriesEntry& E)
{
    if (E.Encrypted()) return "the entry is encrypted";
    const uint16_t Method = E.CentralRecord().Method;
    if (Method != 0 && Method != 8) return "compression method " + std::to_string(Method) + " is not supported";
    return "";
}

class TExtractor {
public:
    TExtractor(TTorva& Zip, TExtractionFolder& Folder) : FFolder(Folder) { FProgress.Attach(Zip); }

    // Extracts one entry; false when it failed (the message is printed).
    bool Extract(TTorvaEntriesEntry& E)
    {
        const std::string Shown = DisplayName(E.FileName());
        TEntryTarget Target;
        std::string Reason;
        if (!ResolveEntryTarget(E.FileName(), Target, Reason)) {
            PrintError("skipped " + Shown + ": " + Reason);
            return false;
        }
        Reason = RefusalReason(E);
        if (!Reason.empty()) {
            PrintError("skipped " + Shown + ": " + Reason);
            return false;
        }
        try {
            TUniqueFd Dir = FFolder.OpenFolders(Target.Folders);
            TUniqueFd File = FFolder.CreateFile(Dir.Get(), Target);
            if (!WriteData(E, Dir.Get(), Target, File)) return false;
        } catch (const TOutsideError& Error) {
            PrintError("skipped " + Shown + ": the target lies outside the extraction folder (" + Error.what() + ")");
            return false;
        } catch (const std::exception& Error) {
            PrintError("skipped " + Shown + ": " + Error.what());
            return false;
        }
        std::printf("extracted: %s\n", DisplayName(Target.Joined()).c_str());
        return true;
    }

private:
    // Writes the entry's data into the new file; a file whose data failed is removed.
    bool WriteData(TTorvaEntriesEntry& E, int Dir, const TEntryTarget& Target, TUniqueFd& File)
    {
        std::string Failure;
        try {
            TFdStream Out(File.Release(), Target.Joined(), true);
            FProgress.SetLabel("extracting " + E.FileName());
            E.ExtractToStream(Out);
            FProgress.Clear();
            // The engine writes nothing for deflate data that ends early; the size and the
            // CRC-32 of what came out tell a damaged entry from a good one.
            if (Out.BytesWritten() != E.UnpackedSize() || Out.WrittenCrc() != E.Crc())
                Failure = "the data is damaged (CRC-32 or size mismatch)";
            else
                SetModificationTime(Out.Handle(), E.LastModified());
            Out.Close();
        } catch (const std::exception& Error) {
            FProgress.Clear();
            if (Failure.empty()) Failure = Error.what();
        }
        if (Failure.empty()) return true;
        ::unlinkat(Dir, Target.File.c_str(), 0);
        PrintError("skipped " + DisplayName(E.FileName()) + ": " + Failure);
        return false;
    }

    TExtractionFolder& FFolder;
    TProgressLine FProgress;
};

}  // namespace

int CmdExtract(const TArgs& Args)
{
    ParsedArgs Parsed = ParseArgs(Args, {{"-d", "--dir", true}});
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    const std::string Path = Parsed.Positional[0];
    const std::vector<std::string> Patterns(Parsed.Positional.begin() + 1, Parsed.Positional.end());
    CheckPatterns(Patterns);
    const std::string Dir = Parsed.Value("-d").value_or(".");
    if (Dir.empty()) throw UsageError("the folder given with -d is empty");

    auto Zip = OpenArchive(Path, false);
    TExtractionFolder Folder(Dir);
    TExtractor Extractor(*Zip, Folder);

    std::vector<bool> PatternUsed(Patterns.size(), false);
    bool AllOk = true;
    TTorvaEntries& Entries = Zip->Entries();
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
        if (!Extractor.Extract(E)) AllOk = false;
    }
    for (size_t P = 0; P < Patterns.size(); ++P) {
        if (!PatternUsed[P]) {
            PrintError("no entry matches '" + Patterns[P] + "'");
            AllOk = false;
        }
    }
    return AllOk ? ExitOk : ExitSomeFailed;
}

}  // namespace cli
