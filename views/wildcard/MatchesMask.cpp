#include "MatchesMask.h"

#include "base_text.h"

namespace {

// Counts elements that follow a star, including the end element, so "**a" uses up one and the 31st
// is refused.
constexpr int MaxFloating = 30;

std::string MaskMessage(const std::string& Mask, int Position) {
    return "'" + Mask + "' is an invalid mask at (" + std::to_string(Position) + ")";
}

// Bytes from 0x80 up pass unchanged, so accented letters keep their case and must match exactly.
unsigned char UpperAscii(unsigned char C) {
    return (C >= 'a' && C <= 'z') ? static_cast<unsigned char>(C - 'a' + 'A') : C;
}

}  // namespace

// The base class is initialised before the members, so the message is built from Mask before FMask
// takes its contents.
EMaskError::EMaskError(std::string Mask, int Position)
    : std::runtime_error(MaskMessage(Mask, Position)), FMask(std::move(Mask)), FPosition(Position) {}

size_t Utf8CharLength(std::string_view Text, size_t Pos) {
    const size_t Length = torva::base::Utf8SequenceLength(Text, Pos);
    return Length == 0 ? 1 : Length;
}

TMask::TMask(std::string_view Mask) {
    const std::string MaskText(Mask);
    const size_t N = Mask.size();
    size_t I = 0;  // byte offset
    int Pos = 1;   // 1-based character position of Mask[I]
    bool Floating = false;
    int FloatingCount = 0;

    // Always throws, so the parsing code after a call may rely on the tested condition being
    // false.
    const auto Fail = [&](int At) { throw EMaskError(MaskText, At); };
    // Uses up the pending star, so only the first element after it floats.
    const auto Push = [&](TElement E, int At) {
        E.Floating = Floating;
        if (Floating && ++FloatingCount > MaxFloating) Fail(At);
        Floating = false;
        FElements.push_back(std::move(E));
    };
    const auto AddMember = [](TElement& E, unsigned char C) { E.Members[C >> 6] |= uint64_t(1) << (C & 63); };

    while (I < N) {
        const unsigned char C = static_cast<unsigned char>(Mask[I]);
        if (C == '*') {
            Floating = true;
            ++I, ++Pos;
        } else if (C == '?') {
            // With a star pending, "?" adds no element, so "a*?" compiles to the same elements as
            // "a*".
            if (!Floating) Push(TElement(TKind::AnyChar), Pos);
            ++I, ++Pos;
        } else if (C == '[') {
            TElement E(TKind::Set);
            ++I, ++Pos;
            if (I < N && Mask[I] == '!') E.Negate = true, ++I, ++Pos;
            if (I < N && Mask[I] == ']') Fail(Pos);  // empty set
            for (;;) {
                if (I >= N) Fail(Pos);  // not closed
                const unsigned char M = static_cast<unsigned char>(Mask[I]);
                if (M == ']') break;
                const size_t Len = Utf8CharLength(Mask, I);
                if (Len > 1) {  // multi-byte characters are no set members
                    I += Len, ++Pos;
                    continue;
                }
                if (M == '-') Fail(Pos);  // a range with no first character
                const unsigned char First = UpperAscii(M);
                // The first character is a member whatever follows, so a reversed range such as
                // "[z-a]" still holds Z.
                AddMember(E, First);
                ++I, ++Pos;
                if (I < N && Mask[I] == '-') {
                    if (I + 1 < N && Mask[I + 1] == ']') {  // "-" before "]": a member itself
                        AddMember(E, '-');
                        ++I, ++Pos;
                        continue;
                    }
                    ++I, ++Pos;
                    if (I >= N) Fail(Pos);
                    const size_t Len2 = Utf8CharLength(Mask, I);
                    if (Len2 > 1) {  // a multi-byte end is skipped: the range adds nothing
                        I += Len2, ++Pos;
                        continue;
                    }
                    const unsigned char Last = UpperAscii(static_cast<unsigned char>(Mask[I]));
                    // V is wider than a byte because Last can be 255, where an unsigned char
                    // counter would wrap and never end the loop.
                    for (unsigned V = First; V <= Last; ++V) AddMember(E, static_cast<unsigned char>(V));
                    ++I, ++Pos;
                }
            }
            Push(std::move(E), Pos);  // Pos is the closing "]"
            ++I, ++Pos;
        } else {
            TElement E(TKind::Literal);
            const size_t Len = Utf8CharLength(Mask, I);
            E.Literal.assign(Mask.substr(I, Len));
            if (Len == 1) E.Literal[0] = static_cast<char>(UpperAscii(C));
            Push(std::move(E), Pos);
            I += Len, ++Pos;
        }
    }
    // The end element carries the flag of a trailing star and lets an empty mask match only an
    // empty name.
    Push(TElement(TKind::End), Pos);

    // The same elements for names of one-byte characters.
    for (TElement& E : FElements) {
        for (unsigned C = 0; C < 128; ++C) {
            const char Byte = static_cast<char>(C);
            if (ElementMatches(E, std::string_view(&Byte, 1))) E.Ascii[C >> 6] |= uint64_t(1) << (C & 63);
        }
    }
    // For "a*bc*d" the elements are A, B, C, D and the end, with B and D floating. The head is [0,
    // 1) and the floating segments are [1, 3) and [3, 4).
    const size_t Count = FElements.size() - 1;  // the end takes no character
    FEndFloats = FElements.back().Floating;
    for (size_t I = 0; I < Count; ++I) {
        if (!FElements[I].Floating) continue;
        if (!FFloating.empty()) FFloating.back().Last = I;
        FFloating.push_back({I, Count});
    }
    FHead = {0, FFloating.empty() ? Count : FFloating.front().First};
}

bool TMask::ElementMatches(const TElement& E, std::string_view Ch) const {
    switch (E.Kind) {
        case TKind::AnyChar:
            return true;
        case TKind::Literal:
            if (Ch.size() != E.Literal.size()) return false;
            if (Ch.size() == 1)
                return UpperAscii(static_cast<unsigned char>(Ch[0])) == static_cast<unsigned char>(E.Literal[0]);
            return Ch == E.Literal;
        case TKind::Set: {
            bool Member = false;
            if (Ch.size() == 1) {
                const unsigned char U = UpperAscii(static_cast<unsigned char>(Ch[0]));
                Member = (E.Members[U >> 6] >> (U & 63)) & 1;
            }
            // A multi-byte character is never a member, so "[!a]" accepts it and "[a]" does not.
            return Member != E.Negate;
        }
        case TKind::End:
            return false;
    }
    return false;
}

// The caller must make sure that the whole segment fits into Name from At on, and that Name is
// ASCII, since Ascii covers just 128 values.
bool TMask::SegmentMatchesAt(const TSegment& S, std::string_view Name, size_t At) const {
    for (size_t I = S.First; I < S.Last; ++I) {
        const auto C = static_cast<unsigned char>(Name[At + I - S.First]);
        if (!((FElements[I].Ascii[C >> 6] >> (C & 63)) & 1)) return false;
    }
    return true;
}

bool TMask::MatchesAscii(std::string_view Name) const {
    // Every element but the end takes one character, so the head and the tail have fixed
    // places, and a segment between them that fits further left never stands in the way of
    // the ones behind it: the same answer as the general search, without trying each place
    // of the tail.
    const size_t N = Name.size();
    // Besides rejecting short names, this keeps the head and tail lookups in bounds and stops the
    // two from overlapping.
    if (N < FElements.size() - 1) return false;
    if (!SegmentMatchesAt(FHead, Name, 0)) return false;
    if (FFloating.empty()) return FEndFloats || N == FHead.Last;
    size_t Middle = FFloating.size();
    size_t Limit = N;
    if (!FEndFloats) {
        const TSegment& Tail = FFloating.back();
        // For "a*bc*d" and "axbcd" the tail D is tested at 4, then "bc" fails at 1 and fits at 2,
        // ending exactly at the limit.
        Limit = N - (Tail.Last - Tail.First);
        if (!SegmentMatchesAt(Tail, Name, Limit)) return false;
        --Middle;
    }
    size_t P = FHead.Last;
    for (size_t S = 0; S < Middle; ++S) {
        const TSegment& Segment = FFloating[S];
        const size_t Length = Segment.Last - Segment.First;
        while (P + Length <= Limit && !SegmentMatchesAt(Segment, Name, P)) ++P;
        if (P + Length > Limit) return false;
        P += Length;
    }
    return true;
}

bool TMask::Matches(std::string_view Name) const {
    bool Ascii = true;
    for (const char C : Name) Ascii &= static_cast<unsigned char>(C) < 0x80;
    if (Ascii) return MatchesAscii(Name);
    // Every element but the end takes exactly one character, so trying the latest floating
    // element at the next later place is enough: earlier floating elements never need to move
    // (the classic linear-backtracking glob match). Worst case O(name x mask).
    const size_t N = Name.size();
    size_t E = 0, P = 0;
    // SIZE_MAX means no floating element has been reached yet, so a mismatch is final.
    size_t BackE = SIZE_MAX, BackP = 0;
    for (;;) {
        const TElement& El = FElements[E];
        if (El.Floating) {  // the latest floating element: remember where it stands
            BackE = E;
            BackP = P;
        }
        if (El.Kind == TKind::End) {
            if (P == N) return true;
        } else if (P < N) {
            const size_t Len = Utf8CharLength(Name, P);
            if (ElementMatches(El, Name.substr(P, Len))) {
                P += Len;
                ++E;
                continue;
            }
        }
        // A floating end also passes through here, moving on one character at a time until P
        // reaches N.
        if (BackE == SIZE_MAX || BackP >= N) return false;
        BackP += Utf8CharLength(Name, BackP);
        P = BackP;
        E = BackE;
    }
}

// Parses the mask on every call and throws EMaskError if it is invalid; for many names, one TMask
// can be reused.
bool MatchesMask(std::string_view Name, std::string_view Mask) { return TMask(Mask).Matches(Name); }
