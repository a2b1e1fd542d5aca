// What a rename of an entry or a folder means: which entries move and the names they take,
// from the names as a person sees them; exact names first, then letter case ignored; a folder
// never into itself nor onto a folder or file that stays.
#include "EngineTestSupport.h"
#include "Renaming.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

namespace {

using TList = std::vector<std::pair<int, std::string>>;

class Renaming : public ::testing::Test {
protected:
    void Open(const std::vector<std::string>& Names) {
        std::vector<zipbuilder::Entry> Entries;
        for (const auto& Name : Names) Entries.push_back({Name, "x"});
        enginetest::OpenMemory(Zip, zipbuilder::Build(Entries).bytes);
        ASSERT_TRUE(Zip.IsZipFile());
    }
    static TList Listed(const std::vector<TTorvaEntries::TRenaming>& Renamings) {
        TList Result;
        for (const auto& R : Renamings) Result.emplace_back(R.Index, R.NewName);
        return Result;
    }
    TTorva Zip;
};

TEST_F(Renaming, CommandLineNamesAnEntryOrAFolder) {
    Open({"docs", "docs/a.txt", "Docs/sub/b.txt", "README", "Notes/", "Notes/n.txt", "caf\x82/x.txt"});
    const struct {
        const char* Old;
        const char* New;
        bool Folder;
        TList Expected;
    } Cases[] = {
        // The entry of exactly that name comes before the folder of that name.
        {"docs", "papers", false, {{0, "papers"}}},
        // A final "/" names the folder: the entries below it exactly, their names kept below.
        {"docs/", "papers", true, {{1, "papers/a.txt"}}},
        // No entry of that name, entries below it: the folder; case ignored when nothing matches exactly.
        {"notes", "Memos/", true, {{4, "Memos/"}, {5, "Memos/n.txt"}}},
        {"DOCS/SUB", "deeper", true, {{2, "deeper/b.txt"}}},
        {"readme", "README.md", false, {{3, "README.md"}}},
        // A code page 437 name is matched, and renamed, as it is shown.
        {"caf\xC3\xA9", "cafe", true, {{6, "cafe/x.txt"}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Old);
        const ops::TNamedRename R = ops::NamedRenamings(Zip.Entries(), C.Old, C.New);
        EXPECT_TRUE(R.Found);
        EXPECT_EQ(R.Folder, C.Folder);
        EXPECT_EQ(Listed(R.Renamings), C.Expected);
    }
    EXPECT_FALSE(ops::NamedRenamings(Zip.Entries(), "nothing", "x").Found);
    EXPECT_FALSE(ops::NamedRenamings(Zip.Entries(), "README/", "x").Found);
}

TEST_F(Renaming, AFolderOfTheViewsMovesWithEverythingInIt) {
    Open({"docs/", "docs/a.txt", "DOCS/sub/b.txt", "top.txt", "other/c.txt"});
    EXPECT_EQ(Listed(ops::FolderRenamings(Zip.Entries(), "docs\\", "Papers\\")),
              (TList{{0, "Papers/"}, {1, "Papers/a.txt"}, {2, "Papers/sub/b.txt"}}));
    EXPECT_EQ(Listed(ops::FolderRenamings(Zip.Entries(), "docs\\sub\\", "docs\\deeper\\")),
              (TList{{2, "docs/deeper/b.txt"}}));
    // Only the letter case: every entry takes the new form.
    EXPECT_EQ(Listed(ops::FolderRenamings(Zip.Entries(), "docs\\", "Docs\\")),
              (TList{{0, "Docs/"}, {1, "Docs/a.txt"}, {2, "Docs/sub/b.txt"}}));
    EXPECT_TRUE(ops::FolderRenamings(Zip.Entries(), "docs\\", "docs\\").empty());
    EXPECT_EQ(ops::StoredNameIn("docs\\sub\\", "new.txt"), "docs/sub/new.txt");

    const struct {
        const char* Folder;
        const char* NewFolder;
        const char* Reason;
    } Refused[] = {
        {"docs\\", "docs\\sub\\inner\\", "inside itself"},
        {"docs\\", "DOCS\\inner\\", "inside itself"},
        {"docs\\", "Other\\", "a folder of that name exists"},
        {"docs\\", "top.txt\\", "a file of that name exists"},
    };
    for (const auto& R : Refused) {
        SCOPED_TRACE(R.NewFolder);
        try {
            ops::FolderRenamings(Zip.Entries(), R.Folder, R.NewFolder);
            ADD_FAILURE() << "not refused";
        } catch (const EZipError& Error) {
            EXPECT_NE(std::string(Error.what()).find(R.Reason), std::string::npos) << Error.what();
        }
    }
}

}  // namespace
