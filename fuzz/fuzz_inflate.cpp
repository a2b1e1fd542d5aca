// Fuzz target: ISA-L's raw inflater against zlib's on arbitrary data. The first byte picks the
// read size; both must give the same bytes and the same verdict (the error "Error", or a short
// read), and their progress calls the same count, ISA-L's positions never ahead of zlib's.
#include "FuzzCommon.h"
#include "TorvaZlib.h"
#include "internal/IsalInflate.h"

namespace {

struct TOutcome {
    std::string Bytes;
    std::vector<int64_t> Progress;
    bool Error = false;
};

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
    FUZZ_CHECK(Isal.Error == Zlib.Error);
    FUZZ_CHECK(Isal.Progress.size() == Zlib.Progress.size());
    for (size_t i = 0; i < Isal.Progress.size(); ++i) FUZZ_CHECK(Isal.Progress[i] <= Zlib.Progress[i]);
    if (!Zlib.Error) FUZZ_CHECK(Isal.Bytes == Zlib.Bytes);
    return 0;
}
