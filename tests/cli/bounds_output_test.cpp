// Output that a hostile name cannot fake, and input read within bounds.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace clitest;

namespace {

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// In a pipe, a name with a line break and a tab cannot add a line of its own: test, list
// and add show the control characters as \xHH.
TEST(CliOutput, ControlCharactersInNamesAreEscapedInAPipe) {
    TTempDir Dir;
    const std::string Hostile = "fake\nOK\tinjected.txt";
    WriteFile(Dir / "src", "data");
    const std::string Archive = Dir / "a.zip";
    TRunResult Added = RunCli({"add", Archive, Dir / "src", "--as", Hostile});
    ASSERT_EQ(Added.ExitCode, 0) << Added.Err;
    EXPECT_TRUE(Contains(Added.Out, "added: fake\\x0AOK\\x09injected.txt")) << Added.Out;
    TRunResult Tested = RunCli({"test", Archive});
    EXPECT_EQ(Tested.ExitCode, 0);
    EXPECT_EQ(std::count(Tested.Out.begin(), Tested.Out.end(), '\n'), 2) << Tested.Out;  // the entry, the summary
    EXPECT_TRUE(Contains(Tested.Out, "OK\tfake\\x0AOK\\x09injected.txt\n")) << Tested.Out;
    TRunResult Listed = RunCli({"list", Archive});
    EXPECT_FALSE(Contains(Listed.Out, "\nOK")) << Listed.Out;
    EXPECT_TRUE(Contains(Listed.Out, "fake\\x0AOK\\x09injected.txt")) << Listed.Out;
}

TEST(CliOutput, DotAsTheNameOfAnEntryIsRefused) {
    TTempDir Dir;
    WriteFile(Dir / "src", "data");
    for (const char* Name : {".", "./.", "a/./b"}) {
        TRunResult R = RunCli({"add", Dir / "a.zip", Dir / "src", "--as", Name});
        EXPECT_EQ(R.ExitCode, 2) << Name;
        EXPECT_TRUE(Contains(R.Err, "'.' component")) << R.Err;
    }
}

// A comment file is read only as far as a comment can reach: one longer than 65535 bytes,
// an endless one too (NUL bytes are bytes like the others), is refused without being read
// whole, and the comment stays as it was.
TEST(CliBounds, CommentFilesAreReadWithinTheLimit) {
    TTempDir Dir;
    const std::string Archive = Dir / "a.zip";
    ASSERT_EQ(RunCli({"new", Archive}).ExitCode, 0);
    ASSERT_EQ(RunCli({"comment", Archive, "--set", "old"}).ExitCode, 0);
    TRunResult Zeros = RunCli({"comment", Archive, "--file", "/dev/zero"});
    EXPECT_EQ(Zeros.ExitCode, 2);
    EXPECT_TRUE(Contains(Zeros.Err, "longer than 65535 bytes")) << Zeros.Err;
    EXPECT_EQ(RunCli({"comment", Archive}).Out, "old\n");
    ASSERT_EQ(RunCli({"comment", Archive, "--set", "old"}).ExitCode, 0);
    WriteFile(Dir / "long.txt", std::string(70000, 'x'));
    TRunResult Long = RunCli({"comment", Archive, "--file", Dir / "long.txt"});
    EXPECT_EQ(Long.ExitCode, 2);
    EXPECT_TRUE(Contains(Long.Err, "longer than 65535 bytes")) << Long.Err;
    TRunResult Piped = RunCli({"comment", Archive, "--file", "-"}, "", std::string(200000, 'y'));
    EXPECT_EQ(Piped.ExitCode, 2);
    EXPECT_TRUE(Contains(Piped.Err, "standard input")) << Piped.Err;
    EXPECT_EQ(RunCli({"comment", Archive}).Out, "old\n");
    WriteFile(Dir / "lines.txt", "one\ntwo\n");
    ASSERT_EQ(RunCli({"comment", Archive, "--file", Dir / "lines.txt"}).ExitCode, 0);
    EXPECT_EQ(RunCli({"comment", Archive}).Out, "one\ntwo\n");
}

}  // namespace
