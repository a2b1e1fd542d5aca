// Files by their descriptors: whether two are one file, whole reads and writes that go on
// after a signal, size and truncation, and the two kinds of lock other programs take.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace torva::base {

// One file: the same device and inode.
inline bool SameFile(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}
// Whether the names A and B are one file (false when either cannot be looked at).
bool SameFile(const std::string& A, const std::string& B);
// Whether the open file Fd is the file Path names now (false when either cannot be looked
// at): a file renamed over Path, or Path removed, since Fd was opened makes it false.
bool NameHoldsFile(const std::string& Path, int Fd);

// A file as a name shows it from outside: which file it is, its size and when its data last
// changed (to the nanosecond). Two stamps of one name that differ: the file was replaced or
// written. The default stamp is that of a name that holds nothing.
struct TFileStamp {
    bool Regular = false;  // a regular file
    int64_t Device = -1, Inode = -1, Size = -1, ModifiedSec = 0, ModifiedNsec = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp StampOf(const std::string& Path);  // through a final symbolic link

// Reads Count bytes from Fd (at Offset with ReadAllAt, leaving the file position as it was),
// writes Count bytes to it; each retries interrupted calls and goes on until all bytes have
// moved or, for a read, the file ends. The bytes moved; -1 on failure, with errno set.
int64_t ReadAll(int Fd, void* Buffer, int64_t Count);
int64_t ReadAllAt(int Fd, int64_t Offset, void* Buffer, int64_t Count);
int64_t WriteAll(int Fd, const void* Buffer, int64_t Count);
// Moves the file position of Fd to Offset from the start (From 0), the current position (1)
// or the end (2); the new position, -1 with errno set on failure.
int64_t Seek(int Fd, int64_t Offset, int From);
// The size of the file Fd; -1 with errno set on failure.
int64_t FileSize(int Fd);
// Truncates or extends Fd to Size, retrying interrupted calls; false with errno set on failure.
bool Truncate(int Fd, int64_t Size);

enum class TLockKind { None, Shared, Exclusive };
enum class TLockResult {
    Taken,   // held now (None: given back)
    Busy,    // another holder keeps the file (only without Wait)
    Failed,  // errno says why; the locks held before are as they were
};
// Takes Kind of lock on the whole of Fd, however it grows, in both kinds other programs see:
// an OFD lock (fcntl and lockf users, NFS) and flock() (flock(1), Python's fcntl.flock, many
// editors). Held is the kind Fd holds now (both are given back to it when the new one cannot
// be had). With Wait it blocks until the lock is free. A file system without flock() locks
// has the OFD lock alone; one without either lock fails with errno EINVAL, ENOLCK or
// EOPNOTSUPP.
TLockResult LockFile(int Fd, TLockKind Kind, TLockKind Held, bool Wait);

// Opens the file Path names and locks it (Open gives a descriptor-bearing handle, Lock locks it
// and may wait for another holder; FdOf is the handle's descriptor), then checks that the
// name still holds the file locked: one renamed over Path, or Path removed, while the lock
// was awaited would be a lock on a file nobody reads any more, so the name is opened and
// locked afresh. A handle Valid calls false (nothing opened) ends it at once.
template <typename TOpen, typename TLock, typename TFdOf, typename TValid>
auto OpenLockedAsNamed(const std::string& Path, TOpen&& Open, TLock&& Lock, TFdOf&& FdOf, TValid&& Valid) {
    for (;;) {
        auto Handle = Open();
        if (!Valid(Handle)) return Handle;
        Lock(Handle);
        if (NameHoldsFile(Path, FdOf(Handle))) return Handle;
    }
}

}  // namespace torva::base
