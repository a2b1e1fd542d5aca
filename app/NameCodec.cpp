/*
 * Turns the raw bytes of names and comments into QString text, trying ASCII first, then UTF-8,
 * then code page 437.
 */
#include "NameCodec.h"

#include "ShownNames.h"
#include "base_text.h"

namespace {

bool IsAscii(std::string_view Bytes) {
    for (unsigned char c : Bytes)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

QString DecodeName(std::string_view Bytes) {
    // ASCII bytes read alike in Latin-1 and UTF-8, so they skip the validity check.
    if (IsAscii(Bytes)) return QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    if (torva::base::IsValidUtf8(Bytes)) return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    return QString::fromStdString(torva::base::Cp437ToUtf8(Bytes));
}

QString ShownEntryText(const TTorvaEntriesEntry& Entry) { return QString::fromStdString(ops::ShownEntryName(Entry)); }
