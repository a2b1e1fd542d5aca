// Compressed data of the other ZIP methods, made with the codec libraries, for building
// test archives: BZip2 (12), LZMA with the ZIP header (14), Zstandard (93), XZ (95); and for
// Deflate64 (9) plain deflate data, which is Deflate64 data too as long as no match is 258
// bytes long (length code 285 differs) - short inputs of distinct bytes are safe.
#pragma once

#include "ZipBuilder.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <stdexcept>
#include <string>

namespace methodtest {

inline std::string BZip2(const std::string& Data) {
    std::string Out(Data.size() + Data.size() / 100 + 700, '\0');
    auto Size = static_cast<unsigned>(Out.size());
    if (BZ2_bzBuffToBuffCompress(Out.data(), &Size, const_cast<char*>(Data.data()), static_cast<unsigned>(Data.size()),
                                 9, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2");
    Out.resize(Size);
    return Out;
}

inline std::string Xz(const std::string& Data) {
    std::string Out(lzma_stream_buffer_bound(Data.size()), '\0');
    size_t Size = 0;
    if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC32, nullptr, reinterpret_cast<const uint8_t*>(Data.data()),
                                Data.size(), reinterpret_cast<uint8_t*>(Out.data()), &Size, Out.size()) != LZMA_OK)
        throw std::runtime_error("xz");
    Out.resize(Size);
    return Out;
}

// The ZIP form: version 9.20, property length 5, the properties, raw LZMA data with an end marker.
inline std::string ZipLzma(const std::string& Data, uint32_t DictionarySize = 1 << 16) {
    lzma_options_lzma Options;
    lzma_lzma_preset(&Options, 1);
    Options.dict_size = DictionarySize;
    lzma_filter Filters[] = {{LZMA_FILTER_LZMA1, &Options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t Props[5];
    if (lzma_properties_encode(Filters, Props) != LZMA_OK) throw std::runtime_error("lzma props");
    std::string Out(Data.size() + Data.size() / 2 + 1024, '\0');
    size_t Size = 0;
    if (lzma_raw_buffer_encode(Filters, nullptr, reinterpret_cast<const uint8_t*>(Data.data()), Data.size(),
                               reinterpret_cast<uint8_t*>(Out.data()), &Size, Out.size()) != LZMA_OK)
        throw std::runtime_error("lzma");
    Out.resize(Size);
    return std::string("\x09\x14\x05\x00", 4) + std::string(reinterpret_cast<char*>(Props), 5) + Out;
}

inline std::string Zstd(const std::string& Data) {
    std::string Out(ZSTD_compressBound(Data.size()), '\0');
    Out.resize(ZSTD_compress(Out.data(), Out.size(), Data.data(), Data.size(), 3));
    return Out;
}

// Data of Method for Data (see above for Deflate64).
inline std::string Compress(uint16_t Method, const std::string& Data) {
    switch (Method) {
        case 9:
            return zipbuilder::RawDeflate(Data);
        case 12:
            return BZip2(Data);
        case 14:
            return ZipLzma(Data);
        case 93:
            return Zstd(Data);
        case 95:
            return Xz(Data);
        default:
            throw std::runtime_error("no compressor for this method");
    }
}

}  // namespace methodtest
