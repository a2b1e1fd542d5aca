// The one lexical resolver and the extraction rules built on it: every way out of the folder
// is refused, adding drops what climbs above the start.
#include "ExtractionFolder.h"
#include "LexicalPath.h"

#include <gtest/gtest.h>

namespace {

using Parts = std::vector<std::string>;

TEST(LexicalPath, ResolvesDotsAndSeparatorsUnderBothClimbingRules) {
    const struct {
        const char* Name;
        std::optional<Parts> Refused;  // under TClimbAbove::Refuse
        Parts Dropped;                 // under TClimbAbove::Drop
    } Cases[] = {
        {"a/b.txt", Parts{"a", "b.txt"}, {"a", "b.txt"}},
        {"a\\b\\c.txt", Parts{"a", "b", "c.txt"}, {"a", "b", "c.txt"}},
        {"./a/./b//c", Parts{"a", "b", "c"}, {"a", "b", "c"}},
        {"a/../b.txt", Parts{"b.txt"}, {"b.txt"}},
        {"a/b/..", Parts{"a"}, {"a"}},
        {"../b.txt", std::nullopt, {"b.txt"}},
        {"..\\b.txt", std::nullopt, {"b.txt"}},
        {"a/../../b.txt", std::nullopt, {"b.txt"}},
        {"a\\..\\..\\b.txt", std::nullopt, {"b.txt"}},
        {"..", std::nullopt, {}},
        {"", Parts{}, {}},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(ops::ResolveLexically(C.Name, "/\\", ops::TClimbAbove::Refuse), C.Refused) << C.Name;
        EXPECT_EQ(ops::ResolveLexically(C.Name, "/\\", ops::TClimbAbove::Drop), C.Dropped) << C.Name;
    }
    // With "/" alone a backslash is part of a name, as on the file system.
    EXPECT_EQ(ops::ResolveLexically("/x/a\\b/../c", "/", ops::TClimbAbove::Drop), (Parts{"x", "c"}));
    EXPECT_EQ(ops::JoinPath({"x", "y", "z"}, '/'), "x/y/z");
}

TEST(LexicalPath, ExtractionTargetsRefuseEveryWayOut) {
    const struct {
        std::string Name;
        const char* Reason;  // nullptr: accepted
    } Cases[] = {
        {"a/b.txt", nullptr},
        {"a\\..\\b.txt", nullptr},
        {"/etc/passwd", "the name is an absolute path"},
        {"\\etc\\passwd", "the name is an absolute path"},
        {"a/../../b.txt", "the target lies outside the extraction folder"},
        {std::string("x\0/../../evil", 13), "the name holds a NUL byte"},
        {"a/..", "the name names no file"},
        {"", "the name names no file"},
    };
    for (const auto& C : Cases) {
        ops::TEntryTarget Target;
        std::string Reason;
        EXPECT_EQ(ops::ResolveEntryTarget(C.Name, Target, Reason), C.Reason == nullptr) << C.Name;
        if (C.Reason) EXPECT_EQ(Reason, C.Reason) << C.Name;
    }
    ops::TEntryTarget Target;
    std::string Reason;
    ASSERT_TRUE(ops::ResolveEntryTarget("a\\b/./c.txt", Target, Reason));
    EXPECT_EQ(Target.Folders, (Parts{"a", "b"}));
    EXPECT_EQ(Target.File, "c.txt");
    EXPECT_EQ(Target.Joined(), "a/b/c.txt");
    // A folder name resolves to its folders, possibly none.
    EXPECT_EQ(ops::ResolveInside("a/b/", Reason), (Parts{"a", "b"}));
    EXPECT_EQ(ops::ResolveInside("", Reason), Parts{});
}

}  // namespace
