// Streams: the abstract TStream, files through POSIX descriptors, and memory buffers.
#include "TorvaClasses.h"
#include "TorvaJoined.h"
#include "base_files.h"
#include "internal/engine_internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <typeinfo>
#include <vector>

namespace {

// Gives byte streams one interface and builds copying on top of it. The base class derives its
// size, exact reads and writes, and whole-stream copies from Read, Write and Seek, which the
// descriptor and memory classes supply. Read, Write and Seek share one position per stream, so
// code that borrows a stream must mind where it leaves that position. The functions at the end
// work at explicit source offsets instead, and a range copy tries the kernel first and moves what
// is left through a buffer.
constexpr int64_t CopyBufferSize = 1 << 20;
// Below this a read and a write cost less than asking the kernel.
constexpr int64_t KernelCopyMinimum = 16384;

std::string SystemReason(int Error) { return std::strerror(Error); }

// Makes a name absolute for error messages by joining it to the working directory. Dots and links
// stay unresolved, and the name comes back unchanged when getcwd fails.
std::string AbsolutePath(const std::string& FileName) {
    if (!FileName.empty() && FileName[0] == '/') return FileName;
    std::vector<char> Buffer(PATH_MAX + 1);
    if (!::getcwd(Buffer.data(), Buffer.size())) return FileName;
    std::string Dir(Buffer.data());
    // In the root folder getcwd already ends in a slash, so "a" becomes "/a" and not "//a".
    if (Dir.empty() || Dir.back() != '/') Dir += '/';
    return Dir + FileName;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TStream
// ---------------------------------------------------------------------------------------

int64_t TStream::Size() {
    // Measuring moves the position to the end, so it is noted first and restored afterwards. This
    // needs a stream that can seek.
    const int64_t Saved = Position();
    const int64_t End = Seek(0, TSeekOrigin::soEnd);
    Seek(Saved, TSeekOrigin::soBeginning);
    return End;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
    auto* Out = static_cast<char*>(Buffer);
    while (Count > 0) {
        const int64_t Got = Read(Out, Count);
        // Read may deliver less than asked, which only means another round. Nothing delivered
        // while bytes are still owed is an error; without this check the loop would never end.
        if (Got <= 0) throw EReadError("Stream read error");
        Out += Got;
        Count -= Got;
    }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
    const auto* In = static_cast<const char*>(Buffer);
    while (Count > 0) {
        const int64_t Put = Write(In, Count);
        if (Put <= 0) throw EWriteError("Stream write error");
        In += Put;
        Count -= Put;
    }
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
    // A count of 0 means the whole source from its start, and the result is then the size found
    // here. Any other count copies from the source's current position.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    // The buffer is never larger than the copy. With 2.5 MiB to move, the rounds take 1 MiB, 1 MiB
    // and 0.5 MiB; an empty source gives an empty buffer and no round.
    std::vector<char> Buffer(static_cast<size_t>(std::min(Count, CopyBufferSize)));
    int64_t Left = Count;
    while (Left > 0) {
        const int64_t Chunk = std::min<int64_t>(Left, static_cast<int64_t>(Buffer.size()));
        Source.ReadBuffer(Buffer.data(), Chunk);
        WriteBuffer(Buffer.data(), Chunk);
        Left -= Chunk;
    }
    return Count;
}

// ---------------------------------------------------------------------------------------
// TFileStream
// ---------------------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& FileName, unsigned Mode) : FFileName(FileName) {
    int Flags = O_CLOEXEC;
    // fmCreate is compared as a whole value before the low two bits are examined. Those two bits
    // alone choose the access in the other modes.
    if (Mode == fmCreate)
        Flags |= O_RDWR | O_CREAT | O_TRUNC;
    else if ((Mode & 3) == fmOpenWrite)
        Flags |= O_WRONLY;
    else if ((Mode & 3) == fmOpenReadWrite)
        Flags |= O_RDWR;
    else
        Flags |= O_RDONLY;

    do {
        // The permissions matter only when the call creates the file, and the process's umask
        // reduces them.
        FHandle = ::open(FileName.c_str(), Flags, 0666);
    } while (FHandle < 0 && errno == EINTR);

    // Saved at once, because the calls below, getcwd among them, may overwrite errno before the
    // message is built.
    int Error = FHandle < 0 ? errno : 0;
    if (FHandle >= 0) {
        // A folder opens read-only on Linux; it is no file to read or write.
        struct stat St {};
        // The descriptor is closed by hand here, since a constructor that throws does not run its
        // own destructor.
        if (::fstat(FHandle, &St) == 0 && S_ISDIR(St.st_mode)) {
            ::close(FHandle);
            FHandle = -1;
            Error = EISDIR;
        }
    }
    if (FHandle < 0) {
        const std::string Full = AbsolutePath(FileName);
        if (Mode == fmCreate) throw EFCreateError("Cannot create file \"" + Full + "\". " + SystemReason(Error), Error);
        throw EFOpenError("Cannot open file \"" + Full + "\". " + SystemReason(Error), Error);
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    const int64_t Done = torva::base::ReadAll(FHandle, Buffer, Count);
    if (Done < 0) throw EReadError("Stream read error", errno);
    return Done;
}

// The offset comes from the caller and not from the stream position, which is what lets this
// method be const.
int64_t TFileStream::ReadAt(int64_t Offset, void* Buffer, int64_t Count) const {
    const int64_t Done = torva::base::ReadAllAt(FHandle, Offset, Buffer, Count);
    if (Done < 0) throw EReadError("Stream read error", errno);
    return Done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
    const int64_t Done = torva::base::WriteAll(FHandle, Buffer, Count);
    if (Done < 0) throw EWriteError("Stream write error", errno);
    return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    // The origin crosses as a plain int, so the values of TSeekOrigin must match what the base
    // function expects.
    const int64_t Result = torva::base::Seek(FHandle, Offset, static_cast<int>(Origin));
    if (Result < 0) throw EStreamError("Cannot seek in file \"" + FFileName + "\". " + SystemReason(errno), errno);
    return Result;
}

int64_t TFileStream::Size() {
    const int64_t Size = torva::base::FileSize(FHandle);
    if (Size < 0)
        throw EStreamError("Cannot read the size of file \"" + FFileName + "\". " + SystemReason(errno), errno);
    return Size;
}

void TFileStream::SetSize(int64_t NewSize) {
    if (!torva::base::Truncate(FHandle, NewSize))
        throw EStreamError("Cannot change the size of file \"" + FFileName + "\". " + SystemReason(errno), errno);
    // Shrinking may leave the position beyond the new end, where the next write would open a gap.
    // At position 100, a new size of 40 moves it to 40; growing leaves it alone.
    if (Position() > NewSize) SetPosition(NewSize);
}

void TFileStream::Flush() {
    if (::fsync(FHandle) != 0) throw EWriteError("Stream write error", errno);
}

// Lock converts between these two enums by value, so the build stops if their numbers drift apart.
static_assert(static_cast<int>(TFileLock::Shared) == static_cast<int>(torva::base::TLockKind::Shared) &&
              static_cast<int>(TFileLock::Exclusive) == static_cast<int>(torva::base::TLockKind::Exclusive));

// Passes both the wanted kind and the one held now. FLock changes only after success, so a busy or
// failed attempt leaves the record of the earlier lock standing.
bool TFileStream::Lock(TFileLock Kind, bool Wait) {
    const auto Base = [](TFileLock Lock) { return static_cast<torva::base::TLockKind>(Lock); };
    switch (torva::base::LockFile(FHandle, Base(Kind), Base(FLock), Wait)) {
        case torva::base::TLockResult::Taken:
            FLock = Kind;
            return true;
        case torva::base::TLockResult::Busy:
            return false;
        case torva::base::TLockResult::Failed:
            break;
    }
    // Copied before the strings are built, as their allocations may change errno.
    const int Error = errno;
    throw EStreamError("Cannot lock file \"" + FFileName + "\". " + SystemReason(Error), Error);
}

// ---------------------------------------------------------------------------------------
// TMemoryStream
// ---------------------------------------------------------------------------------------

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    const int64_t Size = static_cast<int64_t>(FData.size());
    // Seek may have put the position past the end. That reads as end of data, and it keeps the
    // subtraction below from going negative.
    if (Count <= 0 || FPosition >= Size) return 0;
    const int64_t Got = std::min(Count, Size - FPosition);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(Got));
    FPosition += Got;
    return Got;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    // Writing inside the data never shrinks it: with 10 bytes held, 3 bytes written at position 2
    // end at 5 and the size stays 10.
    const auto End = static_cast<size_t>(FPosition + Count);
    if (End > FData.size()) FData.resize(End);  // a gap behind the old end fills with zeros
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition += Count;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t Base = 0;
    if (Origin == TSeekOrigin::soCurrent) Base = FPosition;
    if (Origin == TSeekOrigin::soEnd) Base = static_cast<int64_t>(FData.size());
    // A target past the end is allowed and allocates nothing until a write. With 10 bytes held,
    // soEnd and -4 give 6.
    const int64_t Target = Base + Offset;
    if (Target < 0) throw EStreamError("Invalid stream position");
    FPosition = Target;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
    if (NewSize < 0) throw EStreamError("Invalid stream size");
    FData.resize(static_cast<size_t>(NewSize));
    if (FPosition > NewSize) FPosition = NewSize;
}

// ---------------------------------------------------------------------------------------
// Positioned reads and copies
// ---------------------------------------------------------------------------------------

namespace torva {

int64_t ReadAtMost(TStream& Stream, int64_t Offset, void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    // The cast also accepts classes derived from TFileStream, unlike the exact type test in
    // KernelCopy.
    if (auto* File = dynamic_cast<TFileStream*>(&Stream)) return File->ReadAt(Offset, Buffer, Count);
    if (auto* Joined = dynamic_cast<TJoinedStream*>(&Stream)) return Joined->ReadAt(Offset, Buffer, Count);
    // Other streams: seek, read, and put the position back, so that a positioned read
    // leaves the stream where it stood, as pread does.
    const int64_t Saved = Stream.Position();
    Stream.SetPosition(Offset);
    auto* Out = static_cast<char*>(Buffer);
    int64_t Done = 0;
    while (Done < Count) {
        const int64_t Got = Stream.Read(Out + Done, Count - Done);
        // The end of the stream is no error here; the caller sees it as a count smaller than
        // asked.
        if (Got <= 0) break;
        Done += Got;
    }
    Stream.SetPosition(Saved);
    return Done;
}

void ReadExactAt(TStream& Stream, int64_t Offset, void* Buffer, int64_t Count) {
    // A count of 0 passes, while a negative one throws, because ReadAtMost answers it with 0.
    if (ReadAtMost(Stream, Offset, Buffer, Count) != Count) throw EReadError("Stream read error");
}

void KernelCopy(TStream& Source, int64_t From, TStream& Dest, int64_t To, int64_t Count, int64_t& Done) {
    // Plain file streams only: a stream type of its own (one that counts or fails writes on
    // purpose) sees every byte pass through its Write.
    if (typeid(Source) != typeid(TFileStream) || typeid(Dest) != typeid(TFileStream)) return;
    const int In = static_cast<TFileStream&>(Source).Handle(), Out = static_cast<TFileStream&>(Dest).Handle();
    // The kernel refuses overlapping ranges in one file; the caller's buffer moves them.
    if (&Source == &Dest && From < To + Count && To < From + Count) return;
    while (Done < Count) {
        // With offsets passed by pointer the kernel leaves both descriptors' own positions alone.
        // They are computed afresh from Done, which also tells the caller how far the copy got
        // when it stops early.
        loff_t InAt = From + Done, OutAt = To + Done;
        const ssize_t Moved =
            ::copy_file_range(In, &InAt, Out, &OutAt, static_cast<size_t>(std::min<int64_t>(Count - Done, 1 << 30)), 0);
        if (Moved < 0 && errno == EINTR) continue;
        // Refused (EXDEV, EINVAL, ENOSYS, ...) or failed: the buffer does the rest, and its
        // read or write raises what failed, as it always has. A source that ends early too.
        if (Moved <= 0) return;
        Done += Moved;
    }
}

void StartWriteback(TStream& Stream, int64_t Offset, int64_t Count) {
    // Only starts the writing and drops the result, so it promises nothing about durability; Flush
    // waits for that. A count of 0 must not get through, since the kernel takes it as everything
    // up to the end of the file.
    if (auto* File = dynamic_cast<TFileStream*>(&Stream); File && Count > 0)
        (void)::sync_file_range(File->Handle(), Offset, Count, SYNC_FILE_RANGE_WRITE);
}

void CopyRange(TStream& Source, int64_t Offset, int64_t Count, TStream& Dest) {
    // Through the kernel where it can, at the destination's position, which moves on as a
    // write's would.
    if (Count >= KernelCopyMinimum) {
        const int64_t At = Dest.Position();
        int64_t Done = 0;
        KernelCopy(Source, Offset, Dest, At, Count, Done);
        if (Done > 0) {
            // The kernel copy did not move the destination's position, so it is set before the
            // buffer continues. If 60000 of 100000 bytes were moved, the loop below copies the
            // last 40000 from 60000 further on.
            Dest.SetPosition(At + Done);
            Offset += Done;
            Count -= Done;
        }
    }
    // At least one byte even when the kernel has copied everything; the loop is then skipped.
    std::vector<char> Buffer(static_cast<size_t>(std::clamp<int64_t>(Count, 1, CopyBufferSize)));
    while (Count > 0) {
        const int64_t Chunk = std::min<int64_t>(Count, static_cast<int64_t>(Buffer.size()));
        // Reading by offset leaves the source's position as it was, so the next write still lands
        // correctly when source and destination are the same stream. A source that ends early
        // throws here, after the earlier chunks have been written.
        ReadExactAt(Source, Offset, Buffer.data(), Chunk);
        Dest.WriteBuffer(Buffer.data(), Chunk);
        Offset += Chunk;
        Count -= Chunk;
    }
}

}  // namespace torva
