// What a rename leaves, the peers read: a folder of 10,000 entries renamed in one change, and
// names that differ from the old ones only in letter case, pass `unzip -t`, `7z t` and Python's
// zipfile, which find exactly the new names with the old data.
#include "ArchiveCheck.h"
#include "EngineTestSupport.h"
#include "PeerShell.h"
#include "Torva.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

using enginetest::ScratchDir;
using peershell::Quote;

int RunPeer(const std::string& Command, std::string* Output = nullptr) {
    const int Status = peershell::Shell(Command, Output);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Every name zipfile finds, one a line, after "BAD" when testzip found a CRC-32 wrong.
const char* const Names = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    if z.testzip() is not None: print("BAD")
    for i in z.infolist(): print(i.filename)
)";

void ExpectPeersRead(const std::string& Path, const std::vector<std::string>& Expected) {
    std::string Output;
    EXPECT_EQ(RunPeer("unzip -tqq " + Quote(Path), &Output), 0) << Output;
    EXPECT_EQ(RunPeer("7z t -bso0 -bsp0 " + Quote(Path), &Output), 0) << Output;
    ASSERT_EQ(RunPeer("python3 -c " + Quote(Names) + " " + Quote(Path), &Output), 0) << Output;
    std::string Wanted;
    for (const std::string& Name : Expected) Wanted += Name + "\n";
    EXPECT_EQ(Output, Wanted);
}

TEST(RenamePeers, AFolderOfTenThousandEntriesInOneChange) {
    ScratchDir Dir;
    const std::string Path = Dir.File("many.zip");
    // Python writes the archive: 10,000 entries in "folder/" (some deflated, some in a
    // sub-folder), and entries around them that stay.
    const std::string Make = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('before.txt', 'first')
    z.writestr('folder/', '')
    for i in range(9999):
        name = 'folder/%s/entry%05d.txt' % ('sub' if i % 7 == 0 else 'files', i)
        z.writestr(name, ('data of %d ' % i) * (1 + i % 5), zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED)
    z.writestr('after.txt', 'last')
)";
    std::string Output;
    ASSERT_EQ(RunPeer("python3 -c " + Quote(Make) + " " + Quote(Path), &Output), 0) << Output;

    TTorva Zip;
    Zip.Open(Path);
    ASSERT_TRUE(Zip.IsZipFile());
    Zip.SetSyncWrites(false);
    std::vector<TTorvaEntries::TRenaming> Renamings;
    std::vector<std::string> Expected;
    for (int I = 0; I < Zip.Entries().Count(); ++I) {
        const std::string& Name = Zip.Entries().Items(I).FileName();
        Expected.push_back(Name.starts_with("folder/") ? "a folder of another name/" + Name.substr(7) : Name);
        if (Expected.back() != Name) Renamings.push_back({I, Expected.back()});
    }
    ASSERT_EQ(Renamings.size(), 10000u);
    int Events = 0;
    Zip.OnZipChange = [&](TTorva&, int Code) { Events += Code == zcRenamed ? 1 : 100; };
    Zip.Entries().RenameBatch(Renamings);
    EXPECT_EQ(Events, 1);
    archivecheck::ExpectCollectionMatchesFile(Zip);
    Zip.Close();

    ExpectPeersRead(Path, Expected);
    // Every entry extracts to what Python wrote under the old name.
    const std::string Compare = R"(
import sys, zipfile
a = zipfile.ZipFile(sys.argv[1]); b = zipfile.ZipFile(sys.argv[2])
old = [a.read(i) for i in a.infolist()]
new = [b.read(i) for i in b.infolist()]
print("same" if old == new else "different")
)";
    const std::string Original = Dir.File("original.zip");
    ASSERT_EQ(RunPeer("python3 -c " + Quote(Make) + " " + Quote(Original), &Output), 0) << Output;
    ASSERT_EQ(RunPeer("python3 -c " + Quote(Compare) + " " + Quote(Original) + " " + Quote(Path), &Output), 0)
        << Output;
    EXPECT_EQ(Output, "same\n");
}

// README becomes readme and back, a UTF-8 name comes and goes: the peers see each name as it
// is now (bit 11 tells them it is UTF-8), never the old one.
TEST(RenamePeers, NamesThatDifferOnlyInLetterCase) {
    ScratchDir Dir;
    const std::string Path = Dir.File("case.zip");
    std::string Output;
    ASSERT_EQ(
        RunPeer("cd " + Quote(Dir.Path().string()) + " && printf 'read me' > README && printf 'other' > other.txt" +
                    " && zip -q case.zip README other.txt",
                &Output),
        0)
        << Output;
    TTorva Zip;
    Zip.Open(Path);
    Zip.Entries().Rename(0, "readme");
    Zip.Entries().Rename(1,
                         "\xC3\x9C"
                         "bersicht.txt");
    ExpectPeersRead(Path, {"readme",
                           "\xC3\x9C"
                           "bersicht.txt"});
    Zip.Entries().Rename(0, "README");
    Zip.Entries().Rename(1, "other.txt");
    ExpectPeersRead(Path, {"README", "other.txt"});
    archivecheck::ExpectHolds(enginetest::ReadFile(Path), {{"README", "read me"}, {"other.txt", "other"}});
}

}  // namespace
