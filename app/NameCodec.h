// Names and comments of archive entries are byte strings. A person sees them as UTF-8 when
// the bytes are valid UTF-8, otherwise as code page 437, the ZIP format's legacy code page.
#pragma once

#include <QString>

#include <string_view>

// True when Bytes is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view Bytes);
// The bytes as UTF-8 when valid, otherwise as code page 437.
QString DecodeName(std::string_view Bytes);
// The bytes as code page 437 (every byte one character).
QString DecodeCp437(std::string_view Bytes);
