// The decoders of the compression methods beyond stored and deflate, behind one interface:
// a read-only stream that produces an entry's uncompressed bytes from its compressed bytes.
//
// Every decoder pulls its input from a source stream in blocks of 65536 bytes and keeps a
// bounded state (the LZMA and XZ decoders refuse dictionaries above MaxDecoderMemory, the
// Zstandard decoder windows above the same bound). A read returns fewer bytes than asked
// only when the data or the source ends; corrupt data raises EDecompressionError.
#pragma once

#include "TorvaClasses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torva {

// The most memory one decoder may ask for (dictionary or window).
constexpr uint64_t MaxDecoderMemory = uint64_t{256} << 20;

// Called after each block of input is read, with the bytes produced so far.
using TDecoderProgress = std::function<void(int64_t Produced)>;

class TDecoder : public TStream {
public:
    static constexpr size_t InputSize = 65536;

    int64_t Write(const void* Buffer, int64_t Count) override;  // not supported: raises
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;  // only (0, soCurrent): bytes produced
    void SetSize(int64_t NewSize) override;                     // not supported: raises

    TDecoderProgress OnProgress;

protected:
    explicit TDecoder(TStream& Source) : FSource(Source), FInput(InputSize) {}
    // Reads the next block of input when the last one is used up; false when none is left.
    bool Refill();
    [[noreturn]] void Corrupt(const std::string& What) const;

    TStream& FSource;
    std::vector<uint8_t> FInput;
    size_t FInPos = 0, FInLen = 0;
    bool FSourceEnded = false;
    int64_t FProduced = 0;
};

// Methods the engine decodes: 0 stored, 8 deflate, 9 Deflate64, 12 BZip2, 14 LZMA, 93 Zstandard, 95 XZ.
bool MethodSupported(uint16_t Method);

// A decoder for Method (not 0 or 8, which extraction handles itself) reading Source.
std::unique_ptr<TDecoder> NewDecoder(uint16_t Method, TStream& Source);

std::unique_ptr<TDecoder> NewBZip2Decoder(TStream& Source);
std::unique_ptr<TDecoder> NewZipLzmaDecoder(TStream& Source);
std::unique_ptr<TDecoder> NewXzDecoder(TStream& Source);
std::unique_ptr<TDecoder> NewZstdDecoder(TStream& Source);
std::unique_ptr<TDecoder> NewDeflate64Decoder(TStream& Source);

}  // namespace torva
