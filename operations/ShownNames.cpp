#include "ShownNames.h"

#include "Torva.h"

#include <cstdint>
#include <cstring>

namespace ops {

namespace {

// Code page 437, bytes 0x80-0xFF.
const char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(char32_t CodePoint, std::string& Out) {
    if (CodePoint < 0x80) {
        Out.push_back(static_cast<char>(CodePoint));
    } else if (CodePoint < 0x800) {
        Out.push_back(static_cast<char>(0xC0 | (CodePoint >> 6)));
        Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
    } else {
        Out.push_back(static_cast<char>(0xE0 | (CodePoint >> 12)));
        Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view Bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data());
    const auto* end = p + Bytes.size();
    while (p < end) {
        // Names are mostly ASCII: eight bytes at a time while no high bit is set.
        while (end - p >= 8) {
            uint64_t Word;
            std::memcpy(&Word, p, 8);
            if (Word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p == end) break;
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p < len) return false;
        for (int i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += len;
    }
    return true;
}

std::string Cp437ToUtf8(std::string_view Bytes) {
    std::string Result;
    Result.reserve(Bytes.size() * 2);
    for (unsigned char C : Bytes) AppendUtf8(C < 0x80 ? char32_t(C) : char32_t(Cp437High[C - 0x80]), Result);
    return Result;
}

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
