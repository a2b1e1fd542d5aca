// torva-cli against unzip, zip and bsdtar: each row runs one convention (patterns, -x,
// -C, -p, -j, bundled options, -@, update and freshen by time) on the same archive with
// torva-cli and with the peer, and the results must agree.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

using namespace clitest;

// How a row's two results are compared.
enum class TCompare {
    Tree,      // the files extracted into {o}
    Stdout,    // the bytes written to standard output
    Names,     // the names on standard output (lines, or NUL-ended), in any order
    Contents,  // the entries of the changed archive {a}, read by Python
};

// One convention written as two command lines that must have the same effect. The torva-cli
// program is fixed, so Torva holds arguments only, while Peer names the program that PeerArgs go
// to. Input comes last with a default, so rows that need no standard input can leave it out.
struct TRow {
    const char* Title;
    std::vector<std::string> Torva;  // torva-cli's arguments; {a} the archive, {o} a new folder
    std::string Peer;
    std::vector<std::string> PeerArgs;
    TCompare Compare;
    std::string Input = "";  // standard input of both
};

// The names are picked so that a wrong match shows: the unescaped pattern weird*name.txt would
// also take weirdXname.txt, A.TXT differs from a.txt only by case, and [ab] is a literal name that
// as a pattern would mean one letter, a or b.
const std::vector<std::string> Members = {"a.txt",          "b.txt",   "A.TXT",     "c.log",
                                          "d/e.txt",        "d/f.log", "d/g/h.txt", "weird*name.txt",
                                          "weirdXname.txt", "x1",      "x2",        "[ab]"};

// Puts the real paths into a row's arguments. Args is taken by value, so the row keeps its
// placeholders for the other side. A key may stand inside an argument, as in -ojd{o}, but only its
// first occurrence there is replaced, so a row must not repeat a key within one argument.
std::vector<std::string> Filled(std::vector<std::string> Args, const std::string& Archive, const std::string& Out) {
    for (auto& A : Args) {
        for (const auto& [Key, Value] : {std::pair<std::string, std::string>{"{a}", Archive}, {"{o}", Out}}) {
            const size_t At = A.find(Key);
            if (At != std::string::npos) A.replace(At, Key.size(), Value);
        }
    }
    return Args;
}

// Turns a folder into text with one line per file, such as "d/e.txt=data of d/e.txt", so one
// string comparison covers names and contents. Folders themselves are left out, so an empty folder
// made by one side only is no difference. A missing Dir gives an empty text, which RunRow reports.
std::string Tree(const std::string& Dir) {
    std::vector<std::string> Lines;
    if (std::filesystem::exists(Dir))
        for (const auto& F : std::filesystem::recursive_directory_iterator(Dir))
            if (F.is_regular_file())
                Lines.push_back(std::string(F.path().lexically_relative(Dir)) + "=" + ReadFile(F.path()));
    // The directory iterator promises no order, so without sorting two equal trees could give
    // different texts.
    std::sort(Lines.begin(), Lines.end());
    std::string Text;
    for (const auto& L : Lines) Text += L + "\n";
    return Text;
}

// Brings both listings to one form: torva-cli's list -0 ends names with NUL, while unzip -Z1 and
// bsdtar -tf print lines. A name listed twice stays twice, so a duplicate on one side is a
// difference. Text after the last end mark is dropped.
std::string SortedNames(const std::string& Out) {
    std::vector<std::string> Names;
    std::string Name;
    for (char C : Out) {
        if (C == '\n' || C == '\0') {
            if (!Name.empty()) Names.push_back(Name);
            Name.clear();
        } else {
            Name += C;
        }
    }
    std::sort(Names.begin(), Names.end());
    std::string Text;
    for (const auto& N : Names) Text += N + "\n";
    return Text;
}

// Reads the archive with Python's zipfile, which belongs to neither side. Names and data are
// compared, as in "a.txt b'new a'", but not times, methods or the order of entries, in which two
// correct tools may differ.
std::string Contents(const std::string& Archive) {
    return Python(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for n in sorted(z.namelist()): print(n, z.read(n))\n",
        {Archive});
}

// SetUp builds base.zip afresh for each test. RunRow takes its base archive and working folder as
// parameters, because the update test needs an archive with known times and a folder of source
// files instead.
class CliPeerConventions : public ::testing::Test {
protected:
    void SetUp() override {
        // The archive path becomes sys.argv[1] and the member names follow it, which is the order
        // the script reads them in. Every entry's data contains its own name, so extracting the
        // wrong entry changes the content too.
        std::vector<std::string> Args{Dir / "base.zip"};
        Args.insert(Args.end(), Members.begin(), Members.end());
        Python(
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for n in sys.argv[2:]: z.writestr(n, 'data of ' + n)\n",
            Args);
    }

    // Runs both sides of Row, each on its own copy of Base in Cwd, and compares.
    void RunRow(const TRow& Row, const std::string& Base, const std::string& Cwd, int Index) {
        std::string Result[2];
        int Codes[2];
        for (int Side = 0; Side < 2; ++Side) {
            // Row 3 uses row3t.zip and out3t for torva-cli, row3p.zip and out3p for the peer.
            // Index must be unique within a test, because copy_file throws when its target exists.
            const std::string Tag = std::to_string(Index) + (Side == 0 ? "t" : "p");
            const std::string Archive = Dir / ("row" + Tag + ".zip"), Out = Dir / ("out" + Tag);
            // The delete and add rows change the archive in place, so a shared copy would give the
            // peer an archive that torva-cli had already changed.
            std::filesystem::copy_file(Base, Archive);
            std::filesystem::create_directory(Out);  // bsdtar -C needs it
            const TRunResult R = Side == 0 ? clitest::Run(TORVA_CLI, Filled(Row.Torva, Archive, Out), Cwd, Row.Input)
                                           : clitest::Run(Row.Peer, Filled(Row.PeerArgs, Archive, Out), Cwd, Row.Input);
            Codes[Side] = R.ExitCode;
            // Read only after the command has ended, since Tree and Contents look at what it left
            // on disk. Stdout is compared byte for byte, so there the order of the entries counts
            // as well.
            switch (Row.Compare) {
                case TCompare::Tree:
                    Result[Side] = Tree(Out);
                    break;
                case TCompare::Stdout:
                    Result[Side] = R.Out;
                    break;
                case TCompare::Names:
                    Result[Side] = SortedNames(R.Out);
                    break;
                case TCompare::Contents:
                    Result[Side] = Contents(Archive);
                    break;
            }
            // A failing exit code fails the row even when both results agree. ADD_FAILURE does not
            // stop the test, so the remaining rows still run.
            if (R.ExitCode != 0) ADD_FAILURE() << Row.Title << (Side == 0 ? ": torva-cli " : ": ") << R.Err;
        }
        EXPECT_EQ(Result[0], Result[1]) << Row.Title;
        // Two sides that both select nothing would be equal, and a mistyped pattern would pass
        // unnoticed.
        EXPECT_FALSE(Result[0].empty()) << Row.Title << ": selects nothing, which proves nothing";
        (void)Codes;
    }

    TTempDir Dir;
};

TEST_F(CliPeerConventions, SelectionAgreesWithUnzipZipAndBsdtar) {
    const std::vector<TRow> Rows = {
        {"* crosses /",
         {"extract", "-d", "{o}", "{a}", "*.txt"},
         "unzip",
         {"-q", "{a}", "*.txt", "-d", "{o}"},
         TCompare::Tree},
        {"a folder's members",
         {"extract", "-d", "{o}", "{a}", "d/*"},
         "bsdtar",
         {"-xf", "{a}", "-C", "{o}", "d/*"},
         TCompare::Tree},
        {"? is one character",
         {"list", "-0", "{a}", "?.txt", "x?"},
         "unzip",
         {"-Z1", "{a}", "?.txt", "x?"},
         TCompare::Names},
        {"a set", {"list", "-0", "{a}", "[ab].txt"}, "unzip", {"-Z1", "{a}", "[ab].txt"}, TCompare::Names},
        {"[!...]", {"list", "-0", "{a}", "[!a].txt"}, "unzip", {"-Z1", "{a}", "[!a].txt"}, TCompare::Names},
        {"[^...]", {"list", "-0", "{a}", "[^a].txt"}, "bsdtar", {"-tf", "{a}", "[^a].txt"}, TCompare::Names},
        {"case counts", {"list", "-0", "{a}", "A.TXT"}, "unzip", {"-Z1", "{a}", "A.TXT"}, TCompare::Names},
        {"-C ignores case",
         {"extract", "-C", "-d", "{o}", "{a}", "a.TXT"},
         "unzip",
         {"-q", "-C", "{a}", "a.TXT", "-d", "{o}"},
         TCompare::Tree},
        {"a backslash escapes",
         {"list", "-0", "{a}", "weird\\*name.txt", "\\[ab]"},
         "unzip",
         {"-Z1", "{a}", "weird\\*name.txt", "\\[ab]"},
         TCompare::Names},
        {"-x excludes",
         {"extract", "-d", "{o}", "{a}", "-x", "*.log", "-x", "x?"},
         "unzip",
         {"-q", "{a}", "-x", "*.log", "x?", "-d", "{o}"},
         TCompare::Tree},
        {"-x with patterns",
         {"extract", "-d", "{o}", "{a}", "d/*", "-x", "*/g/*"},
         "bsdtar",
         {"-xf", "{a}", "-C", "{o}", "--exclude", "*/g/*", "d/*"},
         TCompare::Tree},
        {"-j junks paths",
         {"extract", "-j", "-d", "{o}", "{a}", "d/*"},
         "unzip",
         {"-q", "-j", "{a}", "d/*", "-d", "{o}"},
         TCompare::Tree},
        {"bundled, value attached",
         {"extract", "-ojd{o}", "{a}", "*.log"},
         "unzip",
         {"-qoj", "{a}", "*.log", "-d", "{o}"},
         TCompare::Tree},
        {"-p to standard output", {"extract", "-p", "{a}", "d/*"}, "unzip", {"-p", "{a}", "d/*"}, TCompare::Stdout},
        {"-p as bsdtar -O",
         {"extract", "-p", "{a}", "a.txt", "x1"},
         "bsdtar",
         {"-xOf", "{a}", "a.txt", "x1"},
         TCompare::Stdout},
        {"-@ names from standard input",
         {"extract", "-@", "-d", "{o}", "{a}"},
         "bsdtar",
         {"-xf", "{a}", "-C", "{o}", "-T", "/dev/stdin"},
         TCompare::Tree,
         "a.txt\nd/e.txt\n"},
        {"-- ends the options", {"list", "-0", "--", "{a}", "d/*"}, "unzip", {"-Z1", "{a}", "d/*"}, TCompare::Names},
        {"delete by pattern",
         {"delete", "-q", "{a}", "d/*", "?.txt"},
         "zip",
         {"-q", "-d", "{a}", "d/*", "?.txt"},
         TCompare::Contents},
        {"delete -@",
         {"delete", "-q", "-@", "{a}"},
         "zip",
         {"-q", "-d", "{a}", "-@"},
         TCompare::Contents,
         "x1\nc.log\n"},
    };
    int Index = 0;
    for (const TRow& Row : Rows) RunRow(Row, Dir / "base.zip", Dir.Path(), Index++);
}

// -u and -f compare each file's time with its entry's, as zip does: a.txt is newer than its
// entry, b.txt older (though changed), c.txt has none.
TEST_F(CliPeerConventions, UpdateAndFreshenAgreeWithZip) {
    const std::string Src = Dir / "src";
    // The time is set after the data, because writing the file would set it to the present. The
    // lambda returns nothing, which ASSERT_EQ requires of the function it stands in.
    const auto Touch = [&](const std::string& Name, const std::string& Data, const char* When) {
        WriteFile(Src + "/" + Name, Data);
        ASSERT_EQ(clitest::Run("touch", {"-d", When, Src + "/" + Name}).ExitCode, 0);
    };
    Touch("a.txt", "old a", "2020-01-01 00:00:00");
    Touch("b.txt", "old b", "2020-01-01 00:00:00");
    // zip runs inside Src, so the entries get bare names and the times just set. The rows below
    // run in Src too, so their arguments match those names.
    ASSERT_EQ(clitest::Run("zip", {"-q", Dir / "u.zip", "a.txt", "b.txt"}, Src).ExitCode, 0);
    // An hour either way is far more than the two-second steps of a ZIP entry's DOS time, so
    // rounding cannot change which side is newer.
    Touch("a.txt", "new a", "2020-01-01 01:00:00");
    Touch("b.txt", "new b", "2019-12-31 23:00:00");
    Touch("c.txt", "c", "2020-01-01 00:00:00");
    const std::vector<TRow> Rows = {
        {"-u",
         {"add", "-q", "-u", "{a}", "a.txt", "b.txt", "c.txt"},
         "zip",
         {"-q", "-u", "{a}", "a.txt", "b.txt", "c.txt"},
         TCompare::Contents},
        {"-f",
         {"add", "-q", "-f", "{a}", "a.txt", "b.txt", "c.txt"},
         "zip",
         {"-q", "-f", "{a}", "a.txt", "b.txt", "c.txt"},
         TCompare::Contents},
        {"-u -@",
         {"add", "-qu@", "{a}"},
         "zip",
         {"-q", "-u", "{a}", "-@"},
         TCompare::Contents,
         "a.txt\nb.txt\nc.txt\n"},
    };
    // Starting at 100 gives the rows the fixed names row100, row101 and row102, which the checks
    // after the loop rely on.
    int Index = 100;
    for (const TRow& Row : Rows) RunRow(Row, Dir / "u.zip", Src, Index++);
    // What zip did, so that agreeing is no accident.
    EXPECT_EQ(Contents(Dir / "row100t.zip"), "a.txt b'new a'\nb.txt b'old b'\nc.txt b'c'\n");
    // Freshening replaces existing entries only, so c.txt is missing here although -u added it.
    // This is torva-cli's copy; RunRow has already compared it with zip's.
    EXPECT_EQ(Contents(Dir / "row101t.zip"), "a.txt b'new a'\nb.txt b'old b'\n");
}

}  // namespace
