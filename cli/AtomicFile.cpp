/*
 * Builds the new content in a temporary file in the target's own folder, since neither a link nor
 * a rename can cross file systems, and gives it the target's name last. Two variables tell the
 * failure handler what to clean up: Fd is -1 once closed, and Named is empty while no temporary
 * name needs removing. The folder is synced only after the name is in place.
 */
#include "AtomicFile.h"

#include "CliCommon.h"
#include "FdStream.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

std::string FolderOf(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

[[noreturn]] void RaiseSystem(const std::string& Path, int Error) {
    throw CliError(Path + ": " + SystemError(Error), ExitSomeFailed);
}

// A name beside Path that does not exist yet (for the moment between linking and renaming).
std::string SpareName(const std::string& Path) {
    static std::mt19937_64 Random{std::random_device{}()};
    return Path + ".torva-" + std::to_string(::getpid()) + "-" + std::to_string(Random() % 1000000000);
}

// Gives the open file Fd the name Name; false when Name exists. Unnamed (O_TMPFILE) files
// are linked through /proc, which needs no privilege.
bool LinkTo(int Fd, const std::string& Named, const std::string& Name) {
    // Both calls fail with EEXIST instead of replacing a file, so testing for a free name and
    // taking it are one step.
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

}  // namespace

bool WriteFileAtomically(const std::string& Path, bool Replace, const std::function<void(TStream& Out)>& Write) {
    struct stat Existing {};
    const bool Exists = ::lstat(Path.c_str(), &Existing) == 0;
    if (!Exists && errno != ENOENT) throw CliError(Path + ": " + SystemError(errno));
    mode_t Mode;
    if (Exists) {
        if (S_ISDIR(Existing.st_mode)) throw CliError(Path + ": " + SystemError(EISDIR));
        if (S_ISLNK(Existing.st_mode)) throw CliError(Path + ": is a symbolic link; only a regular file is replaced");
        if (!S_ISREG(Existing.st_mode)) throw CliError(Path + ": not a regular file; only a regular file is replaced");
        if (!Replace) return false;
        Mode = Existing.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once; 022 gives mode 0644.
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        Mode = 0666 & ~Mask;
    }

    const std::string Folder = FolderOf(Path);
    std::string Named;  // the temporary name, when the file system has no unnamed files
    int Fd = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (Fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        Named = Path + ".XXXXXX";
        Fd = ::mkstemp(Named.data());
        if (Fd < 0) Named.clear();
    }
    if (Fd < 0) throw CliError(Path + ": " + SystemError(errno));
    try {
        ops::TFdStream Out(Fd, Path, false);
        Write(Out);
        // The temporary file starts with access for its owner alone. Its final mode is set before
        // fsync, so mode and data are flushed before the name appears.
        if (::fchmod(Fd, Mode) != 0 || ::fsync(Fd) != 0) RaiseSystem(Path, errno);
        bool Linked;
        if (!Replace) {
            Linked = LinkTo(Fd, Named, Path);
        } else {
            // rename needs a source name and linking cannot replace a file, so an unnamed file
            // gets a spare name first.
            if (Named.empty()) {
                do Named = SpareName(Path);
                while (!LinkTo(Fd, "", Named));
            }
            if (::rename(Named.c_str(), Path.c_str()) != 0) RaiseSystem(Path, errno);
            Named.clear();
            Linked = true;
        }
        // A file from mkstemp still has its temporary name here, whether or not linking it to Path
        // succeeded.
        if (!Named.empty()) ::unlink(Named.c_str());
        if (::close(Fd) != 0) {
            // Linux releases the descriptor even when close fails, so the handler must not close
            // it again.
            Fd = -1;
            RaiseSystem(Path, errno);
        }
        Fd = -1;
        if (Linked) SyncFolder(Folder);
        return Linked;
    } catch (...) {
        if (Fd >= 0) ::close(Fd);
        if (!Named.empty()) ::unlink(Named.c_str());
        throw;
    }
}

}  // namespace cli
