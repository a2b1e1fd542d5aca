// extract: folder structure, patterns, refused entries, and targets outside the folder.
#include "CliTestSupport.h"
#include "EndedPid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace clitest;

namespace {

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Every path below Root, relative, sorted ("d/" for folders).
std::vector<std::string> Tree(const std::string& Root) {
    std::vector<std::string> Paths;
    for (auto& E : std::filesystem::recursive_directory_iterator(Root)) {
        std::string P = std::filesystem::relative(E.path(), Root).string();
        Paths.push_back(E.is_directory() && !E.is_symlink() ? P + "/" : P);
    }
    std::sort(Paths.begin(), Paths.end());
    return Paths;
}

TEST(CliExtract, AllEntriesWithTheirFoldersAndTimes) {
    TTempDir Dir;
    const std::string Archive = Fixture(Dir, "basic");
    TRunResult R = RunCli({"extract", Archive, "-d", Dir / "out"});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(Tree(Dir / "out"), (std::vector<std::string>{"b.txt", "docs/", "docs/a.txt"}));
    std::string Hello;
    for (int I = 0; I < 100; ++I) Hello += "hello world\n";
    EXPECT_EQ(ReadFile(Dir / "out/docs/a.txt"), Hello);
    EXPECT_EQ(ReadFile(Dir / "out/b.txt"), "short");
    // The stored local time 2021-03-04 05:06:08 on the file.
    struct stat St {};
    ASSERT_EQ(::stat((Dir / "out/b.txt").c_str(), &St), 0);
    struct tm Local {};
    localtime_r(&St.st_mtime, &Local);
    EXPECT_EQ(Local.tm_year + 1900, 2021);
    EXPECT_EQ(Local.tm_hour, 5);
    EXPECT_EQ(Local.tm_sec, 8);
}

// Existing files: without a terminal to ask, kept and said so (exit 1); -n keeps them
// quietly, -o replaces them.
TEST(CliExtract, DefaultsToTheCurrentFolderAndKeepsOrReplacesExistingFiles) {
    TTempDir Dir;
    const std::string Archive = Fixture(Dir, "basic");
    WriteFile(Dir / "b.txt", "an older and longer file");
    TRunResult R = RunCli({"extract", Archive}, Dir.Path());
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_TRUE(Contains(R.Err, "skipped b.txt: it exists (-o overwrites, -n keeps quietly)")) << R.Err;
    EXPECT_EQ(ReadFile(Dir / "b.txt"), "an older and longer file");
    EXPECT_TRUE(Exists(Dir / "docs/a.txt"));

    TRunResult Never = RunCli({"extract", Archive, "-n"}, Dir.Path());
    EXPECT_EQ(Never.ExitCode, 0) << Never.Err;
    EXPECT_TRUE(Contains(Never.Out, "kept: b.txt (it exists)")) << Never.Out;
    EXPECT_EQ(ReadFile(Dir / "b.txt"), "an older and longer file");

    TRunResult Over = RunCli({"extract", Archive, "--overwrite"}, Dir.Path());
    ASSERT_EQ(Over.ExitCode, 0) << Over.Err;
    EXPECT_EQ(ReadFile(Dir / "b.txt"), "short");
    EXPECT_EQ(RunCli({"extract", Archive, "-o", "-n"}, Dir.Path()).ExitCode, 2);
}

// On a terminal each existing file is asked for: no keeps it, All replaces it and the rest.
TEST(CliExtract, OnATerminalExistingFilesAreAskedFor) {
    TTempDir Dir;
    const std::string Archive = Fixture(Dir, "basic");
    WriteFile(Dir / "b.txt", "old");
    const std::string Command = std::string(TORVA_CLI) + " extract " + Archive;
    TRunResult No = clitest::Run("script", {"-qec", Command, "/dev/null"}, Dir.Path(), "n\n");
    EXPECT_TRUE(Contains(No.Out, "replace b.txt? [y]es, [n]o, [A]ll, [N]one: ")) << No.Out;
    EXPECT_EQ(ReadFile(Dir / "b.txt"), "old");
    TRunResult All = clitest::Run("script", {"-qec", Command, "/dev/null"}, Dir.Path(), "A\n");
    EXPECT_EQ(All.ExitCode, 0) << All.Out;
    EXPECT_EQ(ReadFile(Dir / "b.txt"), "short");
}

TEST(CliExtract, PatternsSelectByStoredName) {
    TTempDir Dir;
    const std::string Archive = Fixture(Dir, "basic");
    // Case counts, unless -C.
    EXPECT_EQ(RunCli({"extract", Archive, "-d", Dir / "none", "docs/*.TXT"}).ExitCode, 1);
    TRunResult R = RunCli({"extract", Archive, "-C", "-d", Dir / "out", "docs/*.TXT"});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(Tree(Dir / "out"), (std::vector<std::string>{"docs/", "docs/a.txt"}));

    // A pattern that matches nothing is reported; the others still extract.
    TRunResult Partly = RunCli({"extract", Archive, "-d", Dir / "out2", "b.*", "*.png"});
    EXPECT_EQ(Partly.ExitCode, 1);
    EXPECT_TRUE(Contains(Partly.Err, "torva-cli: no entry matches '*.png'")) << Partly.Err;
    EXPECT_EQ(Tree(Dir / "out2"), (std::vector<std::string>{"b.txt"}));

    // "*.*" means everything, names without a dot included.
    TRunResult All = RunCli({"extract", Archive, "-d", Dir / "out3", "*.*"});
    EXPECT_EQ(All.ExitCode, 0) << All.Err;
    EXPECT_EQ(Tree(Dir / "out3").size(), 3u);
}

// Names that climb out, absolute names and DOS-form names are skipped with a message; the
// names that stay inside are extracted; nothing appears outside the folder.
TEST(CliExtract, TargetsOutsideTheFolderAreSkipped) {
    TTempDir Dir;
    const std::string Archive = Fixture(Dir, "slip");
    const std::string Out = Dir / "deep/er/out";
    TRunResult R = RunCli({"extract", Archive, "-d", Out});
    EXPECT_EQ(R.ExitCode, 1);
    for (const char* Name : {"../evil.txt", "/abs/path.txt", "a/../../x.txt", "a\\..\\..\\dos.txt"})
        EXPECT_TRUE(Contains(R.Err, std::string("torva-cli: skipped ") + Name + ": ")) << Name << "\n" << R.Err;
    EXPECT_EQ(Tree(Out), (std::vector<std::string>{"fine.txt", "link/", "link/through.txt", "ok/", "ok/good.txt"}));
    EXPECT_EQ(Tree(Dir / "deep"),
              (std::vector<std::string>{"er/", "er/out/", "er/out/fine.txt", "er/out/link/", "er/out/link/through.txt",
                                        "er/out/ok/", "er/out/ok/good.txt"}));
    EXPECT_FALSE(Exists("/abs/path.txt"));
}

// A symbolic link that already lies inside the folder is never followed, neither as a
// folder on the way nor as the file itself.
TEST(CliExtract, SymbolicLinksInsideTheFolderAreNotFollowed) {
    TTempDir Dir;
    const std::string Archive = Fixture(Dir, "slip");
    const std::string Out = Dir / "out", Outside = Dir / "outside";
    std::filesystem::create_directories(Out + "/ok");
    std::filesystem::create_directories(Outside);
    WriteFile(Outside + "/good.txt", "keep me");
    ASSERT_EQ(::symlink(Outside.c_str(), (Out + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((Outside + "/good.txt").c_str(), (Out + "/ok/good.txt").c_str()), 0);

    TRunResult R = RunCli({"extract", Archive, "-d", Out, "link/*", "ok/*"});
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_TRUE(Contains(R.Err, "torva-cli: skipped link/through.txt: the target lies outside")) << R.Err;
    EXPECT_TRUE(Contains(R.Err, "torva-cli: skipped ok/good.txt: the target lies outside")) << R.Err;
    EXPECT_EQ(Tree(Outside), (std::vector<std::string>{"good.txt"}));
    EXPECT_EQ(ReadFile(Outside + "/good.txt"), "keep me");
}

// A hard link inside the folder is replaced, not written through.
TEST(CliExtract, HardLinkedTargetIsReplacedNotWrittenThrough) {
    TTempDir Dir;
    const std::string Archive = Fixture(Dir, "basic");
    WriteFile(Dir / "elsewhere.txt", "keep me");
    std::filesystem::create_directories(Dir / "out");
    ASSERT_EQ(::link((Dir / "elsewhere.txt").c_str(), (Dir / "out/b.txt").c_str()), 0);
    TRunResult R = RunCli({"extract", Archive, "-d", Dir / "out", "b.txt", "-o"});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(ReadFile(Dir / "out/b.txt"), "short");
    EXPECT_EQ(ReadFile(Dir / "elsewhere.txt"), "keep me");
}

// Encrypted, unsupported and damaged entries are reported; no file is left for them, and
// the other entries are extracted.
TEST(CliExtract, RefusedAndDamagedEntriesAreReportedAndTheRestGoesOn) {
    TTempDir Dir;
    TRunResult Refused = RunCli({"extract", Fixture(Dir, "refused"), "-d", Dir / "r"});
    EXPECT_EQ(Refused.ExitCode, 1);
    EXPECT_TRUE(Contains(Refused.Err, "skipped secret.txt: encrypted, no password")) << Refused.Err;
    EXPECT_TRUE(Contains(Refused.Err, "skipped ppmd.txt: method 98 not supported")) << Refused.Err;
    EXPECT_EQ(Tree(Dir / "r"), (std::vector<std::string>{"plain.txt"}));

    TRunResult Damaged = RunCli({"extract", Fixture(Dir, "damaged"), "-d", Dir / "d"});
    EXPECT_EQ(Damaged.ExitCode, 1);
    EXPECT_TRUE(Contains(Damaged.Err, "skipped two.txt: CRC-32 mismatch: stored D15E6ECD, computed F85315DD"))
        << Damaged.Err;
    EXPECT_EQ(Tree(Dir / "d"), (std::vector<std::string>{"one.txt", "three.txt"}));
}

// Deflate data cut short: the engine writes nothing and raises nothing; the size check
// catches it.
TEST(CliExtract, TruncatedDeflateDataIsAnError) {
    TTempDir Dir;
    Python(R"(
import sys, zipfile, struct, os
data = os.urandom(1000) * 20
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("big.bin", data)
b = bytearray(open(sys.argv[1], "rb").read())
# Keep the sizes, but zero the second half of the deflate data.
n = struct.unpack_from("<I", b, 18)[0]
start = 30 + len("big.bin")
b[start + n // 2:start + n] = bytes(n - n // 2)
open(sys.argv[1], "wb").write(b)
)",
           {Dir / "t.zip"});
    TRunResult R = RunCli({"extract", Dir / "t.zip", "-d", Dir / "out"});
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_TRUE(Contains(R.Err, "skipped big.bin: ")) << R.Err;
    EXPECT_FALSE(Exists(Dir / "out/big.bin"));
}

// A SIGKILL in the middle of a file leaves its hidden partial file (never a partial file
// under the entry's name); the next extraction into that folder removes it, and only it: a
// live run's partial file, a link of that pattern and an archive's spare stay.
TEST(CliExtract, PartialFileOfAKilledRunGoesWithTheNextExtraction) {
    TTempDir Dir;
    std::filesystem::create_directory(Dir / "src");
    WriteFile(Dir / "src/big", "");
    std::filesystem::resize_file(Dir / "src/big", 512ull << 20);
    WriteFile(Dir / "src/small", "small");
    ASSERT_EQ(RunCli({"add", "big.zip", "big"}, Dir / "src").ExitCode, 0);
    ASSERT_EQ(RunCli({"add", "small.zip", "small"}, Dir / "src").ExitCode, 0);
    const std::string Out = Dir / "out";
    std::filesystem::create_directory(Out);

    std::string Partial;
    {
        TChild Extract({"extract", Dir / "src/big.zip", "-d", Out}, Dir / "extract.out");
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Partial.empty() && Extract.Running() && std::chrono::steady_clock::now() < Deadline)
            for (const auto& Item : std::filesystem::directory_iterator(Out))
                if (Item.path().filename().string().rfind(".big.torva-", 0) == 0) Partial = Item.path().filename();
        Extract.Kill();
        Extract.Wait();
    }
    ASSERT_FALSE(Partial.empty()) << "no partial file appeared";
    const auto Names = [&] {
        std::vector<std::string> Found;
        for (const auto& Item : std::filesystem::directory_iterator(Out)) Found.push_back(Item.path().filename());
        std::sort(Found.begin(), Found.end());
        return Found;
    };
    ASSERT_EQ(Names(), std::vector<std::string>{Partial});

    const std::string Ended = std::to_string(EndedPid());
    const std::string Alive = ".keep.torva-" + std::to_string(::getpid()) + "-1";
    const std::string Link = ".link.torva-" + Ended + "-1";
    const std::string Spare = "a.zip.torva-" + Ended + "-1";
    WriteFile(Out + "/" + Alive, "alive");
    WriteFile(Out + "/" + Spare, "spare");
    std::filesystem::create_symlink("small", Out + "/" + Link);

    const TRunResult R = RunCli({"extract", Dir / "src/small.zip", "-d", Out});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    std::vector<std::string> Left{Alive, Link, Spare, "small"};
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Names(), Left);
}

}  // namespace
