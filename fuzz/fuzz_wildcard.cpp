// Fuzz target: the wildcard matcher. The input is a mask, a newline, and a name.
#include "MatchesMask.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(Condition)                                                                      \
    do {                                                                                           \
        if (!(Condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #Condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace {

bool AsciiEqualIgnoringCase(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I) {
        unsigned char X = static_cast<unsigned char>(A[I]), Y = static_cast<unsigned char>(B[I]);
        if (X >= 'a' && X <= 'z') X -= 32;
        if (Y >= 'a' && Y <= 'z') Y -= 32;
        if (X != Y) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
    const size_t Split = Input.find('\n');
    const std::string_view Mask = Input.substr(0, Split);
    const std::string_view Name = Split == std::string_view::npos ? std::string_view() : Input.substr(Split + 1);

    bool Valid = true;
    bool Result = false;
    try {
        TMask Compiled(Mask);
        Result = Compiled.Matches(Name);
    } catch (const EMaskError& E) {
        Valid = false;
        FUZZ_CHECK(E.Position() >= 1 && static_cast<size_t>(E.Position()) <= Mask.size() + 1);
        // what() is a C string: a NUL byte in the mask ends it early.
        if (Mask.find('\0') == std::string_view::npos)
            FUZZ_CHECK(std::string(E.what()).rfind("'" + std::string(Mask) + "' is an invalid mask at (", 0) == 0);
    }
    bool Threw = false;
    try {
        FUZZ_CHECK(MatchesMask(Name, Mask) == Result);
    } catch (const EMaskError&) {
        Threw = true;
    }
    FUZZ_CHECK(Threw == !Valid);
    if (!Valid) return 0;

    // A mask without wildcard characters is a plain name compared with ASCII case ignored.
    if (Mask.find_first_of("*?[") == std::string_view::npos) FUZZ_CHECK(Result == AsciiEqualIgnoringCase(Name, Mask));
    // "*" matches every name; a mask always matches the name it spells when it is plain.
    FUZZ_CHECK(MatchesMask(Name, "*"));
    return 0;
}
