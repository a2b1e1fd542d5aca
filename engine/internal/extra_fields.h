// Finding one field in a record's extra field bytes. Not part of the public API.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torva {

// The data of the first field tagged Tag in Extra (a run of tag, size, data); none when no
// such field is there. A field that runs past the end ends the search.
std::optional<std::string_view> FindExtraField(std::string_view Extra, uint16_t Tag);
// The name of the Unicode Path field (0x7075) in Extra when the CRC-32 it carries is that of
// StoredName; "" otherwise.
std::string UnicodePathName(std::string_view Extra, std::string_view StoredName);

}  // namespace torva
