// Fuzz target: ISA-L's raw inflater against zlib's on arbitrary data. The first byte picks the
// read size. Where zlib inflates the data to its end, ISA-L gives the same bytes and the same
// progress calls, its positions never ahead of zlib's; where zlib finds it cut short, ISA-L
// gives a prefix of zlib's bytes or raises "Error" (it checks some codes sooner). Where zlib
// rejects the data, ISA-L may accept codes zlib finds malformed: it must then raise "Error",
// come back short or give other bytes, which the entry's size and CRC-32 show as damage. It
// never crashes.
#include "FuzzCommon.h"
#include "TorvaZlib.h"
#include "internal/isal_inflate.h"

#include <zlib.h>

namespace {

struct TOutcome {
    std::string Bytes;
    std::vector<int64_t> Progress;
    bool Error = false;
};

// Whether zlib inflates Packed to its end without an error.
bool WholeStream(const std::string& Packed) {
    z_stream Z{};
    if (inflateInit2(&Z, -MAX_WBITS) != Z_OK) return false;
    std::vector<unsigned char> Out(1 << 16);
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Packed.data()));
    Z.avail_in = static_cast<uInt>(Packed.size());
    int Result = Z_OK;
    while (Result == Z_OK && Z.total_out < (4u << 20)) {
        Z.next_out = Out.data();
        Z.avail_out = static_cast<uInt>(Out.size());
        Result = inflate(&Z, Z_NO_FLUSH);
    }
    inflateEnd(&Z);
    return Result == Z_STREAM_END;
}

TOutcome Inflate(const std::string& Packed, TInflater Which, int64_t ReadSize) {
    TMemoryStream Source(Packed);
    TOutcome R;
    try {
        TDecompressionStream In(Source, TZlibFormat::Raw, Which);
        In.OnProgress = [&R](TCustomZlibStream& S) { R.Progress.push_back(S.Position()); };
        std::string Block(static_cast<size_t>(ReadSize), '\0');
        while (R.Bytes.size() < (4u << 20)) {
            const int64_t Got = In.Read(Block.data(), ReadSize);
            FUZZ_CHECK(Got >= 0 && Got <= ReadSize);
            R.Bytes.append(Block, 0, static_cast<size_t>(Got));
            FUZZ_CHECK(In.Position() == static_cast<int64_t>(R.Bytes.size()));
            if (Got < ReadSize) break;
        }
    } catch (const EDecompressionError& E) {
        FUZZ_CHECK(std::string(E.what()) == "Error");
        R.Error = true;
    }
    return R;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || !torva::IsalAvailable()) return 0;
    static const int64_t ReadSizes[] = {1, 7, 4096, 65536, 1 << 20};
    const int64_t ReadSize = ReadSizes[Data[0] % 5];
    const std::string Packed(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const TOutcome Zlib = Inflate(Packed, TInflater::Zlib, ReadSize);
    const TOutcome Isal = Inflate(Packed, TInflater::Fastest, ReadSize);
    if (Zlib.Error) return 0;
    if (WholeStream(Packed)) {
        FUZZ_CHECK(!Isal.Error && Isal.Bytes == Zlib.Bytes);
        FUZZ_CHECK(Isal.Progress.size() == Zlib.Progress.size());
        for (size_t i = 0; i < Isal.Progress.size(); ++i) FUZZ_CHECK(Isal.Progress[i] <= Zlib.Progress[i]);
    } else if (!Isal.Error) {
        // Cut short: zlib gave what the input held; ISA-L may hold the last symbols back, or
        // (on codes it checks sooner) raise.
        FUZZ_CHECK(Isal.Bytes.size() <= Zlib.Bytes.size() && Zlib.Bytes.compare(0, Isal.Bytes.size(), Isal.Bytes) == 0);
    }
    return 0;
}
