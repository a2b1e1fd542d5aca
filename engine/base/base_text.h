// UTF-8 and code page 437, the two ways the bytes of a ZIP name or comment are read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torva::base {

// The length of the well-formed UTF-8 sequence at Text[Pos] (1 to 4), with its code point in
// CodePoint; 0 when none begins there: a stray continuation byte, an overlong form, a
// surrogate, a value above U+10FFFF or a sequence cut off by the end of Text.
size_t DecodeUtf8(std::string_view Text, size_t Pos, char32_t& CodePoint);
inline size_t Utf8SequenceLength(std::string_view Text, size_t Pos) {
    char32_t Ignored;
    return DecodeUtf8(Text, Pos, Ignored);
}
// True when all of Text is well-formed UTF-8.
bool IsValidUtf8(std::string_view Text);
// Appends CodePoint (at most U+10FFFF) in UTF-8.
void AppendUtf8(char32_t CodePoint, std::string& Out);
// The bytes read as code page 437 (every byte one character), in UTF-8.
std::string Cp437ToUtf8(std::string_view Bytes);

}  // namespace torva::base
