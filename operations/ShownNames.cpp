#include "ShownNames.h"

#include "Torva.h"
#include "base_text.h"

namespace ops {

using torva::base::Cp437ToUtf8;
using torva::base::IsValidUtf8;

std::string ShownText(std::string_view Bytes) { return IsValidUtf8(Bytes) ? std::string(Bytes) : Cp437ToUtf8(Bytes); }

std::string_view ShownText(std::string_view Bytes, std::string& Scratch) {
    if (IsValidUtf8(Bytes)) return Bytes;
    Scratch = Cp437ToUtf8(Bytes);
    return Scratch;
}

TShownName ShownName(const std::string& StoredName) {
    const std::string Folder = TTorva::EntryFilePath(StoredName);
    const std::string File = TTorva::EntryFileName(StoredName);
    // Decoded as one text, so a folder reads the same in every name it appears in only when
    // the names agree on their encoding, just as the views build their tree.
    if (IsValidUtf8(Folder) && IsValidUtf8(File)) return {Folder, File};
    // One invalid part sends both through the table. A folder with bytes C3 A9 beside a file with
    // byte 82 shows as "├⌐" and "é", although the folder alone would be valid UTF-8.
    return {Cp437ToUtf8(Folder), Cp437ToUtf8(File)};
}

std::string ShownEntryName(const TTorvaEntriesEntry& Entry) {
    std::string Unicode = Entry.UnicodePath();
    if (!Unicode.empty() && IsValidUtf8(Unicode)) return Unicode;
    return ShownText(Entry.FileName());
}

std::string_view ShownEntryName(const TTorvaEntriesEntry& Entry, std::string& Scratch) {
    // Without an extra field there is no Unicode Path field to look for.
    if (!Entry.CentralRecord().Extra.empty()) {
        std::string Unicode = Entry.UnicodePath();
        if (!Unicode.empty() && IsValidUtf8(Unicode)) {
            Scratch = std::move(Unicode);
            return Scratch;
        }
    }
    return ShownText(Entry.FileName(), Scratch);
}

TShownName ShownName(const TTorvaEntriesEntry& Entry) { return ShownName(ShownEntryName(Entry)); }

bool ShownAsStored(const TTorvaEntriesEntry& Entry) {
    const std::string& Name = Entry.FileName();
    if (Name.find(':') != std::string::npos || Name.find("//") != std::string::npos) return false;
    if (!Entry.CentralRecord().Extra.empty() && !Entry.UnicodePath().empty()) return false;
    return IsValidUtf8(Name);
}

}  // namespace ops
