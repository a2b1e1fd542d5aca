// Wildcard matching of file names, shared by the file list, the main window and torva-cli.
// Qt-free: names and masks are UTF-8 byte strings.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Raised for an invalid mask. what() is "'<mask>' is an invalid mask at (<position>)",
// the position being 1-based in the mask's characters (one past the last for a set that is
// not closed).
class EMaskError : public std::runtime_error {
public:
    EMaskError(std::string Mask, int Position);
    const std::string& Mask() const { return FMask; }
    int Position() const { return FPosition; }

private:
    std::string FMask;
    int FPosition;
};

// A compiled mask. Compile once, match many names.
//
// Rules:
//  - "*" lets the next element float: any run of characters (none included) may come before
//    it. Several "*" in a row count as one. At most 30 floating elements, the end of the
//    mask included.
//  - "?" matches exactly one character, never the end of the name. A "?" that comes while a
//    "*" is still waiting for its element is dropped ("*?" matches what "*" matches).
//  - "[...]" is a character set closed by the next "]"; "[!...]" negates it. Members are
//    single characters and ranges "a-z" (both ends taken in upper case; a reversed range adds
//    nothing but its first character). "]" cannot be a member; a multi-byte character inside a
//    set is skipped. A set that is not closed, is empty, or has a "-" with no character before
//    it makes the mask invalid. A "-" right before the closing "]" is a member itself.
//  - Any other character is a literal. Letters A-Z compare with case ignored; every other
//    character (multi-byte UTF-8 sequences included) compares exactly.
//  - The whole name must match the whole mask: a mask that does not end in "*" must match up
//    to the last character.
// A character is one whole UTF-8 sequence; a byte that does not start a valid sequence is a
// character on its own (so names in other encodings still match byte by byte).
class TMask {
public:
    explicit TMask(std::string_view Mask);  // throws EMaskError
    bool Matches(std::string_view Name) const;

private:
    enum class TKind : uint8_t { Literal, AnyChar, Set, End };
    struct TElement {
        explicit TElement(TKind K) : Kind(K) {}
        TKind Kind;
        bool Floating = false;               // a "*" came before it
        bool Negate = false;                 // for sets
        std::string Literal;                 // one character (1-4 bytes), ASCII letters stored in upper case
        uint64_t Members[4] = {0, 0, 0, 0};  // single-byte set members, upper case
        uint64_t Ascii[2] = {0, 0};          // the ASCII characters (0-127) it matches, either case
    };
    // A run of elements that takes as many characters of the name: [First, Last).
    struct TSegment {
        size_t First, Last;
    };
    bool ElementMatches(const TElement& E, std::string_view Ch) const;
    // A name of ASCII characters only, one byte each: the head at the start, the tail at the
    // end, each segment between at its leftmost place behind the one before.
    bool MatchesAscii(std::string_view Name) const;
    bool SegmentMatchesAt(const TSegment& S, std::string_view Name, size_t At) const;
    std::vector<TElement> FElements;
    TSegment FHead{0, 0};             // the elements in front of the first floating one
    std::vector<TSegment> FFloating;  // each floating element up to the next one (the end excluded)
    bool FEndFloats = false;          // the mask ends in "*"
};

// True when Name matches Mask under the rules above. Throws EMaskError for an invalid mask.
bool MatchesMask(std::string_view Name, std::string_view Mask);

// Length in bytes of the character that starts at Text[Pos] (Pos < Text.size()): a valid
// UTF-8 sequence, or 1 for a byte that does not start one.
size_t Utf8CharLength(std::string_view Text, size_t Pos);
