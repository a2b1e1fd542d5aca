// The patterns torva-cli takes for entry names, read as unzip and bsdtar read them: "*" is
// any run of bytes and "?" any one character, both crossing "/"; "[abc]", "[a-z]" and their
// complements "[!...]" and "[^...]" a set of characters; a backslash makes the next
// character literal. Matching is case-sensitive unless asked otherwise. Qt-free and apart
// from the window's DOS mask rules, which its filter keeps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
    // Name folded as the literals of IgnoreCase are keyed, in Buffer. Allocates nothing for
    // an ASCII name once Buffer has grown.
    std::string_view KeyOf(std::string_view Name, std::string& Buffer) const;
    // The literal patterns in an open-addressing table of a power-of-two size, at least eight
    // times their count. A name is hashed from its length and its first and last eight bytes (a
    // stored name is looked up once per entry: hashing all of its bytes cost more than the
    // rest of reading the record), and a slot's hash is compared before its text.
    struct TLiteral {
        std::string Text;
        size_t Pattern;
        uint64_t Hash;
    };
    static uint64_t HashOf(std::string_view Key);
    // Calls Found(pattern index) for every literal equal to Key.
    template <typename F>
    void ForEachLiteral(std::string_view Key, F&& Found) const;
    std::vector<TLiteral> FLiterals;
    std::vector<int32_t> FSlots;  // indexes into FLiterals, -1 for an empty slot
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
