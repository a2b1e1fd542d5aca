// Which entries a folder of the views holds: the shown folder of each name (decoded as a
// whole), compared with letter case ignored, whole components only; and the entries of a
// selection, each once.
#include "EngineTestSupport.h"
#include "FolderMembers.h"
#include "ShownNames.h"
#include "ZipBuilder.h"
#include "base_text.h"

#include <gtest/gtest.h>

namespace {

class FolderMembers : public ::testing::Test {
protected:
    void Open(const std::vector<std::string>& Names) {
        std::vector<zipbuilder::Entry> Entries;
        for (const auto& Name : Names) Entries.push_back({Name, "x"});
        enginetest::OpenMemory(Zip, zipbuilder::Build(Entries).bytes);
        ASSERT_TRUE(Zip.IsZipFile());
    }
    std::vector<std::pair<int, std::string>> Members(std::string_view Folder) {
        std::vector<std::pair<int, std::string>> Result;
        for (const auto& M : ops::EntriesInFolder(Zip.Entries(), Folder)) Result.emplace_back(M.Index, M.Below);
        return Result;
    }
    TTorva Zip;
};

TEST(ShownNames, DecodeTheWholeNameAsUtf8OrCodePage437) {
    EXPECT_EQ(ops::ShownText("Gr\xc3\xbc\xc3\x9f"
                             "e"),
              "Gr\xc3\xbc\xc3\x9f"
              "e");
    EXPECT_EQ(ops::ShownText("\x81\xe1"), "\xc3\xbc\xc3\x9f");  // ü ß in code page 437
    EXPECT_FALSE(torva::base::IsValidUtf8("\xc0\xaf"));         // overlong "/"
    EXPECT_FALSE(torva::base::IsValidUtf8("\xed\xa0\x80"));     // a surrogate
    // The valid UTF-8 folder of a name whose file part is not is read as code page 437 too.
    const ops::TShownName Mixed = ops::ShownName("Gr\xc3\xbc/\x81.txt");
    EXPECT_EQ(Mixed.Folder, torva::base::Cp437ToUtf8("Gr\xc3\xbc\\"));
    EXPECT_EQ(Mixed.File, "\xc3\xbc.txt");
    const ops::TShownName Plain = ops::ShownName("C:/docs//a/b.txt");
    EXPECT_EQ(Plain.Folder, "docs\\a\\");
    EXPECT_EQ(Plain.File, "b.txt");
}

TEST_F(FolderMembers, AFolderHoldsWhatLiesBelowItLetterCaseIgnored) {
    Open({"Docs/a.txt", "docs/Sub/b.txt", "docs2/c.txt", "top.txt", "DOCS/", "\xc3\x84rger/d.txt",
          "\xc3\xa4rger/e.txt"});
    EXPECT_EQ(Members("docs\\"), (std::vector<std::pair<int, std::string>>{{0, "a.txt"}, {1, "Sub\\b.txt"}, {4, ""}}));
    EXPECT_EQ(Members("DOCS\\SUB\\"), (std::vector<std::pair<int, std::string>>{{1, "b.txt"}}));
    EXPECT_EQ(Members("\xc3\x84RGER\\").size(), 2u);  // Ä and ä fold alike
    EXPECT_EQ(Members("").size(), 7u);
    EXPECT_TRUE(Members("doc\\").empty());
}

TEST_F(FolderMembers, TheSelectionTakesFilesAndFoldersEachEntryOnce) {
    Open({"docs/a.txt", "docs/x/b.txt", "docs/c.txt", "other/d.txt"});
    const std::vector<ops::TSelectedItem> Items = {
        {false, 2, "c.txt"}, {true, -1, "x"}, {true, -1, ".."}, {true, -1, "X"}, {false, 2, "c.txt"}};
    const auto Selected = ops::SelectedEntries(Zip.Entries(), "docs\\", Items);
    ASSERT_EQ(Selected.size(), 2u);
    EXPECT_EQ(Selected[0].Index, 2);
    EXPECT_EQ(Selected[0].Target, "c.txt");
    EXPECT_EQ(Selected[1].Index, 1);
    EXPECT_EQ(Selected[1].Target, "x\\b.txt");
    EXPECT_EQ(ops::IndexesOf(Selected), (std::vector<int>{2, 1}));
}

}  // namespace
