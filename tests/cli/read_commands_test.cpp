// list, info, test, cat, and the conventions every command follows (usage errors, files
// that are missing or no archive), through the real binary.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace clitest;

namespace {

// The match is literal and case-sensitive and may start anywhere, so callers put a leading space
// or a closing newline into Part where it must end at a column or line boundary.
bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

TEST(CliList, ShowsEveryEntryInCentralDirectoryOrder) {
    TTempDir Dir;
    TRunResult R = RunCli({"list", Fixture(Dir, "basic")});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // The columns are size, packed size, space saved, method, date, CRC-32 and name. A stored
    // entry saves nothing, so 5 of 5 bytes gives 0%. The closing newline makes the name the last
    // thing on the line.
    EXPECT_TRUE(Contains(R.Out, "         5          5    0%  Stored  2021-03-04 05:06:08  8F2890A2  b.txt\n"))
        << R.Out;
    // 25 of 1200 bytes is 2.08%, so 97.92% is saved and the listing rounds it to 98%.
    EXPECT_TRUE(Contains(R.Out, "      1200         25   98%  Defl:N  2021-03-04 05:06:08  5DB0F92E  docs/a.txt\n"))
        << R.Out;
    // The space before and the newline after each name keep " docs/\n" from matching the line of
    // docs/a.txt. A name that is not found gives npos, the largest value, so a missing docs/ or
    // docs/a.txt fails the comparisons; a missing b.txt is caught by the check of its full line
    // above.
    const size_t Docs = R.Out.find(" docs/\n"), A = R.Out.find(" docs/a.txt\n"), B = R.Out.find(" b.txt\n");
    ASSERT_NE(Docs, std::string::npos);
    EXPECT_LT(Docs, A);
    EXPECT_LT(A, B);
    // The folder docs/ counts as an entry beside the two files.
    EXPECT_TRUE(Contains(R.Out, "3 entries\n")) << R.Out;
}

// The JSON is checked against Python's own reading of the same archive.
TEST(CliList, JsonAgreesWithPythonZipfile) {
    TTempDir Dir;
    const std::string Archive = Fixture(Dir, "basic");
    TRunResult R = RunCli({"list", "--json", Archive});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    WriteFile(Dir / "out.json", R.Out);
    // A failed assert ends the script before it prints "ok", so the comparison fails too. The
    // first 19 characters of "modified" are checked against the stored date; the whole text, with
    // its zone offset, is then rebuilt from "unix_time". That second check needs Python and
    // torva-cli to run in the same local time zone.
    EXPECT_EQ(Python(R"(
import datetime, json, sys, zipfile
doc = json.load(open(sys.argv[1], encoding="utf-8"))
z = zipfile.ZipFile(sys.argv[2])
assert doc["archive"] == sys.argv[2], doc["archive"]
assert doc["comment"] == z.comment.decode(), doc["comment"]
assert len(doc["entries"]) == len(z.infolist())
for i, (e, info) in enumerate(zip(doc["entries"], z.infolist())):
    assert e["index"] == i
    assert e["name"] == info.filename, e
    assert e["size"] == info.file_size and e["packed"] == info.compress_size, e
    assert e["method"] == info.compress_type, e
    assert e["crc"] == "%08X" % info.CRC, e
    assert e["modified"][:19] == "%04d-%02d-%02dT%02d:%02d:%02d" % info.date_time, e
    assert e["modified"] == datetime.datetime.fromtimestamp(e["unix_time"]).astimezone().isoformat(), e
    assert e["attributes"] == info.external_attr, e
    assert e["encrypted"] is False
    assert e["directory"] == info.is_dir(), e
    assert e["comment"] == info.comment.decode(), e
    assert e["offset"] == info.header_offset, e
print("ok")
)",
                     {Dir / "out.json", Archive}),
              "ok\n");
}

// A document of many entries is written in pieces as it is made: it stays one valid document.
TEST(CliList, JsonOfManyEntriesIsOneDocument) {
    TTempDir Dir;
    const std::string Archive = Dir / "many.zip";
    // Names go round ten folders, from folder00/entry-with-a-longer-name-00000.txt on. Each is 43
    // characters long, so the names alone add about 129,000 characters to the document.
    Python(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for i in range(3000): z.writestr('folder%02d/entry-with-a-longer-name-%05d.txt' % (i % 10, i), str(i))\n",
        {Archive});
    TRunResult R = RunCli({"list", "--json", Archive});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // This guards the premise of the test: the document must exceed 196,608 bytes, about 66 for
    // each of the 3000 entries. If the names were shortened, the output could become too small to
    // show anything about joining pieces.
    ASSERT_GT(R.Out.size(), 3u * 64 * 1024);
    WriteFile(Dir / "out.json", R.Out);
    // A comma lost or doubled between two pieces makes json.load raise, and nothing is printed.
    // Comparing names and indexes in order also catches an entry that is dropped, repeated or
    // moved.
    EXPECT_EQ(Python("import json, sys, zipfile\n"
                     "doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                     "names = [i.filename for i in zipfile.ZipFile(sys.argv[2]).infolist()]\n"
                     "print([e['name'] for e in doc['entries']] == names, [e['index'] for e in doc['entries']] == "
                     "list(range(3000)))\n",
                     {Dir / "out.json", Archive}),
              "True True\n");
}

TEST(CliList, JsonEscapesNamesAndKeepsBytesThatAreNoUtf8) {
    TTempDir Dir;
    TRunResult R = RunCli({"list", "--json", Fixture(Dir, "oddnames")});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // No UTF-8 flag and no valid UTF-8: code page 437 (byte E9 is U+0398), the bytes beside it.
    EXPECT_TRUE(Contains(R.Out, "\"name\": \"caf\xCE\x98.txt\", \"name_bytes\": \"636166e92e747874\"")) << R.Out;
    EXPECT_TRUE(Contains(R.Out, "\"name\": \"\xC3\xBC.txt\"")) << R.Out;  // valid UTF-8 unchanged
    // In the raw literal the backslashes are real characters: the JSON must hold the quote as \"
    // and the tab as \t, not the bare characters.
    EXPECT_TRUE(Contains(R.Out, R"("name": "say \"hi\"\t.txt")")) << R.Out;
    WriteFile(Dir / "out.json", R.Out);
    EXPECT_EQ(
        Python("import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
               "print([e['name'] for e in d['entries']] == ['caf\\u0398.txt', '\\u00fc.txt', 'say \"hi\"\\t.txt'])",
               {Dir / "out.json"}),
        "True\n");
}

// Every text of the JSON reads back to its exact bytes: as UTF-8, or from the "_bytes"
// member that comes with a text that is no valid UTF-8 (the byte 0x81 and the character
// U+0081 both read "\u0081").
TEST(CliList, JsonTextsGiveBackTheirBytes) {
    TTempDir Dir;
    // The byte E9 followed by a dot is no valid UTF-8, so the "archive" member is put to the same
    // test as the names and comments.
    const std::string Archive = Dir / "caf\xE9.zip";
    // zipfile encodes names itself and cannot be given the raw byte 81, so the entry is written as
    // "11111" and patched afterwards. Both names are five bytes long, which keeps every length and
    // offset right, and replace() changes the local header and the central directory alike. The
    // printed line is the expected hex: archive name, archive comment, then name and comment of
    // each entry, with an empty field for an empty comment.
    const std::string Expected = Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.comment = b"\x81 archive"
    z.writestr("\u0081.txt", "a code point")
    i = zipfile.ZipInfo("11111")
    i.comment = b"\xff\xfe"
    z.writestr(i, "a byte")
    j = zipfile.ZipInfo("plain")
    j.comment = "\u00e9".encode()
    z.writestr(j, "")
data = open(sys.argv[1], "rb").read().replace(b"11111", b"\x81.txt")
open(sys.argv[1], "wb").write(data)
print(" ".join(x.hex() for x in [sys.argv[1].encode("utf-8", "surrogateescape"), b"\x81 archive",
      "\u0081.txt".encode(), b"", b"\x81.txt", b"\xff\xfe", b"plain", "\u00e9".encode()]))
)",
                                        {Archive});
    TRunResult R = RunCli({"list", "--json", Archive});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    WriteFile(Dir / "out.json", R.Out);
    // raw() takes the "_bytes" member where there is one and otherwise encodes the text as UTF-8.
    // The order of the texts must stay that of the script above, as the two hex lines are compared
    // whole.
    EXPECT_EQ(Python(R"(
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
def raw(o, k):
    return bytes.fromhex(o[k + "_bytes"]) if k + "_bytes" in o else o[k].encode("utf-8")
texts = [raw(doc, "archive"), raw(doc, "comment")]
for e in doc["entries"]:
    texts += [raw(e, "name"), raw(e, "comment")]
print(" ".join(t.hex() for t in texts))
)",
                     {Dir / "out.json"}),
              Expected);
    // The comment bytes FF FE are shown as the characters of the same numbers, and the exact bytes
    // follow in lower-case hex.
    EXPECT_TRUE(Contains(R.Out, R"("comment": "\u00ff\u00fe", "comment_bytes": "fffe")")) << R.Out;
}

// A date that cannot exist is no error of the archive: both forms of the listing still exit with 0
// and only the date field tells of it.
TEST(CliList, ImpossibleStoredDateIsNullInJsonAndMarkedInText) {
    TTempDir Dir;
    const std::string Archive = Fixture(Dir, "baddate");
    TRunResult Json = RunCli({"list", "--json", Archive});
    ASSERT_EQ(Json.ExitCode, 0) << Json.Err;
    EXPECT_TRUE(Contains(Json.Out, R"("modified": null)")) << Json.Out;
    TRunResult Text = RunCli({"list", Archive});
    ASSERT_EQ(Text.ExitCode, 0) << Text.Err;
    EXPECT_TRUE(Contains(Text.Out, "(invalid date)")) << Text.Out;
}

TEST(CliInfo, ShowsCountsSizesCommentAndCentralDirectory) {
    TTempDir Dir;
    const std::string Archive = Fixture(Dir, "basic");
    TRunResult R = RunCli({"info", Archive});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // The expected lines are computed from the archive's own end record, so they stay right if the
    // fixture changes size. The directory's size and offset are the two little-endian 32-bit
    // fields at bytes 12 and 16 of that record. Both lines must appear in the output one right
    // after the other.
    const std::string Layout = Python(R"(
import sys, struct
d = open(sys.argv[1], "rb").read()
e = d.rfind(b"PK\x05\x06")
size, offset = struct.unpack_from("<II", d, e + 12)
print("Central directory: %d bytes at offset %d" % (size, offset))
print("End of central directory: at offset %d" % e)
)",
                                      {Archive});
    EXPECT_TRUE(Contains(R.Out, Layout)) << R.Out << Layout;
    EXPECT_TRUE(Contains(R.Out, "Entries: 3 (2 files, 1 folder)\n")) << R.Out;
    // 1200 + 5 bytes of data; the packed total below is 25 + 5. The packed line is matched without
    // its end, so more text may follow the number.
    EXPECT_TRUE(Contains(R.Out, "Total size: 1205 bytes\n")) << R.Out;
    EXPECT_TRUE(Contains(R.Out, "Total packed size: 30 bytes")) << R.Out;
    // Each line of the archive comment is indented by two spaces, not just the first.
    EXPECT_TRUE(Contains(R.Out, "  first line\n  second line\n")) << R.Out;
}

// Data put in front without fixing the offsets, and a count that wrapped at 65536: info says
// how the archive was read; list and test see every entry.
TEST(CliInfo, SaysWhenOffsetsAreShiftedOrTheCountWrapped) {
    TTempDir Dir;
    const std::string Shifted = Dir / "shifted.zip", Wrapped = Dir / "wrapped.zip";
    // The first archive is built in memory, so its offsets count from its own start; the script
    // put before it is 10 + 7 = 17 bytes that they leave out. The second has 65,538 empty entries,
    // and 65,538 - 65,536 = 2 is what a 16-bit count keeps. The directory's size and offset are
    // copied from the Zip64 record into the new end record, so that only the count is misleading.
    Python(R"(
import io, struct, sys, zipfile
b = io.BytesIO()
with zipfile.ZipFile(b, "w") as z:
    z.writestr("a.txt", "alpha")
open(sys.argv[1], "wb").write(b"#!/bin/sh\nexit 0\n" + b.getvalue())
b = io.BytesIO()
with zipfile.ZipFile(b, "w") as z:
    for i in range(65536 + 2):
        z.writestr("f%d" % i, "")
d = b.getvalue()
# Without the Zip64 end records, as older writers leave it: the count wraps to 2.
loc = d.rfind(b"PK\x06\x07"); z64 = d.rfind(b"PK\x06\x06")
size, offset = struct.unpack_from("<QQ", d, z64 + 40)
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, size, offset, 0)
open(sys.argv[2], "wb").write(d[:z64] + end)
)",
           {Shifted, Wrapped});
    TRunResult R = RunCli({"info", Shifted});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_TRUE(Contains(R.Out, "Data in front of the archive: 17 bytes that its offsets do not count")) << R.Out;
    // Reading the data shows that the 17 bytes are really added to the entry's offset and not
    // merely reported.
    EXPECT_EQ(RunCli({"cat", Shifted, "a.txt"}).Out, "alpha");
    R = RunCli({"info", Wrapped});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_TRUE(Contains(R.Out, "Entries: 65538 (65538 files")) << R.Out;
    EXPECT_TRUE(Contains(R.Out, "the end record says 2 (the 16-bit count wrapped); all 65538 records were read"))
        << R.Out;
    // An exit code of 0 means that the wrapped count does not make the test of the archive fail.
    EXPECT_EQ(RunCli({"test", Wrapped}).ExitCode, 0);
}

TEST(CliTest, ReportsEachEntryAndTheSummary) {
    TTempDir Dir;
    TRunResult Damaged = RunCli({"test", Fixture(Dir, "damaged")});
    EXPECT_EQ(Damaged.ExitCode, 1);
    // The whole output is compared, so the order counts as well: three.txt is still tested after
    // two.txt has failed. The failed entry is among the 3 checked. The reason for the failure goes
    // to standard error, which leaves one tab-separated line per entry here.
    EXPECT_EQ(Damaged.Out,
              "OK\tone.txt\nERROR\ttwo.txt\nOK\tthree.txt\n1 errors detected on this zip file (3 checked, 1 failed, 0 "
              "skipped).\n");
    EXPECT_TRUE(Contains(Damaged.Err, "torva-cli: two.txt: ")) << Damaged.Err;

    // A folder entry has no data to check but still gets its OK line.
    TRunResult Good = RunCli({"test", Fixture(Dir, "basic")});
    EXPECT_EQ(Good.ExitCode, 0) << Good.Err;
    EXPECT_EQ(Good.Out, "OK\tdocs/\nOK\tdocs/a.txt\nOK\tb.txt\nNo errors detected on this zip file.\n");

    // An archive without entries passes, with the same summary as a good one.
    TRunResult Empty = RunCli({"test", Fixture(Dir, "empty")});
    EXPECT_EQ(Empty.ExitCode, 0);
    EXPECT_EQ(Empty.Out, "No errors detected on this zip file.\n");
}

// An encrypted entry passes as in the integrity window; one whose test raises (an
// unsupported method) is an ERROR, and the others go on.
TEST(CliTest, EntriesThatCannotBeCheckedAreSkippedNotPassed) {
    TTempDir Dir;
    TRunResult R = RunCli({"test", Fixture(Dir, "refused")});
    EXPECT_EQ(R.ExitCode, 1);
    // A skipped entry is neither checked nor failed, so the counts are 1, 0 and 2, unlike those of
    // a failed entry, which is counted as checked. The exit code is 1 although nothing failed: a
    // caller that looks only at the code must not take the archive for fully tested. The reasons
    // stand on the SKIPPED lines, and standard error stays empty.
    EXPECT_EQ(
        R.Out,
        "OK\tplain.txt\nSKIPPED\tsecret.txt (encrypted, no password)\nSKIPPED\tppmd.txt (method 98 not supported)\n"
        "Not every entry could be checked (1 checked, 0 failed, 2 skipped).\n");
    EXPECT_EQ(R.Err, "");
}

TEST(CliCat, WritesTheEntryDataBinarySafe) {
    TTempDir Dir;
    // The explicit length is needed because the literal starts with a null byte, at which a plain
    // C string would end. The null, CR LF and 1A are bytes that text handling would cut or change,
    // and the long run of z takes the data past 64 KiB.
    const std::string Binary = std::string("\0\x01\xff\r\n\x1a tail", 10) + std::string(70000, 'z');
    WriteFile(Dir / "bin.dat", Binary);
    Python(
        "import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z: "
        "z.write(sys.argv[2],'d/bin.dat')",
        {Dir / "b.zip", Dir / "bin.dat"});
    TRunResult R = RunCli({"cat", Dir / "b.zip", "d/bin.dat"});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, Binary);
    // The engine's lookup: either separator, letter case ignored.
    EXPECT_EQ(RunCli({"cat", Dir / "b.zip", "D\\BIN.DAT"}).Out, Binary);

    // A name that matches nothing exits with 2, like a usage error; an entry that is found but
    // cannot be read exits with 1, as the next test shows.
    TRunResult Missing = RunCli({"cat", Dir / "b.zip", "nope.txt"});
    EXPECT_EQ(Missing.ExitCode, 2);
    EXPECT_TRUE(Contains(Missing.Err, "torva-cli: nope.txt: no such entry")) << Missing.Err;
}

TEST(CliCat, DamagedOrRefusedEntryFails) {
    TTempDir Dir;
    // Only the stored CRC is fixed in the expected text; the computed one follows from the damaged
    // data and is left open.
    TRunResult Damaged = RunCli({"cat", Fixture(Dir, "damaged"), "two.txt"});
    EXPECT_EQ(Damaged.ExitCode, 1);
    EXPECT_TRUE(Contains(Damaged.Err, "torva-cli: two.txt: CRC-32 mismatch: stored D15E6ECD, computed "))
        << Damaged.Err;
    // The entry is refused before any output, so a caller never receives encrypted bytes as if
    // they were the data.
    TRunResult Secret = RunCli({"cat", Fixture(Dir, "refused"), "secret.txt"});
    EXPECT_EQ(Secret.ExitCode, 1);
    EXPECT_EQ(Secret.Out, "");
    EXPECT_TRUE(Contains(Secret.Err, "torva-cli: secret.txt: Cannot process this file: secret.txt ")) << Secret.Err;
}

// cat and extract of named entries read only those entries' records, but the archive is
// judged whole: two other entries that share one local record make it an overlap bomb, and
// nothing of it is written out. Of two entries of one name, cat gives the first.
TEST(CliCat, NamedEntriesOfAnOverlapBombAreRefused) {
    TTempDir Dir;
    // good.zip is saved before the change, so the two archives differ in four bytes only and a
    // refusal can come from nothing but the overlap. The second search starts 4 bytes past the
    // first directory signature and so finds the record of b.txt. The local header offset is at
    // byte 42 of that record, and 0 is where the first a.txt lies.
    Python(R"(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, data in (("a.txt", "first"), ("b.txt", "bravo"), ("c.txt", "charlie"), ("a.txt", "second")):
        z.writestr(name, data)
d = bytearray(open(sys.argv[1], "rb").read())
open(sys.argv[2], "wb").write(d)
second = d.find(b"PK\x01\x02", d.find(b"PK\x01\x02") + 4)
d[second + 42:second + 46] = struct.pack("<I", 0)  # "b.txt" now points at the record of "a.txt"
open(sys.argv[1], "wb").write(d)
)",
           {Dir / "bomb.zip", Dir / "good.zip"});
    TRunResult Good = RunCli({"cat", Dir / "good.zip", "a.txt"});
    EXPECT_EQ(Good.ExitCode, 0) << Good.Err;
    EXPECT_EQ(Good.Out, "first");
    EXPECT_EQ(RunCli({"cat", Dir / "good.zip", "C.TXT"}).Out, "charlie");

    // The record of c.txt is untouched and could be read by itself, so the refusal shows that
    // entries nobody asked for are examined too.
    TRunResult Cat = RunCli({"cat", Dir / "bomb.zip", "c.txt"});
    EXPECT_EQ(Cat.ExitCode, 1);
    EXPECT_EQ(Cat.Out, "");
    EXPECT_TRUE(Contains(Cat.Err, "overlap each other")) << Cat.Err;
    TRunResult Extract = RunCli({"extract", Dir / "bomb.zip", "-d", Dir / "out", "c.txt"});
    EXPECT_EQ(Extract.ExitCode, 1);
    EXPECT_TRUE(Contains(Extract.Err, "overlap each other")) << Extract.Err;
    EXPECT_FALSE(std::filesystem::exists(Dir / "out/c.txt"));
}

// One faulty command line: Title only labels a failure message, Args are the arguments after the
// program name, and ErrPart is a piece that standard error must contain.
struct TUsageCase {
    const char* Title;
    std::vector<std::string> Args;
    const char* ErrPart;
};

TEST(CliConventions, UsageErrorsMissingFilesAndNonArchivesExitWith2) {
    TTempDir Dir;
    const std::string Basic = Fixture(Dir, "basic");
    const std::string NotZip = Fixture(Dir, "notzip");
    // Paths differ from run to run, so the expected pieces hold at most a file name. In a bundle
    // such as -oZ the message names both the single letter and the bundle as typed. In the add
    // case the same archive serves as target and input, because the bad level must be rejected
    // before either matters.
    const std::vector<TUsageCase> Cases = {
        {"no command", {}, "torva-cli: no command given"},
        {"unknown command", {"frobnicate"}, "torva-cli: unknown command 'frobnicate'"},
        {"unknown option", {"list", "--bogus", Basic}, "torva-cli: unknown option '--bogus'"},
        {"missing archive argument", {"list"}, "torva-cli: no archive given"},
        {"missing value", {"extract", Basic, "-d"}, "torva-cli: option '-d' needs a value"},
        {"missing file", {"list", Dir / "missing.zip"}, "missing.zip: No such file or directory"},
        {"a folder", {"test", Dir.Path()}, "Is a directory"},
        {"not a zip", {"list", NotZip}, "notzip.zip: Not a ZIP archive"},
        {"not a zip, writing", {"delete", NotZip, "*"}, "notzip.zip: Not a ZIP archive"},
        {"unknown bundled option", {"extract", "-oZ", Basic, "-d", Dir / "out"}, "unknown option '-Z' in '-oZ'"},
        {"exclusive options", {"extract", "-on", Basic, "-d", Dir / "out"}, "-o and -n exclude each other"},
        {"unknown level", {"add", Basic, Basic, "-l", "ultra"}, "unknown level 'ultra'"},
    };
    // Standard output must stay empty in every case, so that a script reading it never takes an
    // error message for data.
    for (const auto& C : Cases) {
        TRunResult R = RunCli(C.Args);
        EXPECT_EQ(R.ExitCode, 2) << C.Title << "\n" << R.Err;
        EXPECT_TRUE(Contains(R.Err, C.ErrPart)) << C.Title << "\n" << R.Err;
        EXPECT_EQ(R.Out, "") << C.Title;
    }
    // Two of the cases name this folder as their target; it would exist if options were checked
    // only after extraction had begun.
    EXPECT_FALSE(Exists(Dir / "out")) << "nothing is done after a usage error";
}

TEST(CliConventions, HelpAndVersion) {
    TRunResult Help = RunCli({"--help"});
    EXPECT_EQ(Help.ExitCode, 0);
    // The two spaces before and the space after tie the match to the command's own row in the
    // list; a bare "add" or "new" could be found inside other words.
    for (const char* Command : {"list", "info", "test", "extract", "cat", "add", "delete", "comment", "new", "copy"})
        EXPECT_TRUE(Contains(Help.Out, std::string("  ") + Command + " ")) << Command;
    TRunResult AddHelp = RunCli({"add", "--help"});
    EXPECT_EQ(AddHelp.ExitCode, 0);
    EXPECT_TRUE(Contains(AddHelp.Out, "Usage: torva-cli add [")) << AddHelp.Out;
    EXPECT_EQ(RunCli({"help", "add"}).Out, AddHelp.Out);
    EXPECT_EQ(RunCli({"help", "nope"}).ExitCode, 2);
    TRunResult Version = RunCli({"--version"});
    EXPECT_EQ(Version.ExitCode, 0);
    // rfind with position 0 can match only at the very start, so this checks the prefix of the
    // output.
    EXPECT_EQ(Version.Out.rfind("torva-cli ", 0), 0u) << Version.Out;
    EXPECT_EQ(RunCli({"-V"}).Out, Version.Out);
}

// Truncated archives and random bytes: a clear message, never a crash.
TEST(CliConventions, HostileBytesNeverCrash) {
    TTempDir Dir;
    const std::string Basic = ReadFile(Fixture(Dir, "basic"));
    // The cuts leave an empty file, a piece of the first local header, half the archive, and two
    // archives that lack only the end of their comment. As basic's comment is longer than 10
    // bytes, the last two still hold a complete end record that declares more comment than there
    // is.
    for (size_t Cut : {size_t(0), size_t(10), Basic.size() / 2, Basic.size() - 10, Basic.size() - 1}) {
        WriteFile(Dir / "cut.zip", Basic.substr(0, Cut));
        for (const char* Command : {"list", "test", "info"}) {
            TRunResult R = RunCli({Command, Dir / "cut.zip"});
            // A cut archive may still be readable in part, so 0 and 1 are accepted as well as 2; a
            // message is demanded only where the command gives up with 2.
            EXPECT_LT(R.ExitCode, 3) << Command << " cut at " << Cut << "\n" << R.Err;
            if (R.ExitCode == 2) {
                EXPECT_TRUE(Contains(R.Err, "torva-cli: ")) << R.Err;
            }
        }
    }
}

}  // namespace

namespace {

// The progress line appears on a terminal (script gives the program one) and never in a
// pipe or a file.
TEST(CliProgress, ShownOnlyWhenStderrIsATerminal) {
    TTempDir Dir;
    // Random bytes do not deflate, so the archive really holds about 3 MiB for the test to work
    // through.
    Python(
        "import os,sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z: "
        "z.writestr('big.bin', os.urandom(3 << 20))",
        {Dir / "big.zip"});
    TRunResult Piped = RunCli({"test", Dir / "big.zip"});
    EXPECT_EQ(Piped.ExitCode, 0) << Piped.Err;
    EXPECT_EQ(Piped.Err, "");
    // script runs the command on a pseudo-terminal, and -e hands back its exit code. Standard
    // output and standard error both end up in Terminal.Out. The command is one string that a
    // shell splits, so the paths must hold no spaces.
    TRunResult Terminal =
        clitest::Run("script", {"-qec", std::string(TORVA_CLI) + " test " + (Dir / "big.zip"), "/dev/null"});
    EXPECT_EQ(Terminal.ExitCode, 0) << Terminal.Out;
    // The line starts with a carriage return, alone or followed by the sequence that erases the
    // rest of the line, so that it overwrites what stood there. Either form is accepted.
    EXPECT_TRUE(Contains(Terminal.Out, "\rtesting big.bin") || Contains(Terminal.Out, "\r\x1b[Ktesting big.bin"))
        << Terminal.Out;
    // No newline is expected after the name, as a terminal turns it into CR LF.
    EXPECT_TRUE(Contains(Terminal.Out, "OK\tbig.bin")) << Terminal.Out;
}

}  // namespace

namespace {

// Output that cannot be written (a full disk: /dev/full) fails every command that writes
// to standard output, with one message; the permission error of an archive names it as given.
TEST(CliConventions, FailedWritesOnStandardOutputAndOpenErrorsInOneStyle) {
    TTempDir Dir;
    const std::string Basic = Fixture(Dir, "basic");
    WriteFile(Dir / "f.txt", "file");
    // Short outputs such as that of -V matter as much as long ones: they may sit in a buffer until
    // the program ends, so the error can show up only at the last flush. The comment command
    // prints something here because basic has a comment.
    const std::vector<std::vector<std::string>> Commands = {{"list", Basic},
                                                            {"list", "--json", Basic},
                                                            {"list", "-0", Basic},
                                                            {"info", Basic},
                                                            {"info", "--json", Basic},
                                                            {"test", Basic},
                                                            {"cat", Basic, "b.txt"},
                                                            {"extract", "-p", Basic},
                                                            {"add", "-", Dir / "f.txt"},
                                                            {"comment", Basic},
                                                            {"--help"},
                                                            {"help", "list"},
                                                            {"-V"}};
    for (const auto& Args : Commands) {
        // sh takes the argument after the script as $0, which is the path of torva-cli. The line
        // becomes "$0" 'list' '<archive>' > /dev/full; the quotes keep spaces and characters such
        // as * intact, but an argument must not contain a single quote itself.
        std::string Line = "\"$0\"";
        for (const auto& A : Args) Line += " '" + A + "'";
        const TRunResult R = clitest::Run("sh", {"-c", Line + " > /dev/full", TORVA_CLI});
        // The code is 1 even for test on a good archive and for --help: the work succeeded, but
        // its result did not reach the reader.
        EXPECT_EQ(R.ExitCode, 1) << Args[0] << " " << R.Err;
        EXPECT_TRUE(Contains(R.Err, "torva-cli: standard output: No space left on device")) << Args[0] << R.Err;
    }
    // Root may read a file whatever its mode, so the permission error cannot be produced there and
    // this part is left out.
    if (::geteuid() != 0) {
        // A copy is locked, which leaves the fixture itself readable.
        WriteFile(Dir / "locked.zip", ReadFile(Basic));
        ::chmod((Dir / "locked.zip").c_str(), 0);
        const TRunResult R = RunCli({"list", Dir / "locked.zip"});
        EXPECT_EQ(R.ExitCode, 2);
        // Full equality shows that the path appears just as it was given and that no second
        // message follows.
        EXPECT_EQ(R.Err, "torva-cli: " + (Dir / "locked.zip") + ": Permission denied\n");
    }
}

}  // namespace
