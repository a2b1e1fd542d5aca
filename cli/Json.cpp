#include "Json.h"

#include "Format.h"
#include "base_text.h"

#include <cstdint>
#include <cstdio>

namespace cli {
namespace {

void AppendEscape(std::string& Out, unsigned Value) {
    char Buffer[8];
    std::snprintf(Buffer, sizeof Buffer, "\\u%04x", Value);
    Out += Buffer;
}

}  // namespace

std::string JsonString(std::string_view Bytes) {
    std::string Out;
    Out.reserve(Bytes.size() + 2);
    Out += '"';
    size_t Pos = 0;
    while (Pos < Bytes.size()) {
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
                    if (B < 0x20 || B == 0x7F)
                        AppendEscape(Out, B);
                    else
                        Out += static_cast<char>(B);
            }
        }
        Pos += Length;
    }
    Out += '"';
    return Out;
}

std::string JsonTextMember(std::string_view Key, std::string_view Bytes) {
    std::string Out = "\"" + std::string(Key) + "\": " + JsonString(Bytes);
    if (!torva::base::IsValidUtf8(Bytes)) Out += ", \"" + std::string(Key) + "_bytes\": \"" + HexBytes(Bytes) + "\"";
    return Out;
}

}  // namespace cli
