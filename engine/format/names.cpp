// Entry names: stored form ("/"), DOS form ("\"), their parts, case folding, and the text
// form of string lists.
#include "Torva.h"
#include "internal/engine_internal.h"

#include <algorithm>

namespace {

void ReplaceAll(std::string& Text, std::string_view From, std::string_view To) {
    std::string Result;
    Result.reserve(Text.size());
    size_t Pos = 0;
    for (;;) {
        const size_t Hit = Text.find(From, Pos);
        if (Hit == std::string::npos) break;
        Result.append(Text, Pos, Hit - Pos);
        Result.append(To);
        Pos = Hit + From.size();
    }
    Result.append(Text, Pos, std::string::npos);
    Text = std::move(Result);
}

// Removes the characters up to and including the first occurrence of Needle; true when found.
bool DropThrough(std::string& Text, std::string_view Needle) {
    const size_t Hit = Text.find(Needle);
    if (Hit == std::string::npos) return false;
    Text.erase(0, Hit + Needle.size());
    return true;
}

// On this system ":" is an ordinary character of a file name and "//" an ordinary doubled
// separator: only a drive ("C:/") or a network host and share ("//host/share/") at the very
// start are what a stored name leaves out. Doubled separators elsewhere become one.
std::string StripPrefixes(std::string Name) {
    ReplaceAll(Name, "\\", "/");
    const auto IsLetter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
    if (Name.size() >= 3 && IsLetter(Name[0]) && Name[1] == ':' && Name[2] == '/') Name.erase(0, 3);
    if (Name.rfind("//", 0) == 0) {
        Name.erase(0, 2);
        // A network path: the host, then the share.
        if (DropThrough(Name, "/")) DropThrough(Name, "/");
    }
    std::string Result;
    Result.reserve(Name.size());
    for (const char C : Name)
        if (C != '/' || Result.empty() || Result.back() != '/') Result.push_back(C);
    return Result;
}

std::string ToDosForm(const std::string& ZipName) {
    std::string Name = ZipName;
    ReplaceAll(Name, "//", "\\");
    ReplaceAll(Name, "/", "\\");
    DropThrough(Name, ":\\");
    return Name;
}

// Decodes one strictly valid UTF-8 sequence at Text[Pos]; 0 on an invalid one.
size_t DecodeUtf8(std::string_view Text, size_t Pos, uint32_t& CodePoint) {
    const auto B0 = static_cast<uint8_t>(Text[Pos]);
    size_t Length;
    uint32_t Min;
    if (B0 < 0x80) {
        CodePoint = B0;
        return 1;
    } else if ((B0 & 0xE0) == 0xC0) {
        Length = 2, Min = 0x80, CodePoint = B0 & 0x1F;
    } else if ((B0 & 0xF0) == 0xE0) {
        Length = 3, Min = 0x800, CodePoint = B0 & 0x0F;
    } else if ((B0 & 0xF8) == 0xF0) {
        Length = 4, Min = 0x10000, CodePoint = B0 & 0x07;
    } else {
        return 0;
    }
    if (Text.size() - Pos < Length) return 0;
    for (size_t i = 1; i < Length; ++i) {
        const auto B = static_cast<uint8_t>(Text[Pos + i]);
        if ((B & 0xC0) != 0x80) return 0;
        CodePoint = (CodePoint << 6) | (B & 0x3F);
    }
    if (CodePoint < Min || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) return 0;
    return Length;
}

void EncodeUtf8(uint32_t CodePoint, std::string& Out) {
    if (CodePoint < 0x80) {
        Out.push_back(static_cast<char>(CodePoint));
    } else if (CodePoint < 0x800) {
        Out.push_back(static_cast<char>(0xC0 | (CodePoint >> 6)));
        Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
    } else if (CodePoint < 0x10000) {
        Out.push_back(static_cast<char>(0xE0 | (CodePoint >> 12)));
        Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
    } else {
        Out.push_back(static_cast<char>(0xF0 | (CodePoint >> 18)));
        Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
    }
}

bool IsValidUtf8(std::string_view Text) {
    uint32_t CodePoint = 0;
    for (size_t Pos = 0; Pos < Text.size();) {
        const size_t Length = DecodeUtf8(Text, Pos, CodePoint);
        if (Length == 0) return false;
        Pos += Length;
    }
    return true;
}

}  // namespace

std::string ToZipName(const std::string& Name) { return StripPrefixes(Name); }

std::string ToDosName(const std::string& Name) {
    std::string Result = StripPrefixes(Name);
    ReplaceAll(Result, "/", "\\");
    return Result;
}

std::string TTorva::EntryFileName(const std::string& ZipName) {
    const std::string Name = ToDosForm(ZipName);
    const size_t Last = Name.find_last_of("\\:");
    return Last == std::string::npos ? Name : Name.substr(Last + 1);
}

std::string TTorva::EntryFilePath(const std::string& ZipName) {
    const std::string Name = ToDosForm(ZipName);
    const size_t Last = Name.find_last_of("\\:");
    return Last == std::string::npos ? std::string() : Name.substr(0, Last + 1);
}

std::string FoldCase(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size());
    // ASCII text (most names) folds byte by byte, as text that is no UTF-8 does.
    const bool Ascii = std::all_of(Text.begin(), Text.end(), [](char C) { return static_cast<uint8_t>(C) < 0x80; });
    if (Ascii || !IsValidUtf8(Text)) {
        for (const char C : Text) Result.push_back(C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C);
        return Result;
    }
    uint32_t CodePoint = 0;
    for (size_t Pos = 0; Pos < Text.size();) {
        Pos += DecodeUtf8(Text, Pos, CodePoint);
        EncodeUtf8(torva::FoldCodePoint(CodePoint), Result);
    }
    return Result;
}

bool SameTextIgnoringCase(std::string_view A, std::string_view B) { return FoldCase(A) == FoldCase(B); }

std::string StringListText(const TStringList& Lines) {
    std::string Text;
    for (const auto& Line : Lines) {
        Text += Line;
        Text += "\r\n";
    }
    return Text;
}

TStringList SplitStringListText(std::string_view Text) {
    const size_t Nul = Text.find('\0');
    if (Nul != std::string_view::npos) Text = Text.substr(0, Nul);
    TStringList Lines;
    size_t Pos = 0;
    while (Pos < Text.size()) {
        const size_t End = Text.find_first_of("\r\n", Pos);
        if (End == std::string_view::npos) {
            Lines.emplace_back(Text.substr(Pos));
            break;
        }
        Lines.emplace_back(Text.substr(Pos, End - Pos));
        Pos = End + 1;
        if (Text[End] == '\r' && Pos < Text.size() && Text[Pos] == '\n') ++Pos;
    }
    return Lines;
}
