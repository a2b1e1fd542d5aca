// Fuzz target: the LZMA (the ZIP form, its 9-byte header first) decoder on arbitrary data (see DecoderTarget.h).
#include "DecoderTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return fuzz::DecodeAll(14, Data, Size); }
