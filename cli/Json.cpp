#include "Json.h"

#include "Format.h"
#include "ShownNames.h"

#include <cstdint>
#include <cstdio>

namespace cli {
namespace {

// Length of the valid UTF-8 sequence at Text[Pos], or 0 when the byte there begins none
// (stray continuation bytes, overlong forms, surrogates, values above U+10FFFF, cut sequences).
size_t Utf8SequenceLength(std::string_view Text, size_t Pos) {
    auto At = [&](size_t I) { return static_cast<uint8_t>(Text[I]); };
    const uint8_t B0 = At(Pos);
    size_t Length;
    uint8_t Low = 0x80, High = 0xBF;  // allowed range of the second byte
    if (B0 < 0x80) return 1;
    if (B0 >= 0xC2 && B0 <= 0xDF) {
        Length = 2;
    } else if (B0 >= 0xE0 && B0 <= 0xEF) {
        Length = 3;
        if (B0 == 0xE0) Low = 0xA0;   // no overlong forms
        if (B0 == 0xED) High = 0x9F;  // no surrogates
    } else if (B0 >= 0xF0 && B0 <= 0xF4) {
        Length = 4;
        if (B0 == 0xF0) Low = 0x90;   // no overlong forms
        if (B0 == 0xF4) High = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (Pos + Length > Text.size()) return 0;
    if (At(Pos + 1) < Low || At(Pos + 1) > High) return 0;
    for (size_t I = 2; I < Length; ++I)
        if (At(Pos + I) < 0x80 || At(Pos + I) > 0xBF) return 0;
    return Length;
}

void AppendEscape(std::string& Out, unsigned Value) {
    static const char Hex[] = "0123456789abcdef";
    const char Escape[6] = {
        '\\', 'u', Hex[(Value >> 12) & 15], Hex[(Value >> 8) & 15], Hex[(Value >> 4) & 15], Hex[Value & 15]};
    Out.append(Escape, sizeof Escape);
}

// Printable ASCII other than the quote and the backslash: passes as it is.
bool PlainByte(uint8_t B) { return B >= 0x20 && B < 0x7F && B != '"' && B != '\\'; }

}  // namespace

void AppendJsonString(std::string& Out, std::string_view Bytes) {
    Out += '"';
    size_t Pos = 0;
    while (Pos < Bytes.size()) {
        // A run of plain bytes goes in one append.
        size_t Run = Pos;
        while (Run < Bytes.size() && PlainByte(static_cast<uint8_t>(Bytes[Run]))) ++Run;
        if (Run > Pos) {
            Out.append(Bytes.data() + Pos, Run - Pos);
            Pos = Run;
            if (Pos == Bytes.size()) break;
        }
        const uint8_t B = static_cast<uint8_t>(Bytes[Pos]);
        size_t Length = Utf8SequenceLength(Bytes, Pos);
        if (Length == 0) {
            AppendEscape(Out, B);  // the code point of the byte's value
            ++Pos;
            continue;
        }
        if (Length > 1) {
            Out.append(Bytes.substr(Pos, Length));
        } else {
            switch (B) {
                case '"':
                    Out += "\\\"";
                    break;
                case '\\':
                    Out += "\\\\";
                    break;
                case '\b':
                    Out += "\\b";
                    break;
                case '\f':
                    Out += "\\f";
                    break;
                case '\n':
                    Out += "\\n";
                    break;
                case '\r':
                    Out += "\\r";
                    break;
                case '\t':
                    Out += "\\t";
                    break;
                default:
                    AppendEscape(Out, B);  // the other control characters and DEL
            }
        }
        Pos += Length;
    }
    Out += '"';
}

std::string JsonString(std::string_view Bytes) {
    std::string Out;
    Out.reserve(Bytes.size() + 2);
    AppendJsonString(Out, Bytes);
    return Out;
}

void AppendJsonTextMember(std::string& Out, std::string_view Key, std::string_view Bytes) {
    Out += '"';
    Out += Key;
    Out += "\": ";
    AppendJsonString(Out, Bytes);
    if (!ops::IsValidUtf8(Bytes)) {
        Out += ", \"";
        Out += Key;
        Out += "_bytes\": \"";
        AppendHexBytes(Out, Bytes);
        Out += '"';
    }
}

std::string JsonTextMember(std::string_view Key, std::string_view Bytes) {
    std::string Out;
    AppendJsonTextMember(Out, Key, Bytes);
    return Out;
}

}  // namespace cli
