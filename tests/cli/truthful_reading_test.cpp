// What the commands say about an entry: its method by name with a mark for encryption, a
// local header that names it otherwise, a folder entry whose fields are damaged, the comment
// as the bytes it is.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

using namespace clitest;

namespace {

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// One stored entry per method number (the data is no real data of those methods: list reads
// only the directory), one of them marked encrypted.
TEST(CliTruth, ListNamesEveryMethodAndMarksEncryption) {
    TTempDir Dir;
    const std::string Archive = Dir / "methods.zip";
    Python(R"(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ("m000", "m009", "m012", "m014", "m093", "m095", "m098", "m077", "enc0"):
        z.writestr(zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8)), b"x")
data = bytearray(open(sys.argv[1], "rb").read())
for sig, skip, method_at, flags_at in ((b"PK\3\4", 30, 8, 6), (b"PK\1\2", 46, 10, 8)):
    pos = data.find(sig)
    while pos >= 0:
        name = bytes(data[pos + skip:pos + skip + 4])
        if name.startswith(b"m"):
            struct.pack_into("<H", data, pos + method_at, int(name[1:]))
        else:
            struct.pack_into("<H", data, pos + flags_at, 1)
        pos = data.find(sig, pos + 1)
open(sys.argv[1], "wb").write(data)
)",
           {Archive});
    TRunResult R = RunCli({"list", Archive});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    for (const char* Row : {"Stored  2021", "Defl64  2021", "BZip2   2021", "LZMA    2021", "Zstd    2021",
                            "XZ      2021", "PPMd    2021", "Unk:077 2021", "Stored* 2021"})
        EXPECT_TRUE(Contains(R.Out, Row)) << Row << "\n" << R.Out;
}

// A local header whose name differs from the central record's: test fails the entry with
// the reason, extract writes it under the central name and warns, cat too; all exit 1.
TEST(CliTruth, LocalNameThatDiffersIsReportedAndTheCentralNameUsed) {
    TTempDir Dir;
    const std::string Archive = Dir / "names.zip";
    Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("good.txt", b"fine")
    z.writestr("central.txt", b"named twice")
data = bytearray(open(sys.argv[1], "rb").read())
pos = data.find(b"central.txt")  # the local header's copy comes first
data[pos:pos + 11] = b"local--.txt"
open(sys.argv[1], "wb").write(data)
)",
           {Archive});
    TRunResult Test = RunCli({"test", Archive});
    EXPECT_EQ(Test.ExitCode, 1);
    EXPECT_TRUE(Contains(Test.Err, "central.txt: the local header names it local--.txt")) << Test.Err;
    EXPECT_TRUE(Contains(Test.Out, "OK\tgood.txt")) << Test.Out;
    TRunResult Extract = RunCli({"extract", Archive, "-d", Dir / "out"});
    EXPECT_EQ(Extract.ExitCode, 1);
    EXPECT_TRUE(Contains(Extract.Err, "warning: central.txt: the local header names it local--.txt")) << Extract.Err;
    EXPECT_EQ(ReadFile(Dir / "out/central.txt"), "named twice");
    EXPECT_FALSE(Exists(Dir / "out/local--.txt"));
    TRunResult Cat = RunCli({"cat", Archive, "central.txt"});
    EXPECT_EQ(Cat.ExitCode, 1);
    EXPECT_EQ(Cat.Out, "named twice");
    EXPECT_TRUE(Contains(Cat.Err, "warning: central.txt: the local header names it local--.txt")) << Cat.Err;
}

// Folder entries are held to their fields as files are: a folder whose CRC-32 or size is
// damaged fails the test and is not made by extract; a sound one passes and is made.
TEST(CliTruth, DamagedFolderEntriesFailTestAndExtractAlike) {
    TTempDir Dir;
    const std::string Archive = Dir / "folders.zip";
    Python(R"(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ("sound/", "badcrc/", "badsize/"):
        i = zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8))
        i.external_attr = (0o40755 << 16) | 0x10
        z.writestr(i, b"")
data = bytearray(open(sys.argv[1], "rb").read())
for name, local_at, central_at, value in ((b"badcrc/", 14, 16, 0x12345678), (b"badsize/", 22, 24, 5)):
    for sig, at in ((b"PK\3\4", local_at), (b"PK\1\2", central_at)):
        pos = data.find(sig)
        while pos >= 0:
            start = pos + (30 if sig == b"PK\3\4" else 46)
            if data[start:start + len(name)] == name:
                struct.pack_into("<I", data, pos + at, value)
            pos = data.find(sig, pos + 1)
open(sys.argv[1], "wb").write(data)
)",
           {Archive});
    TRunResult Test = RunCli({"test", Archive});
    EXPECT_EQ(Test.ExitCode, 1);
    EXPECT_TRUE(Contains(Test.Out, "OK\tsound/")) << Test.Out;
    for (const char* Name : {"badcrc/", "badsize/"}) EXPECT_TRUE(Contains(Test.Err, Name)) << Name << Test.Err;
    TRunResult Extract = RunCli({"extract", Archive, "-d", Dir / "out"});
    EXPECT_EQ(Extract.ExitCode, 1);
    EXPECT_TRUE(Exists(Dir / "out/sound"));
    EXPECT_FALSE(Exists(Dir / "out/badcrc"));
    EXPECT_FALSE(Exists(Dir / "out/badsize"));
    EXPECT_TRUE(Contains(Extract.Err, "skipped badcrc/: CRC-32 mismatch: stored 12345678, computed 00000000"))
        << Extract.Err;
}

// The comment is the bytes given: no line end added, a NUL kept, shown whole by comment and
// by list --json (where CR LF stays CR LF).
TEST(CliTruth, CommentsAreTheBytesGiven) {
    TTempDir Dir;
    const std::string Archive = Dir / "c.zip";
    ASSERT_EQ(RunCli({"new", Archive}).ExitCode, 0);
    WriteFile(Dir / "comment.bin", std::string("one\r\ntwo\0three", 14));
    ASSERT_EQ(RunCli({"comment", Archive, "--file", Dir / "comment.bin"}).ExitCode, 0);
    EXPECT_EQ(Python("import zipfile,sys; print(repr(zipfile.ZipFile(sys.argv[1]).comment))", {Archive}),
              "b'one\\r\\ntwo\\x00three'\n");
    EXPECT_EQ(RunCli({"comment", Archive}).Out, "one\ntwo\\x00three\n");
    EXPECT_TRUE(Contains(RunCli({"list", "--json", Archive}).Out, R"("comment": "one\r\ntwo\u0000three")"));
    ASSERT_EQ(RunCli({"comment", Archive, "--set", "plain"}).ExitCode, 0);
    EXPECT_EQ(Python("import zipfile,sys; print(repr(zipfile.ZipFile(sys.argv[1]).comment))", {Archive}), "b'plain'\n");
}

}  // namespace
