// cat into a file opened for appending (">>"): the data streams to the file's end, and an
// entry whose data turns out short leaves the file as it was.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

using namespace clitest;

namespace {

TEST(CliCatAppend, StreamsToTheEndAndLeavesTheFileAsItWasOnShortData) {
    TTempDir Dir;
    Python(R"(
import sys, zipfile, struct
data = bytes(range(256)) * 400
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("good.bin", data)
    z.writestr("short.bin", data)
b = bytearray(open(sys.argv[1], "rb").read())
# short.bin states one byte more than its data holds: inflation ends early.
c = b.rfind(b"PK\x01\x02")
l = struct.unpack_from("<I", b, c + 42)[0]
for at in (l + 22, c + 24):
    struct.pack_into("<I", b, at, len(data) + 1)
open(sys.argv[1], "wb").write(b)
)",
           {Dir / "a.zip"});
    std::string Data;
    for (int I = 0; I < 400; ++I)
        for (int B = 0; B < 256; ++B) Data += static_cast<char>(B);

    WriteFile(Dir / "out", "head\n");
    const std::string Cli = TORVA_CLI;
    TRunResult Good = clitest::Run("sh", {"-c", "\"$0\" cat a.zip good.bin >> out", Cli}, Dir.Path());
    EXPECT_EQ(Good.ExitCode, 0) << Good.Err;
    EXPECT_EQ(ReadFile(Dir / "out"), "head\n" + Data);

    TRunResult Short = clitest::Run("sh", {"-c", "\"$0\" cat a.zip short.bin >> out", Cli}, Dir.Path());
    EXPECT_EQ(Short.ExitCode, 1);
    EXPECT_NE(Short.Err.find("short.bin: size mismatch: stored 102401 bytes, read 102400"), std::string::npos)
        << Short.Err;
    EXPECT_EQ(ReadFile(Dir / "out"), "head\n" + Data);
}

}  // namespace
