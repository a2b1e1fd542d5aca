#include "CrashHarness.h"

#include "Torva.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace crash {

namespace {

std::string ReadAll(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

void WriteAll(const std::string& Path, const std::string& Bytes) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// Pseudo-random bytes that do not compress, so every record has its real size on disk.
std::string Noise(size_t Size, uint32_t Seed) {
    std::string Out(Size, '\0');
    uint32_t X = Seed * 2654435761u + 1;
    for (auto& C : Out) {
        X ^= X << 13, X ^= X >> 17, X ^= X << 5;
        C = static_cast<char>(X);
    }
    return Out;
}

// The archive file, with a kill switch on its writes and size changes.
class TKillingFileStream : public TFileStream {
public:
    TKillingFileStream(const std::string& FileName, int KillAt, bool Torn)
        : TFileStream(FileName, fmOpenReadWrite), FKillAt(KillAt), FTorn(Torn) {}
    int64_t Write(const void* Buffer, int64_t Count) override {
        if (++FCalls == FKillAt) {
            // A write is torn only at a page boundary: a kill between pages of one write is
            // what the kernel can leave behind.
            if (FTorn && Count > 4096) TFileStream::Write(Buffer, std::max<int64_t>(Count / 2 / 4096 * 4096, 4096));
            ::raise(SIGKILL);
        }
        return TFileStream::Write(Buffer, Count);
    }
    void SetSize(int64_t NewSize) override {
        if (++FCalls == FKillAt) ::raise(SIGKILL);
        TFileStream::SetSize(NewSize);
    }
    int Calls() const { return FCalls; }

private:
    int FKillAt;
    bool FTorn;
    int FCalls = 0;
};

const std::string NewName = "added/new.bin";
// What a batch removes (set by Prepare): the first entry (the record behind it hops over its
// own place), two neighbours and one further on; of 20 entries the last one too.
std::vector<int> BatchRemoved;
const TStringList OldComment = {"crash-safety fixture", "second line"};
// A comment of two pages and more, so that a torn write of it is possible.
TStringList NewComment() {
    TStringList Lines;
    for (int I = 0; I < 120; ++I) Lines.push_back("new comment line " + std::to_string(I) + std::string(40, '-'));
    return Lines;
}

bool RebuildsAll(TOperation Op) {
    return Op == TOperation::RebuildAdd || Op == TOperation::RebuildRemove || Op == TOperation::BatchRebuild ||
           Op == TOperation::BatchAddRebuild || Op == TOperation::RebuildReplace ||
           Op == TOperation::BatchReplaceRebuild || Op == TOperation::RebuildRename;
}

std::string Upper(std::string Text) {
    for (char& C : Text) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return Text;
}

// The files of a batch add: small ones compressed by the workers and a large one compressed
// on the caller's thread. Written by Prepare into its folder.
std::vector<std::pair<std::string, std::string>> BatchFiles() {
    return {{"batch/small1.txt", std::string(900, 'q')},
            {"batch/noise.bin", Noise(30000, 5)},
            {"batch/large.bin", Noise(200000, 6)},
            {"batch/small2.txt", "short"}};
}
std::string FilesDir;  // set by Prepare
bool SyncOn = false;   // set by Prepare

bool AddsBatch(TOperation Op) {
    return Op == TOperation::BatchAdd || Op == TOperation::BatchAddRebuild || Op == TOperation::BatchReplace ||
           Op == TOperation::BatchReplaceRebuild;
}

std::string EntryName(int I) { return "dir" + std::to_string(I % 3) + "/entry" + std::to_string(I) + ".bin"; }

// The name each batch file is stored under: a replacing batch puts its first file over entry
// 2 and its second over entry 7 in other letter case.
std::string StoredAs(TOperation Op, size_t File, const std::string& Name) {
    if (Op != TOperation::BatchReplace && Op != TOperation::BatchReplaceRebuild) return Name;
    if (File == 0) return EntryName(2);
    if (File == 1) return Upper(EntryName(7));
    return Name;
}

// What a rename changes: entry 1 gets a longer name in another folder; a folder rename moves
// every entry of "dir0/" (the first record among them) to a folder of a longer name.
std::string RenamedName(int I) {
    const std::string Name = EntryName(I);
    if (Name.starts_with("dir0/")) return "renamed-folder/" + Name.substr(5);
    return Name;
}
std::vector<TTorvaEntries::TRenaming> Renamings(TOperation Op, const TTorvaEntries& Entries) {
    std::vector<TTorvaEntries::TRenaming> List;
    for (int I = 0; I < Entries.Count(); ++I) {
        const std::string& Name = Entries.Items(I).FileName();
        if (Op == TOperation::RenameFolder ? Name.starts_with("dir0/") : Name == EntryName(1))
            List.push_back({I, Op == TOperation::RenameFolder ? "renamed-folder/" + Name.substr(5)
                                                              : "renamed/entry one with a longer name.bin"});
    }
    return List;
}

// The name a single replacing add stores.
std::string ReplacingName(TOperation Op) { return Op == TOperation::ReplaceCase ? Upper(EntryName(1)) : EntryName(1); }

// Runs Op on the archive file Path through Stream; returns the number of write calls.
int Perform(TOperation Op, std::unique_ptr<TKillingFileStream> Stream) {
    TKillingFileStream* Raw = Stream.get();
    TTorva Zip;
    Zip.OpenStream(std::move(Stream));
    if (!Zip.IsZipFile()) std::abort();
    Zip.SetSaveMethod(RebuildsAll(Op) ? RebuildAll : FastSave);
    // A kill leaves what was written whether or not it was flushed; the flushes only slow
    // the sweeps down, but with them on a compaction takes its other way.
    Zip.SetSyncWrites(SyncOn);
    Zip.SetCompressionType(ctFast);
    switch (Op) {
        case TOperation::FastAdd: {
            TMemoryStream Source(Noise(150000, 99));
            Zip.Entries().AddStreamFast(NewName, 0x20, Source, 40000.5);
            break;
        }
        case TOperation::RebuildAdd: {
            TMemoryStream Source(Noise(150000, 99));
            Zip.Entries().AddStreamRebuild(NewName, 0x20, Source, 40000.5);
            break;
        }
        case TOperation::Replace:
        case TOperation::ReplaceCase: {
            TMemoryStream Source(Noise(150000, 99));
            Zip.Entries().AddStreamFast(ReplacingName(Op), 0x20, Source, 40000.5);
            break;
        }
        case TOperation::RebuildReplace: {
            TMemoryStream Source(Noise(150000, 99));
            Zip.Entries().AddStreamRebuild(ReplacingName(Op), 0x20, Source, 40000.5);
            break;
        }
        case TOperation::Compact:
        case TOperation::RebuildRemove:
            Zip.Entries().Remove(1);
            break;
        case TOperation::BatchAdd:
        case TOperation::BatchAddRebuild:
        case TOperation::BatchReplace:
        case TOperation::BatchReplaceRebuild: {
            std::vector<TTorvaEntries::TFileToAdd> Files;
            for (const auto& [Name, Data] : BatchFiles())
                Files.push_back({FilesDir + "/" + Name, StoredAs(Op, Files.size(), Name)});
            if (!Zip.Entries().AddFileBatch(Files).Error.empty()) std::abort();
            break;
        }
        case TOperation::BatchCompact:
        case TOperation::BatchRebuild: {
            std::vector<int> List = BatchRemoved;
            Zip.Remove(List);
            break;
        }
        case TOperation::Comment:
            Zip.SetComment(NewComment());
            break;
        case TOperation::Rename:
        case TOperation::RenameFolder:
        case TOperation::RebuildRename:
            Zip.Entries().RenameBatch(Renamings(Op, Zip.Entries()));
            break;
    }
    return Raw->Calls();
}

}  // namespace

const char* OperationName(TOperation Op) {
    switch (Op) {
        case TOperation::FastAdd:
            return "FastSave add";
        case TOperation::Compact:
            return "FastSave remove (compaction)";
        case TOperation::RebuildAdd:
            return "RebuildAll add (copy-back)";
        case TOperation::RebuildRemove:
            return "RebuildAll remove (copy-back)";
        case TOperation::BatchCompact:
            return "FastSave batch remove (one sweep)";
        case TOperation::BatchRebuild:
            return "RebuildAll batch remove (one copy-back)";
        case TOperation::BatchAdd:
            return "FastSave batch add (one directory)";
        case TOperation::BatchAddRebuild:
            return "RebuildAll batch add (one copy-back)";
        case TOperation::Comment:
            return "comment";
        case TOperation::Replace:
            return "FastSave add replacing";
        case TOperation::ReplaceCase:
            return "FastSave add replacing a case variant";
        case TOperation::RebuildReplace:
            return "RebuildAll add replacing";
        case TOperation::BatchReplace:
            return "FastSave batch add replacing two entries";
        case TOperation::BatchReplaceRebuild:
            return "RebuildAll batch add replacing two entries";
        case TOperation::Rename:
            return "FastSave rename";
        case TOperation::RenameFolder:
            return "FastSave rename of a folder";
        case TOperation::RebuildRename:
            return "RebuildAll rename";
    }
    return "?";
}

const char* StateName(TState S) {
    switch (S) {
        case TState::Old:
            return "readable-old";
        case TState::New:
            return "readable-new";
        case TState::Unreadable:
            return "unreadable";
    }
    return "?";
}

TState Classify(const std::string& Bytes, const TScenario& S) {
    TTorva Zip;
    try {
        Zip.OpenStream(std::make_unique<TMemoryStream>(Bytes));
        if (!Zip.IsZipFile()) return TState::Unreadable;
        TContents Found;
        for (int I = 0; I < Zip.Entries().Count(); ++I) {
            TTorvaEntriesEntry& E = Zip.Entries().Items(I);
            TMemoryStream Out;
            E.ExtractToStream(Out);
            if (Out.Bytes().size() != E.UnpackedSize() || !E.Test()) return TState::Unreadable;
            if (!LocalNameMismatch(*Zip.ZipStream(), E).empty()) return TState::Unreadable;
            Found[E.FileName()] = Out.Bytes();
        }
        Found[""] = StringListText(Zip.Comment());
        if (Found == S.Before) return TState::Old;
        if (Found == S.After) return TState::New;
    } catch (const Exception&) {}
    return TState::Unreadable;
}

namespace {

// Rewrites the archive at Path with Python's zipfile, its limits lowered so that every
// record takes the Zip64 form.
void RewriteAsZip64(const std::string& Path) {
    const std::string Script =
        "import sys, zipfile\n"
        "src = zipfile.ZipFile(sys.argv[1])\n"
        "items = [(i, src.read(i)) for i in src.infolist()]\n"
        "comment = src.comment\n"
        "src.close()\n"
        "zipfile.ZIP64_LIMIT = zipfile.ZIP_FILECOUNT_LIMIT = 0\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as out:\n"
        "    for info, data in items:\n"
        "        out.writestr(info, data)\n"
        "    out.comment = comment\n";
    const std::string Command = "python3 -c \"" + Script + "\" '" + Path + "'";
    if (std::system(Command.c_str()) != 0) std::abort();
}

}  // namespace

TScenario Prepare(TOperation Op, const std::string& Dir, bool Zip64, int Entries, bool Large, bool Sync) {
    // Entries of mixed sizes (stored and deflated), in three folders, with a comment.
    TScenario S;
    BatchRemoved = {0, 4, 5, 9};
    if (Entries > 12) BatchRemoved.push_back(Entries - 1);
    const std::string Path = Dir + "/prepare.zip";
    {
        TFileStream Create(Path, fmCreate);
        TTorva::WriteEmptyArchive(Create);
    }
    if (Entries >= ManyEntries) {
        // A large directory: small stored entries written by Python's zipfile (which takes the
        // Zip64 end records past 65535 entries).
        const std::string Script =
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
            "    for i in range(int(sys.argv[2])):\n"
            "        z.writestr('dir%d/entry%d.bin' % (i % 3, i), 'data of entry %d\\n' % i)\n"
            "    z.comment = b'crash-safety fixture\\r\\nsecond line\\r\\n'\n";
        const std::string Command = "python3 -c \"" + Script + "\" '" + Path + "' " + std::to_string(Entries);
        if (std::system(Command.c_str()) != 0) std::abort();
        for (int I = 0; I < Entries; ++I) S.Before[EntryName(I)] = "data of entry " + std::to_string(I) + "\n";
    } else {
        TTorva Zip;
        Zip.Open(Path);
        Zip.SetSyncWrites(false);
        Zip.SetCompressionType(ctFast);
        Zip.Entries().Archive().SetSaveMethod(FastSave);
        for (int I = 0; I < Entries; ++I) {
            const std::string Data = Large   ? Noise((2 << 20) + 1000 * I, I)
                                     : I % 2 ? Noise(3000 + 7000 * I, I)
                                             : std::string(20000 + 100 * I, char('a' + I));
            TMemoryStream Source(Data);
            Zip.Entries().AddStreamFast(EntryName(I), 0x20, Source, 40000.5);
            S.Before[EntryName(I)] = Data;
        }
        Zip.SetComment(OldComment);
    }
    if (Zip64) RewriteAsZip64(Path);
    S.Archive = ReadAll(Path);
    S.Before[""] = StringListText(OldComment);
    S.After = S.Before;
    FilesDir = Dir;
    SyncOn = Sync;
    std::filesystem::create_directories(Dir + "/batch");
    if (AddsBatch(Op)) {
        size_t File = 0;
        for (const auto& [Name, Data] : BatchFiles()) {
            WriteAll(Dir + "/" + Name, Data);
            const std::string Stored = StoredAs(Op, File++, Name);
            if (Stored != Name) S.After.erase(File == 1 ? EntryName(2) : EntryName(7));
            S.After[Stored] = Data;
        }
    }
    if (Op == TOperation::Replace || Op == TOperation::ReplaceCase || Op == TOperation::RebuildReplace) {
        S.After.erase(EntryName(1));
        S.After[ReplacingName(Op)] = Noise(150000, 99);
    } else if (Op == TOperation::FastAdd || Op == TOperation::RebuildAdd)
        S.After[NewName] = Noise(150000, 99);
    else if (Op == TOperation::BatchCompact || Op == TOperation::BatchRebuild)
        for (int I : BatchRemoved) S.After.erase(EntryName(I));
    else if (Op == TOperation::Comment)
        S.After[""] = StringListText(NewComment());
    else if (Op == TOperation::Rename || Op == TOperation::RebuildRename) {
        S.After["renamed/entry one with a longer name.bin"] = S.After[EntryName(1)];
        S.After.erase(EntryName(1));
    } else if (Op == TOperation::RenameFolder) {
        for (int I = 0; I < Entries; ++I)
            if (RenamedName(I) != EntryName(I)) {
                S.After[RenamedName(I)] = S.After[EntryName(I)];
                S.After.erase(EntryName(I));
            }
    } else if (!AddsBatch(Op))
        S.After.erase(EntryName(1));

    WriteAll(Path, S.Archive);
    S.WriteCalls = Perform(Op, std::make_unique<TKillingFileStream>(Path, -1, false));
    if (Classify(ReadAll(Path), S) != TState::New) std::abort();  // the operation itself works
    std::filesystem::remove(Path);
    return S;
}

TState RunKilled(TOperation Op, const TScenario& S, int K, bool Torn, const std::string& Dir,
                 const std::string& KeepAs) {
    const std::string Path = Dir + "/killed-" + std::to_string(K) + (Torn ? "t" : "") + ".zip";
    WriteAll(Path, S.Archive);
    const pid_t Child = ::fork();
    if (Child == 0) {
        int Code = 0;
        try {
            Perform(Op, std::make_unique<TKillingFileStream>(Path, K, Torn));
        } catch (...) {
            Code = 3;
        }
        std::_Exit(Code);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    const TState Result = Classify(ReadAll(Path), S);
    if (KeepAs.empty())
        std::filesystem::remove(Path);
    else
        std::filesystem::rename(Path, KeepAs);
    return Result;
}

namespace {

// The sorted names joined by "|", then "#" and the comment in hexadecimal.
std::string Names(const TContents& Contents) {
    std::string Text;
    for (const auto& [Name, Data] : Contents)
        if (!Name.empty()) Text += Name + "|";
    Text += "#";
    static const char* const Digits = "0123456789abcdef";
    const std::string& Comment = Contents.at("");
    for (const char C : Comment) {
        Text += Digits[static_cast<unsigned char>(C) >> 4];
        Text += Digits[static_cast<unsigned char>(C) & 15];
    }
    return Text;
}

// Runs Command and returns its standard output.
std::string Output(const std::string& Command) {
    std::string Text;
    if (FILE* Pipe = ::popen(Command.c_str(), "r")) {
        char Buffer[4096];
        for (size_t Got; (Got = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Text.append(Buffer, Got);
        ::pclose(Pipe);
    }
    return Text;
}

// One line per archive: as Names, or "BAD" when zipfile refuses it or finds an entry whose
// CRC-32 does not match.
const char* const ZipfileNames = R"(
import sys, zipfile
for path in sys.argv[1:]:
    try:
        with zipfile.ZipFile(path) as z:
            bad = z.testzip()
            print("BAD" if bad else "".join(n + "|" for n in sorted(z.namelist())) + "#" + z.comment.hex())
    except Exception:
        print("BAD")
)";

}  // namespace

TSweep Sweep(TOperation Op, const TScenario& S, const std::vector<int>& Points, bool Torn, const std::string& Dir) {
    TSweep R;
    R.Points = Points;
    std::vector<std::string> Kept;
    for (int K : Points) {
        Kept.push_back(Dir + "/state-" + std::to_string(K) + ".zip");
        const TState State = RunKilled(Op, S, K, Torn, Dir, Kept.back());
        ++R.Counts[State];
        if (State == TState::Unreadable) R.UnreadableAt.push_back(K);
    }
    // The peers read every state too: each must open as the old or the new archive.
    const std::string Script = Dir + "/zipfile_names.py";
    WriteAll(Script, ZipfileNames);
    std::string Command = "python3 '" + Script + "'";
    for (const auto& Path : Kept) Command += " '" + Path + "'";
    std::istringstream Lines(Output(Command));
    const std::string Old = Names(S.Before), New = Names(S.After);
    for (size_t I = 0; I < Kept.size(); ++I) {
        std::string Line;
        if (!std::getline(Lines, Line) || (Line != Old && Line != New)) R.ZipfileUnreadableAt.push_back(Points[I]);
        const int Status = std::system(("unzip -tqq '" + Kept[I] + "' >/dev/null 2>&1").c_str());
        if (!WIFEXITED(Status) || WEXITSTATUS(Status) > 1) R.UnzipUnreadableAt.push_back(Points[I]);
        const int Seven = std::system(("7z t -bso0 -bsp0 -bse0 '" + Kept[I] + "' >/dev/null 2>&1").c_str());
        if (!WIFEXITED(Seven) || WEXITSTATUS(Seven) != 0) R.SevenZipUnreadableAt.push_back(Points[I]);
        // TORVA_CRASH_KEEP=DIR keeps the states a peer could not read there, for a closer look.
        if (const char* Keep = std::getenv("TORVA_CRASH_KEEP");
            Keep && ((!R.SevenZipUnreadableAt.empty() && R.SevenZipUnreadableAt.back() == Points[I]) ||
                     (!R.UnzipUnreadableAt.empty() && R.UnzipUnreadableAt.back() == Points[I])))
            std::filesystem::copy_file(Kept[I],
                                       std::string(Keep) + "/" + OperationName(Op) + (Torn ? "-torn-" : "-") +
                                           std::to_string(Points[I]) + ".zip",
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(Kept[I]);
    }
    std::filesystem::remove(Script);
    return R;
}

}  // namespace crash
