// Fuzz target: the decoders of the other methods on arbitrary data. The first byte picks
// the method (Deflate64, BZip2, LZMA in its ZIP form, Zstandard, XZ), the rest is the data.
#include "FuzzCommon.h"
#include "internal/Decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    const uint16_t Methods[] = {9, 12, 14, 93, 95};
    const uint16_t Method = Methods[Data[0] % 5];
    TMemoryStream Source(std::string(reinterpret_cast<const char*>(Data + 1), Size - 1));
    try {
        auto Decoder = torva::NewDecoder(Method, Source);
        std::vector<char> Out(65536);
        int64_t Total = 0;
        // Enough output to pass every window, few enough to stay fast.
        for (int Round = 0; Round < 64; ++Round) {
            const int64_t Got = Decoder->Read(Out.data(), static_cast<int64_t>(Out.size()));
            FUZZ_CHECK(Got >= 0 && Got <= static_cast<int64_t>(Out.size()));
            Total += Got;
            FUZZ_CHECK(Decoder->Position() == Total);
            if (Got < static_cast<int64_t>(Out.size())) {
                FUZZ_CHECK(Decoder->Read(Out.data(), 1) == 0);  // once short, always ended
                break;
            }
        }
    } catch (const Exception& E) {
        FUZZ_CHECK(E.what()[0] != '\0');
    }
    return 0;
}
