// Torva engine: deflate of data held whole in memory, in one call.
//
// libdeflate (when the build has it and it loads) deflates a whole buffer about twice as fast
// as zlib at the same level and a few percent smaller; it keeps no state between calls, so it
// serves data that is in memory anyway: small and middling files. zlib is the fallback, and
// stays the codec of streams and of large data deflated in blocks (libdeflate has neither a
// preset dictionary nor a sync flush).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace torva {

// Data up to this size is read whole and deflated in one call where no progress is reported
// for it; with progress calls wanted, only data whose deflated form fits the compressor's
// first 64 KiB output buffer (which fires no progress call either).
constexpr int64_t WholeDeflateLimit = 1 << 20;
constexpr int64_t WholeDeflateLimitWithProgress = 65000;
// Below this size zlib deflates the buffer: loading libdeflate and making its compressor
// would cost a one-file add more than the deflate saves.
constexpr size_t LibdeflateMinimum = 16 << 10;

// Deflates Size bytes at Data at the zlib Level (-1: 6, 0 .. 9) into Out (replacing its
// content) as one raw deflate stream. ECompressionError "Error" on a failure.
void DeflateWhole(const void* Data, size_t Size, int Level, std::string& Out);

}  // namespace torva
