// add --jobs N: large files compressed on several threads give archives the peer tools read
// with the same contents as one thread gives; a bad count is a usage error.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace clitest;

namespace {

// Text of random words (about 3:1 under deflate), then noise: several blocks of each.
std::string MixedData(size_t Size) {
    static const char* const Words[] = {"alpha", "beta", "gamma", "delta", "zip", "entry", "\n", "the"};
    std::mt19937 Gen(7);
    std::string S;
    while (S.size() < Size / 2) S += std::string(Words[Gen() % std::size(Words)]) + " ";
    while (S.size() < Size) S += static_cast<char>(Gen());
    return S;
}

}  // namespace

TEST(CliAddJobs, SeveralThreadsGiveTheSameContents) {
    TTempDir Dir;
    const std::string Big = MixedData(6 << 20);
    WriteFile(Dir / "src/big.bin", Big);
    WriteFile(Dir / "src/small.txt", "small");

    for (const std::string Jobs : {"1", "4"}) {
        SCOPED_TRACE("--jobs " + Jobs);
        const std::string Archive = Dir / ("j" + Jobs + ".zip");
        for (const std::string Method : {"", "--rebuild"}) {
            std::vector<std::string> Args = {"add", Archive, "-r", "src", "--jobs", Jobs};
            if (!Method.empty()) Args.push_back(Method);  // the second run replaces both entries
            const TRunResult R = RunCli(Args, Dir.Path());
            ASSERT_EQ(R.ExitCode, 0) << R.Err;
            EXPECT_NE(R.Out.find("added: src/big.bin (6291456 -> "), std::string::npos) << R.Out;
        }
        const TRunResult Unzip = clitest::Run("unzip", {"-tq", Archive});
        EXPECT_EQ(Unzip.ExitCode, 0) << Unzip.Out << Unzip.Err;
        const TRunResult SevenZip = clitest::Run("7z", {"t", Archive});
        EXPECT_EQ(SevenZip.ExitCode, 0) << SevenZip.Out;
        EXPECT_EQ(Python("import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "assert z.testzip() is None\n"
                         "sys.stdout.write(','.join(i.filename for i in z.infolist()))\n",
                         {Archive}),
                  "src/,src/big.bin,src/small.txt");
        const TRunResult Cat = RunCli({"cat", Archive, "src/big.bin"});
        ASSERT_EQ(Cat.ExitCode, 0) << Cat.Err;
        EXPECT_TRUE(Cat.Out == Big);
    }
    // The data was compressed differently (joined blocks), the entries are the same.
    EXPECT_NE(ReadFile(Dir / "j1.zip"), ReadFile(Dir / "j4.zip"));
}

TEST(CliAddJobs, BadCountIsAUsageErrorAndChangesNothing) {
    TTempDir Dir;
    WriteFile(Dir / "a.txt", "alpha");
    for (const std::string Bad : {"0", "-2", "many", "1025", ""}) {
        const TRunResult R = RunCli({"add", "out.zip", "a.txt", "--jobs", Bad}, Dir.Path());
        EXPECT_EQ(R.ExitCode, 2) << Bad;
        EXPECT_NE(R.Err.find("the number of jobs must be a whole number"), std::string::npos) << R.Err;
        EXPECT_FALSE(Exists(Dir / "out.zip")) << Bad;
    }
}
