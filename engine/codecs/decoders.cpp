// The decoder interface: the shared input buffer and the choice of a decoder by method.
#include "internal/decoders.h"

#include <algorithm>

namespace torva {

// Gives decoders the behaviour of a forward-only, read-only stream: writing, resizing and real
// seeking throw. Unread input lies between FInPos and FInLen in FInput; a decoder calls Refill,
// consumes bytes by advancing FInPos, and reports bad data through Corrupt. NewDecoder picks the
// decoder class from the method number.
int64_t TDecoder::Write(const void*, int64_t) { throw EStreamError("Invalid stream operation"); }

int64_t TDecoder::Seek(int64_t Offset, TSeekOrigin Origin) {
    // Seeking by 0 from the current position is a position query, answered with the count of bytes
    // produced.
    if (Offset == 0 && Origin == TSeekOrigin::soCurrent) return FProduced;
    throw EStreamError("Invalid stream operation");
}

void TDecoder::SetSize(int64_t) { throw EStreamError("Invalid stream operation"); }

// Reads the source only when the buffer is used up, so it can be called before every single byte.
bool TDecoder::Refill() {
    if (FInPos < FInLen) return true;
    if (FSourceEnded) return false;
    FInPos = 0;
    FInLen = 0;
    const int64_t Got = FSource.Read(FInput.data(), static_cast<int64_t>(FInput.size()));
    // Zero and negative results both end the input for good: FSourceEnded keeps later calls from
    // reading the source again.
    if (Got <= 0) {
        FSourceEnded = true;
        return false;
    }
    FInLen = static_cast<size_t>(Got);
    if (OnProgress) OnProgress(FProduced);
    return true;
}

void TDecoder::Corrupt(const std::string& What) const { throw EDecompressionError(What); }

bool MethodSupported(uint16_t Method) {
    switch (Method) {
        case 0:
        case 8:
        // True for 0 and 8 too, although NewDecoder has no case for them and throws.
        case 9:
        case 12:
        case 14:
        case 93:
        case 95:
            return true;
        default:
            return false;
    }
}

}  // namespace torva

// Also names methods that MethodSupported rejects, such as 1 and 98, so having a name does not
// mean being decodable.
std::string CompressionMethodName(uint16_t Method) {
    switch (Method) {
        case 0:
            return "Stored";
        case 1:
            return "Shrink";
        case 6:
            return "Implode";
        case 8:
            return "Deflate";
        case 9:
            return "Deflate64";
        case 12:
            return "BZip2";
        case 14:
            return "LZMA";
        case 93:
            return "Zstandard";
        case 95:
            return "XZ";
        case 96:
            return "JPEG";
        case 97:
            return "WavPack";
        case 98:
            return "PPMd";
        default:
            return "";
    }
}

namespace torva {

std::unique_ptr<TDecoder> NewDecoder(uint16_t Method, TStream& Source) {
    switch (Method) {
        case 9:
            return NewDeflate64Decoder(Source);
        case 12:
            return NewBZip2Decoder(Source);
        case 14:
            return NewZipLzmaDecoder(Source);
        case 93:
            return NewZstdDecoder(Source);
        case 95:
            return NewXzDecoder(Source);
        default:
            throw EZipError("Compression method " + std::to_string(Method) + " is not supported");
    }
}

}  // namespace torva
