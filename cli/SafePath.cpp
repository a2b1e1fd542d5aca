/*
 * Turns an entry's stored name into folders and a file name, then creates these below one opened
 * root folder. ResolveEntryTarget works on the text alone; its result feeds OpenFolders, and the
 * descriptor that returns serves as Dir for CreateFile. Below the root each folder is opened
 * relative to the one before it, so the path is never looked up again from the top. A refused name
 * comes back as false with a reason, while file system failures are thrown.
 */
#include "SafePath.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

std::string TEntryTarget::Joined() const
{
    std::string Result;
    for (const auto& F : Folders) Result += F + "/";
    return Result + File;
}

bool ResolveEntryTarget(const std::string& StoredName, TEntryTarget& Target, std::string& Reason)
{
    Target = TEntryTarget();
    // The system calls take C strings and would stop at the NUL, so "a\0b" would be created as
    // "a".
    if (StoredName.find('\0') != std::string::npos) {
        Reason = "the name holds a NUL byte";
        return false;
    }
    if (!StoredName.empty() && (StoredName[0] == '/' || StoredName[0] == '\\')) {
        Reason = "the name is an absolute path";
        return false;
    }
    std::vector<std::string> Parts;
    size_t Start = 0;
    // The last part sets Start to one past the size, which ends the loop. "a/./b/../c.txt" leaves
    // a and c.txt; "a/../../b" is refused at the second "..", when Parts is empty.
    while (Start <= StoredName.size()) {
        size_t End = StoredName.find_first_of("/\\", Start);
        if (End == std::string::npos) End = StoredName.size();
        std::string Part = StoredName.substr(Start, End - Start);
        if (Part == "..") {
            if (Parts.empty()) {
                Reason = "the target lies outside the extraction folder";
                return false;
            }
            Parts.pop_back();
        } else if (!Part.empty() && Part != ".") {
            Parts.push_back(std::move(Part));
        }
        Start = End + 1;
    }
    if (Parts.empty()) {
        Reason = "the name names no file";
        return false;
    }
    // Empty parts were dropped, so "a/b/" gives the folder a and File "b".
    Target.File = std::move(Parts.back());
    Parts.pop_back();
    Target.Folders = std::move(Parts);
    return true;
}

TUniqueFd& TUniqueFd::operator=(TUniqueFd&& Other) noexcept
{
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &Other) {
        Reset();
        FFd = Other.Release();
    }
    return *this;
}

// The caller takes over closing the descriptor.
int TUniqueFd::Release()
{
    int Fd = FFd;
    FFd = -1;
    return Fd;
}

void TUniqueFd::Reset()
{
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

namespace {

// A failed lookup counts as no link. The call may change errno, so callers save theirs first.
bool IsSymbolicLink(int Dir, const std::string& Name)
{
    struct stat St {};
    return ::fstatat(Dir, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(St.st_mode);
}

}  // namespace

TExtractionFolder::TExtractionFolder(const std::string& Path) : FPath(Path)
{
    std::error_code Error;
    std::filesystem::create_directories(Path, Error);
    if (Error) throw CliError(Path + ": " + Error.message());
    // The folder the user named is trusted as it is, links included.
    FRoot = TUniqueFd(::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (FRoot.Get() < 0) throw CliError(Path + ": " + SystemError(errno));
}

TUniqueFd TExtractionFolder::OpenFolders(const std::vector<std::string>& Folders)
{
    // A duplicate lets the caller close the result while FRoot stays open. With no folders it is
    // the root itself.
    TUniqueFd Current(::dup(FRoot.Get()));
    if (Current.Get() < 0) throw CliError(FPath + ": " + SystemError(errno), ExitSomeFailed);
    std::string SoFar;
    for (const auto& Name : Folders) {
        SoFar += Name + "/";
        // An existing name is accepted here; if it is no folder, the openat below fails.
        if (::mkdirat(Current.Get(), Name.c_str(), 0777) != 0 && errno != EEXIST)
            throw CliError("cannot create folder " + SoFar + ": " + SystemError(errno), ExitSomeFailed);
        int Next = ::openat(Current.Get(), Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Next < 0) {
            int Err = errno;
            if (IsSymbolicLink(Current.Get(), Name))
                throw TOutsideError("the folder " + SoFar + " is a symbolic link");
            throw CliError("cannot open folder " + SoFar + ": " + SystemError(Err), ExitSomeFailed);
        }
        // The assignment closes the parent, so a deep chain does not use up descriptors.
        Current = TUniqueFd(Next);
    }
    return Current;
}

TUniqueFd TExtractionFolder::CreateFile(int Dir, const TEntryTarget& Target)
{
    const char* Name = Target.File.c_str();
    struct stat St {};
    if (::fstatat(Dir, Name, &St, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(St.st_mode)) throw TOutsideError(Target.Joined() + " is a symbolic link");
        if (S_ISDIR(St.st_mode)) throw CliError(Target.Joined() + ": " + SystemError(EISDIR), ExitSomeFailed);
        if (::unlinkat(Dir, Name, 0) != 0)
            throw CliError("cannot replace " + Target.Joined() + ": " + SystemError(errno), ExitSomeFailed);
    }
    // With O_EXCL the call fails if the name has reappeared since the check, instead of opening
    // what is there.
    int Fd = ::openat(Dir, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (Fd < 0) {
        int Err = errno;
        if (IsSymbolicLink(Dir, Target.File)) throw TOutsideError(Target.Joined() + " is a symbolic link");
        throw CliError("cannot create " + Target.Joined() + ": " + SystemError(Err), ExitSomeFailed);
    }
    return TUniqueFd(Fd);
}

}  // namespace cli
