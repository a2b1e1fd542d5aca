// LZMA (method 14) and XZ (method 95) through liblzma.
//
// An LZMA entry begins with its own four-byte header (the encoder's version and the length
// of the properties, 5) and the five property bytes; the raw LZMA data follows. It is fed to
// liblzma's .lzma decoder behind a header built from those properties with an unknown
// size: extraction asks for exactly the entry's size, whether or not an end marker follows.
#include "internal/decoders.h"
#include "internal/method_libraries.h"

#include <algorithm>
#include <vector>

namespace torva {
namespace {

class TLzmaDecoderBase : public TDecoder {
public:
    ~TLzmaDecoderBase() override { FLib.lzma_end(&FLzma); }

    int64_t Read(void* Buffer, int64_t Count) override {
        auto* Out = static_cast<uint8_t*>(Buffer);
        int64_t Done = 0;
        while (Done < Count && !FEnded) {
            if (!Prepared()) break;
            // Without input left the decoder may still hold output; once it has none, the
            // data ended early and what came out is returned.
            const bool HaveInput = Refill();
            FLzma.next_in = FInput.data() + FInPos;
            FLzma.avail_in = FInLen - FInPos;
            FLzma.next_out = Out + Done;
            FLzma.avail_out = static_cast<size_t>(Count - Done);
            const size_t Before = FLzma.avail_out;
            const lzma_ret Result = FLib.lzma_code(&FLzma, LZMA_RUN);
            FInPos = FInLen - FLzma.avail_in;
            Done += static_cast<int64_t>(Before - FLzma.avail_out);
            if (Result == LZMA_STREAM_END)
                FEnded = true;
            else if (!HaveInput && FLzma.avail_out == Before && (Result == LZMA_OK || Result == LZMA_BUF_ERROR))
                break;
            else if (Result == LZMA_MEMLIMIT_ERROR)
                Corrupt("The " + FName + " data needs more than 256 MiB of memory to decode");
            else if (Result != LZMA_OK)
                Corrupt("The " + FName + " data is corrupt");
        }
        FProduced += Done;
        return Done;
    }

protected:
    TLzmaDecoderBase(TStream& Source, std::string Name)
        : TDecoder(Source), FLib(LzmaLibrary()), FName(std::move(Name)) {}
    // Gets the decoder ready before the first data; false when the data ends first.
    virtual bool Prepared() { return true; }

    const TLzmaLibrary& FLib;
    lzma_stream FLzma = LZMA_STREAM_INIT;
    std::string FName;
    bool FEnded = false;
};

class TXzDecoder : public TLzmaDecoderBase {
public:
    explicit TXzDecoder(TStream& Source) : TLzmaDecoderBase(Source, "XZ") {
        if (FLib.lzma_stream_decoder(&FLzma, MaxDecoderMemory, 0) != LZMA_OK)
            throw EDecompressionError("Cannot start the XZ decoder");
    }
};

class TZipLzmaDecoder : public TLzmaDecoderBase {
public:
    explicit TZipLzmaDecoder(TStream& Source) : TLzmaDecoderBase(Source, "LZMA") {}

protected:
    bool Prepared() override {
        if (FStarted) return true;
        uint8_t Header[9];
        for (size_t Got = 0; Got < sizeof Header; ++Got) {
            if (!Refill()) return false;
            Header[Got] = FInput[FInPos++];
        }
        if (Header[2] != 5 || Header[3] != 0) Corrupt("The LZMA header is damaged");
        if (FLib.lzma_alone_decoder(&FLzma, MaxDecoderMemory) != LZMA_OK)
            throw EDecompressionError("Cannot start the LZMA decoder");
        // The .lzma header (the five property bytes, then the size, all ones for "unknown")
        // goes in front of the input left in the buffer.
        std::vector<uint8_t> Input(Header + 4, Header + 9);
        Input.insert(Input.end(), 8, 0xFF);
        Input.insert(Input.end(), FInput.begin() + static_cast<long>(FInPos),
                     FInput.begin() + static_cast<long>(FInLen));
        FInLen = Input.size();
        FInPos = 0;
        Input.resize(std::max(Input.size(), InputSize));
        FInput = std::move(Input);
        FStarted = true;
        return true;
    }

private:
    bool FStarted = false;
};

}  // namespace

std::unique_ptr<TDecoder> NewXzDecoder(TStream& Source) { return std::make_unique<TXzDecoder>(Source); }
std::unique_ptr<TDecoder> NewZipLzmaDecoder(TStream& Source) { return std::make_unique<TZipLzmaDecoder>(Source); }

}  // namespace torva
