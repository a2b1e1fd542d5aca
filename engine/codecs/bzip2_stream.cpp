// BZip2 (method 12) through libbz2.
#include "internal/decoders.h"
#include "internal/method_libraries.h"

#include <algorithm>

namespace torva {
namespace {

class TBZip2Decoder : public TDecoder {
public:
    explicit TBZip2Decoder(TStream& Source) : TDecoder(Source), FLib(BZip2Library()) {
        // small = 0: the fast decoder, about 3.7 MB at most for the largest block size.
        if (FLib.BZ2_bzDecompressInit(&FBz, 0, 0) != BZ_OK) throw EDecompressionError("Cannot start the BZip2 decoder");
    }
    ~TBZip2Decoder() override { FLib.BZ2_bzDecompressEnd(&FBz); }

    int64_t Read(void* Buffer, int64_t Count) override {
        auto* Out = static_cast<char*>(Buffer);
        int64_t Done = 0;
        while (Done < Count && !FEnded) {
            // Without input left the decoder may still hold output; once it has none, the
            // data ended early and what came out is returned.
            const bool HaveInput = Refill();
            FBz.next_in = reinterpret_cast<char*>(FInput.data() + FInPos);
            FBz.avail_in = static_cast<unsigned>(FInLen - FInPos);
            FBz.next_out = Out + Done;
            FBz.avail_out = static_cast<unsigned>(std::min<int64_t>(Count - Done, 1 << 30));
            const unsigned Before = FBz.avail_out;
            const int Result = FLib.BZ2_bzDecompress(&FBz);
            FInPos = FInLen - FBz.avail_in;
            Done += Before - FBz.avail_out;
            if (Result == BZ_STREAM_END)
                FEnded = true;
            else if (Result != BZ_OK)
                Corrupt("The BZip2 data is corrupt");
            else if (!HaveInput && FBz.avail_out == Before)
                break;
        }
        FProduced += Done;
        return Done;
    }

private:
    const TBZip2Library& FLib;
    bz_stream FBz{};
    bool FEnded = false;
};

}  // namespace

std::unique_ptr<TDecoder> NewBZip2Decoder(TStream& Source) { return std::make_unique<TBZip2Decoder>(Source); }

}  // namespace torva
