// The files of a tree that an add takes, named below the tree's parent.
#include "EngineTestSupport.h"
#include "TreeFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Builds a tree with hidden and empty folders, links and a pipe, then compares the sorted relative
// names from FilesBelow with the exact list expected.
TEST(TreeFiles, RegularFilesRecursivelySortedWithoutWalkingLinkedFolders) {
    enginetest::ScratchDir Scratch;
    const std::string Top = Scratch.File("docs");
    fs::create_directories(Top + "/b/.hidden");
    fs::create_directories(Top + "/empty");
    fs::create_directories(Scratch.File("elsewhere"));
    enginetest::WriteFile(Top + "/z.txt", "z");
    enginetest::WriteFile(Top + "/b/a.txt", "a");
    enginetest::WriteFile(Top + "/b/.hidden/h", "h");
    enginetest::WriteFile(Scratch.File("elsewhere/far.txt"), "far");
    // Walking this link would add far.txt, which lies outside the tree.
    ASSERT_EQ(::symlink(Scratch.File("elsewhere").c_str(), (Top + "/linkdir").c_str()), 0);
    ASSERT_EQ(::symlink((Top + "/z.txt").c_str(), (Top + "/linkfile").c_str()), 0);
    // Opening a pipe without a writer would block, so it must not be listed.
    ASSERT_EQ(::mkfifo((Top + "/pipe").c_str(), 0600), 0);

    // The trailing slash must not lose the docs prefix.
    const ops::TTreeListing Listing = ops::FilesBelow(Top + "/");
    EXPECT_TRUE(Listing.Error.empty());
    std::vector<std::string> Relative;
    for (const auto& F : Listing.Files) {
        Relative.push_back(F.Relative);
        EXPECT_TRUE(fs::exists(F.Path)) << F.Path;
    }
    EXPECT_EQ(Relative, (std::vector<std::string>{"docs/b/.hidden/h", "docs/b/a.txt", "docs/linkfile", "docs/z.txt"}));

    // A missing folder is reported through Error, not thrown.
    EXPECT_FALSE(ops::FilesBelow(Scratch.File("missing")).Error.empty());
}

}  // namespace
