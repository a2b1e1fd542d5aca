// Deflate of whole buffers: libdeflate where it loads, one zlib stream otherwise (see
// internal/whole_deflate.h).
#include "internal/whole_deflate.h"

#include "internal/method_libraries.h"
#include "TorvaClasses.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace torva {
namespace {

[[noreturn]] void RaiseError() { throw ECompressionError("Error"); }

// A thread's zlib streams, one per level, made on first use, reset for each buffer and
// ended with the thread. A stream holds about 256 KiB of state: made and freed for every
// small file, it made the allocator hand that memory back to the system each time (a
// madvise, and the other threads' TLB entries flushed with it).
class TZlibStreams {
public:
    TZlibStreams() = default;
    TZlibStreams(const TZlibStreams&) = delete;
    TZlibStreams& operator=(const TZlibStreams&) = delete;
    ~TZlibStreams() {
        for (size_t L = 0; L < FByLevel.size(); ++L)
            if (FReady[L]) deflateEnd(&FByLevel[L]);
    }
    // The stream of Level, ready for a new buffer.
    z_stream& For(int Level) {
        const auto L = static_cast<size_t>(Level);
        z_stream& Z = FByLevel[L];
        if (FReady[L]) {
            if (deflateReset(&Z) != Z_OK) RaiseError();
            return Z;
        }
        std::memset(&Z, 0, sizeof Z);
        if (deflateInit2(&Z, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) RaiseError();
        FReady[L] = true;
        return Z;
    }

private:
    std::array<z_stream, 10> FByLevel{};
    std::array<bool, 10> FReady{};
};

void ZlibWhole(const void* Data, size_t Size, int Level, std::string& Out) {
    thread_local TZlibStreams Streams;
    z_stream& Z = Streams.For(Level);
    Out.resize(deflateBound(&Z, static_cast<uLong>(Size)) + 16);
    Z.next_in = static_cast<Bytef*>(const_cast<void*>(Data));
    Z.avail_in = static_cast<uInt>(Size);
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = static_cast<uInt>(Out.size());
    const int Rc = deflate(&Z, Z_FINISH);
    const size_t Produced = Z.total_out;
    if (Rc != Z_STREAM_END) RaiseError();
    Out.resize(Produced);
}

#if TORVA_HAVE_LIBDEFLATE
// A thread's compressors, one per level, made on first use and freed with the thread.
class TCompressors {
public:
    ~TCompressors() {
        for (libdeflate_compressor* C : FByLevel)
            if (C) FLibrary->libdeflate_free_compressor(C);
    }
    libdeflate_compressor* For(const TLibdeflateLibrary& Library, int Level) {
        FLibrary = &Library;
        libdeflate_compressor*& C = FByLevel[static_cast<size_t>(Level)];
        if (!C) C = Library.libdeflate_alloc_compressor(Level);
        return C;
    }

private:
    const TLibdeflateLibrary* FLibrary = nullptr;
    std::array<libdeflate_compressor*, 10> FByLevel{};
};
#endif

}  // namespace

void DeflateWhole(const void* Data, size_t Size, int Level, std::string& Out) {
    if (Level == -1) Level = 6;
    if (Level < 0 || Level > 9 || Size > UINT32_MAX) RaiseError();
#if TORVA_HAVE_LIBDEFLATE
    // Level 0 (no compression) stays zlib's stored blocks.
    if (const TLibdeflateLibrary* Library = Level > 0 && Size >= LibdeflateMinimum ? LibdeflateLibrary() : nullptr) {
        thread_local TCompressors Compressors;
        libdeflate_compressor* C = Compressors.For(*Library, Level);
        if (!C) RaiseError();
        Out.resize(Library->libdeflate_deflate_compress_bound(C, Size));
        const size_t Produced = Library->libdeflate_deflate_compress(C, Data, Size, Out.data(), Out.size());
        if (Produced == 0) RaiseError();  // cannot happen within the bound
        Out.resize(Produced);
        return;
    }
#endif
    ZlibWhole(Data, Size, Level, Out);
}

}  // namespace torva
