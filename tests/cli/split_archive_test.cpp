// Split archives through torva-cli: parts made by zip -s 100k and by 7z -v100k list, test and
// extract from any part as their joined copy does; a change is refused and names copy, which
// writes one ordinary archive; a missing part is named.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace clitest;

namespace {

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// The listing without its first line (which names the archive given).
std::string Listing(const std::string& Archive) {
    const TRunResult R = RunCli({"list", Archive});
    EXPECT_EQ(R.ExitCode, 0) << Archive << ": " << R.Err;
    return R.Out.substr(R.Out.find('\n') + 1);
}

TEST(CliSplit, PartsReadAsTheirJoinedCopy) {
    TTempDir Dir;
    const std::string Src = Dir / "src";
    std::filesystem::create_directories(Src + "/folder");
    std::string Noise;
    uint32_t X = 1;
    for (int I = 0; I < 250000; ++I) Noise.push_back(static_cast<char>((X = X * 1103515245 + 12345) >> 16));
    WriteFile(Src + "/noise.bin", Noise);
    for (int I = 0; I < 20; ++I)
        WriteFile(Src + "/folder/f" + std::to_string(I) + ".txt", std::string(I * 500, 'a' + I));
    const auto Sh = [](const std::string& Command) {
        const TRunResult R = clitest::Run("sh", {"-c", Command});
        ASSERT_EQ(R.ExitCode, 0) << Command << R.Err;
    };
    Sh("cd '" + Src + "' && zip -q -r -X -s 100k ../split.zip . && 7z a -tzip -bd -bso0 -v100k ../vol.zip .");
    Sh("cd '" + Dir.Path() + "' && zip -q -s 0 split.zip --out split-joined.zip && cat vol.zip.0* > vol-joined.zip");

    for (const auto& [Part, Joined] :
         {std::pair{"split.z01", "split-joined.zip"}, std::pair{"split.z02", "split-joined.zip"},
          std::pair{"split.zip", "split-joined.zip"}, std::pair{"vol.zip.001", "vol-joined.zip"},
          std::pair{"vol.zip.003", "vol-joined.zip"}}) {
        SCOPED_TRACE(Part);
        EXPECT_EQ(Listing(Dir / Part), Listing(Dir / Joined));
        const TRunResult Test = RunCli({"test", Dir / Part, "-J", "4"});
        EXPECT_EQ(Test.ExitCode, 0) << Test.Out << Test.Err;
        EXPECT_EQ(Test.Out, RunCli({"test", Dir / Joined}).Out);
        const std::string Out = Dir / ("out-" + std::string(Part));
        ASSERT_EQ(RunCli({"extract", Dir / Part, "-d", Out}).ExitCode, 0);
        EXPECT_EQ(ReadFile(Out + "/noise.bin"), Noise);
        EXPECT_EQ(ReadFile(Out + "/folder/f7.txt"), std::string(3500, 'h'));
        EXPECT_EQ(RunCli({"cat", Dir / Part, "folder/f3.txt"}).Out, std::string(1500, 'd'));
        EXPECT_TRUE(Contains(RunCli({"info", Dir / Part}).Out, "Split archive: "));
    }

    // A change is refused, naming copy; copy writes one archive that changes as any other.
    const TRunResult Add = RunCli({"add", Dir / "split.zip", Src + "/noise.bin"});
    EXPECT_EQ(Add.ExitCode, 2);
    EXPECT_TRUE(Contains(Add.Err, "cannot be changed; write one joined archive with 'torva-cli copy")) << Add.Err;
    EXPECT_EQ(RunCli({"delete", Dir / "vol.zip.002", "*"}).ExitCode, 2);
    EXPECT_EQ(RunCli({"copy", Dir / "split.z02", Dir / "split.zip"}).ExitCode, 2);
    ASSERT_EQ(RunCli({"copy", Dir / "split.z02", Dir / "one.zip"}).ExitCode, 0);
    EXPECT_EQ(clitest::Run("unzip", {"-tq", Dir / "one.zip"}).ExitCode, 0);
    EXPECT_EQ(Listing(Dir / "one.zip"), Listing(Dir / "split-joined.zip"));
    EXPECT_EQ(RunCli({"delete", Dir / "one.zip", "folder/f1.txt"}).ExitCode, 0);

    std::filesystem::rename(Dir / "split.z02", Dir / "away");
    const TRunResult Missing = RunCli({"list", Dir / "split.z01"});
    EXPECT_EQ(Missing.ExitCode, 2);
    EXPECT_TRUE(Contains(Missing.Err, "part 2 of the split archive is missing: split.z02")) << Missing.Err;
}

}  // namespace
