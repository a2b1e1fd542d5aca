// Name conversions, case folding and string-list text.
#include "Torva.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* input;
    const char* zip;
    const char* dos;
};

TEST(Names, ToZipNameAndToDosName) {
    const NameCase Cases[] = {
        {"C:\\Data\\a.txt", "Data/a.txt", "Data\\a.txt"},
        {"dir\\sub\\f.txt", "dir/sub/f.txt", "dir\\sub\\f.txt"},
        {"readme.txt", "readme.txt", "readme.txt"},
        {"C:x.txt", "C:x.txt", "C:x.txt"},
        {"/x/y.txt", "/x/y.txt", "\\x\\y.txt"},
        {"\\\\server\\share\\dir\\f.txt", "dir/f.txt", "dir\\f.txt"},
        {"//host", "host", "host"},  // no "/" after the host: nothing more is removed
        // ":" and "//" past the start are part of the name; a doubled separator becomes one.
        {"a//b/c/d", "a/b/c/d", "a\\b\\c\\d"},
        {"project/src//main.c", "project/src/main.c", "project\\src\\main.c"},
        {"tree/Mon 10:/log.txt", "tree/Mon 10:/log.txt", "tree\\Mon 10:\\log.txt"},
        {"Mon 10:/log.txt", "Mon 10:/log.txt", "Mon 10:\\log.txt"},
        {"/home/u//x:/y", "/home/u/x:/y", "\\home\\u\\x:\\y"},
        {"D:\\a\\\\b", "a/b", "a\\b"},
        {"\\\\srv\\share\\d\\\\e:/f", "d/e:/f", "d\\e:\\f"},
        {"", "", ""},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(ToZipName(C.input), C.zip) << C.input;
        EXPECT_EQ(ToDosName(C.input), C.dos) << C.input;
    }
}

TEST(Names, EntryFileNameAndPath) {
    struct Case {
        const char* name;
        const char* path;
        const char* file;
    };
    const Case Cases[] = {
        {"docs/readme.txt", "docs\\", "readme.txt"},
        {"readme.txt", "", "readme.txt"},
        {"folder/", "folder\\", ""},
        {"C:/x/y.txt", "x\\", "y.txt"},
        {"a//b.txt", "a\\", "b.txt"},
        {"a/b/c", "a\\b\\", "c"},
        {"x:y", "x:", "y"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(TTorva::EntryFilePath(C.name), C.path) << C.name;
        EXPECT_EQ(TTorva::EntryFileName(C.name), C.file) << C.name;
    }
}

TEST(Names, CaseFoldingIgnoresLocaleAndCoversCommonScripts) {
    EXPECT_TRUE(SameTextIgnoringCase("DOCS/A.TXT", "docs/a.txt"));
    EXPECT_TRUE(SameTextIgnoringCase("\xC3\x84PFEL", "\xC3\xA4pfel"));                          // Ä / ä
    EXPECT_TRUE(SameTextIgnoringCase("\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86"));  // ΣΟΦ / σοφ
    EXPECT_TRUE(SameTextIgnoringCase("\xCF\x82", "\xCF\x83"));          // final sigma folds to sigma
    EXPECT_TRUE(SameTextIgnoringCase("\xD0\x96", "\xD0\xB6"));          // Ж / ж
    EXPECT_TRUE(SameTextIgnoringCase("\xC5\x81", "\xC5\x82"));          // Ł / ł
    EXPECT_TRUE(SameTextIgnoringCase("\xD4\xB1", "\xD5\xA1"));          // Armenian Ա / ա
    EXPECT_TRUE(SameTextIgnoringCase("\xEF\xBC\xA1", "\xEF\xBD\x81"));  // fullwidth Ａ / ａ
    EXPECT_FALSE(SameTextIgnoringCase("a.txt", "b.txt"));
    // Not valid UTF-8 (code page bytes): only ASCII letters fold, other bytes must match.
    EXPECT_TRUE(
        SameTextIgnoringCase("\x8E"
                             "ABC",
                             "\x8E"
                             "abc"));
    EXPECT_FALSE(SameTextIgnoringCase("\xC4", "\xE4"));
    EXPECT_EQ(FoldCase("\xC0\xAF"), "\xC0\xAF");  // an overlong sequence is no UTF-8: bytes stay
}

TEST(Names, StringListText) {
    EXPECT_EQ(StringListText({"a", "b"}), "a\r\nb\r\n");
    EXPECT_EQ(StringListText({}), "");
    const struct {
        const char* text;
        TStringList lines;
    } Cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const auto& C : Cases) EXPECT_EQ(SplitStringListText(C.text), C.lines) << C.text;
    EXPECT_EQ(SplitStringListText(std::string_view("ab\0cd", 5)), TStringList{"ab"});
}

}  // namespace
