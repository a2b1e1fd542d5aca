// Fuzz target: the BZip2 decoder on arbitrary data (see DecoderTarget.h).
#include "DecoderTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return fuzz::DecodeAll(12, Data, Size); }
