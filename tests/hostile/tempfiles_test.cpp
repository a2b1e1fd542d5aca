// Temporary files: NewTempFileName makes private, unguessable files, and the engine removes
// every temporary file it made, on success and on failure alike.
#include "EngineTestSupport.h"
#include "FaultyStream.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a fresh folder for the test's lifetime.
class TempFolder {
public:
    TempFolder() {
        const char* Old = std::getenv("TMPDIR");
        // FHadOld tells an unset TMPDIR from an empty one, which FOld alone could not.
        if (Old) FOld = Old, FHadOld = true;
        ::setenv("TMPDIR", FDir.Path().c_str(), 1);
    }
    // Runs before FDir is destroyed, so TMPDIR no longer names the folder when that happens.
    ~TempFolder() {
        if (FHadOld)
            ::setenv("TMPDIR", FOld.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    const fs::path& Path() const { return FDir.Path(); }
    // Lists direct children of any kind, so a leftover folder shows up as well as a file.
    std::vector<std::string> Files() const {
        std::vector<std::string> Names;
        for (const auto& Item : fs::directory_iterator(FDir.Path())) Names.push_back(Item.path().filename().string());
        return Names;
    }

private:
    enginetest::ScratchDir FDir;
    std::string FOld;
    bool FHadOld = false;
};

TEST(TempFiles, NewTempFileNameIsPrivateEmptyAndUnguessable) {
    TempFolder Tmp;
    std::set<std::string> Seen;
    std::set<std::string> Suffixes;
    for (int I = 0; I < 50; ++I) {
        const std::string Name = TTorva::NewTempFileName();
        EXPECT_EQ(fs::path(Name).parent_path(), Tmp.Path());
        struct stat St {};
        // lstat does not follow links, so a symbolic link to a regular file would fail the next
        // check.
        ASSERT_EQ(::lstat(Name.c_str(), &St), 0) << Name;
        EXPECT_TRUE(S_ISREG(St.st_mode)) << Name;
        // The mask takes in the set-id and sticky bits too, so the mode must be exactly read and
        // write for the owner.
        EXPECT_EQ(St.st_mode & 07777, 0600u) << Name;
        EXPECT_EQ(St.st_size, 0);
        EXPECT_EQ(St.st_uid, ::getuid());
        EXPECT_TRUE(Seen.insert(Name).second) << "repeated name " << Name;
        // mkstemp's six random characters: not a counter, so names cannot be predicted.
        const std::string Base = fs::path(Name).filename().string();
        ASSERT_GE(Base.size(), 6u);
        // Takes five of the last six characters and leaves out the final one: "AbCdEf" gives
        // "AbCdE". Names that count up in their last character would share a few prefixes and fail
        // the limit of 40 below.
        Suffixes.insert(Base.substr(Base.size() - 6, 5));
    }
    EXPECT_GT(Suffixes.size(), 40u) << "the names look sequential";
}

// Every operation that may use a temporary file, run to success and then failed at each of
// its writes in turn: the temporary folder is empty afterwards every time.
struct TOp {
    const char* Name;
    TZipSaveMethod Method;
    std::function<void(TTorva&)> Run;
};

std::string Big(size_t Size) {
    std::string S(Size, '\0');
    uint32_t X = 12345;
    // A linear congruential generator whose unsigned overflow wraps by definition, so every call
    // gives the same bytes. It uses bits 16 to 23 because the lowest bits repeat after short
    // periods. The result hardly compresses, so big inputs stay big.
    for (auto& C : S) X = X * 1103515245 + 12345, C = static_cast<char>(X >> 16);
    return S;
}

const std::vector<TOp>& Ops() {
    static const std::vector<TOp> All = {
        {"test_entries", FastSave,
         [](TTorva& Z) {
             for (int I = 0; I < Z.Entries().Count(); ++I) (void)Z.Entries().Items(I).Test();
         }},
        {"fast_add_small", FastSave,
         [](TTorva& Z) {
             TMemoryStream S("tiny");
             Z.Entries().AddStreamFast("n.txt", 0x20, S, 40000);
         }},
        {"fast_add_big", FastSave,
         [](TTorva& Z) {
             // 1098576 bytes, a little over 1 MiB, in contrast to the four bytes of
             // fast_add_small.
             TMemoryStream S(Big((1 << 20) + 50000));
             Z.Entries().AddStreamFast("big.bin", 0x20, S, 40000);
         }},
        {"rebuild_add", RebuildAll,
         [](TTorva& Z) {
             TMemoryStream S(Big(100000));
             Z.Entries().AddStreamRebuild("r.bin", 0x20, S, 40000);
         }},
        {"rebuild_replace", RebuildAll,
         [](TTorva& Z) {
             TMemoryStream S("again");
             // Differs from the fixture's "a.txt" only in case.
             Z.Entries().AddStreamRebuild("A.TXT", 0x20, S, 40000);
         }},
        {"fast_remove", FastSave, [](TTorva& Z) { Z.Entries().Remove(0); }},
        {"rebuild_remove", RebuildAll, [](TTorva& Z) { Z.Entries().Remove(1); }},
        {"remove_batch_all", FastSave,
         [](TTorva& Z) {
             // All three indices of the fixture; adding an entry there means adding its index
             // here.
             std::vector<int> L{0, 1, 2};
             Z.Entries().RemoveBatch(L);
         }},
    };
    return All;
}

std::string Fixture() {
    zipbuilder::Entry A{"a.txt", "alpha"};
    zipbuilder::Entry B{"b.bin", Big(200000)};
    B.method = 8;
    zipbuilder::Entry C{"c/d.txt", "delta delta delta"};
    C.method = 8;
    return zipbuilder::Build({A, B, C}, "note").bytes;
}

class TempFilesCleanup : public ::testing::TestWithParam<TOp> {};

TEST_P(TempFilesCleanup, NoneLeftOnSuccessOrFailure) {
    const TOp& Op = GetParam();
    TempFolder Tmp;
    const std::string Bytes = Fixture();
    // Round 0 runs without a fault. Round N makes write N fail, each time on a new archive, so no
    // damage carries over. An operation with three writes fails in rounds 1 to 3, and round 4 ends
    // the loop.
    for (int FailAt = 0;; ++FailAt) {
        TTorva Zip;
        auto Owned = std::make_unique<faulty::FaultyStream>(std::make_unique<TMemoryStream>(Bytes));
        // Ownership moves to Zip below, so this reference is valid only while Zip lives, which is
        // to the end of the round.
        faulty::FaultyStream& Faulty = *Owned;
        Zip.OpenStream(std::move(Owned));
        ASSERT_TRUE(Zip.IsZipFile());
        Zip.SetSaveMethod(Op.Method);
        // Set after opening, so that the fault is aimed at the operation itself.
        if (FailAt > 0) Faulty.FailAt(FailAt);
        bool Raised = false;
        try {
            Op.Run(Zip);
        } catch (const Exception&) {
            Raised = true;
        }
        // Checked while Zip is still alive: the temporary file has to be gone when the operation
        // ends, not just when the object is destroyed.
        EXPECT_TRUE(Tmp.Files().empty()) << Op.Name << " left a temporary file (fault at write " << FailAt << ")";
        // The fault was never reached, so the operation made fewer than FailAt writes and must
        // have succeeded.
        if (FailAt > 0 && !Faulty.Failed()) {
            EXPECT_FALSE(Raised);
            break;  // every write has had its turn
        }
        // Keeps the test finite for an operation with very many writes; those beyond the limit are
        // not tried.
        if (FailAt > 200) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, TempFilesCleanup, ::testing::ValuesIn(Ops()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

void PrintTo(const TOp& Op, std::ostream* Out) { *Out << Op.Name; }

}  // namespace
