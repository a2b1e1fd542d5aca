// Fuzz target: the Zstandard decoder on arbitrary data (see DecoderTarget.h).
#include "DecoderTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return fuzz::DecodeAll(93, Data, Size); }
