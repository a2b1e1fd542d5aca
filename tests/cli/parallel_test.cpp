// test and extract on several threads: the same output, exit code and extracted files as
// one entry after the other (-j 1), over an archive that mixes every kind of entry.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace clitest;

namespace {

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Every path below Root with its content ("d/" for folders), sorted.
std::vector<std::string> Snapshot(const std::string& Root) {
    std::vector<std::string> Paths;
    // Throws if Root does not exist, so a run that created no folder ends the test instead of
    // passing as an empty tree.
    for (auto& E : std::filesystem::recursive_directory_iterator(Root)) {
        std::string P = std::filesystem::relative(E.path(), Root).string();
        // The content is part of the string, so comparing two snapshots finds missing files, extra
        // files and wrong bytes at once.
        Paths.push_back(E.is_directory() ? P + "/" : P + "=" + ReadFile(E.path().string()));
    }
    // The iterator's order is unspecified and may differ between two folders with equal content.
    std::sort(Paths.begin(), Paths.end());
    return Paths;
}

// Stored, deflated (several levels), empty, folder, encrypted, unsupported, truncated
// (data cut short and stated size too large), corrupt and bad-CRC entries, between many
// small files spread over shared nested folders.
const char* MixedArchive = R"(
import os, random, struct, sys, zipfile
random.seed(7)
entries = []
with zipfile.ZipFile(sys.argv[1], "w") as z:
    def put(name, data, method=zipfile.ZIP_DEFLATED, level=None, attr=None):
        info = zipfile.ZipInfo(name, date_time=(2022, 5, 6, 7, 8, 10))
        info.compress_type = method
        if attr is not None:
            info.external_attr = attr
        z.writestr(info, data, compresslevel=level)
    put("top/", b"", zipfile.ZIP_STORED, attr=0x10)
    for i in range(240):
        folder = "top/f%d/g%d/" % (i % 6, i % 4)
        size = random.choice([0, 1, 100, 5000, 70000, 300000])
        data = random.randbytes(size // 4) * 4
        method = zipfile.ZIP_STORED if i % 3 == 0 else zipfile.ZIP_DEFLATED
        put(folder + "file%03d.bin" % i, data, method, level=[1, 6, 9][i % 3])
    put("empty-stored.txt", b"", zipfile.ZIP_STORED)
    put("empty-deflated.txt", b"")
    put("secret.txt", b"secret data" * 10, zipfile.ZIP_STORED)
    put("bzip.txt", b"pretend bzip2", zipfile.ZIP_STORED)
    put("cut.bin", os.urandom(1000) * 40)
    put("short.txt", b"abcdefgh" * 2000)
    put("corrupt.txt", b"corrupt me " * 3000)
    put("badcrc.txt", b"stored, wrong CRC-32", zipfile.ZIP_STORED)
    put("top/f1/late.txt", b"the last one" * 500)
d = bytearray(open(sys.argv[1], "rb").read())

def headers(name):
    name = name.encode()
    found = []
    for sig, at in ((b"PK\x03\x04", 30), (b"PK\x01\x02", 46)):
        p = d.find(sig)
        while p >= 0:
            if d[p + at:p + at + len(name)] == name and d[p + at + len(name):p + at + len(name) + 1] != b"/":
                found.append(p)
                break
            p = d.find(sig, p + 1)
    return found

def both(name, local_at, central_at, fmt, value):
    l, c = headers(name)
    struct.pack_into(fmt, d, l + local_at, value)
    struct.pack_into(fmt, d, c + central_at, value)

both("secret.txt", 6, 8, "<H", 1)
both("bzip.txt", 8, 10, "<H", 12)
l, c = headers("cut.bin")
n = struct.unpack_from("<I", d, c + 20)[0]
start = l + 30 + len("cut.bin")
d[start + n // 2:start + n] = bytes(n - n // 2)
l, c = headers("short.txt")
both("short.txt", 22, 24, "<I", 16000 + 10)
l, c = headers("corrupt.txt")
d[l + 30 + len("corrupt.txt"):l + 30 + len("corrupt.txt") + 4] = b"\xff\xff\xff\xff"
both("badcrc.txt", 14, 16, "<I", 0x12345678)
open(sys.argv[1], "wb").write(d)
)";

class CliParallel : public ::testing::Test {
protected:
    void SetUp() override {
        Archive = Dir / "mixed.zip";
        // The script first writes a valid archive and then patches bytes in place. Sizes, flags,
        // methods and CRCs are changed in the local and the central header alike, so the two
        // headers do not contradict each other.
        Python(MixedArchive, {Archive});
    }
    TTempDir Dir;
    std::string Archive;
};

TEST_F(CliParallel, TestGivesTheSameOutputOnAnyNumberOfThreads) {
    // One job is the reference. The checks on it come first, because comparing the other runs with
    // it proves little unless it reports the expected failures.
    const TRunResult One = RunCli({"test", Archive, "-J", "1"});
    EXPECT_EQ(One.ExitCode, 1);
    // The archive holds what it should: every damaged entry fails, the refused one too.
    for (const char* Failing :
         {"ERROR\tbzip.txt\n", "ERROR\tcut.bin\n", "ERROR\tshort.txt\n", "ERROR\tcorrupt.txt\n", "ERROR\tbadcrc.txt\n"})
        EXPECT_TRUE(Contains(One.Out, Failing)) << Failing << One.Out;
    // The two lines must follow each other directly, as the entries do in the archive, so this
    // also fixes the order of the output.
    EXPECT_TRUE(Contains(One.Out, "SKIPPED\tsecret.txt (encrypted, no password)\nERROR\tbzip.txt\n")) << One.Out;
    // The five are bzip.txt, cut.bin, short.txt, corrupt.txt and badcrc.txt. The skipped
    // secret.txt is not counted as an error.
    EXPECT_TRUE(Contains(One.Out, "\n5 errors detected on this zip file (")) << One.Out;

    // The empty list leaves the number of threads to the default; the other two cover the short
    // option and the long one with an equals sign.
    for (const std::vector<std::string>& Jobs : {std::vector<std::string>{}, {"-J", "3"}, {"--jobs=16"}}) {
        std::vector<std::string> Args = {"test", Archive};
        Args.insert(Args.end(), Jobs.begin(), Jobs.end());
        const TRunResult Many = RunCli(Args);
        EXPECT_EQ(Many.ExitCode, One.ExitCode);
        EXPECT_EQ(Many.Out, One.Out);
        EXPECT_EQ(Many.Err, One.Err);
    }
}

TEST_F(CliParallel, ExtractGivesTheSameOutputAndFilesOnAnyNumberOfThreads) {
    const TRunResult One = RunCli({"extract", Archive, "-d", Dir / "one", "-J", "1"});
    EXPECT_EQ(One.ExitCode, 1);
    const std::vector<std::string> Expected = Snapshot(Dir / "one");
    // The 240 numbered files and their folders alone exceed this. Without the check, an extraction
    // that stopped early could become the expected result for the runs below.
    ASSERT_GT(Expected.size(), 240u);
    // The script sets the first four bytes of the deflate data to FF. The first byte then
    // announces block type 3, which deflate reserves, so decoding fails at the very start.
    EXPECT_TRUE(Contains(One.Err, "skipped corrupt.txt: the compressed data is damaged\n")) << One.Err;
    // The data is 8 bytes repeated 2000 times, so 16000 bytes, while both headers were patched to
    // state 16010.
    EXPECT_TRUE(Contains(One.Err, "skipped short.txt: size mismatch: stored 16010 bytes, read 16000")) << One.Err;

    for (const char* Jobs : {"2", "8", "64"}) {
        // Every count needs a fresh folder: without -o, files left by an earlier run would be kept
        // and reported as skipped, which changes messages and exit code.
        const std::string Out = Dir / (std::string("many") + Jobs);
        const TRunResult Many = RunCli({"extract", Archive, "-d", Out, "--jobs", Jobs});
        EXPECT_EQ(Many.ExitCode, One.ExitCode) << Jobs;
        EXPECT_EQ(Many.Out, One.Out) << Jobs;
        EXPECT_EQ(Many.Err, One.Err) << Jobs;
        EXPECT_EQ(Snapshot(Out), Expected) << Jobs;
    }
    // The default (one thread per hardware thread) with patterns.
    const TRunResult Some1 = RunCli({"extract", Archive, "-d", Dir / "s1", "-J", "1", "top/f2/*", "*.txt"});
    const TRunResult Some = RunCli({"extract", Archive, "-d", Dir / "s", "top/f2/*", "*.txt"});
    EXPECT_EQ(Some.ExitCode, Some1.ExitCode);
    EXPECT_EQ(Some.Out, Some1.Out);
    EXPECT_EQ(Some.Err, Some1.Err);
    EXPECT_EQ(Snapshot(Dir / "s"), Snapshot(Dir / "s1"));
}

// Two entries for one file, or a file where another entry needs a folder: the outcome
// depends on the order, and it stays the order of the archive (the later equal name wins).
TEST_F(CliParallel, CollidingTargetsKeepTheArchiveOrder) {
    // The 30 padding entries give several threads work before the collisions come.
    // a/./b/../dup.txt and a/dup.txt differ as names but lead to the same file, so comparing
    // stored names alone would miss that collision. The filter silences zipfile's warning about
    // the second dup.txt.
    Python(R"(
import sys, zipfile, warnings
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(30):
        z.writestr("pad/p%02d.txt" % i, "padding %d" % i)
    z.writestr("dup.txt", "first")
    z.writestr("x", "a file named x")
    z.writestr("x/y.txt", "needs x as a folder")
    z.writestr("dup.txt", "second")
    z.writestr("a/./b/../dup.txt", "through dots")
    z.writestr("a/dup.txt", "last")
)",
           {Dir / "dup.zip"});
    // -o: the later of two equal names replaces the earlier.
    const TRunResult One = RunCli({"extract", Dir / "dup.zip", "-d", Dir / "one", "-J", "1", "-o"});
    // Eight jobs could finish the second dup.txt before the first, or reach x/y.txt before x,
    // unless colliding targets are kept in order.
    const TRunResult Many = RunCli({"extract", Dir / "dup.zip", "-d", Dir / "many", "-J", "8", "-o"});
    EXPECT_EQ(One.ExitCode, 1);
    // x has already been extracted as a file, so no folder of that name can be made for y.txt. In
    // the opposite order x itself would be the one to fail.
    EXPECT_TRUE(Contains(One.Err, "skipped x/y.txt: ")) << One.Err;
    EXPECT_EQ(ReadFile(Dir / "one/dup.txt"), "second");
    EXPECT_EQ(ReadFile(Dir / "one/a/dup.txt"), "last");
    EXPECT_EQ(Many.ExitCode, One.ExitCode);
    EXPECT_EQ(Many.Out, One.Out);
    EXPECT_EQ(Many.Err, One.Err);
    EXPECT_EQ(Snapshot(Dir / "many"), Snapshot(Dir / "one"));
}

// Uses the small basic fixture and not CliParallel, since the mixed archive plays no part here.
TEST(CliJobs, BadCountsAreUsageErrors) {
    TTempDir Dir;
    const std::string Archive = Fixture(Dir, "basic");
    // Below the range, above it, not a number, a number with text after it, and an empty argument.
    for (const char* Bad : {"0", "-3", "abc", "2x", "", "100000"}) {
        const TRunResult R = RunCli({"test", Archive, "-J", Bad});
        // Exit code 2 marks a usage error, apart from the 1 that damaged entries give. The empty
        // output below shows that no entry was reported before the count was refused.
        EXPECT_EQ(R.ExitCode, 2) << Bad;
        EXPECT_TRUE(Contains(R.Err, "the number of jobs must be a whole number from 1 to 1024")) << R.Err;
        EXPECT_EQ(R.Out, "");
    }
    const TRunResult Help = RunCli({"extract", "--help"});
    EXPECT_TRUE(Contains(Help.Out, "-J N, --jobs N")) << Help.Out;
}

}  // namespace
