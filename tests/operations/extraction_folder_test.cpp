// Writing entries into a folder: links already inside it are never followed or written
// through, what comes out is checked against size and CRC-32, and a damaged or failed file
// does not stay behind.
#include "EngineTestSupport.h"
#include "ExtractionFolder.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using enginetest::ReadFile;
using enginetest::WriteFile;
namespace fs = std::filesystem;

// Root stands in for the extraction folder and Outside for a neighbour beside it in the same
// scratch folder, so a file that turns up in Outside proves that a write left Root. Zip is a
// member because the entry reference that Open returns belongs to it and has to last for the whole
// test.
class ExtractionFolder : public ::testing::Test {
protected:
    void SetUp() override {
        Root = Scratch.File("D");
        Outside = Scratch.File("outside");
        fs::create_directories(Root);
        fs::create_directories(Outside);
    }
    // Only the first entry is returned, so Entries must not be empty. The archive is built and
    // opened in memory, and so adds no file to the scratch folder.
    TTorvaEntriesEntry& Open(const std::vector<zipbuilder::Entry>& Entries) {
        enginetest::OpenMemory(Zip, zipbuilder::Build(Entries).bytes);
        EXPECT_TRUE(Zip.IsZipFile());
        return Zip.Entries().Items(0);
    }
    // The path is given as separate components; empty Folders means a file directly in Root. The
    // target alone decides where the data goes: the entry's own name may differ, as when entry x
    // is extracted to linkfile.
    static ops::TEntryTarget Target(std::vector<std::string> Folders, std::string File) {
        return {std::move(Folders), std::move(File)};
    }
    enginetest::ScratchDir Scratch;
    std::string Root, Outside;
    TTorva Zip;
};

TEST_F(ExtractionFolder, WritesTheFileWithItsFoldersAndItsTime) {
    zipbuilder::Entry E{"a/b/c.txt", "content"};
    // The upper half, 0x58A1, holds the date: year 44 after 1980, month 5, day 1. The lower half,
    // 0x6000, holds the time: 12 in its top five bits, with zero minutes and seconds.
    E.dosDateTime = 0x58A16000;  // 2024-05-01 12:00:00
    TTorvaEntriesEntry& Entry = Open({E});
    // The false concerns only Root itself, which SetUp has made; a and b below it are still
    // created by Extract.
    ops::TExtractionFolder Folder(Root, false);
    const auto Result = Folder.Extract(Target({"a", "b"}, "c.txt"), Entry, ops::ComponentWriter(Entry),
                                       {.SetTimes = true, .OnExisting = {}});
    EXPECT_TRUE(Result.Ok()) << Result.Reason;
    EXPECT_EQ(ReadFile(Root + "/a/b/c.txt"), "content");
    EXPECT_EQ(Folder.PathOf(Target({"a", "b"}, "c.txt")), Root + "/a/b/c.txt");
    struct stat St {};
    ASSERT_EQ(::stat((Root + "/a/b/c.txt").c_str(), &St), 0);
    // A DOS time carries no time zone and is taken as local time, so the file's time is turned
    // back with localtime_r; comparing UTC fields would fail wherever the local zone is not UTC.
    std::tm Tm{};
    const std::time_t Time = St.st_mtime;
    localtime_r(&Time, &Tm);
    EXPECT_EQ((std::vector<int>{Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday, Tm.tm_hour}),
              (std::vector<int>{2024, 5, 1, 12}));
}

TEST_F(ExtractionFolder, LinksInsideTheFolderAreRefusedAndHardLinksReplaced) {
    TTorvaEntriesEntry& Entry = Open({{"x", "new data"}});
    ASSERT_EQ(::symlink(Outside.c_str(), (Root + "/linkdir").c_str()), 0);
    // The link dangles, as nothing named target exists yet. Opening it for writing would create
    // that file, which the check on Outside/target below would catch.
    ASSERT_EQ(::symlink((Outside + "/target").c_str(), (Root + "/linkfile").c_str()), 0);
    WriteFile(Outside + "/kept", "old data");
    // Both names share one inode, so writing into hard in place would change kept as well. The new
    // data has to arrive as a new file that takes over the name.
    ASSERT_EQ(::link((Outside + "/kept").c_str(), (Root + "/hard").c_str()), 0);

    ops::TExtractionFolder Folder(Root, false);
    const auto Write = ops::ComponentWriter(Entry);
    const auto ThroughFolder = Folder.Extract(Target({"linkdir"}, "x"), Entry, Write);
    EXPECT_EQ(ThroughFolder.Outcome, ops::TOutcome::Outside);
    EXPECT_EQ(ThroughFolder.Reason, "the folder linkdir/ is a symbolic link");
    EXPECT_EQ(Folder.Extract(Target({}, "linkfile"), Entry, Write).Outcome, ops::TOutcome::Outside);
    EXPECT_EQ(Folder.MakeFolders({"linkdir", "sub"}).Outcome, ops::TOutcome::Outside);
    EXPECT_FALSE(fs::exists(Outside + "/x"));
    EXPECT_FALSE(fs::exists(Outside + "/target"));
    EXPECT_FALSE(fs::exists(Outside + "/sub"));

    EXPECT_TRUE(Folder.Extract(Target({}, "hard"), Entry, Write).Ok());
    EXPECT_EQ(ReadFile(Root + "/hard"), "new data");
    EXPECT_EQ(ReadFile(Outside + "/kept"), "old data");
}

TEST_F(ExtractionFolder, AnExistingFileIsReplacedOrKeptAsThePolicySays) {
    TTorvaEntriesEntry& Entry = Open({{"f", "new"}});
    WriteFile(Root + "/f", "old");
    ops::TExtractionFolder Folder(Root, false);
    std::vector<std::string> Asked;
    ops::TExtractOptions Keep;
    // Recording each call shows that the policy is asked exactly once, with the target's joined
    // path.
    Keep.OnExisting = [&](const ops::TEntryTarget& T) {
        Asked.push_back(T.Joined());
        return ops::TExisting::Keep;
    };
    EXPECT_EQ(Folder.Extract(Target({}, "f"), Entry, ops::ComponentWriter(Entry), Keep).Outcome, ops::TOutcome::Kept);
    EXPECT_EQ(ReadFile(Root + "/f"), "old");
    EXPECT_EQ(Asked, std::vector<std::string>{"f"});
    // Without options there is no policy to ask, and the existing file is replaced.
    EXPECT_TRUE(Folder.Extract(Target({}, "f"), Entry, ops::ComponentWriter(Entry)).Ok());
    EXPECT_EQ(ReadFile(Root + "/f"), "new");
    // A folder in the way is an error, not a replacement.
    fs::create_directories(Root + "/dir");
    EXPECT_THROW(Folder.Extract(Target({}, "dir"), Entry, ops::ComponentWriter(Entry)), EInOutError);
    EXPECT_TRUE(fs::is_directory(Root + "/dir"));
}

TEST_F(ExtractionFolder, DamagedOrFailedDataLeavesNoFile) {
    zipbuilder::Entry BadCrc{"bad", std::string(4200, 'x')};
    // The size stays right, so the CRC-32 alone gives the damage away, and that is known only once
    // all 4200 bytes have been written.
    BadCrc.crc = 0x12345678;
    TTorvaEntriesEntry& Entry = Open({BadCrc});
    ops::TExtractionFolder Folder(Root, false);
    const auto Result = Folder.Extract(Target({}, "bad"), Entry, ops::ComponentWriter(Entry));
    EXPECT_EQ(Result.Outcome, ops::TOutcome::Damaged);
    EXPECT_EQ(Result.Reason, "the data is damaged (CRC-32 or size mismatch)");
    EXPECT_FALSE(fs::exists(Root + "/bad"));

    // Four bytes go out before the throw, so there is a partial file to clean up. The exception
    // reaches the caller with its type, whereas damage comes back as an outcome.
    const auto Failing = [](TStream& Out) {
        Out.WriteBuffer("part", 4);
        throw EReadError("Stream read error");
    };
    EXPECT_THROW(Folder.Extract(Target({}, "bad"), Entry, Failing), EReadError);
    EXPECT_FALSE(fs::exists(Root + "/bad"));

    // A file the user chose by name: the same check.
    EXPECT_EQ(ops::ExtractToChosenFile(Scratch.File("chosen"), Entry, ops::ComponentWriter(Entry)).Outcome,
              ops::TOutcome::Damaged);
    EXPECT_FALSE(fs::exists(Scratch.File("chosen")));
    // Missing parent folders are not created for a chosen file, unlike those of a target inside
    // the extraction folder.
    EXPECT_THROW(ops::ExtractToChosenFile(Scratch.File("no/such/folder"), Entry, ops::ComponentWriter(Entry)),
                 EFCreateError);
}

// A file is written under a hidden name beside its own and renamed when complete: while it
// is written (or after a kill) the entry's name shows no part of it, and a file that was
// there stays whole until the new one is complete, or for good when the new one fails.
TEST_F(ExtractionFolder, AFileGetsItsNameOnlyWhenComplete) {
    const std::string Data(5000, 'd');
    TTorvaEntriesEntry& Entry = Open({zipbuilder::Entry{"doc.txt", Data}});
    ops::TExtractionFolder Folder(Root, false);
    enginetest::WriteFile(Root + "/doc.txt", "old contents");
    std::vector<std::string> SeenWhileWriting;
    // Extract calls this as its writer, so the listing is taken in the middle of the extraction,
    // before the real writer supplies the data.
    const auto Watching = [&](TStream& Out) {
        for (const auto& Item : fs::directory_iterator(Root)) SeenWhileWriting.push_back(Item.path().filename());
        EXPECT_EQ(enginetest::ReadFile(Root + "/doc.txt"), "old contents");
        ops::ComponentWriter(Entry)(Out);
    };
    ASSERT_TRUE(Folder.Extract(Target({}, "doc.txt"), Entry, Watching).Ok());
    ASSERT_EQ(SeenWhileWriting.size(), 2u);
    // Directory order is unspecified. A dot sorts before d, so the hidden name comes first and
    // doc.txt second.
    std::sort(SeenWhileWriting.begin(), SeenWhileWriting.end());
    EXPECT_EQ(SeenWhileWriting[0].rfind(".doc.txt.torva-", 0), 0u) << SeenWhileWriting[0];
    EXPECT_EQ(enginetest::ReadFile(Root + "/doc.txt"), Data);
    EXPECT_EQ(std::distance(fs::directory_iterator(Root), fs::directory_iterator()), 1);

    const auto Failing = [](TStream& Out) {
        Out.WriteBuffer("part", 4);
        throw EReadError("Stream read error");
    };
    // The file now holds Data from the extraction above, and the failed one must leave it so, with
    // no hidden file beside it.
    EXPECT_THROW(Folder.Extract(Target({}, "doc.txt"), Entry, Failing), EReadError);
    EXPECT_EQ(enginetest::ReadFile(Root + "/doc.txt"), Data);
    EXPECT_EQ(std::distance(fs::directory_iterator(Root), fs::directory_iterator()), 1);
    const std::string Chosen = Scratch.File("chosen.txt");
    enginetest::WriteFile(Chosen, "kept");
    EXPECT_THROW(ops::ExtractToChosenFile(Chosen, Entry, Failing), EReadError);
    EXPECT_EQ(enginetest::ReadFile(Chosen), "kept");
    ASSERT_TRUE(ops::ExtractToChosenFile(Chosen, Entry, ops::ComponentWriter(Entry)).Ok());
    EXPECT_EQ(enginetest::ReadFile(Chosen), Data);
}

TEST_F(ExtractionFolder, TheFolderItselfIsCreatedOnlyWhenAsked) {
    EXPECT_THROW(ops::TExtractionFolder(Root + "/new/deeper", false), EInOutError);
    // Neither new nor deeper exists, so asking for the folder creates its missing parents too.
    ops::TExtractionFolder Folder(Root + "/new/deeper", true);
    EXPECT_TRUE(fs::is_directory(Root + "/new/deeper"));
}

}  // namespace
