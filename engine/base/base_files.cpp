#include "base_files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace torva::base {

bool SameFile(const std::string& A, const std::string& B) {
    struct stat First {
    }, Second{};
    return ::stat(A.c_str(), &First) == 0 && ::stat(B.c_str(), &Second) == 0 && SameFile(First, Second);
}

bool NameHoldsFile(const std::string& Path, int Fd) {
    struct stat Open {
    }, Named{};
    return ::fstat(Fd, &Open) == 0 && ::stat(Path.c_str(), &Named) == 0 && SameFile(Open, Named);
}

TFileStamp StampOf(const std::string& Path) {
    struct stat St {};
    TFileStamp Stamp;
    if (::stat(Path.c_str(), &St) != 0) return Stamp;
    Stamp.Regular = S_ISREG(St.st_mode);
    Stamp.Device = static_cast<int64_t>(St.st_dev);
    Stamp.Inode = static_cast<int64_t>(St.st_ino);
    Stamp.Size = St.st_size;
    Stamp.ModifiedSec = St.st_mtim.tv_sec;
    Stamp.ModifiedNsec = St.st_mtim.tv_nsec;
    return Stamp;
}

namespace {

// Repeats one read or write call (Once(done so far, bytes this time)) until Count bytes have
// moved or the file ends; retries interrupted calls. -1 on failure, with errno set.
template <typename Call>
int64_t TransferAll(int64_t Count, Call&& Once) {
    int64_t Done = 0;
    while (Done < Count) {
        const ssize_t Moved = Once(Done, static_cast<size_t>(std::min<int64_t>(Count - Done, 1 << 30)));
        if (Moved < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (Moved == 0) break;
        Done += Moved;
    }
    return Done;
}

}  // namespace

int64_t ReadAll(int Fd, void* Buffer, int64_t Count) {
    auto* Out = static_cast<char*>(Buffer);
    return TransferAll(Count, [&](int64_t At, size_t N) { return ::read(Fd, Out + At, N); });
}

int64_t ReadAllAt(int Fd, int64_t Offset, void* Buffer, int64_t Count) {
    auto* Out = static_cast<char*>(Buffer);
    return TransferAll(Count,
                       [&](int64_t At, size_t N) { return ::pread(Fd, Out + At, N, static_cast<off_t>(Offset + At)); });
}

int64_t WriteAll(int Fd, const void* Buffer, int64_t Count) {
    const auto* In = static_cast<const char*>(Buffer);
    return TransferAll(Count, [&](int64_t At, size_t N) { return ::write(Fd, In + At, N); });
}

int64_t Seek(int Fd, int64_t Offset, int From) {
    const int Whence = From == 0 ? SEEK_SET : From == 1 ? SEEK_CUR : SEEK_END;
    return ::lseek(Fd, static_cast<off_t>(Offset), Whence);
}

int64_t FileSize(int Fd) {
    struct stat St {};
    if (::fstat(Fd, &St) != 0) return -1;
    return St.st_size;
}

bool Truncate(int Fd, int64_t Size) {
    int Result;
    do {
        Result = ::ftruncate(Fd, static_cast<off_t>(Size));
    } while (Result != 0 && errno == EINTR);
    return Result == 0;
}

namespace {

int FlockOperation(TLockKind Kind) {
    return Kind == TLockKind::Exclusive ? LOCK_EX : Kind == TLockKind::Shared ? LOCK_SH : LOCK_UN;
}

// flock() on Fd; false when another holder keeps it (without Wait), with Error set. A file
// system that has no flock locks (EINVAL, ENOLCK, EOPNOTSUPP) counts as locked: the OFD lock
// stands.
bool TakeFlock(int Fd, TLockKind Kind, bool Wait, int& Error) {
    int Result;
    do {
        Result = ::flock(Fd, FlockOperation(Kind) | (Wait || Kind == TLockKind::None ? 0 : LOCK_NB));
    } while (Result != 0 && errno == EINTR);
    Error = Result == 0 ? 0 : errno;
    return Result == 0 || Error == EINVAL || Error == ENOLCK || Error == EOPNOTSUPP;
}

}  // namespace

TLockResult LockFile(int Fd, TLockKind Kind, TLockKind Held, bool Wait) {
    // The flock first; given back when the OFD lock cannot be had.
    int FlockError = 0;
    if (!TakeFlock(Fd, Kind, Wait, FlockError)) {
        int Ignored = 0;
        if (Held != TLockKind::None) TakeFlock(Fd, Held, false, Ignored);  // a conversion may drop it
        errno = FlockError;
        return !Wait && (FlockError == EWOULDBLOCK || FlockError == EAGAIN) ? TLockResult::Busy : TLockResult::Failed;
    }
    struct flock Region {};
    Region.l_type = Kind == TLockKind::Exclusive ? F_WRLCK : Kind == TLockKind::Shared ? F_RDLCK : F_UNLCK;
    Region.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however it grows
    int Result;
    do {
        Result = ::fcntl(Fd, Wait ? F_OFD_SETLKW : F_OFD_SETLK, &Region);
    } while (Result != 0 && errno == EINTR);
    if (Result != 0) {
        const int Error = errno;
        int Ignored = 0;
        TakeFlock(Fd, Held, false, Ignored);  // back to the lock held before
        errno = Error;
        return !Wait && (Error == EAGAIN || Error == EACCES) ? TLockResult::Busy : TLockResult::Failed;
    }
    return TLockResult::Taken;
}

}  // namespace torva::base
