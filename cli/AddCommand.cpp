// add: files into an archive, which is created when it does not exist.
#include "CliCommon.h"
#include "Commands.h"
#include "FdStream.h"
#include "LexicalPath.h"
#include "TreeFiles.h"
#include "Format.h"
#include "OrderedWork.h"
#include "Password.h"
#include "Progress.h"
#include "StreamWriter.h"
#include "Torva.h"
#include "base_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

TZipCompressionType ParseLevel(const std::string& Level) {
    if (Level == "normal") return ctNormal;
    if (Level == "maximum") return ctMaximum;
    if (Level == "fast") return ctFast;
    if (Level == "superfast") return ctSuperFast;
    if (Level == "none") return ctNone;
    throw UsageError("unknown level '" + Level + "' (normal, maximum, fast, superfast or none)");
}

// The compression method named on the command line.
uint16_t ParseMethod(const std::string& Name) {
    static const std::pair<const char*, uint16_t> Methods[] = {{"deflate", 8}, {"store", 0}, {"bzip2", 12},
                                                               {"lzma", 14},   {"zstd", 93}, {"xz", 95}};
    for (const auto& [Known, Method] : Methods)
        if (Name == Known) return Method;
    throw UsageError("unknown method '" + Name + "' (deflate, store, bzip2, lzma, xz or zstd)");
}

// The stored name of a file given on the command line: its path with "." components and a
// leading "/" dropped, and ".." resolved where it can be and dropped where it climbs above
// the start, so that no stored name is absolute or leaves the folder it is extracted into.
std::string StoredNameOf(const std::string& Path) {
    return ops::JoinPath(*ops::ResolveLexically(Path, "/", ops::TClimbAbove::Drop), '/');
}

// A name given with --as must be usable as it stands.
void CheckExplicitName(const std::string& Name) {
    if (Name.empty()) throw UsageError("the name given with --as is empty");
    if (Name.find('\0') != std::string::npos) throw UsageError("the name given with --as holds a NUL byte");
    if (Name[0] == '/' || Name[0] == '\\') throw UsageError("the name given with --as is an absolute path: " + Name);
    std::string Part;
    for (size_t I = 0; I <= Name.size(); ++I) {
        if (I == Name.size() || Name[I] == '/' || Name[I] == '\\') {
            if (Part == "..") throw UsageError("the name given with --as climbs out with '..': " + Name);
            // "." names no file: extraction would refuse the entry.
            if (Part == ".") throw UsageError("the name given with --as holds a '.' component: " + Name);
            Part.clear();
        } else {
            Part += Name[I];
        }
    }
    if (Name.back() == '/' || Name.back() == '\\') throw UsageError("the name given with --as names a folder: " + Name);
}

// One file, folder or link to add: where it is and the name it gets.
struct TSource {
    std::string Path;
    std::string Name;
    ops::TTreeFile::TKind Kind = ops::TTreeFile::File;
};

class TAdder {
public:
    TAdder(TTorva& Zip, const struct stat& ArchiveStat, bool Junk)
        : FZip(Zip), FArchive(ArchiveStat), FJunk(Junk), FLinks(Zip.StoreSymbolicLinks()) {
        FProgress.Attach(Zip);
    }

    bool Failed() const { return FFailed; }
    bool Stopped() const { return FStopped; }
    int Added() const { return FAdded; }

    // Expands one command-line argument into the files to add.
    void Collect(const std::string& Arg, bool Recursive, const std::optional<std::string>& As,
                 std::vector<TSource>& Sources) {
        struct stat St {};
        if ((FLinks ? ::lstat(Arg.c_str(), &St) : ::stat(Arg.c_str(), &St)) != 0)
            return Fail(Arg + ": " + SystemError(errno));
        if (S_ISLNK(St.st_mode)) {
            Sources.push_back({Arg, As ? *As : NameFor(Arg), ops::TTreeFile::Link});
            return;
        }
        if (S_ISDIR(St.st_mode)) {
            if (As) return Fail(Arg + ": --as takes a file, not a folder");
            if (!Recursive) return Fail(Arg + ": is a folder (use -r to add the files inside it)");
            CollectFolder(Arg, Sources);
            return;
        }
        if (!S_ISREG(St.st_mode)) return Fail(Arg + ": not a regular file");
        Sources.push_back({Arg, As ? *As : NameFor(Arg)});
    }

    // Adds the sources that pass their checks, as one batch when there are several. A file
    // of a batch is opened once, by the engine, which reports the files that do not open
    // (or are the archive itself) in their turn; they are skipped.
    void Add(const std::vector<TSource>& Sources) {
        if (Sources.size() == 1) {
            if (Addable(Sources.front())) AddOne(Sources.front());
            return;
        }
        std::vector<TTorvaEntries::TFileToAdd> Batch;
        std::vector<const TSource*> Of;
        for (const TSource& Source : Sources)
            // A file is opened by the engine, once; folders and links are checked here.
            if (Source.Kind == ops::TTreeFile::File ? Named(Source) : Addable(Source)) {
                // A folder goes in as a folder entry by its name ending in "/".
                Batch.push_back({Source.Path, Source.Name + (Source.Kind == ops::TTreeFile::Folder ? "/" : "")});
                Of.push_back(&Source);
            }
        if (Batch.empty()) return;
        std::vector<bool> Reported(Batch.size(), false);
        const TTorvaEntries::TBatchResult Result = FZip.Entries().AddFileBatch(
            Batch, [&](size_t Index) { FProgress.SetLabel("adding " + Of[Index]->Name); },
            [&](const TTorvaEntries::TUnopenedFile& File) {
                Reported[File.Index] = true;
                Fail(Of[File.Index]->Path + ": " +
                     (File.Errno == 0 ? "skipped, it is the archive itself" : SystemError(File.Errno)));
                return true;
            });
        FProgress.Clear();
        for (size_t I = 0; I < Result.Entries.size(); ++I) {
            if (const TTorvaEntriesEntry* Entry = Result.Entries[I])
                Report(*Entry);
            else if (!Reported[I] && FZip.Entries().IndexOf(Batch[I].NewFileName) < 0)  // gone (not replaced)
                Fail(Of[I]->Path + ": " + SystemError(ENOENT));
        }
        std::fflush(stdout);
        if (!Result.Error.empty()) {
            // No further file is added to an archive whose change failed.
            const std::string Where = Result.Entries.size() < Of.size() ? Of[Result.Entries.size()]->Path + ": " : "";
            Fail(Where + Result.Error);
            FStopped = true;
        }
    }

private:
    // Found unreadable here, a file is refused before the engine touches the archive.
    bool Addable(const TSource& Source) {
        const bool IsFile = Source.Kind == ops::TTreeFile::File;
        struct stat St {};
        if ((IsFile ? ::stat(Source.Path.c_str(), &St) : ::lstat(Source.Path.c_str(), &St)) != 0)
            return Fail(Source.Path + ": " + SystemError(errno)), false;
        if (torva::base::SameFile(St, FArchive))
            return Fail(Source.Path + ": skipped, it is the archive itself"), false;
        if (IsFile) {
            int Fd = ::open(Source.Path.c_str(), O_RDONLY | O_CLOEXEC);
            if (Fd < 0) return Fail(Source.Path + ": " + SystemError(errno)), false;
            ::close(Fd);
        }
        return Named(Source);
    }

    bool Named(const TSource& Source) {
        if (Source.Name.empty()) return Fail(Source.Path + ": no name is left to store it under"), false;
        return true;
    }

    void Report(const TTorvaEntriesEntry& Entry) {
        ++FAdded;
        if (Verbosity() < 0) return;
        std::printf("added: %s (%llu -> %llu bytes, %s)\n", DisplayName(Entry.FileName()).c_str(),
                    static_cast<unsigned long long>(Entry.UnpackedSize()),
                    static_cast<unsigned long long>(Entry.PackedSize()), MethodName(Entry).c_str());
    }

    void AddOne(const TSource& Source) {
        FProgress.SetLabel("adding " + Source.Name);
        try {
            TTorvaEntriesEntry* Entry = Source.Kind == ops::TTreeFile::Folder
                                            ? FZip.Entries().AddFolder(Source.Path, Source.Name)
                                            : FZip.Entries().AddFile(Source.Path, Source.Name);
            FProgress.Clear();
            if (!Entry) return Fail(Source.Path + ": " + SystemError(ENOENT));
            Report(*Entry);
            std::fflush(stdout);
        } catch (const std::exception& Error) {
            FProgress.Clear();
            // The archive may be half-written now; no further file is added to it.
            Fail(Source.Path + ": " + Error.what());
            FStopped = true;
        }
    }

    std::string NameFor(const std::string& Path) const {
        std::string Name = StoredNameOf(Path);
        if (FJunk) {
            size_t Slash = Name.rfind('/');
            if (Slash != std::string::npos) Name = Name.substr(Slash + 1);
        }
        return Name;
    }

    void CollectFolder(const std::string& Folder, std::vector<TSource>& Sources) {
        // As zip -r: the folders too, so that empty ones come back on extraction.
        const ops::TTreeListing Listing = ops::FilesBelow(Folder, {.Folders = !FJunk, .Links = FLinks});
        if (!Listing.Error.empty()) Fail(Folder + ": " + Listing.Error);
        for (const auto& F : Listing.Files) {
            std::string Name = NameFor(F.Path);
            if (F.Kind == ops::TTreeFile::Folder && Name.empty()) continue;  // "." itself: the top
            Sources.push_back({F.Path, std::move(Name), F.Kind});
        }
    }

    void Fail(const std::string& Message) {
        PrintError(Message);
        FFailed = true;
    }

    TTorva& FZip;
    struct stat FArchive;
    bool FJunk;
    bool FLinks;
    bool FFailed = false;
    bool FStopped = false;
    int FAdded = 0;
    TProgressLine FProgress;
};

// The time of an entry in seconds since 1970: its extended timestamp, else its DOS time read
// as local time.
std::optional<int64_t> EntryUnixTime(const TTorvaEntriesEntry& Entry) {
    if (const auto Unix = Entry.UnixTime()) return *Unix;
    return LocalDateTimeToUnixTime(Entry.LastModified());
}

// -u keeps the files that have no entry yet or are newer than theirs; -f (Freshen) only the
// latter. A DOS time counts in steps of two seconds, so a file's time is compared as zip
// compares it then: rounded up to the next even second.
void KeepChanged(TTorva& Zip, std::vector<TSource>& Sources, bool Freshen, bool Links) {
    std::erase_if(Sources, [&](const TSource& S) {
        const std::string Name = S.Name + (S.Kind == ops::TTreeFile::Folder ? "/" : "");
        const int Index = Zip.Entries().IndexOf(Name);
        if (Index < 0) return Freshen;
        const TTorvaEntriesEntry& Entry = Zip.Entries().Items(Index);
        struct stat St {};
        if ((Links ? ::lstat(S.Path.c_str(), &St) : ::stat(S.Path.c_str(), &St)) != 0)
            return false;  // the add reports it
        const std::optional<int64_t> Stored = EntryUnixTime(Entry);
        if (!Stored) return false;
        int64_t FileTime = St.st_mtime;
        if (!Entry.UnixTime() && FileTime % 2 != 0) ++FileTime;
        return FileTime <= *Stored;
    });
}

int LevelOf(TZipCompressionType Level) {
    switch (Level) {
        case ctNormal:
            return 6;
        case ctFast:
        case ctSuperFast:
            return 1;
        case ctNone:
            return 0;
        default:
            return 9;
    }
}

// add -: a new archive written to standard output as it is made (see
// TArchiveStreamWriter), from the files as a new archive on disk would take them.
int AddToOutput(const ParsedArgs& Parsed, const std::vector<std::string>& Files, const TPatternSet& Excluded) {
    for (const char* Refused : {"-u", "-f", "--rebuild", "--encrypt", "--no-sync"})
        if (Parsed.Has(Refused))
            throw UsageError(std::string(Refused) + " does not go with a new archive on standard output");
    const std::string MethodText = Parsed.Value("-m").value_or("deflate");
    if (MethodText != "deflate" && MethodText != "store")
        throw UsageError("an archive on standard output is written with deflate or store, not " + MethodText);
    if (::isatty(STDOUT_FILENO) == 1)
        throw UsageError("standard output is a terminal; send the archive to a file or a pipe");
    const int Level = MethodText == "store" ? 0 : LevelOf(ParseLevel(Parsed.Value("-l").value_or("maximum")));
    const bool Junk = Parsed.Has("-j"), Links = Parsed.Has("-y");
    const std::optional<std::string> As = Parsed.Value("--as");
    if (As) {
        if (Files.size() != 1) throw UsageError("--as needs exactly one file");
        CheckExplicitName(*As);
    }
    const auto NameFor = [&](const std::string& File) {
        std::string Name = StoredNameOf(File);
        const size_t Slash = Name.rfind('/');
        if (Junk && Slash != std::string::npos) Name = Name.substr(Slash + 1);
        return Name;
    };
    // The files and folders in the order given, folders expanded with -r.
    std::vector<TSource> Sources;
    bool Failed = false;
    const auto Fail = [&](const std::string& Message) {
        PrintError(Message);
        Failed = true;
    };
    for (const auto& File : Files) {
        struct stat St {};
        if ((Links ? ::lstat(File.c_str(), &St) : ::stat(File.c_str(), &St)) != 0) {
            Fail(File + ": " + SystemError(errno));
            continue;
        }
        if (S_ISDIR(St.st_mode)) {
            if (As) throw UsageError(File + ": --as takes a file, not a folder");
            if (!Parsed.Has("-r")) {
                Fail(File + ": is a folder (use -r to add the files inside it)");
                continue;
            }
            const ops::TTreeListing Listing = ops::FilesBelow(File, {.Folders = !Junk, .Links = Links});
            if (!Listing.Error.empty()) Fail(File + ": " + Listing.Error);
            for (const auto& F : Listing.Files) {
                std::string Name = NameFor(F.Path);
                if (F.Kind == ops::TTreeFile::Folder && Name.empty()) continue;
                Sources.push_back({F.Path, std::move(Name), F.Kind});
            }
        } else if (S_ISLNK(St.st_mode)) {
            Sources.push_back({File, As ? *As : NameFor(File), ops::TTreeFile::Link});
        } else if (S_ISREG(St.st_mode)) {
            Sources.push_back({File, As ? *As : NameFor(File), ops::TTreeFile::File});
        } else {
            Fail(File + ": not a regular file");
        }
    }
    if (!Excluded.Empty())
        std::erase_if(Sources, [&](const TSource& S) { return Excluded.Match(S.Path) || Excluded.Match(S.Name); });

    std::fflush(stdout);
    ops::TFdStream Out(STDOUT_FILENO, "standard output", false);
    TArchiveStreamWriter Writer(Out);
    for (const TSource& S : Sources) {
        if (S.Name.empty()) {
            Fail(S.Path + ": no name is left to store it under");
            continue;
        }
        struct stat St {};
        if ((S.Kind == ops::TTreeFile::File ? ::stat(S.Path.c_str(), &St) : ::lstat(S.Path.c_str(), &St)) != 0) {
            Fail(S.Path + ": " + SystemError(errno));
            continue;
        }
        TArchiveStreamWriter::TItem Item;
        Item.Name = S.Name;
        Item.Mode = St.st_mode;
        Item.ModifiedTime = St.st_mtime;
        Item.SizeHint = static_cast<uint64_t>(St.st_size);
        uint64_t Packed = 0;
        if (S.Kind == ops::TTreeFile::Folder) {
            Item.Name += '/';
            Packed = Writer.Add(Item, nullptr, 0);
        } else if (S.Kind == ops::TTreeFile::Link) {
            // A link's data is its target.
            std::string Target(static_cast<size_t>(St.st_size) + 1, '\0');
            const ssize_t Length = ::readlink(S.Path.c_str(), Target.data(), Target.size());
            if (Length < 0) {
                Fail(S.Path + ": " + SystemError(errno));
                continue;
            }
            Target.resize(static_cast<size_t>(Length));
            TMemoryStream Data;
            Data.WriteBuffer(Target.data(), static_cast<int64_t>(Target.size()));
            Data.SetPosition(0);
            Packed = Writer.Add(Item, &Data, 0);
        } else {
            const int Fd = ::open(S.Path.c_str(), O_RDONLY | O_CLOEXEC);
            if (Fd < 0) {
                Fail(S.Path + ": " + SystemError(errno));
                continue;
            }
            ops::TFdStream Data(Fd, S.Path, true);
            Packed = Writer.Add(Item, &Data, Level);
        }
        // The archive is standard output: what was added is told on standard error.
        if (Verbosity() > 0)
            std::fprintf(stderr, "added: %s (%llu -> %llu bytes)\n", DisplayName(Item.Name).c_str(),
                         static_cast<unsigned long long>(St.st_size), static_cast<unsigned long long>(Packed));
    }
    Writer.Finish();
    return Failed ? ExitSomeFailed : ExitOk;
}

}  // namespace

// Shared with `new`.
bool WriteNewArchive(const std::string& Path, bool Replace, bool Flush) {
    return WriteFileAtomically(
        Path, Replace, [](TStream& Out) { TTorva::WriteEmptyArchive(Out); }, Flush);
}

int CmdAdd(const TArgs& Args) {
    ParsedArgs Parsed = ParseArgs(Args, {{"-l", "--level", true},
                                         {"--rebuild", "", false},
                                         {"-j", "--junk-paths", false},
                                         {"-r", "--recursive", false},
                                         {"--as", "", true},
                                         {"--no-sync", "", false},
                                         {"-y", "--symlinks", false},
                                         {"-u", "--update", false},
                                         {"-f", "--freshen", false},
                                         {"-x", "--exclude", true},
                                         {"-@", "--names-stdin", false},
                                         {"-m", "--method", true},
                                         {"--encrypt", "", false},
                                         {"-P", "", true},
                                         {"--password-file", "", true}});
    if (Parsed.Positional.empty()) throw UsageError("no archive given");
    const std::string Path = Parsed.Positional[0];
    std::vector<std::string> Files(Parsed.Positional.begin() + 1, Parsed.Positional.end());
    if (Parsed.Has("-@"))
        for (auto& Name : NamesFromStdin()) Files.push_back(std::move(Name));
    if (Files.empty()) throw UsageError("no file to add given");
    if (Parsed.Has("-u") && Parsed.Has("-f")) throw UsageError("-u and -f exclude each other");
    std::vector<std::string> Excludes;
    for (const auto& [Name, Value] : Parsed.Options)
        if (Name == "-x") Excludes.push_back(Value);
    const TPatternSet Excluded(Excludes, false);
    if (Path == "-") return WritingStandardOutput([&] { return AddToOutput(Parsed, Files, Excluded); });
    const TZipCompressionType Level = ParseLevel(Parsed.Value("-l").value_or("maximum"));
    const uint16_t Method = ParseMethod(Parsed.Value("-m").value_or("deflate"));
    if (!Parsed.Has("--encrypt") && (Parsed.Has("-P") || Parsed.Has("--password-file")))
        throw UsageError("a password is only used with --encrypt");
    const std::optional<std::string> As = Parsed.Value("--as");
    const std::optional<std::string> JobsValue = Parsed.Value("-J");
    const unsigned Jobs = JobCount(JobsValue ? &*JobsValue : nullptr);
    if (As) {
        if (Files.size() != 1) throw UsageError("--as needs exactly one file");
        CheckExplicitName(*As);
    }

    // Asked for before the archive is touched, so that a missing password changes nothing.
    std::optional<std::string> Password;
    if (Parsed.Has("--encrypt")) {
        Password = ObtainPassword(Parsed, true);
        if (!Password)
            throw CliError("--encrypt needs a password (--password-file FILE, TORVA_PASSWORD or a terminal)");
    }
    // The archive is created (complete, under its name at once) when it does not exist; when
    // another command created it meanwhile, or removed it while this one waited for its
    // lock, the next round takes what the name holds then.
    struct stat St {};
    bool Created = false;
    std::unique_ptr<TTorva> Zip;
    for (int Round = 0; !Zip; ++Round) {
        if (::stat(Path.c_str(), &St) != 0) {
            if (errno != ENOENT) throw CliError(Path + ": " + SystemError(errno));
            // With --no-sync the empty archive is not flushed either (the add that follows is not).
            Created = WriteNewArchive(Path, false, !Parsed.Has("--no-sync"));
        }
        try {
            // An add reads only the local headers of the records it may write next to.
            Zip = OpenArchive(Path, true, true);
        } catch (const CliError&) {
            if (Round < 3 && ::stat(Path.c_str(), &St) != 0 && errno == ENOENT) continue;
            throw;
        }
    }
    if (::fstat(dynamic_cast<TFileStream&>(*Zip->ZipStream()).Handle(), &St) != 0)
        throw CliError(Path + ": " + SystemError(errno));
    // The main window's settings: maximum compression, in place; but a large file is
    // compressed on several threads (-j is taken by --junk-paths, as in zip).
    Zip->SetCompressionType(Level);
    Zip->SetCompressionThreads(Jobs);
    Zip->SetSaveMethod(Parsed.Has("--rebuild") ? RebuildAll : FastSave);
    Zip->SetSyncWrites(!Parsed.Has("--no-sync"));
    Zip->SetStoreRelativePath(!Parsed.Has("-j"));
    Zip->SetStoreSymbolicLinks(Parsed.Has("-y"));
    Zip->SetAddMethod(Method);
    if (Password) {
        Zip->SetPassword(std::move(Password));
        Zip->SetEncryptAdded(true);
    }

    TAdder Adder(*Zip, St, Parsed.Has("-j"));
    std::vector<TSource> Sources;
    for (const auto& F : Files) Adder.Collect(F, Parsed.Has("-r"), As, Sources);
    // -x: by the path as given or found below a folder, or by the name it would be stored under.
    if (!Excluded.Empty())
        std::erase_if(Sources, [&](const TSource& S) { return Excluded.Match(S.Path) || Excluded.Match(S.Name); });
    if (Parsed.Has("-u") || Parsed.Has("-f")) KeepChanged(*Zip, Sources, Parsed.Has("-f"), Parsed.Has("-y"));
    Adder.Add(Sources);
    // An archive this command created and nothing went into is not left behind; it goes
    // while this command still holds its lock, and only when it still is empty.
    if (Created && Adder.Added() == 0 && Zip->IsZipFile() && Zip->Entries().Count() == 0) ::unlink(Path.c_str());
    Zip.reset();
    return Adder.Failed() ? ExitSomeFailed : ExitOk;
}

}  // namespace cli
