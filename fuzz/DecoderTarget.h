// The body of the decoder fuzz targets: one method's decoder on arbitrary data, read in
// 65536-byte blocks up to 4 MiB. Reads stay within their buffer, the position counts what
// came out, a short read means the end for good, and no error escapes but the engine's.
#pragma once

#include "FuzzCommon.h"
#include "internal/decoders.h"

namespace fuzz {

inline int DecodeAll(uint16_t Method, const uint8_t* Data, size_t Size) {
    TMemoryStream Source(std::string(reinterpret_cast<const char*>(Data), Size));
    try {
        auto Decoder = torva::NewDecoder(Method, Source);
        std::vector<char> Out(65536);
        int64_t Total = 0;
        for (int Round = 0; Round < 64; ++Round) {
            const int64_t Got = Decoder->Read(Out.data(), static_cast<int64_t>(Out.size()));
            FUZZ_CHECK(Got >= 0 && Got <= static_cast<int64_t>(Out.size()));
            Total += Got;
            FUZZ_CHECK(Decoder->Position() == Total);
            if (Got < static_cast<int64_t>(Out.size())) {
                FUZZ_CHECK(Decoder->Read(Out.data(), 1) == 0);
                break;
            }
        }
    } catch (const Exception& E) {
        FUZZ_CHECK(E.what()[0] != '\0');
    }
    return 0;
}

}  // namespace fuzz
