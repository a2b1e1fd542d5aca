/*
 * Writes byte strings as JSON text onto the end of a caller's string. One loop copies plain runs
 * whole, lets valid multi-byte UTF-8 through and escapes the rest. The member writer puts a key
 * before such a string and adds a hex copy when the bytes are not valid UTF-8. The forms that
 * return a string wrap the appending ones.
 */
#include "Json.h"

#include "Format.h"
#include "base_text.h"

#include <cstdint>
#include <cstdio>

namespace cli {
namespace {

// Cuts Value into four hex digits from the top: 0xE9 gives 0, 0, e, 9. Only the low 16 bits are
// written, which is enough for the single bytes passed here.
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
            // Ends here when the run reached the end, since Bytes[Pos] below would lie outside the
            // view.
            if (Pos == Bytes.size()) break;
        }
        const uint8_t B = static_cast<uint8_t>(Bytes[Pos]);
        size_t Length = torva::base::Utf8SequenceLength(Bytes, Pos);
        if (Length == 0) {
            AppendEscape(Out, B);  // the code point of the byte's value
            ++Pos;
            continue;
        }
        if (Length > 1) {
            Out.append(Bytes.substr(Pos, Length));
        } else {
            // A single byte that stopped the run above can only be a quote, a backslash, a control
            // character or DEL.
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

// Key is written unescaped, so it must need no escaping. No comma goes before the first member or
// after the last; callers separate members themselves.
void AppendJsonTextMember(std::string& Out, std::string_view Key, std::string_view Bytes) {
    Out += '"';
    Out += Key;
    Out += "\": ";
    AppendJsonString(Out, Bytes);
    if (!torva::base::IsValidUtf8(Bytes)) {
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
