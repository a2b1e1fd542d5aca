// Raw deflate through Intel's ISA-L (igzip), when the build has it: several times zlib's
// speed on x86 with the same bytes out. TDecompressionStream uses it for raw data and keeps
// zlib as the reference and the fallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct inflate_state;

namespace torva {

// True when ISA-L serves: the engine was built with it and its library loads (this call
// loads it the first time).
bool IsalAvailable();

// zlib's CRC-32, the reference for UpdateCrc32 (which uses ISA-L's when it is there).
uint32_t ZlibCrc32(uint32_t Crc, const void* Data, size_t Size);

class TIsalInflater {
public:
    TIsalInflater();  // raises EDecompressionError "Error" in a build without ISA-L
    ~TIsalInflater();

    // Hands over the next input; the inflater takes it all (what it cannot decode yet it keeps
    // in its own buffer), so the memory may be reused once InputLeft is 0.
    void SetInput(const unsigned char* Data, size_t Size);
    size_t InputLeft() const;
    // Inflates into Out[0, Size) and returns the bytes produced; End turns true at the end of
    // the last block. Raises EDecompressionError "Error" on corrupt data.
    size_t Inflate(unsigned char* Out, size_t Size, bool& End);

private:
    std::unique_ptr<inflate_state> FState;
};

}  // namespace torva
