// The libraries of the compression methods are opened when an entry first needs them: an
// archive with an entry of every method lists, tests, extracts and cats in fresh processes,
// and a library that cannot be loaded fails the entries that need it with a clear message
// while the others still read (ISA-L then gives way to zlib).
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace clitest;

namespace {

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

const std::string Cli = TORVA_CLI;

// Stored name -> the method it is added with.
const std::map<std::string, std::string> Methods = {{"store.txt", "store"}, {"deflate.txt", "deflate"},
                                                    {"bzip2.txt", "bzip2"}, {"lzma.txt", "lzma"},
                                                    {"xz.txt", "xz"},       {"zstd.txt", "zstd"}};

class CliMethodLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 4000; ++i) Text += "line " + std::to_string(i) + " of a text in every method\n";
        WriteFile(Dir / "text.txt", Text);
        for (const auto& [Name, Method] : Methods) {
            const TRunResult Add = RunCli({"add", Archive, "text.txt", "--as", Name, "-m", Method}, Dir.Path());
            ASSERT_EQ(Add.ExitCode, 0) << Method << ": " << Add.Err;
        }
    }

    // torva-cli with Args, the libraries searched first in Folder.
    TRunResult RunWithLibraries(const std::string& Folder, std::vector<std::string> Args) {
        Args.insert(Args.begin(), {"LD_LIBRARY_PATH=" + Folder, Cli});
        return clitest::Run("/usr/bin/env", Args);
    }

    TTempDir Dir;
    std::string Text;
    const std::string Archive = Dir / "methods.zip";
};

TEST_F(CliMethodLibraries, EveryMethodListsTestsExtractsAndCats) {
    const TRunResult List = RunCli({"list", Archive});
    EXPECT_EQ(List.ExitCode, 0) << List.Err;
    for (const auto& [Name, Method] : Methods) EXPECT_TRUE(Contains(List.Out, Name)) << List.Out;

    const TRunResult Test = RunCli({"test", Archive});
    EXPECT_EQ(Test.ExitCode, 0) << Test.Out << Test.Err;
    for (const auto& [Name, Method] : Methods) EXPECT_TRUE(Contains(Test.Out, "OK\t" + Name)) << Test.Out;

    const TRunResult Extract = RunCli({"extract", Archive, "-d", Dir / "out"});
    EXPECT_EQ(Extract.ExitCode, 0) << Extract.Err;
    for (const auto& [Name, Method] : Methods) {
        EXPECT_EQ(ReadFile(Dir / "out" + "/" + Name), Text) << Method;
        EXPECT_EQ(RunCli({"cat", Archive, Name}).Out, Text) << Method;
    }
    const TRunResult SevenZip = clitest::Run("7z", {"t", "-bd", Archive});
    EXPECT_EQ(SevenZip.ExitCode, 0) << SevenZip.Out;
}

TEST_F(CliMethodLibraries, ALibraryThatCannotBeLoadedFailsOnlyTheEntriesThatNeedIt) {
    // Files of the libraries' names that are no libraries: found first, and unusable.
    const std::string Broken = Dir / "broken";
    const TRunResult Made = clitest::Run("/bin/mkdir", {Broken});
    ASSERT_EQ(Made.ExitCode, 0);
    WriteFile(Broken + "/" + TORVA_BZIP2_SONAME, "not a library\n");
#ifdef TORVA_ISAL_SONAME
    WriteFile(Broken + "/" + TORVA_ISAL_SONAME, "not a library\n");
#endif

    const TRunResult Test = RunWithLibraries(Broken, {"test", Archive});
    EXPECT_EQ(Test.ExitCode, 1) << Test.Out << Test.Err;
    EXPECT_TRUE(Contains(Test.Out, "ERROR\tbzip2.txt")) << Test.Out;
    EXPECT_TRUE(Contains(Test.Err, "bzip2.txt: The BZip2 library cannot be loaded")) << Test.Err;
    for (const auto& [Name, Method] : Methods)
        if (Method != "bzip2") EXPECT_TRUE(Contains(Test.Out, "OK\t" + Name)) << Test.Out;

    const TRunResult Cat = RunWithLibraries(Broken, {"cat", Archive, "bzip2.txt"});
    EXPECT_NE(Cat.ExitCode, 0);
    EXPECT_EQ(Cat.Out, "");
    EXPECT_TRUE(Contains(Cat.Err, "The BZip2 library cannot be loaded")) << Cat.Err;
    EXPECT_EQ(RunWithLibraries(Broken, {"cat", Archive, "deflate.txt"}).Out, Text);

    const TRunResult Add =
        RunWithLibraries(Broken, {"add", Archive, Dir / "text.txt", "--as", "more.txt", "-m", "bzip2"});
    EXPECT_NE(Add.ExitCode, 0);
    EXPECT_TRUE(Contains(Add.Err, "The BZip2 library cannot be loaded")) << Add.Err;
    EXPECT_EQ(RunCli({"test", Archive}).ExitCode, 0) << "the failed add changed the archive";
}

}  // namespace
