/*
 * Matches entry names against glob patterns and decides which entries a command takes. A pattern
 * is parsed once into tokens, which a loop then walks along each name. A set of patterns keeps
 * those without wildcards in a hash table and tries the others in turn. The selection asks its
 * exclude set first and then its include set, and remembers which include patterns matched so that
 * the unused ones can be reported.
 */
#include "NamePattern.h"

#include "Torva.h"

#include <algorithm>
#include <cstring>

namespace cli {
namespace {

// The code point at Text[At] and its length in bytes; a byte that starts no valid UTF-8
// sequence stands for itself, above every code point, so it only ever matches itself.
char32_t DecodeAt(std::string_view Text, size_t At, size_t& Length) {
    const auto Byte = [&](size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char Lead = Byte(At);
    Length = 1;
    if (Lead < 0x80) return Lead;
    size_t Count = Lead >= 0xF0 && Lead <= 0xF4 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC2 && Lead < 0xE0 ? 2 : 0;
    if (Lead >= 0xF5) Count = 0;
    if (Count == 0 || At + Count > Text.size()) return 0x110000 + Lead;
    // Drops the length bits of the lead byte, then adds six bits per following byte: C3 A9 gives
    // 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t Value = Lead & (0x7F >> Count);
    for (size_t I = 1; I < Count; ++I) {
        if ((Byte(At + I) & 0xC0) != 0x80) return 0x110000 + Lead;
        Value = (Value << 6) | (Byte(At + I) & 0x3F);
    }
    // Overlong forms and surrogates are no valid UTF-8.
    if ((Count == 3 && (Value < 0x800 || (Value >= 0xD800 && Value <= 0xDFFF))) ||
        (Count == 4 && (Value < 0x10000 || Value > 0x10FFFF)))
        return 0x110000 + Lead;
    Length = Count;
    return Value;
}

}  // namespace

// Folding comes before parsing, so the ends of a set are folded too: with IgnoreCase "[A-Z]" is
// read as "[a-z]" and compared with folded names.
TNamePattern::TNamePattern(std::string_view Pattern, bool IgnoreCase) : FIgnoreCase(IgnoreCase) {
    const std::string Folded = IgnoreCase ? FoldCase(Pattern) : std::string(Pattern);
    const std::string_view P = Folded;
    size_t I = 0;
    const auto TakeChar = [&](size_t& At) {
        size_t Length;
        DecodeAt(P, At, Length);
        std::string Bytes(P.substr(At, Length));
        At += Length;
        return Bytes;
    };
    while (I < P.size()) {
        TToken T;
        const char C = P[I];
        // A backslash at the very end has nothing to escape and falls to the last branch as a
        // literal.
        if (C == '\\' && I + 1 < P.size()) {
            ++I;
            T.Bytes = TakeChar(I);
        } else if (C == '*') {
            ++I;
            T.Kind = TToken::AnyRun;
            // A run of stars is one star.
            if (!FTokens.empty() && FTokens.back().Kind == TToken::AnyRun) continue;
        } else if (C == '?') {
            ++I;
            T.Kind = TToken::AnyOne;
        } else if (C == '[') {
            // A set; "]" right after "[", "[!" or "[^" is a member. Without its closing "]"
            // the "[" is literal.
            size_t J = I + 1;
            bool Negated = false;
            if (J < P.size() && (P[J] == '!' || P[J] == '^')) {
                Negated = true;
                ++J;
            }
            std::vector<std::pair<char32_t, char32_t>> Ranges;
            bool Closed = false;
            bool First = true;
            while (J < P.size()) {
                if (P[J] == ']' && !First) {
                    Closed = true;
                    ++J;
                    break;
                }
                First = false;
                if (P[J] == '\\' && J + 1 < P.size()) ++J;
                size_t Length;
                const char32_t Low = DecodeAt(P, J, Length);
                J += Length;
                char32_t High = Low;
                // A "-" right before the closing "]" is a member, not a range: "[a-]" holds "a"
                // and "-". A range with its ends reversed matches nothing.
                if (J + 1 < P.size() && P[J] == '-' && P[J + 1] != ']') {
                    ++J;
                    if (P[J] == '\\' && J + 1 < P.size()) ++J;
                    High = DecodeAt(P, J, Length);
                    J += Length;
                }
                Ranges.emplace_back(Low, High);
            }
            if (Closed) {
                T.Kind = TToken::Set;
                T.Negated = Negated;
                T.Ranges = std::move(Ranges);
                I = J;
            } else {
                T.Bytes = "[";
                ++I;
            }
        } else {
            T.Bytes = TakeChar(I);
        }
        if (T.Kind == TToken::Char)
            FText += T.Bytes;
        else
            FLiteral = false;
        FTokens.push_back(std::move(T));
    }
}

bool TNamePattern::Matches(std::string_view Name) const {
    if (!FIgnoreCase) return MatchFrom(0, Name, 0);
    const std::string Folded = FoldCase(Name);
    return MatchFrom(0, Folded, 0);
}

// Backtracks only to the last "*": the classic linear-space glob walk, which stays
// O(pattern x name) however many stars a hostile pattern holds.
bool TNamePattern::MatchFrom(size_t Token, std::string_view Name, size_t At) const {
    // StarToken is the token after the last star, and StarAt the end of the run that star has
    // taken so far. With "*ab" on "aab", "b" fails at offset 1, so StarAt goes from 0 to 1 and
    // "ab" then matches there.
    size_t StarToken = std::string::npos, StarAt = 0;
    for (;;) {
        if (Token < FTokens.size()) {
            const TToken& T = FTokens[Token];
            if (T.Kind == TToken::AnyRun) {
                StarToken = ++Token;
                StarAt = At;
                continue;
            }
            // With the name used up, a token that is left counts as a mismatch; stars were handled
            // above, as they also match nothing.
            if (At < Name.size()) {
                size_t Length = 1;
                bool Ok = false;
                switch (T.Kind) {
                    case TToken::Char:
                        Length = T.Bytes.size();
                        Ok = Name.substr(At, Length) == T.Bytes;
                        break;
                    case TToken::AnyOne:
                        DecodeAt(Name, At, Length);
                        Ok = true;
                        break;
                    case TToken::Set: {
                        const char32_t C = DecodeAt(Name, At, Length);
                        bool In = false;
                        for (const auto& [Low, High] : T.Ranges) In = In || (C >= Low && C <= High);
                        Ok = In != T.Negated;
                        break;
                    }
                    case TToken::AnyRun:
                        break;
                }
                if (Ok) {
                    ++Token;
                    At += Length;
                    continue;
                }
            }
        } else if (At == Name.size()) {
            return true;
        }
        // A mismatch: let the last star take one more character, if there is one.
        if (StarToken == std::string::npos || StarAt >= Name.size()) return false;
        // Steps over a whole character, so that a retry does not start inside a UTF-8 sequence.
        size_t Length;
        DecodeAt(Name, StarAt, Length);
        StarAt += Length;
        Token = StarToken;
        At = StarAt;
    }
}

// "]", "!", "^" and "-" need no backslash, because they mean something only after an unescaped
// "[". So "a[1]*" becomes "a\[1]\*".
std::string EscapePattern(std::string_view Name) {
    std::string Out;
    Out.reserve(Name.size());
    for (char C : Name) {
        if (C == '*' || C == '?' || C == '[' || C == '\\') Out += '\\';
        Out += C;
    }
    return Out;
}

TPatternSet::TPatternSet(const std::vector<std::string>& Patterns, bool IgnoreCase)
    : FCount(Patterns.size()), FIgnoreCase(IgnoreCase) {
    for (size_t P = 0; P < Patterns.size(); ++P) {
        TNamePattern Pattern(Patterns[P], IgnoreCase);
        if (Pattern.IsLiteral())
            FLiterals.push_back({Pattern.Literal(), P, HashOf(Pattern.Literal())});
        else
            FPatterns.emplace_back(std::move(Pattern), P);
    }
    if (FLiterals.empty()) return;
    // Mostly empty, so that the slot of a name that is none of them is found empty at once
    // (a branch the processor then predicts).
    size_t Size = 64;
    while (Size < 8 * FLiterals.size()) Size *= 2;
    // At most one slot in eight is filled: 10 literals get 128 slots. The free slots also end each
    // probe, and the power of two lets a mask replace a division.
    FSlots.assign(Size, -1);
    for (size_t L = 0; L < FLiterals.size(); ++L) {
        // Equal patterns each take a slot of their own, so that both can be marked as used.
        size_t Slot = FLiterals[L].Hash & (Size - 1);
        while (FSlots[Slot] >= 0) Slot = (Slot + 1) & (Size - 1);
        FSlots[Slot] = static_cast<int32_t>(L);
    }
}

// Keys of 8 to 15 bytes are read with an overlap: a key of 10 gives bytes 0-7 and 2-9. Long keys
// that differ only between their two ends get the same hash, which is why ForEachLiteral compares
// the text as well.
uint64_t TPatternSet::HashOf(std::string_view Key) {
    uint64_t First = 0, Last = 0;
    if (Key.size() >= 8) {
        std::memcpy(&First, Key.data(), 8);
        std::memcpy(&Last, Key.data() + Key.size() - 8, 8);
    } else {
        for (size_t I = 0; I < Key.size(); ++I) First |= static_cast<uint64_t>(static_cast<uint8_t>(Key[I])) << (8 * I);
    }
    uint64_t Hash = (First ^ (Last * 0x9E3779B97F4A7C15ull) ^ Key.size()) * 0xFF51AFD7ED558CCDull;
    return Hash ^ (Hash >> 29);
}

// Goes on after a hit up to the first empty slot, to find repeated patterns too. FSlots must not
// be empty, or the mask is wrong; both Match methods check FLiterals first.
template <typename F>
void TPatternSet::ForEachLiteral(std::string_view Key, F&& Found) const {
    const uint64_t Hash = HashOf(Key);
    const size_t Mask = FSlots.size() - 1;
    for (size_t Slot = Hash & Mask; FSlots[Slot] >= 0; Slot = (Slot + 1) & Mask) {
        const TLiteral& L = FLiterals[static_cast<size_t>(FSlots[Slot])];
        if (L.Hash == Hash && L.Text == Key) Found(L.Pattern);
    }
}

// The result points into Buffer and holds only until Buffer changes.
std::string_view TPatternSet::KeyOf(std::string_view Name, std::string& Buffer) const {
    // ASCII names (most) fold byte by byte, as FoldCase folds them, into the reused buffer.
    Buffer.clear();
    for (const char C : Name) {
        if (static_cast<uint8_t>(C) >= 0x80) {
            Buffer = FoldCase(Name);
            return Buffer;
        }
        Buffer.push_back(C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C);
    }
    return Buffer;
}

// Does not stop at the first hit, because every matching pattern must be marked.
bool TPatternSet::Match(std::string_view Name, std::vector<bool>& Used) const {
    bool Selected = false;
    if (!FLiterals.empty()) {
        const auto Found = [&](size_t P) { Used[P] = Selected = true; };
        if (FIgnoreCase) {
            // Kept per thread, so its memory is reused between calls without threads sharing it.
            thread_local std::string Buffer;
            ForEachLiteral(KeyOf(Name, Buffer), Found);
        } else {
            ForEachLiteral(Name, Found);
        }
    }
    // These get Name unfolded, as Matches folds it itself.
    for (const auto& [Pattern, P] : FPatterns)
        if (Pattern.Matches(Name)) Used[P] = Selected = true;
    return Selected;
}

bool TPatternSet::Match(std::string_view Name) const {
    bool Selected = false;
    if (!FLiterals.empty()) {
        const auto Found = [&](size_t) { Selected = true; };
        if (FIgnoreCase) {
            thread_local std::string Buffer;
            ForEachLiteral(KeyOf(Name, Buffer), Found);
        } else {
            ForEachLiteral(Name, Found);
        }
        if (Selected) return true;
    }
    for (const auto& [Pattern, P] : FPatterns)
        if (Pattern.Matches(Name)) return true;
    return false;
}

TSelection::TSelection(const std::vector<std::string>& Include, const std::vector<std::string>& Exclude,
                       bool IgnoreCase)
    : FPatterns(Include), FInclude(Include, IgnoreCase), FExclude(Exclude, IgnoreCase), FUsed(Include.size()) {}

// An excluded name marks no include pattern: with "*.txt" included and "a.txt" excluded, an
// archive holding only a.txt leaves "*.txt" unused.
bool TSelection::Selects(std::string_view Name) {
    if (!FExclude.Empty() && FExclude.Match(Name)) return false;
    return FInclude.Empty() || FInclude.Match(Name, FUsed);
}

bool TSelection::Peek(std::string_view Name) const {
    if (!FExclude.Empty() && FExclude.Match(Name)) return false;
    return FInclude.Empty() || FInclude.Match(Name);
}

// FUsed and FPatterns share one index, so the patterns come back as they were given, not folded.
std::vector<std::string> TSelection::Unused() const {
    std::vector<std::string> Result;
    for (size_t P = 0; P < FPatterns.size(); ++P)
        if (!FUsed[P]) Result.push_back(FPatterns[P]);
    return Result;
}

}  // namespace cli
