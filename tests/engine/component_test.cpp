// The component: defaults, opening and closing with their events, the archive comment,
// file names and name lookup.
#include "EngineTestSupport.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using enginetest::ArchiveBytes;
using enginetest::OpenMemory;
using enginetest::ScratchDir;
using zipbuilder::Build;
using zipbuilder::Entry;

// Drives a TTorva through its public calls and checks its state, its change events and the bytes
// it leaves on disk. Build makes each archive, which is opened from memory or first written into a
// ScratchDir. Recorder hooks OnZipChange and keeps the codes in order, so a test clears the list
// between steps and compares exact sequences. The CommentFile tests share a fixture with one
// archive file and one component on it, and compare file sizes and raw bytes around each
// SetComment.
struct Recorder {
    std::vector<int> codes;
    void Attach(TTorva& Zip) {
        // The handler keeps the addresses of this recorder and of Zip, so neither may be copied or
        // moved elsewhere after Attach.
        Zip.OnZipChange = [this, &Zip](TTorva& Sender, int Code) {
            EXPECT_EQ(&Sender, &Zip);
            codes.push_back(Code);
        };
    }
};

TEST(Component, Defaults) {
    TTorva Zip;
    EXPECT_EQ(Zip.CompressionType(), ctMaximum);
    EXPECT_EQ(Zip.SaveMethod(), FastSave);
    EXPECT_TRUE(Zip.StoreRelativePath());
    EXPECT_FALSE(Zip.IsZipFile());
    EXPECT_FALSE(Zip.Active());
    EXPECT_EQ(Zip.Entries().Count(), 0);
    EXPECT_EQ(Zip.FileName(), "");
    EXPECT_EQ(Zip.ZipStream(), nullptr);
    EXPECT_FALSE(Zip.BatchMode());
    // ctUnknown is not stored as given: it reads back as ctNormal, not as the ctMaximum a new
    // component starts with.
    Zip.SetCompressionType(ctUnknown);
    EXPECT_EQ(Zip.CompressionType(), ctNormal);
    Zip.SetCompressionType(ctNone);
    EXPECT_EQ(Zip.CompressionType(), ctNone);
    EXPECT_TRUE(Zip.Comment().empty());
}

TEST(Component, OpenAndCloseEvents) {
    ScratchDir Dir;
    const std::string Good = Dir.File("good.zip"), Bad = Dir.File("bad.zip");
    enginetest::WriteFile(Good, Build({Entry{"a.txt", "a"}}).bytes);
    enginetest::WriteFile(Bad, "this is no archive at all, just some text");

    TTorva Zip;
    Recorder R;
    R.Attach(Zip);
    Zip.SetActive(true);  // no file name: nothing, no event
    EXPECT_TRUE(R.codes.empty());

    Zip.Open(Good);
    EXPECT_EQ(R.codes, (std::vector<int>{0, 1}));
    EXPECT_TRUE(Zip.IsZipFile());
    EXPECT_TRUE(Zip.Active());
    EXPECT_EQ(Zip.FileName(), Good);
    EXPECT_EQ(Zip.Entries().Count(), 1);

    R.codes.clear();
    Zip.Open(Bad);
    // One 0 more than the first open gave, because Good was still open. The 1 comes even though
    // the file proves to be no archive, so a handler has to ask IsZipFile().
    EXPECT_EQ(R.codes, (std::vector<int>{0, 0, 1}));
    EXPECT_FALSE(Zip.IsZipFile());
    EXPECT_EQ(Zip.ZipStream(), nullptr);  // the file is not left open
    EXPECT_EQ(Zip.FileName(), Bad);
    EXPECT_EQ(Zip.LastParseError(), "Not a ZIP archive");

    R.codes.clear();
    Zip.Close();
    Zip.Close();
    // Closing a closed component still reports a 0.
    EXPECT_EQ(R.codes, (std::vector<int>{0, 0}));

    R.codes.clear();
    Zip.SetFileName(Good);
    Zip.SetActive(true);
    EXPECT_TRUE(Zip.Active());
    Zip.SetActive(false);
    EXPECT_FALSE(Zip.Active());
    // Naming the file and then activating gives the same 0 and 1 as Open; deactivating adds the
    // last 0.
    EXPECT_EQ(R.codes, (std::vector<int>{0, 1, 0}));
}

TEST(Component, OpenErrorsKeepTheOldFileName) {
    ScratchDir Dir;
    TTorva Zip;
    Zip.SetFileName("old.zip");
    Recorder R;
    R.Attach(Zip);
    const std::string Missing = Dir.File("missing.zip");
    try {
        Zip.Open(Missing);
        // Reached only if Open did not throw; without it the test would pass with the message
        // never checked.
        ADD_FAILURE() << "opened a missing file";
    } catch (const EFOpenError& E) {
        EXPECT_EQ(std::string(E.what()), "Cannot open file \"" + Missing + "\". No such file or directory");
    }
    // The 0 is reported before the file is opened, and no 1 follows a failed open.
    EXPECT_EQ(R.codes, std::vector<int>{0});
    EXPECT_EQ(Zip.FileName(), "old.zip");
    EXPECT_FALSE(Zip.IsZipFile());
    // POSIX lets a folder be opened for reading, so this case does not follow from the missing
    // file above.
    EXPECT_THROW(Zip.Open(Dir.Path().string()), EFOpenError);  // a folder
}

TEST(Component, ItemsOutOfRange) {
    TTorva Zip;
    OpenMemory(Zip, Build({Entry{"a", ""}}).bytes);
    try {
        Zip.Entries().Items(5);
        ADD_FAILURE();
    } catch (const EListError& E) {
        EXPECT_STREQ(E.what(), "List index out of bounds (5)");
    }
    EXPECT_THROW(Zip.Entries().Items(-1), EListError);
}

TEST(Component, FileNamesAndIndexOf) {
    TTorva Zip;
    OpenMemory(
        Zip,
        Build({Entry{"docs/a.txt", ""}, Entry{"b.txt", ""}, Entry{"\xC3\x84rger/\xC3\xA9t\xC3\xA9.txt", ""}}).bytes);
    // Names are listed with backslashes, although the archive stores forward slashes.
    EXPECT_EQ(Zip.FileNames(), (TStringList{"docs\\a.txt", "b.txt", "\xC3\x84rger\\\xC3\xA9t\xC3\xA9.txt"}));
    EXPECT_EQ(Zip.Entries().IndexOf("DOCS\\A.TXT"), 0);
    // The drive prefix is dropped before comparing, so a full path finds the entry stored as
    // docs/a.txt.
    EXPECT_EQ(Zip.Entries().IndexOf("C:\\docs\\a.txt"), 0);
    EXPECT_EQ(Zip.Entries().IndexOf("b.TXT"), 1);
    // Case is ignored beyond ASCII and in both directions: a stored capital is looked up in lower
    // case, stored small letters in upper case.
    EXPECT_EQ(Zip.Entries().IndexOf("\xC3\xA4RGER\\\xC3\x89T\xC3\x89.TXT"), 2);
    EXPECT_EQ(Zip.Entries().IndexOf("c.txt"), -1);
}

TEST(Component, IndexOfComparesStoredNamesInZipFormIgnoringCase) {
    // Stored names that ToZipName changes, and one that only Unicode folding matches.
    const std::vector<std::string> Stored = {"plain/Name.txt", "dir\\back.txt", "c:/drive/y.txt", "//host/share/z.txt",
                                             "a//b.txt",       "kelvin.txt",    "\xC3\x84.txt"};
    std::vector<Entry> Entries;
    for (const std::string& Name : Stored) Entries.push_back(Entry{Name, ""});
    TTorva Zip;
    OpenMemory(Zip, Build(Entries).bytes);
    // The number is the position in Stored. A drive, a host with its share, and a doubled slash
    // vanish from the stored name, so z.TXT finds entry 3. The two -1 cases are one character
    // short and one too long: a prefix is no match. The Kelvin sign's literal is split because the
    // E of ELVIN would otherwise be read as another hex digit.
    const std::pair<std::string, int> Cases[] = {{"PLAIN/name.TXT", 0},
                                                 {"plain\\name.txt", 0},
                                                 {"plain/name.tx", -1},
                                                 {"DIR/BACK.TXT", 1},
                                                 {"drive/Y.txt", 2},
                                                 {"z.TXT", 3},
                                                 {"A/B.txt", 4},
                                                 {"\xE2\x84\xAA"
                                                  "ELVIN.txt",
                                                  5},
                                                 {"\xC3\xA4.TXT", 6},
                                                 {"kelvin.txt2", -1}};
    for (const auto& [Name, Index] : Cases) EXPECT_EQ(Zip.Entries().IndexOf(Name), Index) << Name;
}

class CommentFile : public ::testing::Test {
protected:
    void Open(const std::string& Comment) {
        enginetest::WriteFile(Path, Build({Entry{"a.txt", "alpha"}}, Comment).bytes);
        Zip.Open(Path);
        // ASSERT_TRUE leaves only this helper, so a test body runs on after a failed open, with
        // the failure recorded.
        ASSERT_TRUE(Zip.IsZipFile());
    }
    int64_t Size() { return static_cast<int64_t>(std::filesystem::file_size(Path)); }
    // The order matters: Path is initialised from Dir, and Zip, declared last, is destroyed before
    // the folder object.
    ScratchDir Dir;
    std::string Path = Dir.File("c.zip");
    TTorva Zip;
};

TEST_F(CommentFile, ReadingSplitsLines) {
    Open("a\nb");
    EXPECT_EQ(Zip.Comment(), (TStringList{"a", "b"}));
    const std::string Before = enginetest::ReadFile(Path);
    Zip.SetComment({"a", "b"});  // equals the text just read: nothing is written
    // A write would show: lines are stored with CR LF, so the 3 bytes a, LF, b would become 6.
    EXPECT_EQ(enginetest::ReadFile(Path), Before);
}

TEST_F(CommentFile, WritingAndClearing) {
    Open("");
    const int64_t Base = Size();
    Zip.SetComment({"hello"});
    // Five letters plus CR LF make 7 bytes, and the length field counts the line end too.
    EXPECT_EQ(Size(), Base + 7);
    EXPECT_EQ(Zip.EndOfCentralDir().CommentLength, 7);
    EXPECT_EQ(enginetest::ReadFile(Path).substr(static_cast<size_t>(Base)), "hello\r\n");
    Zip.SetComment({});
    EXPECT_EQ(Size(), Base);
    EXPECT_EQ(Zip.EndOfCentralDir().CommentLength, 0);

    // What was written reads back after a fresh open.
    Zip.SetComment({"one", "", "three"});
    TTorva Again;
    Again.Open(Path);
    EXPECT_EQ(Again.Comment(), (TStringList{"one", "", "three"}));
}

TEST_F(CommentFile, ReplacingALongerCommentCutsTheFile) {
    Open(std::string(20, 'x'));
    // The built comment has no line end, so it takes exactly 20 bytes.
    const int64_t Base = Size() - 20;
    EXPECT_EQ(Zip.Comment(), TStringList{std::string(20, 'x')});
    Zip.SetComment({"short"});
    // 7 bytes replace 20, so the file must shrink by 13 or old x characters would trail the new
    // text.
    EXPECT_EQ(Size(), Base + 7);
    EXPECT_EQ(enginetest::ReadFile(Path).substr(static_cast<size_t>(Base)), "short\r\n");
}

TEST_F(CommentFile, ClearingBeforeReadingDoesNothing) {
    Open("kept");
    const std::string Before = enginetest::ReadFile(Path);
    // Nothing has been read yet, so the empty list equals the empty cached text and counts as no
    // change. Calling Comment() first would turn this into a real clearing.
    Zip.SetComment({});
    EXPECT_EQ(enginetest::ReadFile(Path), Before);
    EXPECT_EQ(Zip.Comment(), TStringList{"kept"});
}

TEST_F(CommentFile, LongCommentOnASmallArchiveReopens) {
    Open("");
    ASSERT_LT(Size(), 200);
    // With CR LF the comment is 300 bytes, more than the rest of the archive, and the 22-byte end
    // record starts 322 bytes before the end of the file.
    Zip.SetComment({std::string(298, 'c')});
    ASSERT_LT(Size(), 1024);
    TTorva Again;
    Again.Open(Path);
    ASSERT_TRUE(Again.IsZipFile()) << Again.LastParseError();
    EXPECT_EQ(Again.Comment(), TStringList{std::string(298, 'c')});
}

// A comment holding the end record's signature would make readers that search from the end
// (Python's zipfile takes the last signature) read a wrong record: refused, nothing written.
TEST_F(CommentFile, CommentWithTheEndSignatureIsRefused) {
    Open("kept");
    Zip.Comment();
    const std::string Before = enginetest::ReadFile(Path);
    for (const std::string& Text : {std::string("x PK\x05\x06 and more bytes after it, enough for a record"),
                                    std::string("PK\x05\x06"), std::string("\x05\x06 behind the length field")}) {
        // The third text is padded to 19278 characters, 19280 bytes with CR LF. That is 0x4B50,
        // stored low byte first as 50 4B, the letters PK. Followed by the comment's 05 06, the
        // length field completes the signature across the boundary, which a search of the comment
        // text alone would miss.
        const std::string Comment =
            Text.substr(0, 2) == "\x05\x06" ? Text + std::string(19280 - 2 - Text.size(), '.') : Text;
        try {
            Zip.SetComment({Comment});
            ADD_FAILURE() << "accepted: " << Text;
        } catch (const EZipError& E) {
            EXPECT_NE(std::string(E.what()).find("end-of-archive signature"), std::string::npos) << E.what();
        }
        EXPECT_EQ(enginetest::ReadFile(Path), Before);
        EXPECT_EQ(Zip.Comment(), TStringList{"kept"});
    }
    // Three of the four signature bytes followed by a space are no signature, so this text is
    // accepted.
    Zip.SetComment({"PK\x05 alone is fine"});
    TTorva Again;
    Again.Open(Path);
    EXPECT_EQ(Again.Comment(), TStringList{"PK\x05 alone is fine"});
}

TEST_F(CommentFile, TooLongAndClosed) {
    Open("");
    const std::string Before = enginetest::ReadFile(Path);
    // The length field has 16 bits, so a comment can hold at most 65535 bytes.
    EXPECT_THROW(Zip.SetComment({std::string(70000, 'l')}), EZipError);
    EXPECT_EQ(enginetest::ReadFile(Path), Before);
    Zip.Close();
    // On a closed component the change is dropped without an error, and the text is not kept
    // either.
    Zip.SetComment({"ignored"});
    EXPECT_TRUE(Zip.Comment().empty());
}

}  // namespace
