// Raw inflate through ISA-L's igzip (see internal/isal_inflate.h).
#include "internal/isal_inflate.h"

#include "TorvaClasses.h"
#include "internal/method_libraries.h"

#if !TORVA_HAVE_ISAL
struct inflate_state {};  // the build without ISA-L never makes one
#endif

namespace torva {

#if TORVA_HAVE_ISAL

bool IsalAvailable() { return IsalLibrary() != nullptr; }

// The state is 85 KiB, most of it buffers: isal_inflate_init sets what needs a value, so it is
// not cleared first (a test of many small entries would spend its time clearing).
TIsalInflater::TIsalInflater() : FState(new inflate_state) {
    if (!IsalLibrary()) throw EDecompressionError("Error");
    IsalLibrary()->isal_inflate_init(FState.get());
    FState->crc_flag = ISAL_DEFLATE;  // raw deflate: no frame, no check value
}

void TIsalInflater::SetInput(const unsigned char* Data, size_t Size) {
    FState->next_in = const_cast<unsigned char*>(Data);
    FState->avail_in = static_cast<uint32_t>(Size);
}

size_t TIsalInflater::InputLeft() const { return FState->avail_in; }

size_t TIsalInflater::Inflate(unsigned char* Out, size_t Size, bool& End) {
    inflate_state& S = *FState;
    S.next_out = Out;
    S.avail_out = static_cast<uint32_t>(Size);
    const uint32_t InBefore = S.avail_in;
    const int Result = IsalLibrary()->isal_inflate(&S);
    const size_t Produced = Size - S.avail_out;
    if (Result < 0) throw EDecompressionError("Error");
    End = S.block_state == ISAL_BLOCK_FINISH;
    // With room and input on both sides a call that moves nothing would repeat forever.
    if (!End && Produced == 0 && InBefore > 0 && S.avail_in == InBefore && Size > 0) throw EDecompressionError("Error");
    return Produced;
}

#else

bool IsalAvailable() { return false; }

TIsalInflater::TIsalInflater() { throw EDecompressionError("Error"); }

void TIsalInflater::SetInput(const unsigned char*, size_t) {}

size_t TIsalInflater::InputLeft() const { return 0; }

size_t TIsalInflater::Inflate(unsigned char*, size_t, bool&) { throw EDecompressionError("Error"); }

#endif

TIsalInflater::~TIsalInflater() = default;

}  // namespace torva
