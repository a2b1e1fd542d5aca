// Zstandard (method 93) through libzstd's streaming decoder.
#include "internal/decoders.h"
#include "internal/method_libraries.h"

namespace torva {
namespace {

// A window of 2^28 bytes is the most the bound on decoder memory allows.
constexpr int MaxWindowLog = 28;

class TZstdDecoder : public TDecoder {
public:
    explicit TZstdDecoder(TStream& Source) : TDecoder(Source), FLib(ZstdLibrary()), FZstd(FLib.ZSTD_createDStream()) {
        if (!FZstd || FLib.ZSTD_isError(FLib.ZSTD_DCtx_setParameter(FZstd, ZSTD_d_windowLogMax, MaxWindowLog))) {
            FLib.ZSTD_freeDStream(FZstd);
            throw EDecompressionError("Cannot start the Zstandard decoder");
        }
    }
    ~TZstdDecoder() override { FLib.ZSTD_freeDStream(FZstd); }

    int64_t Read(void* Buffer, int64_t Count) override {
        ZSTD_outBuffer Out{Buffer, static_cast<size_t>(Count), 0};
        while (Out.pos < Out.size) {
            // Without input left the decoder may still hold output; once it has none, the
            // data ended early and what came out is returned.
            const bool HaveInput = Refill();
            ZSTD_inBuffer In{FInput.data(), FInLen, FInPos};
            const size_t Before = Out.pos;
            const size_t Result = FLib.ZSTD_decompressStream(FZstd, &Out, &In);
            FInPos = In.pos;
            if (FLib.ZSTD_isError(Result)) {
                if (FLib.ZSTD_getErrorCode(Result) == ZSTD_error_frameParameter_windowTooLarge)
                    Corrupt("The Zstandard data needs more than 256 MiB of memory to decode");
                Corrupt("The Zstandard data is corrupt");
            }
            if (!HaveInput && Out.pos == Before) break;
        }
        FProduced += static_cast<int64_t>(Out.pos);
        return static_cast<int64_t>(Out.pos);
    }

private:
    const TZstdLibrary& FLib;
    ZSTD_DStream* FZstd;
};

}  // namespace

std::unique_ptr<TDecoder> NewZstdDecoder(TStream& Source) { return std::make_unique<TZstdDecoder>(Source); }

}  // namespace torva
