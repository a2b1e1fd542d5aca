// The one stream over a file descriptor that the caller opened (an extraction target opened
// with O_NOFOLLOW, standard output, a new archive, ...), and an owner for a bare descriptor.
// The stream counts the bytes written and their CRC-32, so that a caller can check what an
// extraction produced. The engine's TFileStream stays the stream of a file opened by name.
#pragma once

#include "TorvaClasses.h"

#include <cstdint>
#include <string>

namespace ops {

// An owned file descriptor.
class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int Fd) : FFd(Fd) {}
    ~TUniqueFd() { Reset(); }
    TUniqueFd(TUniqueFd&& Other) noexcept : FFd(Other.Release()) {}
    TUniqueFd& operator=(TUniqueFd&& Other) noexcept;
    int Get() const { return FFd; }
    int Release();
    void Reset();

private:
    int FFd = -1;
};

class TFdStream : public TStream {
public:
    // Name is used in error messages only. With OwnsFd the descriptor is closed on
    // destruction (use Close to see a failing close).
    TFdStream(int Fd, std::string Name, bool OwnsFd);
    ~TFdStream() override;
    TFdStream(const TFdStream&) = delete;
    TFdStream& operator=(const TFdStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Works on pipes too for Seek(0, soCurrent): the position is counted here.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override;
    void SetSize(int64_t NewSize) override;

    // Closes an owned descriptor; raises EWriteError when the system reports a failure.
    void Close();
    int Handle() const { return FFd; }
    int64_t BytesWritten() const { return FBytesWritten; }
    uint32_t WrittenCrc() const { return FCrc; }

private:
    int FFd;
    std::string FName;
    bool FOwnsFd;
    int64_t FPosition = 0;
    int64_t FBytesWritten = 0;
    uint32_t FCrc = 0;
};

}  // namespace ops
