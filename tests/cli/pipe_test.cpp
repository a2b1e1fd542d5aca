// Archives on pipes: what zip, Python and torva-cli write to a pipe is listed, tested,
// extracted and read by cat from standard input as from a file; an archive written to a
// pipe by add - is read by unzip, Python and 7-Zip; a 4 GiB one passes in bounded memory
// (TORVA_LARGE_TESTS=1: it moves 8 GiB through pipes).
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace clitest;

// Runs a shell pipeline in Dir; $T is torva-cli.
TRunResult Shell(const std::string& Script, const std::string& Dir, const std::string& Input = "") {
    return clitest::Run("sh", {"-c", "T=\"$0\"; " + Script, TORVA_CLI}, Dir, Input);
}

std::string Tree(const std::string& Dir) {
    std::string Text;
    std::vector<std::string> Lines;
    for (const auto& F : std::filesystem::recursive_directory_iterator(Dir))
        Lines.push_back(std::string(F.path().lexically_relative(Dir)) +
                        (F.is_regular_file() ? "=" + ReadFile(F.path()) : "/"));
    std::sort(Lines.begin(), Lines.end());
    for (const auto& L : Lines) Text += L + "\n";
    return Text;
}

// The listing less its first line, which names the archive.
std::string Entries(const std::string& Listing) { return Listing.substr(Listing.find('\n') + 1); }

class CliPipe : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(Dir / "src/a.txt", "alpha alpha alpha alpha\n");
        WriteFile(Dir / "src/sub/b.bin", std::string(70000, 'b') + "PK\x07\x08 inside the data");
        WriteFile(Dir / "src/empty", "");
        ASSERT_EQ(
            clitest::Run("touch", {"-d", "2021-05-06 07:08:10", Dir / "src/a.txt", Dir / "src/sub/b.bin"}).ExitCode, 0);
    }
    TTempDir Dir;
};

// Each writer's archive, once through a pipe and once as a file: the same listing, test
// result, extracted files and cat output.
TEST_F(CliPipe, ReadsWhatZipPythonAndTorvaWriteToPipes) {
    const std::string PythonStream = R"(
import sys, zipfile
class Pipe:
    def __init__(self): self.out = sys.stdout.buffer
    def write(self, b): return self.out.write(b)
    def flush(self): self.out.flush()
with zipfile.ZipFile(Pipe(), "w") as z:
    for name, method in (("src/a.txt", zipfile.ZIP_STORED), ("src/sub/b.bin", zipfile.ZIP_DEFLATED)):
        with open(name, "rb") as f, z.open(zipfile.ZipInfo.from_file(name), "w", force_zip64=method == 0) as w:
            w._compress_type = method
            w.write(f.read())
    z.writestr(zipfile.ZipInfo("src/empty", (2021, 5, 6, 7, 8, 10)), b"")  # a fixed time: written twice
)";
    WriteFile(Dir / "stream.py", PythonStream);
    const std::vector<std::pair<std::string, std::string>> Writers = {
        {"zip -, deflated", "zip -qr - src"},
        {"zip -, stored", "zip -qr0 - src"},
        {"Python on a pipe", "python3 stream.py"},
        {"torva-cli add -", "$T add -r - src"},
        {"torva-cli add -m store -", "$T add -r -m store - src"},
    };
    for (const auto& [Title, Writer] : Writers) {
        ASSERT_EQ(Shell(Writer + " > file.zip", Dir.Path()).ExitCode, 0) << Title;
        const TRunResult FileList = RunCli({"list", "file.zip"}, Dir.Path());
        const TRunResult PipeList = Shell(Writer + " | $T list -", Dir.Path());
        EXPECT_EQ(PipeList.ExitCode, 0) << Title << PipeList.Err;
        EXPECT_EQ(Entries(PipeList.Out), Entries(FileList.Out)) << Title;
        const TRunResult Test = Shell(Writer + " | $T test -", Dir.Path());
        EXPECT_EQ(Test.ExitCode, 0) << Title << Test.Err;
        EXPECT_TRUE(Test.Out.find("OK\tsrc/sub/b.bin\n") != std::string::npos) << Title << Test.Out;
        std::filesystem::remove_all(Dir / "out");
        const TRunResult Extract = Shell(Writer + " | $T extract -q -d out /dev/stdin", Dir.Path());
        EXPECT_EQ(Extract.ExitCode, 0) << Title << Extract.Err;
        EXPECT_EQ(Tree(Dir / "out/src"), Tree(Dir / "src")) << Title;
        EXPECT_EQ(Shell(Writer + " | $T cat - src/sub/b.bin", Dir.Path()).Out, ReadFile(Dir / "src/sub/b.bin"))
            << Title;
        EXPECT_EQ(Shell(Writer + " | $T extract -p - 'src/*.txt'", Dir.Path()).Out, ReadFile(Dir / "src/a.txt"))
            << Title;
    }
}

TEST_F(CliPipe, WhatAddWritesToAPipeIsReadByUnzipPythonAnd7z) {
    for (const char* Method : {"deflate", "store"}) {
        ASSERT_EQ(Shell(std::string("$T add -r -m ") + Method + " - src | cat > out.zip", Dir.Path()).ExitCode, 0);
        const TRunResult Unzip = clitest::Run("unzip", {"-t", "out.zip"}, Dir.Path());
        EXPECT_EQ(Unzip.ExitCode, 0) << Unzip.Out;
        const TRunResult SevenZip = clitest::Run("7z", {"t", "out.zip"}, Dir.Path());
        EXPECT_EQ(SevenZip.ExitCode, 0) << SevenZip.Out;
        // Names, modes, data, and the times the files were given (DOS time, local).
        EXPECT_EQ(Python("import sys, zipfile, stat\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "assert z.testzip() is None\n"
                         "for i in z.infolist():\n"
                         "    t = i.date_time if i.filename.endswith(('.txt', '.bin')) else ''\n"
                         "    print(i.filename, stat.filemode(i.external_attr >> 16), len(z.read(i)), t)\n",
                         {Dir / "out.zip"}),
                  "src/ drwxr-xr-x 0 \n"
                  "src/a.txt -rw-r--r-- 24 (2021, 5, 6, 7, 8, 10)\n"
                  "src/empty -rw-r--r-- 0 \n"
                  "src/sub/ drwxr-xr-x 0 \n"
                  "src/sub/b.bin -rw-r--r-- 70020 (2021, 5, 6, 7, 8, 10)\n")
            << Method;
    }
    // Standard output as a terminal gets no archive.
    const TRunResult Terminal =
        clitest::Run("script", {"-qec", std::string(TORVA_CLI) + " add - " + (Dir / "src/a.txt"), "/dev/null"});
    EXPECT_NE(Terminal.Out.find("standard output is a terminal"), std::string::npos) << Terminal.Out;
}

TEST_F(CliPipe, DamagedOrForeignInputIsNamed) {
    ASSERT_EQ(clitest::Run("zip", {"-qr", "z.zip", "src"}, Dir.Path()).ExitCode, 0);
    // One byte of b.bin's stored data changed: test names it with both CRCs.
    Python(
        "import sys\nb = bytearray(open(sys.argv[1], 'rb').read())\nb[b.find(b'bbbb') + 100] ^= 1\n"
        "open(sys.argv[1], 'wb').write(b)\n",
        {Dir / "z.zip"});
    ASSERT_EQ(clitest::Run("zip", {"-q0", "s.zip", "src/sub/b.bin"}, Dir.Path()).ExitCode, 0);
    Python(
        "import sys\nb = bytearray(open(sys.argv[1], 'rb').read())\nb[b.find(b'bbbb') + 100] ^= 1\n"
        "open(sys.argv[1], 'wb').write(b)\n",
        {Dir / "s.zip"});
    const TRunResult Damaged = Shell("$T test - < s.zip", Dir.Path());
    EXPECT_EQ(Damaged.ExitCode, 1);
    EXPECT_NE(Damaged.Err.find("torva-cli: src/sub/b.bin: CRC-32 mismatch: stored "), std::string::npos) << Damaged.Err;
    const TRunResult NoZip = Shell("echo hello | $T list -", Dir.Path());
    EXPECT_EQ(NoZip.ExitCode, 2);
    EXPECT_NE(NoZip.Err.find("torva-cli: standard input: "), std::string::npos) << NoZip.Err;
    const TRunResult Empty = Shell("$T test - < /dev/null", Dir.Path());
    EXPECT_EQ(Empty.ExitCode, 2);
    EXPECT_NE(Empty.Err.find("standard input: Not a ZIP archive"), std::string::npos) << Empty.Err;
}

// A 4 GiB entry (over the 32-bit sizes: Zip64 in the descriptor and the directory) made on
// the fly from a sparse file, through pipes into list and extract -p; the peak memory of
// each torva-cli stays small.
TEST_F(CliPipe, FourGigabytesPassInBoundedMemory) {
    if (!std::getenv("TORVA_LARGE_TESTS")) GTEST_SKIP() << "set TORVA_LARGE_TESTS=1 to move 8 GiB through pipes";
    const std::string Driver = R"(
import os, resource, subprocess, sys
cli, big = sys.argv[1], sys.argv[2]
size = (4 << 30) + 12345
with open(big, "wb") as f: f.truncate(size)
peaks = []
def pipeline(reader):
    add = subprocess.Popen([cli, "add", "-m", "store", "-", big], stdout=subprocess.PIPE)
    read = subprocess.Popen([cli] + reader, stdin=add.stdout, stdout=subprocess.PIPE)
    add.stdout.close()
    out, counted = b"", 0
    while True:
        block = read.stdout.read(1 << 20)
        if not block: break
        counted += len(block)
        if len(out) < 4096: out += block[:4096]
    for p in (add, read):
        _, status, usage = os.wait4(p.pid, 0)
        assert os.waitstatus_to_exitcode(status) == 0, (reader, status)
        peaks.append(usage.ru_maxrss)
    return out, counted
listing, _ = pipeline(["list", "-"])
assert b"%10d" % size in listing or str(size).encode() in listing, listing
_, extracted = pipeline(["extract", "-p", "-"])
assert extracted == size, extracted
os.remove(big)
print(max(peaks))
)";
    const std::string Peak = Python(Driver, {TORVA_CLI, Dir / "big.bin"});
    ASSERT_FALSE(Peak.empty());
    EXPECT_LT(std::stol(Peak), 64 * 1024) << "peak resident set in KiB: " << Peak;
}

}  // namespace
