// Entry names: stored form ("/"), DOS form ("\"), their parts, case folding, and the text
// form of string lists.
#include "Torva.h"
#include "base_text.h"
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

}  // namespace

std::string ToZipName(const std::string& Name) { return StripPrefixes(Name); }

std::string ToDosName(const std::string& Name) {
    std::string Result = StripPrefixes(Name);
    ReplaceAll(Result, "/", "\\");
    return Result;
}

std::string TTorva::EntryFileName(const std::string& ZipName) {
    const std::string Name = ToDosForm(ZipName);
    return Name.substr(torva::LastPartStart(Name));
}

std::string TTorva::EntryFilePath(const std::string& ZipName) {
    const std::string Name = ToDosForm(ZipName);
    return Name.substr(0, torva::LastPartStart(Name));
}

std::string FoldCase(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size());
    // ASCII text (most names) folds byte by byte, as text that is no UTF-8 does.
    const bool Ascii = std::all_of(Text.begin(), Text.end(), [](char C) { return static_cast<uint8_t>(C) < 0x80; });
    if (Ascii || !torva::base::IsValidUtf8(Text)) {
        for (const char C : Text) Result.push_back(C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C);
        return Result;
    }
    char32_t CodePoint = 0;
    for (size_t Pos = 0; Pos < Text.size();) {
        Pos += torva::base::DecodeUtf8(Text, Pos, CodePoint);
        torva::base::AppendUtf8(torva::FoldCodePoint(CodePoint), Result);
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
