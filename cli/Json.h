// JSON text for byte strings.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// The "version" member that every JSON document of torva-cli begins with; it grows when a
// member changes its meaning or goes away (new members may come without it).
constexpr int JsonSchemaVersion = 1;

// Bytes as a quoted JSON string. Valid UTF-8 sequences pass through; every byte that is not
// part of a valid UTF-8 sequence stands for the code point of the same value (0x80-0xFF),
// written as a \u escape. Quotes, backslashes and control characters are escaped.
std::string JsonString(std::string_view Bytes);
// The same appended to Out.
void AppendJsonString(std::string& Out, std::string_view Bytes);

// The member "Key": JsonString(Bytes). Bytes that are no valid UTF-8 read the same there as
// the code points of those values would, so "Key_bytes" follows then with the bytes in hex.
std::string JsonTextMember(std::string_view Key, std::string_view Bytes);
// The same appended to Out.
void AppendJsonTextMember(std::string& Out, std::string_view Key, std::string_view Bytes);

}  // namespace cli
