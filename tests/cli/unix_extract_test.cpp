// torva-cli extract and what entries made on Unix record: links that would lead outside,
// chains of links, an entry through a link, a file and a folder of one name, setuid and
// world-writable modes, the Unicode Path name and DOS times in another time zone.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace clitest;

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Writes an archive of Unix-made entries: (name, data, mode) each, in this order. A mode of
// 0 is put into the central header afterwards (zipfile would write 0600 instead).
void UnixArchive(const std::string& Path, const std::string& Entries) {
    Python(R"(
import struct, sys, zipfile
zero = []
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, data, mode in )" +
               Entries + R"(:
        info = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
        info.create_system = 3
        info.external_attr = (mode << 16) | (0x10 if name.endswith("/") else 0)
        z.writestr(info, data)
        if mode == 0:
            zero.append(name.encode())
data = bytearray(open(sys.argv[1], "rb").read())
for name in zero:
    at = data.find(b"PK\x01\x02")
    while data[at + 46:at + 46 + len(name)] != name:
        at = data.find(b"PK\x01\x02", at + 1)
    struct.pack_into("<I", data, at + 38, 0)
open(sys.argv[1], "wb").write(data)
)",
           {Path});
}

mode_t ModeOf(const std::string& Path) {
    struct stat St {};
    EXPECT_EQ(::lstat(Path.c_str(), &St), 0) << Path;
    return St.st_mode;
}

// Nothing below Box but Inside and its contents.
void ExpectOnly(const std::string& Box, const std::string& Inside) {
    for (const auto& Item : fs::directory_iterator(Box))
        EXPECT_EQ(Item.path().filename().string(), Inside) << "written outside the folder";
}

}  // namespace

// Links are made only when they and their targets stay inside the folder, checked against
// the links that are there; the others are skipped, counted and named.
TEST(CliUnixExtract, LinksThatLeadOutsideAreSkipped) {
    TTempDir Dir;
    const std::string Archive = Dir / "links.zip";
    UnixArchive(Archive, R"([
        ("etc", "/etc", 0o120777),
        ("up", "..", 0o120777),
        ("deep/up", "../../x", 0o120777),
        ("chain1", "chain2/x", 0o120777),
        ("chain2", "../outside", 0o120777),
        ("viapre", "pre/passwd", 0o120777),
        ("ok", "deep/file.txt", 0o120777),
        ("deep/file.txt", "inside", 0o100644),
        ("deep/self", "../ok", 0o120777),
    ])");
    fs::create_directories(Dir / "box/out");
    fs::create_directories(Dir / "outside");
    // A link that is already there and leads outside: what leads through it leads outside.
    fs::create_directory_symlink(Dir / "outside", Dir / "box/out/pre");
    const TRunResult R = RunCli({"extract", Archive, "-d", Dir / "box/out"});
    EXPECT_EQ(R.ExitCode, 1);
    for (const char* Name :
         {"etc -> /etc", "up -> ..", "deep/up -> ../../x", "chain2 -> ../outside", "viapre -> pre/passwd"})
        EXPECT_TRUE(Contains(R.Err, std::string("the link ") + Name + " leads outside the folder")) << R.Err;
    EXPECT_TRUE(Contains(R.Err, "5 entries were not extracted: the name or the link leads outside")) << R.Err;
    ExpectOnly(Dir / "box", "out");
    EXPECT_TRUE(fs::is_empty(Dir / "outside"));
    for (const char* Name : {"etc", "up", "deep/up", "chain2", "viapre"})
        EXPECT_FALSE(Exists(Dir / ("box/out/" + std::string(Name)))) << Name;
    // Inside: made as links, also the one to a name that stays inside but does not exist.
    EXPECT_EQ(fs::read_symlink(Dir / "box/out/ok"), "deep/file.txt");
    EXPECT_EQ(fs::read_symlink(Dir / "box/out/deep/self"), "../ok");
    EXPECT_EQ(fs::read_symlink(Dir / "box/out/chain1"), "chain2/x");
    EXPECT_EQ(ReadFile(Dir / "box/out/ok"), "inside");
}

// An entry behind a link of the same archive goes into a real folder: links come last, so
// the link finds the folder there and is not made; a second run refuses the way through.
TEST(CliUnixExtract, NothingIsWrittenThroughALink) {
    TTempDir Dir;
    const std::string Archive = Dir / "through.zip";
    fs::create_directories(Dir / "outside");
    UnixArchive(Archive, R"([
        ("d", "sub", 0o120777),
        ("d/evil.txt", "e", 0o100644),
        ("x", "a file named x", 0o100644),
        ("x/y.txt", "needs x as a folder", 0o100644),
        ("good.txt", "good", 0o100644),
    ])");
    const TRunResult R = RunCli({"extract", Archive, "-d", Dir / "out"});
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(Dir / "out/d")));
    EXPECT_EQ(ReadFile(Dir / "out/d/evil.txt"), "e");
    EXPECT_TRUE(Contains(R.Err, "skipped d: ")) << R.Err;
    EXPECT_TRUE(Contains(R.Err, "skipped x/y.txt: cannot open folder x/: Not a directory")) << R.Err;
    EXPECT_EQ(ReadFile(Dir / "out/x"), "a file named x");
    EXPECT_EQ(ReadFile(Dir / "out/good.txt"), "good");

    // The link made first, by an earlier extraction of the link alone.
    const std::string Second = Dir / "second";
    ASSERT_EQ(RunCli({"extract", Archive, "-d", Second, "d"}).ExitCode, 0);
    ASSERT_TRUE(fs::is_symlink(Second + "/d"));
    fs::create_directories(Second + "/sub");
    const TRunResult Again = RunCli({"extract", Archive, "-d", Second, "d/evil.txt", "-o"});
    EXPECT_EQ(Again.ExitCode, 1);
    EXPECT_TRUE(Contains(Again.Err, "the folder d/ is a symbolic link")) << Again.Err;
    EXPECT_FALSE(Exists(Second + "/sub/evil.txt"));
}

// The permission bits less the umask, never setuid, setgid or sticky; entries without a mode
// (or not made on Unix) get the defaults.
TEST(CliUnixExtract, ModesAreMaskedAndNeverSpecial) {
    TTempDir Dir;
    const std::string Archive = Dir / "modes.zip";
    UnixArchive(Archive, R"([
        ("suid", "s", 0o104755),
        ("sgid", "g", 0o102775),
        ("sticky/", "", 0o041777),
        ("world", "w", 0o100666),
        ("nomode", "n", 0),
        ("ro", "r", 0o100444),
    ])");
    for (const auto& [Umask, Expected] : std::vector<std::pair<std::string, std::vector<mode_t>>>{
             {"022", {0755, 0755, 0755, 0644, 0644, 0444}}, {"077", {0700, 0700, 0700, 0600, 0600, 0400}}}) {
        SCOPED_TRACE("umask " + Umask);
        const std::string Out = Dir / ("out" + Umask);
        const TRunResult R = clitest::Run(
            "/bin/sh", {"-c", "umask " + Umask + " && exec \"$0\" extract \"$1\" -d \"$2\"", TORVA_CLI, Archive, Out});
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const char* Names[] = {"suid", "sgid", "sticky", "world", "nomode", "ro"};
        for (size_t I = 0; I < 6; ++I) EXPECT_EQ(ModeOf(Out + "/" + Names[I]) & 07777, Expected[I]) << Names[I];
    }
}

// The Unicode Path field names the file when its CRC-32 matches the stored name.
TEST(CliUnixExtract, UnicodePathNamesTheFileWhenItMatches) {
    TTempDir Dir;
    const std::string Archive = Dir / "unicode.zip";
    // zipfile stores non-ASCII names as UTF-8: the code page 437 bytes are put in afterwards.
    Python(R"(
import sys, struct, zipfile, zlib
def up(stored, name, crc=None):
    crc = zlib.crc32(stored) if crc is None else crc
    data = b"\x01" + struct.pack("<I", crc) + name.encode("utf-8")
    return struct.pack("<HH", 0x7075, len(data)) + data
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for stored, name, crc, text in ((b"Gr\x81\xe1e.txt", "Grüße.txt", None, b"greetings"),
                                    (b"stale.txt", "other.txt", 12345, b"kept its name")):
        info = zipfile.ZipInfo("0" * len(stored) if stored[2] > 127 else stored.decode(), date_time=(2021, 3, 4, 5, 6, 8))
        info.extra = up(stored, name, crc)
        z.writestr(info, text)
data = open(sys.argv[1], "rb").read().replace(b"000000000", b"Gr\x81\xe1e.txt")
open(sys.argv[1], "wb").write(data)
)",
           {Archive});
    const TRunResult R = RunCli({"extract", Archive, "-d", Dir / "out"});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(ReadFile(Dir / "out/Grüße.txt"), "greetings");
    EXPECT_EQ(ReadFile(Dir / "out/stale.txt"), "kept its name");
    EXPECT_FALSE(Exists(Dir / "out/other.txt"));
    // A listing shows and selects by the same names.
    const struct {
        std::vector<std::string> Patterns;
        std::string Names;
    } Lists[] = {{{}, std::string("Grüße.txt\0stale.txt\0", 22)},
                 {{"Grüße.txt"}, std::string("Grüße.txt\0", 12)},
                 {{"G*"}, std::string("Grüße.txt\0", 12)},
                 {{"-x", "G*"}, std::string("stale.txt\0", 10)}};
    for (const auto& L : Lists) {
        std::vector<std::string> Args = {"list", "-0", Archive};
        Args.insert(Args.end(), L.Patterns.begin(), L.Patterns.end());
        const TRunResult Listed = RunCli(Args);
        EXPECT_EQ(Listed.ExitCode, 0) << Listed.Err;
        EXPECT_EQ(Listed.Out, L.Names) << (L.Patterns.empty() ? "" : L.Patterns.back());
    }
}

// Without an extended timestamp the DOS time is local time, as unzip takes it, in any zone;
// list --json gives the mode, the UTC time and the bytes of a name that is no UTF-8.
TEST(CliUnixExtract, DosTimesAreLocalAndJsonTellsModeTimeAndBytes) {
    TTempDir Dir;
    WriteFile(Dir / "a.txt", "a");
    ASSERT_EQ(clitest::Run("touch", {"-d", "@1614834367", Dir / "a.txt"}).ExitCode, 0);
    ASSERT_EQ(clitest::Run("zip", {"-qX", "dos.zip", "a.txt"}, Dir.Path()).ExitCode, 0);  // -X: no extra fields
    for (const std::string Zone : {"UTC", "America/New_York"}) {
        const std::string Env = "TZ=" + Zone;
        ASSERT_EQ(
            clitest::Run("env", {Env, "unzip", "-q", "dos.zip", "-d", "u" + Zone.substr(0, 3)}, Dir.Path()).ExitCode,
            0);
        ASSERT_EQ(clitest::Run("env", {Env, TORVA_CLI, "extract", "dos.zip", "-d", "t" + Zone.substr(0, 3)}, Dir.Path())
                      .ExitCode,
                  0);
        struct stat Unzip {
        }, Mine{};
        ASSERT_EQ(::stat((Dir / ("u" + Zone.substr(0, 3) + "/a.txt")).c_str(), &Unzip), 0);
        ASSERT_EQ(::stat((Dir / ("t" + Zone.substr(0, 3) + "/a.txt")).c_str(), &Mine), 0);
        EXPECT_EQ(Mine.st_mtime, Unzip.st_mtime) << Zone;
    }

    ASSERT_EQ(clitest::Run("zip", {"-q", "ut.zip", "a.txt"}, Dir.Path()).ExitCode, 0);
    const TRunResult Json = RunCli({"list", "--json", Dir / "ut.zip"});
    EXPECT_TRUE(Contains(Json.Out, "\"unix_time\": 1614834367")) << Json.Out;
    EXPECT_TRUE(Contains(Json.Out, "\"mode\": " + std::to_string(ModeOf(Dir / "a.txt")))) << Json.Out;
    // Without an exact time the DOS time, read as local time, is the time on disk.
    const TRunResult Dos = RunCli({"list", "--json", Dir / "dos.zip"});
    EXPECT_TRUE(Contains(Dos.Out, "\"unix_time\": 1614834368")) << Dos.Out;

    // The byte 0x81 of a name that is no UTF-8 is code page 437's u-umlaut, and the bytes come
    // with name_bytes; the UTF-8 name of U+0081 is that character.
    Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("\u0081.txt", "a code point")
    z.writestr("11111", "a byte")
data = open(sys.argv[1], "rb").read().replace(b"11111", b"\x81.txt")
open(sys.argv[1], "wb").write(data)
)",
           {Dir / "names.zip"});
    const TRunResult Names = RunCli({"list", "--json", Dir / "names.zip"});
    EXPECT_TRUE(Contains(Names.Out, "\"name\": \"\xc2\x81.txt\", \"size\"")) << Names.Out;
    EXPECT_TRUE(Contains(Names.Out, "\"name\": \"\xC3\xBC.txt\", \"name_bytes\": \"812e747874\"")) << Names.Out;
}
