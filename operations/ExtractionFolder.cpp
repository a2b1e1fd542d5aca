#include "ExtractionFolder.h"

#include "DeadSpares.h"
#include "EntryFacts.h"
#include "LexicalPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ops {

namespace {

std::string Reason(int Errno) { return std::strerror(Errno); }

// A file being extracted is written under a hidden name beside its own, .NAME.torva-PID-N,
// and renamed to its name only when complete: a killed extraction never leaves a partial
// file under the name of the entry, and the next extraction into the folder removes it.
std::string PartialName(const std::string& Name) {
    static std::atomic<unsigned> Counter{0};
    // Within NAME_MAX (255) whatever the name's length.
    return "." + Name.substr(0, 200) + SpareMarker() + std::to_string(++Counter);
}

// Removes the partial files that killed extractions left in the folder Dir.
void RemoveDeadPartials(int Dir) {
    RemoveDeadSpares(Dir, [](std::string_view Owner) { return Owner.size() > 1 && Owner[0] == '.'; });
}

// Creates a new file for the partial data in the folder Dir; -1 with errno set on failure.
int CreatePartial(int Dir, std::string& Partial, const std::string& Name) {
    for (int Tries = 0; Tries < 100; ++Tries) {
        Partial = PartialName(Name);
        const int Fd = ::openat(Dir, Partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (Fd >= 0 || errno != EEXIST) return Fd;
    }
    return -1;
}

bool IsSymbolicLink(int Dir, const std::string& Name) {
    struct stat St {};
    return ::fstatat(Dir, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(St.st_mode);
}

// The entry's modification time on the file, its permission bits too with SetModes. What
// matters is the data; a failure here is not an error.
void SetFileFacts(int Fd, const TTorvaEntriesEntry& Entry, const TExtractOptions& Options) {
    if (Options.SetModes)
        if (const auto Mode = EntryPermissions(Entry)) ::fchmod(Fd, *Mode);
    if (!Options.SetTimes) return;
    if (const auto Time = EntryTime(Entry)) {
        struct timespec Times[2] = {{*Time, 0}, {*Time, 0}};
        ::futimens(Fd, Times);
    }
}

// The longest link target extracted: the system's limit for a path.
constexpr uint64_t LongestLinkTarget = 4095;
// Links followed while checking where a new link leads, as the kernel's own limit.
constexpr int MostLinksFollowed = 40;

// Empty parts are kept: "a//b/" gives "a", "", "b", "", and an empty text gives one empty part.
// LeadsInside skips them.
std::vector<std::string> SplitAtSlashes(std::string_view Text) {
    std::vector<std::string> Parts;
    size_t Start = 0;
    while (Start <= Text.size()) {
        size_t End = Text.find('/', Start);
        if (End == std::string_view::npos) End = Text.size();
        Parts.emplace_back(Text.substr(Start, End - Start));
        Start = End + 1;
    }
    return Parts;
}

const char* const DamagedReason = "the data is damaged (CRC-32 or size mismatch)";

bool Matches(const TFdStream& Out, const TTorvaEntriesEntry& Entry) {
    return static_cast<uint64_t>(Out.BytesWritten()) == Entry.UnpackedSize() &&
           EntryCrcMatches(Entry, Out.WrittenCrc());
}

// Takes an entry's data only to count it and to compute its CRC-32: a folder entry's data is
// checked as a file's would be, so that extraction and the integrity test agree on it.
class TCheckingSink : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override {
        FCrc = torva::UpdateCrc32(FCrc, Buffer, static_cast<size_t>(Count));
        FSize += Count;
        return Count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return FSize; }
    void SetSize(int64_t NewSize) override {
        if (NewSize != 0) throw EStreamError("Invalid stream operation");
        FSize = 0;
        FCrc = 0;
    }
    bool Matches(const TTorvaEntriesEntry& Entry) const {
        return static_cast<uint64_t>(FSize) == Entry.UnpackedSize() && EntryCrcMatches(Entry, FCrc);
    }

private:
    int64_t FSize = 0;
    uint32_t FCrc = 0;
};

}  // namespace

std::string TEntryTarget::Joined() const {
    std::string Result;
    for (const auto& F : Folders) Result += F + "/";
    return Result + File;
}

std::optional<std::vector<std::string>> ResolveInside(const std::string& Name, std::string& Reason,
                                                      const char* Separators) {
    if (Name.find('\0') != std::string::npos) {
        Reason = "the name holds a NUL byte";
        return std::nullopt;
    }
    if (!Name.empty() && std::strchr(Separators, Name[0])) {
        Reason = "the name is an absolute path";
        return std::nullopt;
    }
    auto Parts = ResolveLexically(Name, Separators, TClimbAbove::Refuse);
    if (!Parts) Reason = "the target lies outside the extraction folder";
    return Parts;
}

bool ResolveEntryTarget(const std::string& Name, TEntryTarget& Target, std::string& Reason, const char* Separators) {
    Target = TEntryTarget();
    auto Parts = ResolveInside(Name, Reason, Separators);
    if (!Parts) return false;
    if (Parts->empty()) {
        Reason = "the name names no file";
        return false;
    }
    Target.File = std::move(Parts->back());
    Parts->pop_back();
    Target.Folders = std::move(*Parts);
    return true;
}

// The writer holds a reference to Entry, which has to outlive it.
TDataWriter ComponentWriter(TTorvaEntriesEntry& Entry) {
    return [&Entry](TStream& Out) { Entry.ExtractToStream(Out); };
}

TExtractionFolder::TExtractionFolder(const std::string& Path, bool CreateMissing) : FPath(Path) {
    if (CreateMissing) {
        std::error_code Error;
        std::filesystem::create_directories(Path, Error);
        if (Error) throw EInOutError(Path + ": " + Error.message(), Error.value());
    }
    // Entries are looked up from this descriptor later, so renaming the folder during extraction
    // does not send them elsewhere.
    FRoot = TUniqueFd(::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (FRoot.Get() < 0) throw EInOutError(Path + ": " + Reason(errno), errno);
}

std::string TExtractionFolder::PathOf(const TEntryTarget& Target) const {
    std::string Result = FPath;
    for (const auto& Part : Target.Folders) {
        if (Result.empty() || Result.back() != '/') Result += '/';
        Result += Part;
    }
    if (Target.File.empty()) return Result;
    if (Result.empty() || Result.back() != '/') Result += '/';
    return Result + Target.File;
}

TUniqueFd TExtractionFolder::OpenFolders(const std::vector<std::string>& Folders) {
    // A duplicate, so that the caller owns what it gets even for an empty chain, and FRoot stays
    // open.
    TUniqueFd Current(::dup(FRoot.Get()));
    if (Current.Get() < 0) throw EInOutError(FPath + ": " + Reason(errno), errno);
    std::string SoFar;
    for (const auto& Name : Folders) {
        SoFar += Name + "/";
        // An existing name is accepted here whatever it is; the openat below tells whether it is a
        // real folder. That also covers another thread making the same folder first.
        if (::mkdirat(Current.Get(), Name.c_str(), 0777) != 0 && errno != EEXIST)
            throw EInOutError("cannot create folder " + SoFar + ": " + Reason(errno), errno);
        int Next = ::openat(Current.Get(), Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Next < 0) {
            // Saved because the lookup in IsSymbolicLink may change errno. The lookup is needed
            // since a link and a plain file can fail this open with the same error.
            int Err = errno;
            if (IsSymbolicLink(Current.Get(), Name))
                throw EOutsideFolder("the folder " + SoFar + " is a symbolic link");
            throw EInOutError("cannot open folder " + SoFar + ": " + Reason(Err), Err);
        }
        Current = TUniqueFd(Next);
    }
    return Current;
}

TExtractResult TExtractionFolder::MakeFolders(const std::vector<std::string>& Folders) {
    try {
        OpenFolders(Folders);
    } catch (const EOutsideFolder& Error) {
        return {TOutcome::Outside, Error.what()};
    }
    return {};
}

TExtractResult TExtractionFolder::WriteFile(int Dir, const TEntryTarget& Target, const TTorvaEntriesEntry& Entry,
                                            const TDataWriter& Write, const TExtractOptions& Options) {
    const char* Name = Target.File.c_str();
    struct stat St {};
    if (::fstatat(Dir, Name, &St, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(St.st_mode)) return {TOutcome::Outside, Target.Joined() + " is a symbolic link"};
        if (S_ISDIR(St.st_mode)) throw EInOutError(Target.Joined() + ": " + Reason(EISDIR), EISDIR);
        if (Options.OnExisting && Options.OnExisting(Target) == TExisting::Keep)
            return {TOutcome::Kept, Target.Joined() + " exists"};
        // Replaced by the rename below, once the new file is complete.
    }
    SweepOnce(Dir, Target);
    std::string Partial;
    int Fd = CreatePartial(Dir, Partial, Target.File);
    if (Fd < 0) {
        int Err = errno;
        throw EInOutError("cannot create " + Target.Joined() + ": " + Reason(Err), Err);
    }
    bool Good = false;
    try {
        TFdStream Out(Fd, Target.Joined(), true);
        Write(Out);
        // The engine writes nothing for deflate data that ends early and writes stored data
        // as it is: the size and the CRC-32 of what came out tell a damaged entry from a good one.
        Good = Matches(Out, Entry);
        if (Good) SetFileFacts(Out.Handle(), Entry, Options);
        Out.Close();
    } catch (...) {
        ::unlinkat(Dir, Partial.c_str(), 0);
        throw;
    }
    if (!Good) {
        ::unlinkat(Dir, Partial.c_str(), 0);
        return {TOutcome::Damaged, DamagedReason};
    }
    // A rename never follows a link at the name: one made there meanwhile is replaced.
    if (::renameat(Dir, Partial.c_str(), Dir, Name) != 0) {
        const int Err = errno;
        ::unlinkat(Dir, Partial.c_str(), 0);
        throw EInOutError("cannot create " + Target.Joined() + ": " + Reason(Err), Err);
    }
    return {};
}

void TExtractionFolder::SweepOnce(int Dir, const TEntryTarget& Target) {
    std::string Folder;
    for (const auto& Part : Target.Folders) Folder += Part + "/";
    {
        std::lock_guard<std::mutex> Guard(FSweptLock);
        if (!FSwept.insert(Folder).second) return;
    }
    RemoveDeadPartials(Dir);
}

TExtractResult TExtractionFolder::Extract(const TEntryTarget& Target, const TTorvaEntriesEntry& Entry,
                                          const TDataWriter& Write, const TExtractOptions& Options) {
    TUniqueFd Dir;
    try {
        Dir = OpenFolders(Target.Folders);
    } catch (const EOutsideFolder& Error) {
        return {TOutcome::Outside, Error.what()};
    }
    return WriteFile(Dir.Get(), Target, Entry, Write, Options);
}

// Walks the link's text component by component, starting in the folder that will hold the link. At
// is the place reached below the root, Pending what is still to go. From folder "a", "../b/c"
// empties At and then goes to "b"; if "b" is a link to "d/e", Pending becomes "d", "e", "c".
// "../../x" is refused at the second "..", as At is empty then. Names that do not exist count as
// plain components, so the answer is about the disk as it is at this call.
bool TExtractionFolder::LeadsInside(const std::vector<std::string>& Folder, std::string_view LinkText) const {
    if (LinkText.empty() || LinkText[0] == '/') return false;
    std::vector<std::string> At = Folder;
    const std::vector<std::string> Parts = SplitAtSlashes(LinkText);
    std::deque<std::string> Pending(Parts.begin(), Parts.end());
    int Followed = 0;
    while (!Pending.empty()) {
        std::string Part = std::move(Pending.front());
        Pending.pop_front();
        if (Part.empty() || Part == ".") continue;
        if (Part == "..") {
            if (At.empty()) return false;
            At.pop_back();
            continue;
        }
        At.push_back(std::move(Part));
        // What exists there: every component before it is a real folder or nothing, since
        // each link on the way has been replaced by its target already.
        const std::string Relative = JoinPath(At, '/');
        struct stat St {};
        if (::fstatat(FRoot.Get(), Relative.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(St.st_mode)) continue;
        // This also ends a cycle of links: the 41st link followed is refused.
        if (++Followed > MostLinksFollowed) return false;
        // One byte more than the limit, because readlinkat cuts a longer target silently: a length
        // of 4096 shows it.
        std::string Next(LongestLinkTarget + 1, '\0');
        const ssize_t Length = ::readlinkat(FRoot.Get(), Relative.c_str(), Next.data(), Next.size());
        if (Length <= 0 || static_cast<size_t>(Length) > LongestLinkTarget || Next[0] == '/') return false;
        Next.resize(static_cast<size_t>(Length));
        // A link's target is relative to the folder holding the link, so the link's own name goes
        // and the target's parts are put before the rest.
        At.pop_back();
        const std::vector<std::string> Inner = SplitAtSlashes(Next);
        Pending.insert(Pending.begin(), Inner.begin(), Inner.end());
    }
    return true;
}

TExtractResult TExtractionFolder::MakeLink(const TEntryTarget& Target, const TTorvaEntriesEntry& Entry,
                                           const TDataWriter& Write, const TExtractOptions& Options) {
    if (Entry.UnpackedSize() > LongestLinkTarget)
        return {TOutcome::Damaged, "the link's target is longer than " + std::to_string(LongestLinkTarget) + " bytes"};
    TMemoryStream Data;
    Write(Data);
    const std::string& LinkText = Data.Bytes();
    if (LinkText.size() != Entry.UnpackedSize() ||
        !EntryCrcMatches(Entry, TTorvaEntries::CalculateCRCFromString(LinkText)))
        return {TOutcome::Damaged, DamagedReason};
    if (LinkText.find('\0') != std::string::npos || !LeadsInside(Target.Folders, LinkText))
        return {TOutcome::Outside, "the link " + Target.Joined() + " -> " + LinkText + " leads outside the folder"};

    TUniqueFd Dir;
    try {
        Dir = OpenFolders(Target.Folders);
    } catch (const EOutsideFolder& Error) {
        return {TOutcome::Outside, Error.what()};
    }
    const char* Name = Target.File.c_str();
    struct stat St {};
    if (::fstatat(Dir.Get(), Name, &St, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(St.st_mode)) return {TOutcome::Outside, Target.Joined() + " is a symbolic link"};
        if (S_ISDIR(St.st_mode)) throw EInOutError(Target.Joined() + ": " + Reason(EISDIR), EISDIR);
        if (Options.OnExisting && Options.OnExisting(Target) == TExisting::Keep)
            return {TOutcome::Kept, Target.Joined() + " exists"};
        if (::unlinkat(Dir.Get(), Name, 0) != 0)
            throw EInOutError("cannot replace " + Target.Joined() + ": " + Reason(errno), errno);
    }
    if (::symlinkat(LinkText.c_str(), Dir.Get(), Name) != 0)
        throw EInOutError("cannot create the link " + Target.Joined() + ": " + Reason(errno), errno);
    if (Options.SetTimes)
        if (const auto Time = EntryTime(Entry)) {
            struct timespec Times[2] = {{*Time, 0}, {*Time, 0}};
            ::utimensat(Dir.Get(), Name, Times, AT_SYMLINK_NOFOLLOW);
        }
    return {};
}

TExtractResult TExtractionFolder::MakeFolder(const std::vector<std::string>& Folders, const TTorvaEntriesEntry& Entry,
                                             const TDataWriter& Write, const TExtractOptions& Options) {
    const std::string Unreadable = UnreadableReason(Entry);
    if (!Unreadable.empty()) return {TOutcome::Damaged, Unreadable};
    TCheckingSink Data;
    Write(Data);
    if (!Data.Matches(Entry)) return {TOutcome::Damaged, DamagedReason};
    TExtractResult Result = MakeFolders(Folders);
    if (Result.Ok() && !Folders.empty() && (Options.SetModes || Options.SetTimes)) {
        TPendingFolder Pending{Folders, std::nullopt, std::nullopt};
        if (Options.SetModes) Pending.Mode = EntryPermissions(Entry);
        if (Options.SetTimes) Pending.Time = EntryTime(Entry);
        std::lock_guard<std::mutex> Guard(FPendingLock);
        FPending.push_back(std::move(Pending));
    }
    return Result;
}

void TExtractionFolder::FinishFolders() {
    std::lock_guard<std::mutex> Guard(FPendingLock);
    // The deepest first: giving a folder its time would be undone by changes inside it.
    std::stable_sort(FPending.begin(), FPending.end(), [](const TPendingFolder& A, const TPendingFolder& B) {
        // "a/b" comes before "a", so a parent's new mode does not bar the way to a child still
        // waiting. Equal depths keep their order, so for a folder listed twice the later entry's
        // values win.
        return A.Folders.size() > B.Folders.size();
    });
    for (const TPendingFolder& Folder : FPending) {
        try {
            TUniqueFd Dir = OpenFolders(Folder.Folders);
            if (Folder.Mode) ::fchmod(Dir.Get(), *Folder.Mode);
            if (Folder.Time) {
                struct timespec Times[2] = {{*Folder.Time, 0}, {*Folder.Time, 0}};
                ::futimens(Dir.Get(), Times);
            }
        } catch (const std::exception&) {
            // The folder went or became a link meanwhile: it keeps what it has.
        }
    }
    FPending.clear();
}

TExtractResult ExtractToChosenFile(const std::string& Path, const TTorvaEntriesEntry& Entry, const TDataWriter& Write) {
    const size_t Slash = Path.rfind('/');
    const std::string Folder = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
    const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    TUniqueFd Dir(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Dir.Get() >= 0) RemoveDeadPartials(Dir.Get());
    std::string Partial;
    int Fd = Dir.Get() < 0 || Name.empty() ? -1 : CreatePartial(Dir.Get(), Partial, Name);
    if (Fd < 0) {
        int Err = Name.empty() ? EISDIR : errno;
        throw EFCreateError("Cannot create file \"" + Path + "\". " + Reason(Err), Err);
    }
    // The chosen file keeps its permission bits when it is replaced.
    struct stat Existing {};
    if (::stat(Path.c_str(), &Existing) == 0 && S_ISREG(Existing.st_mode)) ::fchmod(Fd, Existing.st_mode & 07777);
    bool Good = false;
    try {
        TFdStream Out(Fd, Path, true);
        Write(Out);
        Good = Matches(Out, Entry);
        Out.Close();
    } catch (...) {
        ::unlinkat(Dir.Get(), Partial.c_str(), 0);
        throw;
    }
    if (!Good) {
        ::unlinkat(Dir.Get(), Partial.c_str(), 0);
        return {TOutcome::Damaged, DamagedReason};
    }
    if (::renameat(Dir.Get(), Partial.c_str(), Dir.Get(), Name.c_str()) != 0) {
        const int Err = errno;
        ::unlinkat(Dir.Get(), Partial.c_str(), 0);
        throw EFCreateError("Cannot create file \"" + Path + "\". " + Reason(Err), Err);
    }
    return {};
}

}  // namespace ops
