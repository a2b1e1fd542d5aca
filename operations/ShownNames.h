// Names and comments of archive entries are byte strings. A person sees them as UTF-8 when
// the bytes are valid UTF-8, otherwise as code page 437, the ZIP format's legacy code page.
// Here that text is made as UTF-8, without Qt, so that both front ends and the rules of
// folder membership see the same names.
#pragma once

#include "Torva.h"

#include <string>
#include <string_view>

namespace ops {

// The text a person sees: Bytes when valid UTF-8, otherwise their code page 437 reading.
std::string ShownText(std::string_view Bytes);
// The same without a copy when Bytes are valid UTF-8 (a view of Bytes); otherwise Scratch
// receives the decoded text and the view is of Scratch.
std::string_view ShownText(std::string_view Bytes, std::string& Scratch);

// An entry's name as the views show it: the DOS form ("\" between folders, drive cut off),
// decoded as a whole, and split after its last "\" or ":" as the engine's EntryFilePath and
// EntryFileName split it.
struct TShownName {
    std::string Folder;  // "docs\a\" (ends with the separator), "" at the top
    std::string File;    // "b.txt"; "" for a folder entry
};
TShownName ShownName(const std::string& StoredName);

// The one name an entry is shown, matched and extracted under, in UTF-8: the name of its
// Unicode Path extra field when that field's CRC-32 matches the stored name and it is valid
// UTF-8, otherwise the stored name as ShownText reads it.
std::string ShownEntryName(const TTorvaEntriesEntry& Entry);
// The same name without a copy in the common case: a view of the stored name, or of Scratch
// when the name had to be decoded or comes from the Unicode Path field. Valid while Entry
// and Scratch are unchanged.
std::string_view ShownEntryName(const TTorvaEntriesEntry& Entry, std::string& Scratch);
// The same name split as ShownName splits a stored one.
TShownName ShownName(const TTorvaEntriesEntry& Entry);
// Whether Entry's shown name is its stored name as it is, with "/" read as "\" (the common
// case, which needs no decoding and no copy): the stored bytes are valid UTF-8 without ":"
// or "//", and no Unicode Path field names the entry otherwise.
bool ShownAsStored(const TTorvaEntriesEntry& Entry);

}  // namespace ops
