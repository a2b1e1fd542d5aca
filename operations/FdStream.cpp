/*
 * Reads and writes pass to the descriptor while the stream keeps its own position, byte count and
 * CRC-32 of what was written. Each transfer updates these only after it has succeeded, so a failed
 * one throws and leaves them unchanged. A query for the current position is answered from the kept
 * number, without asking the system.
 */
#include "FdStream.h"

#include "Torva.h"
#include "base_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ops {

TUniqueFd& TUniqueFd::operator=(TUniqueFd&& Other) noexcept {
    // Self-assignment would otherwise close the descriptor in Reset and then take back -1.
    if (this != &Other) {
        Reset();
        FFd = Other.Release();
    }
    return *this;
}

// Gives up ownership: with -1 left here, the destructor's Reset closes nothing, and closing falls
// to the caller.
int TUniqueFd::Release() {
    int Fd = FFd;
    FFd = -1;
    return Fd;
}

void TUniqueFd::Reset() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

TFdStream::TFdStream(int Fd, std::string Name, bool OwnsFd) : FFd(Fd), FName(std::move(Name)), FOwnsFd(OwnsFd) {
    off_t Pos = ::lseek(FFd, 0, SEEK_CUR);
    FPosition = Pos < 0 ? 0 : Pos;
    // A file opened for appending (">>") is written at its end whatever the offset says: that
    // is the position, so that data streams straight to it instead of being held back.
    const int Flags = ::fcntl(FFd, F_GETFL);
    struct stat St {};
    if (Flags >= 0 && (Flags & O_APPEND) && ::fstat(FFd, &St) == 0 && S_ISREG(St.st_mode)) FPosition = St.st_size;
}

TFdStream::~TFdStream() {
    if (FOwnsFd && FFd >= 0) ::close(FFd);
}

void TFdStream::Close() {
    if (!FOwnsFd || FFd < 0) return;
    int Fd = FFd;
    // Cleared before the close, so that when it fails and throws, the destructor does not close
    // the same number again.
    FFd = -1;
    if (::close(Fd) != 0) throw EWriteError("Cannot write \"" + FName + "\". " + std::strerror(errno), errno);
}

int64_t TFdStream::Read(void* Buffer, int64_t Count) {
    const int64_t Done = torva::base::ReadAll(FFd, Buffer, Count);
    if (Done < 0) throw EReadError("Cannot read \"" + FName + "\". " + std::strerror(errno), errno);
    FPosition += Done;
    return Done;
}

int64_t TFdStream::Write(const void* Buffer, int64_t Count) {
    const int64_t Done = torva::base::WriteAll(FFd, Buffer, Count);
    if (Done < 0) throw EWriteError("Cannot write \"" + FName + "\". " + std::strerror(errno), errno);
    // The CRC runs over the bytes in the order of the calls; a Seek between them does not restart
    // it.
    FCrc = torva::UpdateCrc32(FCrc, Buffer, static_cast<size_t>(Done));
    FPosition += Done;
    FBytesWritten += Done;
    return Done;
}

int64_t TFdStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    if (Offset == 0 && Origin == TSeekOrigin::soCurrent) return FPosition;
    const int64_t Pos = torva::base::Seek(FFd, Offset, static_cast<int>(Origin));
    if (Pos < 0) throw EStreamError("Cannot seek in \"" + FName + "\". " + std::strerror(errno), errno);
    FPosition = Pos;
    return FPosition;
}

int64_t TFdStream::Size() {
    struct stat St {};
    // A pipe has no size of its own, so the position reached stands for it.
    if (::fstat(FFd, &St) != 0 || !S_ISREG(St.st_mode)) return FPosition;
    return St.st_size;
}

void TFdStream::SetSize(int64_t NewSize) {
    if (!torva::base::Truncate(FFd, NewSize))
        throw EStreamError("Cannot resize \"" + FName + "\". " + std::strerror(errno), errno);
}

}  // namespace ops
