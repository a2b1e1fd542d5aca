/*
 * Converts between bytes and code points for UTF-8 and code page 437. The decoder does all the
 * checking of multi-byte sequences, and the validator walks a text with it, stepping over ASCII
 * itself. The encoder goes the other way and checks nothing; the code page conversion feeds it one
 * table entry or ASCII value for each byte. No state is kept between calls.
 */
#include "base_text.h"

#include <cstdint>
#include <cstring>

namespace torva::base {

namespace {

// Code page 437, bytes 0x80-0xFF.
const char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

// Pos must be less than Text.size(), as the first byte is read unchecked. CodePoint may hold a
// partial value after a return of 0. Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9,
// length 2.
size_t DecodeUtf8(std::string_view Text, size_t Pos, char32_t& CodePoint) {
    const auto B0 = static_cast<uint8_t>(Text[Pos]);
    size_t Length;
    char32_t Min;
    if (B0 < 0x80) {
        CodePoint = B0;
        return 1;
    } else if ((B0 & 0xE0) == 0xC0) {
        Length = 2, Min = 0x80, CodePoint = B0 & 0x1F;
    } else if ((B0 & 0xF0) == 0xE0) {
        Length = 3, Min = 0x800, CodePoint = B0 & 0x0F;
    } else if ((B0 & 0xF8) == 0xF0) {
        Length = 4, Min = 0x10000, CodePoint = B0 & 0x07;
    } else {
        return 0;
    }
    if (Text.size() - Pos < Length) return 0;
    for (size_t i = 1; i < Length; ++i) {
        const auto B = static_cast<uint8_t>(Text[Pos + i]);
        if ((B & 0xC0) != 0x80) return 0;
        CodePoint = (CodePoint << 6) | (B & 0x3F);
    }
    // Min catches overlong forms: C0 AF decodes to 0x2F, below 0x80, so it is refused.
    if (CodePoint < Min || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) return 0;
    return Length;
}

bool IsValidUtf8(std::string_view Text) {
    char32_t CodePoint = 0;
    for (size_t Pos = 0; Pos < Text.size();) {
        // Names are mostly ASCII: eight bytes at a time while no high bit is set.
        uint64_t Word;
        // The size test must come first, since memcpy reads eight bytes; memcpy also allows an
        // unaligned Pos. The mask is the same in each byte, so byte order does not matter.
        if (Text.size() - Pos >= 8 && (std::memcpy(&Word, Text.data() + Pos, 8), (Word & 0x8080808080808080ull) == 0)) {
            Pos += 8;
            continue;
        }
        if (static_cast<uint8_t>(Text[Pos]) < 0x80) {
            ++Pos;
            continue;
        }
        const size_t Length = DecodeUtf8(Text, Pos, CodePoint);
        if (Length == 0) return false;
        Pos += Length;
    }
    return true;
}

// Surrogates are not refused here. Example: U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(char32_t CodePoint, std::string& Out) {
    if (CodePoint < 0x80) {
        Out.push_back(static_cast<char>(CodePoint));
    } else if (CodePoint < 0x800) {
        Out.push_back(static_cast<char>(0xC0 | (CodePoint >> 6)));
        Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
    } else if (CodePoint < 0x10000) {
        Out.push_back(static_cast<char>(0xE0 | (CodePoint >> 12)));
        Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
    } else {
        Out.push_back(static_cast<char>(0xF0 | (CodePoint >> 18)));
        Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
    }
}

std::string Cp437ToUtf8(std::string_view Bytes) {
    std::string Result;
    // Only an estimate: ASCII needs one byte, box-drawing characters three, and the string grows
    // if needed.
    Result.reserve(Bytes.size() * 2);
    // C must be unsigned, or high bytes could turn negative and pass as ASCII. Example: 0x82 picks
    // table index 2, U+00E9.
    for (const unsigned char C : Bytes) AppendUtf8(C < 0x80 ? char32_t(C) : char32_t(Cp437High[C - 0x80]), Result);
    return Result;
}

}  // namespace torva::base
