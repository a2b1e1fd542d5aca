// The patterns torva-cli takes for entry names, read as unzip and bsdtar read them: "*" is
// any run of bytes and "?" any one character, both crossing "/"; "[abc]", "[a-z]" and their
// complements "[!...]" and "[^...]" a set of characters; a backslash makes the next
// character literal. Matching is case-sensitive unless asked otherwise. Qt-free and apart
// from the window's DOS mask rules, which its filter keeps.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cli {

class TNamePattern {
public:
    // IgnoreCase folds both sides (Unicode simple case folding for valid UTF-8, ASCII else).
    explicit TNamePattern(std::string_view Pattern, bool IgnoreCase = false);
    bool Matches(std::string_view Name) const;
    // True when the pattern holds no wildcard: it matches only the name Literal() gives.
    bool IsLiteral() const { return FLiteral; }
    // The name a literal pattern matches (escapes removed; folded with IgnoreCase).
    const std::string& Literal() const { return FText; }

private:
    struct TToken {
        enum TKind { Char, AnyOne, AnyRun, Set } Kind = Char;
        std::string Bytes;                                  // Char: one character's bytes
        bool Negated = false;                               // Set
        std::vector<std::pair<char32_t, char32_t>> Ranges;  // Set: inclusive code point ranges
    };
    bool MatchFrom(size_t Token, std::string_view Name, size_t At) const;

    std::vector<TToken> FTokens;
    std::string FText;
    bool FLiteral = true;
    bool FIgnoreCase;
};

// The include and exclude patterns of one command, matched against many names. Literal
// patterns are found by one hash lookup per name, the others matched one by one.
class TPatternSet {
public:
    TPatternSet(const std::vector<std::string>& Patterns, bool IgnoreCase);
    bool Empty() const { return FCount == 0; }
    // True when Name matches any pattern; each pattern that matches is marked in Used (sized
    // to the count of patterns).
    bool Match(std::string_view Name, std::vector<bool>& Used) const;
    bool Match(std::string_view Name) const;

private:
    std::unordered_multimap<std::string, size_t> FLiterals;
    std::vector<std::pair<TNamePattern, size_t>> FPatterns;
    size_t FCount;
    bool FIgnoreCase;
};

// The pattern that matches exactly Name: every "*", "?", "[" and "\\" escaped.
std::string EscapePattern(std::string_view Name);

// The entries a command takes: those matching an include pattern (every entry when there is
// none) and no exclude pattern (-x).
class TSelection {
public:
    TSelection(const std::vector<std::string>& Include, const std::vector<std::string>& Exclude, bool IgnoreCase);
    // Marks the include patterns that Name matches.
    bool Selects(std::string_view Name);
    // The same without marking (for a first pass that only filters).
    bool Peek(std::string_view Name) const;
    // The include patterns no selected name matched.
    std::vector<std::string> Unused() const;
    // No include pattern: every entry not excluded.
    bool Everything() const { return FInclude.Empty(); }
    bool Excludes() const { return !FExclude.Empty(); }

private:
    std::vector<std::string> FPatterns;
    TPatternSet FInclude, FExclude;
    std::vector<bool> FUsed;
};

}  // namespace cli
