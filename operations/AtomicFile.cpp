#include "AtomicFile.h"

#include "DeadSpares.h"
#include "FdStream.h"
#include "base_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ops {
namespace {

std::string Reason(int Errno) { return std::strerror(Errno); }

[[noreturn]] void RaiseSystem(const std::string& Path, int Error) {
    throw EInOutError(Path + ": " + Reason(Error), Error);
}

std::string FolderOf(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

// Spare names beside Path: PATH.torva-PID-SUFFIX, for the moment between linking and
// renaming, or the whole write where the file system has no unnamed files.
std::string SparePrefix(const std::string& Path) { return Path + SpareMarker(); }

// A name beside Path that does not exist yet.
std::string SpareName(const std::string& Path) {
    static std::mt19937_64 Random{std::random_device{}()};
    return SparePrefix(Path) + std::to_string(Random() % 1000000000);
}

// Removes the spares of Path that killed runs left; a run still alive keeps its own.
void RemoveSparesOf(const std::string& Path) {
    const int Dir = ::open(FolderOf(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Dir < 0) return;
    const size_t Slash = Path.rfind('/');
    const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    RemoveDeadSpares(Dir, [&](std::string_view Owner) { return Owner == Name; });
    ::close(Dir);
}

// Whether unnamed files can be given a name: linking one goes through /proc/self/fd, which
// a chroot or a build sandbox may not have mounted.
bool CanLinkUnnamed() { return ::access("/proc/self/fd", X_OK) == 0; }

// Gives the open file Fd the name Name; false when Name exists. Unnamed (O_TMPFILE) files
// are linked through /proc, which needs no privilege.
bool LinkTo(int Fd, const std::string& Named, const std::string& Name) {
    const int Result = Named.empty() ? ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(Fd)).c_str(), AT_FDCWD,
                                                Name.c_str(), AT_SYMLINK_FOLLOW)
                                     : ::link(Named.c_str(), Name.c_str());
    if (Result == 0) return true;
    if (errno == EEXIST) return false;
    RaiseSystem(Name, errno);
}

void SyncFolder(const std::string& Folder) {
    const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) return;
    ::fsync(Fd);  // some file systems refuse it for folders; the data is flushed already
    ::close(Fd);
}

// What lies at Path now; refuses anything but a new name or a regular file.
bool ExistingTarget(const std::string& Path, struct stat& St) {
    if (::lstat(Path.c_str(), &St) != 0) {
        if (errno == ENOENT) return false;
        throw ETargetRefused(Path + ": " + Reason(errno), errno);
    }
    if (S_ISDIR(St.st_mode)) throw ETargetRefused(Path + ": " + Reason(EISDIR), EISDIR);
    if (S_ISLNK(St.st_mode)) throw ETargetRefused(Path + ": is a symbolic link; only a regular file is replaced");
    if (!S_ISREG(St.st_mode)) throw ETargetRefused(Path + ": not a regular file; only a regular file is replaced");
    return true;
}

// Opens the file Path names, without following a link or blocking on a FIFO: for writing,
// or for reading when it is not open for writing to us. -1 with OpenError set when it cannot
// be opened.
TUniqueFd OpenTarget(const std::string& Path, bool& Writable, int& OpenError) {
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    TUniqueFd Fd(::open(Path.c_str(), O_RDWR | Flags));
    Writable = Fd.Get() >= 0;
    if (Fd.Get() < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        Fd = TUniqueFd(::open(Path.c_str(), O_RDONLY | Flags));
    OpenError = Fd.Get() < 0 ? errno : 0;
    return Fd;
}

// Locks the target Fd as every change of an archive locks it: exclusively, or shared when it
// is open for reading only (which keeps every writer out all the same). A file system
// without locks goes without.
void LockTarget(int Fd, bool Writable, const std::string& Path, const TLockWait& OnLockWait) {
    using torva::base::TLockResult;
    const torva::base::TLockKind Kind = Writable ? torva::base::TLockKind::Exclusive : torva::base::TLockKind::Shared;
    if (torva::base::LockFile(Fd, Kind, torva::base::TLockKind::None, false) != TLockResult::Busy) return;
    if (!OnLockWait) throw EArchiveBusy(Path + ": the archive is in use by another program");
    OnLockWait();
    torva::base::LockFile(Fd, Kind, torva::base::TLockKind::None, true);
}

// Locks the regular file at Path for its replacement and returns the lock, with St what
// the name holds then. A file renamed over Path while this waited is taken instead; one
// that cannot be opened at all (unreadable to us) is replaced without a lock.
TUniqueFd LockTarget(const std::string& Path, struct stat& St, const TLockWait& OnLockWait) {
    bool Writable = false;
    int OpenError = 0;
    TUniqueFd Held = torva::base::OpenLockedAsNamed(
        Path, [&] { return OpenTarget(Path, Writable, OpenError); },
        [&](const TUniqueFd& Fd) { LockTarget(Fd.Get(), Writable, Path, OnLockWait); },
        [](const TUniqueFd& Fd) { return Fd.Get(); }, [](const TUniqueFd& Fd) { return Fd.Get() >= 0; });
    if (Held.Get() < 0 && OpenError != ENOENT && OpenError != ELOOP && OpenError != ENXIO) return Held;
    if (!ExistingTarget(Path, St)) return {};                     // gone: a new name now
    if (Held.Get() < 0) return LockTarget(Path, St, OnLockWait);  // a link or FIFO there once, a regular file now
    return Held;
}

}  // namespace

bool WriteFileAtomically(const std::string& Path, bool Replace, const std::function<void(TStream& Out)>& Write,
                         const TLockWait& OnLockWait, bool Flush) {
    struct stat Existing {};
    bool Exists = ExistingTarget(Path, Existing);
    if (Exists && !Replace) return false;
    // Held until the new file has the name: a change that waits for it finds the new file.
    TUniqueFd TargetLock;
    if (Exists) {
        TargetLock = LockTarget(Path, Existing, OnLockWait);
        Exists = ExistingTarget(Path, Existing);
    }
    mode_t Mode;
    if (Exists) {
        Mode = Existing.st_mode & 07777;
    } else {
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        Mode = 0666 & ~Mask;
    }

    const std::string Folder = FolderOf(Path);
    RemoveSparesOf(Path);
    std::string Named;  // the temporary name, when the file system has no unnamed files
    int Fd = CanLinkUnnamed() ? ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    if (Fd < 0 && (!CanLinkUnnamed() || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        Named = SparePrefix(Path) + "XXXXXX";
        Fd = ::mkostemp(Named.data(), O_CLOEXEC);
        if (Fd < 0) Named.clear();
    }
    if (Fd < 0) throw ETargetRefused(Path + ": " + Reason(errno), errno);
    try {
        TFdStream Out(Fd, Path, false);
        Write(Out);
        if (::fchmod(Fd, Mode) != 0 || (Flush && ::fsync(Fd) != 0)) RaiseSystem(Path, errno);
        bool Linked;
        if (!Replace) {
            Linked = LinkTo(Fd, Named, Path);
        } else {
            if (Named.empty()) {
                do Named = SpareName(Path);
                while (!LinkTo(Fd, "", Named));
            }
            if (::rename(Named.c_str(), Path.c_str()) != 0) RaiseSystem(Path, errno);
            Named.clear();
            Linked = true;
        }
        if (!Named.empty()) ::unlink(Named.c_str());
        if (::close(Fd) != 0) {
            Fd = -1;
            RaiseSystem(Path, errno);
        }
        Fd = -1;
        if (Linked && Flush) SyncFolder(Folder);
        return Linked;
    } catch (...) {
        if (Fd >= 0) ::close(Fd);
        if (!Named.empty()) ::unlink(Named.c_str());
        throw;
    }
}

}  // namespace ops
