// The wildcard matcher: matching rules, invalid masks, UTF-8 characters.
#include "MatchesMask.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace {

// Runs a wildcard matcher against tables of masks and names, then against long and random input.
// One table states which names match, the other which masks raise an error and at what character
// position. The remaining tests cover the limit of 30 floating elements, the time taken on long
// names, agreement between the shortcut for ASCII names and the general search, and one compiled
// TMask used for several names.
struct TMatchCase {
    const char* Mask;
    const char* Name;
    bool Expected;
};

class MatchesMaskCases : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(MatchesMaskCases, Matches) {
    const TMatchCase& C = GetParam();
    // MatchesMask takes the name first and the mask second, the reverse of the order in the table.
    EXPECT_EQ(MatchesMask(C.Name, C.Mask), C.Expected) << "mask '" << C.Mask << "' name '" << C.Name << "'";
}

// A "?" directly after "*" is dropped, so "*?" matches an empty name while "?*" still needs one
// character. The backward range "[c-a]" matches its first letter and neither "a" nor "b". In
// "[a-]" the last "-" is a plain character, and "!" negates only at the start of a set. Some
// literals are split in two because a hex escape runs on over hex digits: "\x80b" would be read as
// one escape, so the "b" must stand in a string of its own.
INSTANTIATE_TEST_SUITE_P(
    Rules, MatchesMaskCases,
    ::testing::Values(
        // "*" and the end of the mask
        TMatchCase{"*", "", true}, TMatchCase{"*", "abc", true}, TMatchCase{"", "", true}, TMatchCase{"", "a", false},
        TMatchCase{"abc", "abcd", false}, TMatchCase{"x*", "x", true}, TMatchCase{"**a", "a", true},
        TMatchCase{"*ab", "aab", true}, TMatchCase{"a*b*c", "aXbYc", true}, TMatchCase{"a*b*c", "abcb", false},
        TMatchCase{"*.*", "abc", false}, TMatchCase{"*.*", "a.b", true}, TMatchCase{"*.TXT", "a.txt", true},
        TMatchCase{"*.TXT", "B.TxT", true}, TMatchCase{"*.TXT", "a.txt.bak", false},
        TMatchCase{"*01.txt", "tree/f00101.txt", true}, TMatchCase{"*01.txt", "tree/f00110.txt", false},
        TMatchCase{"*[02468].txt", "f08.TXT", true}, TMatchCase{"*[02468].txt", "f7.txt", false},
        TMatchCase{"a*b?c*d", "aXbYcd", true}, TMatchCase{"a*b?c*d", "abcd", false}, TMatchCase{"*ab*ab", "abab", true},
        TMatchCase{"*ab*ab", "aba", false},
        // "?" and its dropping after "*"
        TMatchCase{"a?c", "abc", true}, TMatchCase{"a?c", "ac", false}, TMatchCase{"a?c", "abbc", false},
        TMatchCase{"*?", "", true}, TMatchCase{"*?", "x", true}, TMatchCase{"*??", "", true},
        TMatchCase{"?*", "", false}, TMatchCase{"?*", "x", true}, TMatchCase{"a*?b", "ab", true},
        TMatchCase{"?", "", false},
        // sets, ranges, negation
        TMatchCase{"[!a-c]*", "dog", true}, TMatchCase{"[!a-c]*", "Cat", false}, TMatchCase{"[c-a]", "c", true},
        TMatchCase{"[c-a]", "C", true}, TMatchCase{"[c-a]", "a", false}, TMatchCase{"[c-a]", "b", false},
        TMatchCase{"[a-z][0-9]", "Q7", true}, TMatchCase{"[a-z][0-9]", "Qx", false}, TMatchCase{"[a-]", "-", true},
        TMatchCase{"[a-]", "b", false}, TMatchCase{"[ab!]", "!", true}, TMatchCase{"[abc]", "", false},
        TMatchCase{"[!a]", "", false}, TMatchCase{"x]", "x]", true},
        // case: only A-Z fold
        TMatchCase{"ab", "AB", true}, TMatchCase{"\xC3\xA4", "\xC3\x84", false},  // ä vs Ä
        // UTF-8: one sequence is one character
        TMatchCase{"\xC3\xA9", "\xC3\xA9", true}, TMatchCase{"?", "\xC3\xA9", true},
        TMatchCase{"??", "\xC3\xA9", false}, TMatchCase{"?", "\xE2\x82\xAC", true},  // €
        TMatchCase{"?", "\xF0\x9F\x98\x80", true},
        TMatchCase{"a?b",
                   "a\xF0\x9F\x98\x80"
                   "b",
                   true},
        TMatchCase{"[!a]", "\xC3\xA9", true},
        TMatchCase{"[\xC3\xA9"
                   "a]",
                   "a", true},
        TMatchCase{"[\xC3\xA9"
                   "a]",
                   "\xC3\xA9", false},
        TMatchCase{"*\xC3\xA9", "x\xC3\xA9", true},
        // bytes that are no UTF-8 are characters of their own
        TMatchCase{"?", "\xFF", true}, TMatchCase{"\xFF", "\xFF", true}, TMatchCase{"??", "\xC3", false},
        TMatchCase{"??", "\xC3(", true}));

// The mask is a std::string, since some masks are put together by Repeat at run time. Positions
// count from 1.
struct TErrorCase {
    std::string Mask;
    int Position;
};

class InvalidMaskCases : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(InvalidMaskCases, RaisesWithPosition) {
    const TErrorCase& C = GetParam();
    try {
        // The result does not matter here; reaching the line below means that the mask was wrongly
        // accepted.
        MatchesMask("anything", C.Mask);
        FAIL() << "no error for '" << C.Mask << "'";
    } catch (const EMaskError& E) {
        EXPECT_EQ(E.Position(), C.Position) << C.Mask;
        EXPECT_EQ(std::string(E.what()), "'" + C.Mask + "' is an invalid mask at (" + std::to_string(C.Position) + ")");
    }
}

std::string Repeat(const std::string& S, int N) {
    std::string R;
    for (int I = 0; I < N; ++I) R += S;
    return R;
}

// An unclosed set is reported one past the end: "[a" has two characters and gives 3. In "[a-c-e]"
// the second "-", at 5, cannot continue a finished range. The mask with two accented letters has
// five bytes but three characters, hence 4. Thirty times "*a" plus "*" is 61 characters long, so
// its end is at 62; in 31 times "*a" the last letter itself is at 62.
INSTANTIATE_TEST_SUITE_P(Rules, InvalidMaskCases,
                         ::testing::Values(TErrorCase{"[a", 3}, TErrorCase{"[", 2}, TErrorCase{"a[b", 4},
                                           TErrorCase{"[]", 2}, TErrorCase{"[!]", 3}, TErrorCase{"[-a]", 2},
                                           TErrorCase{"[a-c-e]", 5}, TErrorCase{"[a-", 4},
                                           TErrorCase{"\xC3\xA9[\xC3\xA9", 4},      // positions count characters
                                           TErrorCase{Repeat("*a", 30) + "*", 62},  // the 31st floating: the end
                                           TErrorCase{Repeat("*a", 31), 62}));      // the 31st floating: an 'a'

TEST(MatchesMask, ThirtyFloatingElementsAreAllowed) {
    // An element floats when a "*" stands before it, and the end of the mask counts as one too: 29
    // + 1 is exactly the limit of 30.
    const std::string Mask = Repeat("*a", 29) + "*";  // 29 letters and the end
    EXPECT_TRUE(MatchesMask(Repeat("a", 29), Mask));
    // Every "a" in the mask needs a letter of its own, so 28 letters cannot fill 29 places.
    EXPECT_FALSE(MatchesMask(Repeat("a", 28), Mask));
    EXPECT_NO_THROW(MatchesMask("", Repeat("*?", 40)));  // dropped "?" are no elements
}

TEST(MatchesMask, ManyFloatingElementsStayFastOnLongNames) {
    // A backtracking search that tries every placement would never end here.
    const std::string Mask = Repeat("*a", 29) + "b";
    EXPECT_FALSE(MatchesMask(std::string(20000, 'a'), Mask));
    EXPECT_TRUE(MatchesMask(std::string(20000, 'a') + "b", Mask));
}

TEST(MatchesMask, AsciiNamesMatchAsTheGeneralSearchDoes) {
    // Names of ASCII characters take a shortcut. A literal "\xC3\xA9" appended to both mask
    // and name keeps the answer, and sends the name through the general search instead.
    const char* MaskParts[] = {"a", "b", "A", "*", "*", "?", "?", "[", "]", "!", "-", "."};
    const char* NameParts[] = {"a", "b", "B", ".", "-", "!", "]", "a", "b"};
    // The fixed seed makes each run produce the same masks and names, so a failure can be
    // repeated.
    std::mt19937 Random(19);
    int Matched = 0;
    for (int Case = 0; Case < 10000; ++Case) {
        std::string Mask, Name;
        // A mask gets 0 to 8 parts and a name 0 to 11. Empty ones are therefore among the cases.
        for (unsigned I = Random() % 9; I > 0; --I) Mask += MaskParts[Random() % std::size(MaskParts)];
        for (unsigned I = Random() % 12; I > 0; --I) Name += NameParts[Random() % std::size(NameParts)];
        bool Ascii;
        try {
            // Random brackets often form an invalid mask. The constructor raises for it, and the
            // case is skipped because there is no answer to compare.
            Ascii = TMask(Mask).Matches(Name);
        } catch (const EMaskError&) {
            continue;
        }
        ASSERT_EQ(Ascii, TMask(Mask + "\xC3\xA9").Matches(Name + "\xC3\xA9"))
            << "mask '" << Mask << "' name '" << Name << "'";
        Matched += Ascii;
    }
    // If nearly all masks were invalid or nothing matched, the comparisons above would prove
    // little, so a minimum number of matches is required.
    EXPECT_GT(Matched, 300);  // the cases reach both answers
}

TEST(MatchesMask, CompiledMaskMatchesManyNames) {
    // The mask is compiled once and stays constant, so matching one name has no effect on the
    // next.
    const TMask Mask("*.zip");
    EXPECT_TRUE(Mask.Matches("a.ZIP"));
    EXPECT_FALSE(Mask.Matches("a.zi"));
    // A bad mask raises in the constructor, before any name is given.
    EXPECT_THROW(TMask("[x"), EMaskError);
}

}  // namespace
