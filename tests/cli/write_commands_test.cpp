// add, delete, rename, comment, new, copy: the archives they leave are checked with unzip -t and
// Python's zipfile.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <sys/stat.h>

using namespace clitest;

namespace {

// Runs the archive-changing commands through RunCli and judges them by exit code, printed text and
// the archive left on disk. A typical test builds an archive from the small tree that SetUp
// writes, runs the command under test, then reads the result with programs that share no code with
// the tool: ExpectUnzipTestPasses for integrity, Contents for names, data and order. Where a
// command has to refuse, the file's bytes are taken before and compared after. Runs that use
// relative names pass Dir.Path() as the second argument of RunCli, so the stored names do not
// contain the temporary folder; the other runs spell paths out with Dir.
bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// unzip -t must pass.
void ExpectUnzipTestPasses(const std::string& Archive) {
    TRunResult R = Run("unzip", {"-t", Archive});
    // EXPECT rather than ASSERT: a fatal check would only leave this helper, not the test that
    // called it. Archives without entries are not passed here, since unzip answers those with a
    // warning and a nonzero exit code.
    EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
    EXPECT_TRUE(Contains(R.Out, "No errors detected")) << R.Out;
}

// "name=data|name=data|..." as Python's zipfile reads the archive, in directory order;
// data longer than 40 bytes is shown as its length.
std::string Contents(const std::string& Archive) {
    // testzip reads each entry and checks its CRC, so damaged data trips the assert before
    // anything is printed. Decoding as latin-1 cannot fail, as each byte maps to one character. A
    // file of 5 bytes gives "src/a.txt=alpha", one of 100000 gives "src/sub/b.txt=<100000 bytes>",
    // and a folder entry, having no data, ends at the sign: "src/=". No line feed is written, so
    // an archive without entries gives "".
    return Python(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
out = []
for i in z.infolist():
    d = z.read(i)
    out.append(i.filename + "=" + (d.decode("latin-1") if len(d) <= 40 else "<%d bytes>" % len(d)))
sys.stdout.write("|".join(out))
)",
                  {Archive});
}

// Google Test builds a new fixture object for each test, so Dir and the files below are made anew
// and no test depends on what another did to them.
class CliWrite : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(Dir / "src/a.txt", "alpha");
        // Far above the 40 bytes Contents prints in full, so this file appears by length there
        // while the two short ones appear as text. Many expected strings below depend on these
        // three files; a file added here changes the recursive ones.
        WriteFile(Dir / "src/sub/b.txt", std::string(100000, 'b'));
        WriteFile(Dir / "src/sub/deeper/c.txt", "gamma");
    }
    TTempDir Dir;
};

TEST_F(CliWrite, AddCreatesTheArchiveWithRelativeNames) {
    TRunResult R = RunCli({"add", "new.zip", "src/a.txt", "src/sub/b.txt"}, Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // The text stops before the compressed size, which may change with the compressor without the
    // command being wrong.
    EXPECT_TRUE(Contains(R.Out, "added: src/a.txt (5 -> ")) << R.Out;
    EXPECT_TRUE(Contains(R.Out, "added: src/sub/b.txt (100000 -> ")) << R.Out;
    ExpectUnzipTestPasses(Dir / "new.zip");
    EXPECT_EQ(Contents(Dir / "new.zip"), "src/a.txt=alpha|src/sub/b.txt=<100000 bytes>");
}

TEST_F(CliWrite, AddJunkPathsAsNameAndRecursion) {
    // With -j only the last part of each path is stored. The files are given in reverse
    // alphabetical order to show that entries follow the arguments and are not sorted.
    TRunResult Junk = RunCli({"add", "j.zip", "-j", "src/sub/b.txt", "src/a.txt"}, Dir.Path());
    ASSERT_EQ(Junk.ExitCode, 0) << Junk.Err;
    EXPECT_EQ(Contents(Dir / "j.zip"), "b.txt=<100000 bytes>|a.txt=alpha");

    // The source path is absolute here, yet none of it reaches the archive: --as replaces the
    // whole stored name, folders included.
    TRunResult As = RunCli({"add", Dir / "as.zip", Dir / "src/a.txt", "--as", "docs/renamed.txt"});
    ASSERT_EQ(As.ExitCode, 0) << As.Err;
    EXPECT_EQ(Contents(Dir / "as.zip"), "docs/renamed.txt=alpha");

    TRunResult Recursive = RunCli({"add", "r.zip", "-r", "src/sub", "-l", "fast"}, Dir.Path());
    ASSERT_EQ(Recursive.ExitCode, 0) << Recursive.Err;
    // As zip -r: the folders too.
    EXPECT_EQ(Contents(Dir / "r.zip"),
              "src/sub/=|src/sub/b.txt=<100000 bytes>|src/sub/deeper/=|src/sub/deeper/c.txt=gamma");
    ExpectUnzipTestPasses(Dir / "r.zip");
}

// ":" is an ordinary character in a Linux file name and "//" a doubled separator.
TEST_F(CliWrite, AddKeepsColonsAndJoinsDoubledSeparators) {
    // Two folders with a file of the same name: if the text up to the colon were cut off as a
    // drive prefix, both files would end up with one name and an entry would be lost.
    std::filesystem::create_directories(Dir / "tree/Mon 10:");
    std::filesystem::create_directories(Dir / "tree/Tue 11:");
    WriteFile(Dir / "tree/Mon 10:/log.txt", "monday");
    WriteFile(Dir / "tree/Tue 11:/log.txt", "tuesday");
    TRunResult R = RunCli({"add", "c.zip", "-r", "tree"}, Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_TRUE(Contains(R.Out, "added: tree/Mon 10:/log.txt")) << R.Out;
    // Directory iteration promises no order, so this string also requires the command to put the
    // tree in order: a folder before its contents, "Mon" before "Tue".
    EXPECT_EQ(Contents(Dir / "c.zip"),
              "tree/=|tree/Mon 10:/=|tree/Mon 10:/log.txt=monday|tree/Tue 11:/=|tree/Tue 11:/log.txt=tuesday");

    TRunResult As = RunCli({"add", "as.zip", "src/a.txt", "--as", "project/src//main.c"}, Dir.Path());
    ASSERT_EQ(As.ExitCode, 0) << As.Err;
    EXPECT_EQ(Contents(Dir / "as.zip"), "project/src/main.c=alpha");
}

// An absolute path or one that climbs with ".." gives a stored name that stays inside.
TEST_F(CliWrite, AddNeverStoresAbsoluteOrClimbingNames) {
    // The second path climbs out of src/sub by two levels and comes back, so it resolves to
    // src/sub/deeper/c.txt without leaving the starting folder.
    TRunResult R = RunCli({"add", "x.zip", Dir / "src/a.txt", "src/sub/../../src/sub/deeper/c.txt"}, Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // An absolute path keeps all its folders and loses just the leading "/", which substr(1)
    // removes here.
    std::string Expected = (Dir / "src/a.txt").substr(1) + "=alpha|src/sub/deeper/c.txt=gamma";
    EXPECT_EQ(Contents(Dir / "x.zip"), Expected);
    // A climbing name given outright with --as is not repaired like a source path: the command
    // refuses it with 2 and creates no archive.
    TRunResult Bad = RunCli({"add", "y.zip", "src/a.txt", "--as", "../up.txt"}, Dir.Path());
    EXPECT_EQ(Bad.ExitCode, 2);
    EXPECT_FALSE(Exists(Dir / "y.zip"));
}

TEST_F(CliWrite, AddReportsFilesThatCannotBeAddedAndGoesOn) {
    // The good file comes last, so it can only be in the archive if the command went on after both
    // failures. The folder fails because -r is not given.
    TRunResult R = RunCli({"add", "m.zip", "src/missing.txt", "src/sub", "src/a.txt"}, Dir.Path());
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_TRUE(Contains(R.Err, "torva-cli: src/missing.txt: No such file or directory")) << R.Err;
    EXPECT_TRUE(Contains(R.Err, "torva-cli: src/sub: is a folder")) << R.Err;
    EXPECT_EQ(Contents(Dir / "m.zip"), "src/a.txt=alpha");

    // Nothing added to an archive the command would have created: no archive is left.
    TRunResult None = RunCli({"add", "none.zip", "src/missing.txt"}, Dir.Path());
    EXPECT_EQ(None.ExitCode, 1);
    EXPECT_FALSE(Exists(Dir / "none.zip"));
    // An existing file that is no archive is never written to.
    WriteFile(Dir / "text.zip", "plain text");
    EXPECT_EQ(RunCli({"add", "text.zip", "src/a.txt"}, Dir.Path()).ExitCode, 2);
    EXPECT_EQ(ReadFile(Dir / "text.zip"), "plain text");
}

// A folder holding the archive: every other file goes in, the archive itself is skipped
// with its reason, and the command says some failed.
TEST_F(CliWrite, AddOfAFolderHoldingTheArchiveSkipsTheArchive) {
    // The archive has to exist before the second run so that the walk through src meets it. It
    // already holds src/a.txt, which the second run replaces: the name appears once below, in its
    // place in the walk.
    ASSERT_EQ(RunCli({"add", "src/self.zip", "src/a.txt"}, Dir.Path()).ExitCode, 0);
    TRunResult R = RunCli({"add", "src/self.zip", "-r", "src"}, Dir.Path());
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_TRUE(Contains(R.Err, "torva-cli: src/self.zip: skipped, it is the archive itself")) << R.Err;
    EXPECT_EQ(
        Contents(Dir / "src/self.zip"),
        "src/=|src/a.txt=alpha|src/sub/=|src/sub/b.txt=<100000 bytes>|src/sub/deeper/=|src/sub/deeper/c.txt=gamma");
}

// Both save methods, and an in-place change without flushes, replace an entry of the same
// name, ignoring case, and keep the others.
TEST_F(CliWrite, AddReplacesSameNameIgnoringCaseUnderBothSaveMethods) {
    // The empty string stands for the default method. It must not be passed on as an argument,
    // hence the *Method test before push_back.
    for (const char* Method : {"", "--rebuild", "--no-sync"}) {
        SCOPED_TRACE(Method);
        const std::string Archive = Dir / (std::string("rep") + Method + ".zip");
        std::filesystem::create_directories(Dir / "SRC");
        // On a case-sensitive file system this is a second file beside src/a.txt, so the different
        // data proves which of the two was stored.
        WriteFile(Dir / "SRC/A.TXT", "replacement");
        ASSERT_EQ(RunCli({"add", Archive, "src/a.txt", "src/sub/deeper/c.txt"}, Dir.Path()).ExitCode, 0);
        std::vector<std::string> Args = {"add", Archive, "SRC/A.TXT", "-l", "none"};
        if (*Method) Args.push_back(Method);
        TRunResult R = RunCli(Args, Dir.Path());
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        // The old entry is gone and its replacement stands at the end, so c.txt, added second, is
        // now first.
        EXPECT_EQ(Contents(Archive), "src/sub/deeper/c.txt=gamma|SRC/A.TXT=replacement");
        ExpectUnzipTestPasses(Archive);
    }
}

TEST_F(CliWrite, DeleteRemovesMatchingEntriesAsOneBatch) {
    for (const char* Method : {"", "--rebuild", "--no-sync"}) {
        SCOPED_TRACE(Method);
        const std::string Archive = Dir / (std::string("del") + Method + ".zip");
        ASSERT_EQ(RunCli({"add", Archive, "-r", "src"}, Dir.Path()).ExitCode, 0);
        std::vector<std::string> Args = {"delete", Archive, "src/sub/*", "*.png"};
        if (*Method) Args.push_back(Method);
        TRunResult R = RunCli(Args);
        EXPECT_EQ(R.ExitCode, 1) << "a pattern matched nothing";
        EXPECT_TRUE(Contains(R.Err, "torva-cli: no entry matches '*.png'")) << R.Err;
        EXPECT_EQ(
            R.Out,
            "deleted: src/sub/\ndeleted: src/sub/b.txt\ndeleted: src/sub/deeper/\ndeleted: src/sub/deeper/c.txt\n");
        EXPECT_EQ(Contents(Archive), "src/=|src/a.txt=alpha");
        ExpectUnzipTestPasses(Archive);
    }
}

// Names without wildcards are looked up, not matched one by one: they compare exactly
// (case counts), a repeated name removes its entry once.
TEST_F(CliWrite, DeleteByNamesGivenOneByOneAndWithWildcards) {
    // The name given to delete below differs from this one in a single byte, 0xa9 for 0x89: the
    // lower-case form of the same accented letter in UTF-8. It must not match.
    WriteFile(Dir / "src/\xc3\x89t\xc3\xa9.txt", "summer");
    WriteFile(Dir / "src/sub/d.txt", "delta");
    ASSERT_EQ(RunCli({"add", "n.zip", "-r", "src"}, Dir.Path()).ExitCode, 0);
    TRunResult R = RunCli({"delete", Dir / "n.zip", "SRC/A.TXT", "src/a.txt", "src/sub/deeper/c.txt",
                           "src/sub/deeper/c.txt", "src/\xc3\xa9t\xc3\xa9.txt", "src/none.txt", "src/s[u]b/?.txt"});
    EXPECT_EQ(R.ExitCode, 1);
    // Lines come in archive order, not argument order: c.txt is named before the wildcard that
    // finds b.txt and d.txt, yet is printed last, and once although it is given twice.
    EXPECT_EQ(R.Out,
              "deleted: src/a.txt\ndeleted: src/sub/b.txt\ndeleted: src/sub/d.txt\ndeleted: src/sub/deeper/c.txt\n");
    EXPECT_TRUE(Contains(R.Err, "no entry matches 'src/\xc3\xa9t\xc3\xa9.txt'")) << R.Err;
    EXPECT_TRUE(Contains(R.Err, "no entry matches 'src/none.txt'")) << R.Err;
    EXPECT_TRUE(Contains(R.Err, "no entry matches 'SRC/A.TXT'")) << R.Err;
    EXPECT_EQ(Contents(Dir / "n.zip"), "src/=|src/sub/=|src/sub/deeper/=|src/\xc3\x89t\xc3\xa9.txt=summer");
}

TEST_F(CliWrite, RenameAnEntryOrAFolder) {
    for (const char* Method : {"", "--rebuild", "--no-sync"}) {
        SCOPED_TRACE(Method);
        const std::string Archive = Dir / (std::string("ren") + Method + ".zip");
        ASSERT_EQ(RunCli({"add", Archive, "-r", "src"}, Dir.Path()).ExitCode, 0);
        // Args is taken by value, so the command and archive can be put in front and the method
        // behind without touching the caller's list.
        const auto Rename = [&](std::vector<std::string> Args) {
            Args.insert(Args.begin(), {"rename", Archive});
            if (*Method) Args.push_back(Method);
            return RunCli(Args);
        };
        TRunResult R = Rename({"src/a.txt", "A.TXT"});
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_EQ(R.Out, "renamed: src/a.txt -> A.TXT\n");
        // A folder by its name without the final "/", letter case ignored when nothing matches exactly.
        R = Rename({"SRC/SUB", "moved/here", "-v"});
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_EQ(R.Out,
                  "renamed: src/sub/ -> moved/here/\nrenamed: src/sub/b.txt -> moved/here/b.txt\n"
                  "renamed: src/sub/deeper/ -> moved/here/deeper/\nrenamed: src/sub/deeper/c.txt -> "
                  "moved/here/deeper/c.txt\n4 entries renamed\n");
        // Renaming leaves the entries in their places: A.TXT is still second although its name now
        // sorts elsewhere.
        EXPECT_EQ(Contents(Archive),
                  "src/=|A.TXT=alpha|moved/here/=|moved/here/b.txt=<100000 bytes>|moved/here/deeper/=|"
                  "moved/here/deeper/c.txt=gamma");
        ExpectUnzipTestPasses(Archive);
    }
    // The archive left by the first pass of the loop, with both renames done. The cases below rely
    // on its A.TXT and moved/here/ entries.
    const std::string Archive = Dir / "ren.zip";
    // A missing entry or a wrong number of arguments gives 2, a new name that is refused gives 1.
    // There is no entry "moved/", only entries beneath it, and it is still taken as a folder.
    // Error is a part of the message, not the whole.
    const struct {
        std::vector<std::string> Args;
        int Code;
        const char* Error;
    } Refused[] = {
        {{"nothing", "x"}, 2, "torva-cli: nothing: no such entry in "},
        {{"A.TXT", "a.txt/"}, 1, "a file's name cannot end in \"/\""},
        {{"A.TXT", "../a.txt"}, 1, "\"..\" part"},
        {{"A.TXT", "/etc/a.txt"}, 1, "absolute"},
        {{"A.TXT", "MOVED/HERE/B.TXT"}, 1, "has that name in other letter case"},
        {{"moved/", "moved/here/inner"}, 1, "it would lie inside itself"},
        {{"moved/here/", "src"}, 1, "a folder of that name exists"},
        {{"A.TXT"}, 2, "no new name given"},
        {{"A.TXT", "b", "c"}, 2, "unexpected argument 'c'"},
    };
    // One snapshot serves all cases, since none of them may change a byte.
    const std::string Before = ReadFile(Archive);
    for (const auto& F : Refused) {
        std::vector<std::string> Args = {"rename", Archive};
        Args.insert(Args.end(), F.Args.begin(), F.Args.end());
        TRunResult R = RunCli(Args);
        EXPECT_EQ(R.ExitCode, F.Code) << F.Error;
        EXPECT_TRUE(Contains(R.Err, F.Error)) << R.Err;
        EXPECT_EQ(R.Out, "");
        EXPECT_EQ(ReadFile(Archive), Before) << F.Error;
    }
}

TEST_F(CliWrite, DeleteOfEveryEntryLeavesAnEmptyArchive) {
    ASSERT_EQ(RunCli({"add", "e.zip", "src/a.txt", "src/sub/b.txt"}, Dir.Path()).ExitCode, 0);
    TRunResult R = RunCli({"delete", Dir / "e.zip", "*"});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    // The 22 bytes of a bare end record: the 4-byte signature, then 18 zero bytes, as the counts,
    // sizes, offset and comment length are all zero.
    EXPECT_EQ(ReadFile(Dir / "e.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST_F(CliWrite, CommentIsPrintedSetAndCleared) {
    const std::string Archive = Fixture(Dir, "basic");
    TRunResult Shown = RunCli({"comment", Archive});
    EXPECT_EQ(Shown.ExitCode, 0) << Shown.Err;
    EXPECT_EQ(Shown.Out, "first line\nsecond line\n");

    ASSERT_EQ(RunCli({"comment", Archive, "--set", "one\ntwo"}).ExitCode, 0);
    EXPECT_EQ(Python("import zipfile,sys; print(repr(zipfile.ZipFile(sys.argv[1]).comment))", {Archive}),
              "b'one\\ntwo'\n");  // what was given, no line end added
    // Printing ends the text with a line feed that is not part of the stored comment, as the check
    // before this one shows.
    EXPECT_EQ(RunCli({"comment", Archive}).Out, "one\ntwo\n");

    WriteFile(Dir / "c.txt", "from a file\r\n");
    ASSERT_EQ(RunCli({"comment", Archive, "--file", Dir / "c.txt"}).ExitCode, 0);
    // The file ends in CR LF, but a single line feed comes out.
    EXPECT_EQ(RunCli({"comment", Archive}).Out, "from a file\n");

    ASSERT_EQ(RunCli({"comment", Archive, "--clear"}).ExitCode, 0);
    // With no comment, not even the closing line feed is printed.
    EXPECT_EQ(RunCli({"comment", Archive}).Out, "");
    ExpectUnzipTestPasses(Archive);
    EXPECT_EQ(Contents(Archive), "docs/=|docs/a.txt=<1200 bytes>|b.txt=short");

    // A comment holding the end record's signature is refused; the archive stays as it was.
    WriteFile(Dir / "sig.txt", std::string("before PK\x05\x06", 11) + std::string(40, 'z'));
    const std::string Before = ReadFile(Archive);
    TRunResult Refused = RunCli({"comment", Archive, "--file", Dir / "sig.txt"});
    EXPECT_NE(Refused.ExitCode, 0);
    EXPECT_NE(Refused.Err.find("end-of-archive signature"), std::string::npos) << Refused.Err;
    EXPECT_EQ(ReadFile(Archive), Before);

    // The comment length is a 16-bit field in the end record, so 65535 bytes is the most it can
    // describe.
    EXPECT_EQ(RunCli({"comment", Archive, "--set", std::string(70000, 'x')}).ExitCode, 2);
    EXPECT_EQ(RunCli({"comment", Archive, "--set", "a", "--clear"}).ExitCode, 2);
}

TEST_F(CliWrite, NewWritesAnEmptyArchiveAndRefusesToReplace) {
    const std::string Empty = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    ASSERT_EQ(RunCli({"new", Dir / "n.zip"}).ExitCode, 0);
    EXPECT_EQ(ReadFile(Dir / "n.zip"), Empty);
    EXPECT_EQ(Contents(Dir / "n.zip"), "");

    // The content is no archive, which makes no difference: without --force an existing file is
    // kept, and with it the file is replaced.
    WriteFile(Dir / "keep.zip", "precious");
    TRunResult Refused = RunCli({"new", Dir / "keep.zip"});
    EXPECT_EQ(Refused.ExitCode, 2);
    EXPECT_TRUE(Contains(Refused.Err, "--force")) << Refused.Err;
    EXPECT_EQ(ReadFile(Dir / "keep.zip"), "precious");
    ASSERT_EQ(RunCli({"new", Dir / "keep.zip", "--force"}).ExitCode, 0);
    EXPECT_EQ(ReadFile(Dir / "keep.zip"), Empty);
}

TEST_F(CliWrite, CopyWritesACompactArchive) {
    ASSERT_EQ(RunCli({"add", "c.zip", "src/a.txt", "src/sub/b.txt", "src/sub/deeper/c.txt"}, Dir.Path()).ExitCode, 0);
    // Deleting the first entry gives copy something to close up: the copy must start with the next
    // entry at offset 0.
    ASSERT_EQ(RunCli({"delete", "c.zip", "src/a.txt"}, Dir.Path()).ExitCode, 0);
    WriteFile(Dir / "target.zip", "an old target");
    TRunResult R = RunCli({"copy", Dir / "c.zip", Dir / "target.zip"});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    ExpectUnzipTestPasses(Dir / "target.zip");
    EXPECT_EQ(Contents(Dir / "target.zip"), Contents(Dir / "c.zip"));
    // Compact: the first local record at offset 0, the central directory right behind the last.
    EXPECT_EQ(Python(R"(
import sys, zipfile, os
z = zipfile.ZipFile(sys.argv[1])
infos = z.infolist()
print(infos[0].header_offset == 0 and z.start_dir == sum(
    30 + len(i.filename) + len(i.extra) + i.compress_size for i in infos))
)",
                     {Dir / "target.zip"}),
              "True\n");
}

// The target is the archive itself under its own name, a hard link or a symbolic link:
// refused before anything is written.
TEST_F(CliWrite, CopyOntoTheArchiveItselfIsRefused) {
    const std::string Archive = Fixture(Dir, "basic");
    const std::string Before = ReadFile(Archive);
    ASSERT_EQ(::link(Archive.c_str(), (Dir / "hard.zip").c_str()), 0);
    ASSERT_EQ(::symlink(Archive.c_str(), (Dir / "soft.zip").c_str()), 0);
    // Comparing path text would catch only the first of these. The others reach the same file
    // through a second directory entry, a symbolic link and a "./" in the path.
    for (const std::string& Target : {Archive, Dir / "hard.zip", Dir / "soft.zip", Dir / "./basic.zip"}) {
        TRunResult R = RunCli({"copy", Archive, Target});
        EXPECT_EQ(R.ExitCode, 2) << Target;
        EXPECT_TRUE(Contains(R.Err, "is the archive itself")) << R.Err;
        EXPECT_EQ(ReadFile(Archive), Before);
    }
    std::vector<std::string> Left;
    for (auto& E : std::filesystem::directory_iterator(Dir.Path())) Left.push_back(E.path().filename().string());
    // Sorted because directory_iterator gives no fixed order; "src" in the list comes from SetUp.
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Left, (std::vector<std::string>{"basic.zip", "hard.zip", "soft.zip", "src"})) << "no temporary file left";
}

}  // namespace

// new and copy write a temporary file beside the target and rename it over a regular file
// only: a device, a FIFO or a symbolic link there is refused and stays what it was; a
// replaced file keeps its permission bits; nothing temporary is left in the folder.
TEST_F(CliWrite, NewAndCopyReplaceOnlyRegularFilesAndLeaveNothingBehind) {
    const std::string Archive = Fixture(Dir, "basic");
    // Opening a FIFO for writing waits until a reader appears, so a command that opened the target
    // before looking at its type would hang here.
    ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
    WriteFile(Dir / "elsewhere.zip", "elsewhere");
    ASSERT_EQ(::symlink((Dir / "elsewhere.zip").c_str(), (Dir / "link.zip").c_str()), 0);
    for (const std::string& Target : {std::string("/dev/null"), Dir / "fifo", Dir / "link.zip"}) {
        // new is given --force to show that it permits replacing a regular file but does not lift
        // the limit on file types.
        for (const std::vector<std::string>& Args :
             {std::vector<std::string>{"copy", Archive, Target}, std::vector<std::string>{"new", Target, "--force"}}) {
            TRunResult R = RunCli(Args);
            EXPECT_EQ(R.ExitCode, 2) << Args[0] << " " << Target;
            EXPECT_TRUE(Contains(R.Err, "only a regular file is replaced")) << R.Err;
        }
    }
    // Writing through the link would have changed this file, and renaming over the link would have
    // turned it into a regular file, which the is_symlink check rules out.
    EXPECT_EQ(ReadFile(Dir / "elsewhere.zip"), "elsewhere");
    EXPECT_TRUE(std::filesystem::is_fifo(Dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_symlink(Dir / "link.zip"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    WriteFile(Dir / "kept.zip", "old");
    // Set explicitly so that the mode does not depend on the umask; a newly created file would
    // commonly get 0644 instead.
    ASSERT_EQ(::chmod((Dir / "kept.zip").c_str(), 0640), 0);
    ASSERT_EQ(RunCli({"copy", Archive, Dir / "kept.zip"}).ExitCode, 0);
    EXPECT_EQ((std::filesystem::status(Dir / "kept.zip").permissions() & std::filesystem::perms::all),
              std::filesystem::perms(0640));
    ExpectUnzipTestPasses(Dir / "kept.zip");
    ASSERT_EQ(RunCli({"new", Dir / "kept.zip", "--force"}).ExitCode, 0);
    std::vector<std::string> Left;
    for (auto& E : std::filesystem::directory_iterator(Dir.Path())) Left.push_back(E.path().filename().string());
    std::sort(Left.begin(), Left.end());
    // The exact list covers the refused runs as well as the two that replaced kept.zip: a leftover
    // temporary file from either would show up as an additional name.
    EXPECT_EQ(Left, (std::vector<std::string>{"basic.zip", "elsewhere.zip", "fifo", "kept.zip", "link.zip", "src"}));
}
