#include "ExtractionFolder.h"

#include "LexicalPath.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ops {

namespace {

std::string Reason(int Errno) { return std::strerror(Errno); }

bool IsSymbolicLink(int Dir, const std::string& Name)
{
    struct stat St {};
    return ::fstatat(Dir, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(St.st_mode);
}

// Local time as stored, to seconds since the epoch; -1 when it does not exist.
std::time_t LocalTime(TDateTime Value)
{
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
    // mktime reads and may reload the time zone: one thread at a time.
    static std::mutex TimeZone;
    std::lock_guard<std::mutex> Guard(TimeZone);
    return std::mktime(&Tm);
}

// The entry's modification time on the extracted file. Entries of one archive often share
// their time, so each thread keeps its last conversion.
void SetModificationTime(int Fd, TDateTime Value)
{
    if (Value == 0) return;
    thread_local TDateTime Converted = 0;
    thread_local std::time_t Time = -1;
    if (Converted != Value) {
        Time = LocalTime(Value);
        Converted = Value;
    }
    if (Time == static_cast<std::time_t>(-1)) return;
    struct timespec Times[2] = {{Time, 0}, {Time, 0}};
    ::futimens(Fd, Times);  // the data is what matters; a failure here is not an error
}

const char* const DamagedReason = "the data is damaged (CRC-32 or size mismatch)";

bool Matches(const TFdStream& Out, const TTorvaEntriesEntry& Entry)
{
    return static_cast<uint64_t>(Out.BytesWritten()) == Entry.UnpackedSize() && EntryCrcMatches(Entry, Out.WrittenCrc());
}

}  // namespace

std::string TEntryTarget::Joined() const
{
    std::string Result;
    for (const auto& F : Folders) Result += F + "/";
    return Result + File;
}

std::optional<std::vector<std::string>> ResolveInside(const std::string& Name, std::string& Reason)
{
    if (Name.find('\0') != std::string::npos) {
        Reason = "the name holds a NUL byte";
        return std::nullopt;
    }
    if (!Name.empty() && (Name[0] == '/' || Name[0] == '\\')) {
        Reason = "the name is an absolute path";
        return std::nullopt;
    }
    auto Parts = ResolveLexically(Name, "/\\", TClimbAbove::Refuse);
    if (!Parts) Reason = "the target lies outside the extraction folder";
    return Parts;
}

bool ResolveEntryTarget(const std::string& Name, TEntryTarget& Target, std::string& Reason)
{
    Target = TEntryTarget();
    auto Parts = ResolveInside(Name, Reason);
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

TDataWriter ComponentWriter(TTorvaEntriesEntry& Entry)
{
    return [&Entry](TStream& Out) { Entry.ExtractToStream(Out); };
}

TExtractionFolder::TExtractionFolder(const std::string& Path, bool CreateMissing) : FPath(Path)
{
    if (CreateMissing) {
        std::error_code Error;
        std::filesystem::create_directories(Path, Error);
        if (Error) throw EInOutError(Path + ": " + Error.message(), Error.value());
    }
    FRoot = TUniqueFd(::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (FRoot.Get() < 0) throw EInOutError(Path + ": " + Reason(errno), errno);
}

std::string TExtractionFolder::PathOf(const TEntryTarget& Target) const
{
    std::string Result = FPath;
    for (const auto& Part : Target.Folders) {
        if (Result.empty() || Result.back() != '/') Result += '/';
        Result += Part;
    }
    if (Target.File.empty()) return Result;
    if (Result.empty() || Result.back() != '/') Result += '/';
    return Result + Target.File;
}

TUniqueFd TExtractionFolder::OpenFolders(const std::vector<std::string>& Folders)
{
    TUniqueFd Current(::dup(FRoot.Get()));
    if (Current.Get() < 0) throw EInOutError(FPath + ": " + Reason(errno), errno);
    std::string SoFar;
    for (const auto& Name : Folders) {
        SoFar += Name + "/";
        if (::mkdirat(Current.Get(), Name.c_str(), 0777) != 0 && errno != EEXIST)
            throw EInOutError("cannot create folder " + SoFar + ": " + Reason(errno), errno);
        int Next = ::openat(Current.Get(), Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Next < 0) {
            int Err = errno;
            if (IsSymbolicLink(Current.Get(), Name)) throw EOutsideFolder("the folder " + SoFar + " is a symbolic link");
            throw EInOutError("cannot open folder " + SoFar + ": " + Reason(Err), Err);
        }
        Current = TUniqueFd(Next);
    }
    return Current;
}

TExtractResult TExtractionFolder::MakeFolders(const std::vector<std::string>& Folders)
{
    try {
        OpenFolders(Folders);
    } catch (const EOutsideFolder& Error) {
        return {TOutcome::Outside, Error.what()};
    }
    return {};
}

TExtractResult TExtractionFolder::WriteFile(int Dir, const TEntryTarget& Target, const TTorvaEntriesEntry& Entry,
                                            const TDataWriter& Write, const TExtractOptions& Options)
{
    const char* Name = Target.File.c_str();
    struct stat St {};
    if (::fstatat(Dir, Name, &St, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(St.st_mode)) return {TOutcome::Outside, Target.Joined() + " is a symbolic link"};
        if (S_ISDIR(St.st_mode)) throw EInOutError(Target.Joined() + ": " + Reason(EISDIR), EISDIR);
        if (Options.OnExisting && Options.OnExisting(Target) == TExisting::Keep)
            return {TOutcome::Kept, Target.Joined() + " exists"};
        if (::unlinkat(Dir, Name, 0) != 0)
            throw EInOutError("cannot replace " + Target.Joined() + ": " + Reason(errno), errno);
    }
    int Fd = ::openat(Dir, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (Fd < 0) {
        int Err = errno;
        if (IsSymbolicLink(Dir, Target.File)) return {TOutcome::Outside, Target.Joined() + " is a symbolic link"};
        throw EInOutError("cannot create " + Target.Joined() + ": " + Reason(Err), Err);
    }
    bool Good = false;
    try {
        TFdStream Out(Fd, Target.Joined(), true);
        Write(Out);
        // The engine writes nothing for deflate data that ends early and writes stored data
        // as it is: the size and the CRC-32 of what came out tell a damaged entry from a good one.
        Good = Matches(Out, Entry);
        if (Good && Options.SetTimes) SetModificationTime(Out.Handle(), Entry.LastModified());
        Out.Close();
    } catch (...) {
        ::unlinkat(Dir, Name, 0);
        throw;
    }
    if (!Good) {
        ::unlinkat(Dir, Name, 0);
        return {TOutcome::Damaged, DamagedReason};
    }
    return {};
}

TExtractResult TExtractionFolder::Extract(const TEntryTarget& Target, const TTorvaEntriesEntry& Entry,
                                          const TDataWriter& Write, const TExtractOptions& Options)
{
    TUniqueFd Dir;
    try {
        Dir = OpenFolders(Target.Folders);
    } catch (const EOutsideFolder& Error) {
        return {TOutcome::Outside, Error.what()};
    }
    return WriteFile(Dir.Get(), Target, Entry, Write, Options);
}

TExtractResult ExtractToChosenFile(const std::string& Path, const TTorvaEntriesEntry& Entry, const TDataWriter& Write)
{
    int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Fd < 0) {
        int Err = errno;
        throw EFCreateError("Cannot create file \"" + Path + "\". " + Reason(Err), Err);
    }
    bool Good = false;
    try {
        TFdStream Out(Fd, Path, true);
        Write(Out);
        Good = Matches(Out, Entry);
        Out.Close();
    } catch (...) {
        ::unlink(Path.c_str());
        throw;
    }
    if (!Good) {
        ::unlink(Path.c_str());
        return {TOutcome::Damaged, DamagedReason};
    }
    return {};
}

}  // namespace ops
