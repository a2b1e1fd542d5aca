// Adding many files as one change: the archive, the entries and the events come out as
// adding the files one at a time would leave them, under both save methods.
#include "ArchiveCheck.h"
#include "EngineTestSupport.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using archivecheck::ExpectCollectionMatchesFile;
using archivecheck::StreamBytes;
using enginetest::RandomBytes;

namespace {

struct Fixture {
    enginetest::ScratchDir Dir;
    std::vector<TTorvaEntries::TFileToAdd> Files;

    void File(const std::string& Name, const std::string& Data, const std::string& StoredAs) {
        enginetest::WriteFile(Dir.File(Name), Data);
        Files.push_back({Dir.File(Name), StoredAs});
    }
};

std::string Base() {
    zipbuilder::Entry A, B;
    A.name = "old/a.txt";
    A.content = "the first old entry";
    B.name = "keep.bin";
    B.content = RandomBytes(3000, 9);
    B.method = 8;
    return zipbuilder::Build({A, B}, "note\r\n").bytes;
}

void ExpectSameEntries(TTorva& A, TTorva& B) {
    ASSERT_EQ(A.Entries().Count(), B.Entries().Count());
    for (int i = 0; i < A.Entries().Count(); ++i) {
        const TTorvaEntriesEntry& X = A.Entries().Items(i);
        const TTorvaEntriesEntry& Y = B.Entries().Items(i);
        EXPECT_EQ(X.FileName(), Y.FileName());
        EXPECT_EQ(X.LocalOffset(), Y.LocalOffset());
        EXPECT_EQ(X.LastModified(), Y.LastModified()) << X.FileName();
        EXPECT_EQ(X.CompressionKind(), Y.CompressionKind());
        EXPECT_EQ(X.IsDirectory(), Y.IsDirectory());
    }
}

class AddBatchTest : public ::testing::TestWithParam<TZipSaveMethod> {};

}  // namespace

// Empty, small, worker-sized and larger files (these compress on the caller's thread, with
// progress), a missing file, files that replace old entries and one that replaces an earlier
// file of the same batch: the same bytes as AddFile for each in turn, on one and on several
// threads.
TEST_P(AddBatchTest, GivesTheArchiveOfItsFilesAddedOneByOne) {
    Fixture F;
    F.File("empty", "", "docs\\empty.txt");
    F.File("small", std::string(500, 's'), "docs\\small.txt");
    F.File("worker", RandomBytes(64000, 1), "bin\\worker.bin");
    F.File("bigger", std::string(300000, 'z') + RandomBytes(90000, 2), "bin\\bigger.bin");
    F.Files.push_back({F.Dir.File("missing"), "missing.txt"});
    F.File("replaces", "new a", "OLD\\A.TXT");
    F.File("twice1", "first", "twice.txt");
    F.File("mid", RandomBytes(70000, 3), "mid.bin");
    F.File("twice2", "second", "Twice.TXT");
    for (unsigned Threads : {1u, 4u}) {
        SCOPED_TRACE(Threads);
        TTorva OneByOne, Batch;
        for (TTorva* Z : {&OneByOne, &Batch}) {
            enginetest::OpenMemory(*Z, Base());
            Z->SetSaveMethod(GetParam());
            Z->SetCompressionThreads(Threads);
        }
        std::vector<int> Progress[2];
        OneByOne.OnCompressFile = [&](TTorva&, int32_t Current, int32_t) { Progress[0].push_back(Current); };
        Batch.OnCompressFile = [&](TTorva&, int32_t Current, int32_t) { Progress[1].push_back(Current); };
        for (const auto& File : F.Files) OneByOne.Entries().AddFile(File.FileName, File.NewFileName);

        std::vector<int> Events;
        Batch.OnZipChange = [&](TTorva&, int Code) { Events.push_back(Code); };
        const auto Result = Batch.Entries().AddFileBatch(F.Files);
        EXPECT_EQ(Result.Error, "");
        EXPECT_EQ(Events, std::vector<int>{zcAdded});
        EXPECT_FALSE(Batch.BatchMode());
        EXPECT_EQ(StreamBytes(*Batch.ZipStream()), StreamBytes(*OneByOne.ZipStream()));
        ExpectSameEntries(Batch, OneByOne);
        ExpectCollectionMatchesFile(Batch);
        EXPECT_EQ(Progress[1], Progress[0]);

        // What became of each file: the missing one and the one replaced later have none.
        ASSERT_EQ(Result.Entries.size(), F.Files.size());
        const std::vector<std::string> Names = {
            "docs/empty.txt", "docs/small.txt", "bin/worker.bin", "bin/bigger.bin", "", "OLD/A.TXT", "",
            "mid.bin",        "Twice.TXT"};
        for (size_t i = 0; i < Names.size(); ++i) {
            if (Names[i].empty()) {
                EXPECT_EQ(Result.Entries[i], nullptr) << i;
                continue;
            }
            ASSERT_NE(Result.Entries[i], nullptr) << i;
            EXPECT_EQ(Result.Entries[i]->FileName(), Names[i]);
            EXPECT_GE(Result.Entries[i]->Index(), 0);
        }
    }
}

// A file that cannot be read ends the batch there: the files before it are added (and
// their replacements made), the ones behind it not, and AddFiles says false.
TEST_P(AddBatchTest, AFileThatCannotBeReadEndsTheBatchThere) {
    Fixture F;
    F.File("one", "one", "one.txt");
    F.File("two", "two", "old/a.txt");
    F.Files.push_back({F.Dir.Path().string(), "folder"});  // a folder cannot be opened as a file
    F.File("three", "three", "keep.bin");
    TTorva Zip;
    enginetest::OpenMemory(Zip, Base());
    Zip.SetSaveMethod(GetParam());
    const auto Result = Zip.Entries().AddFileBatch(F.Files);
    EXPECT_NE(Result.Error, "");
    EXPECT_EQ(Result.Entries.size(), 2u);
    archivecheck::ExpectHolds(StreamBytes(*Zip.ZipStream()),
                              {{"keep.bin", RandomBytes(3000, 9)}, {"one.txt", "one"}, {"old/a.txt", "two"}});
    ExpectCollectionMatchesFile(Zip);

    TStringList Paths;
    for (const auto& File : F.Files) Paths.push_back(File.FileName);
    EXPECT_FALSE(Zip.Entries().AddFiles(Paths));
}

// A file that exists but does not open (a socket: stat finds it, open refuses it) is asked
// about in its turn: skipped when the caller says so, the files around it added.
TEST_P(AddBatchTest, AFileThatDoesNotOpenIsSkippedWhenTheCallerSaysSo) {
    Fixture F;
    F.File("one", "one", "one.txt");
    const std::string Socket = F.Dir.File("socket");
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(Fd, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    ASSERT_LT(Socket.size(), sizeof(Address.sun_path));
    std::memcpy(Address.sun_path, Socket.c_str(), Socket.size() + 1);
    ASSERT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
    F.Files.push_back({Socket, "socket"});
    F.File("two", "two", "two.txt");
    TTorva Zip;
    enginetest::OpenMemory(Zip, Base());
    Zip.SetSaveMethod(GetParam());
    std::vector<TTorvaEntries::TUnopenedFile> Asked;
    const auto Result = Zip.Entries().AddFileBatch(F.Files, {}, [&](const TTorvaEntries::TUnopenedFile& File) {
        Asked.push_back(File);
        return true;
    });
    ::close(Fd);
    EXPECT_EQ(Result.Error, "");
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Index, 1u);
    EXPECT_EQ(Asked[0].Errno, ENXIO);
    ASSERT_EQ(Result.Entries.size(), 3u);
    EXPECT_EQ(Result.Entries[1], nullptr);
    archivecheck::ExpectHolds(StreamBytes(*Zip.ZipStream()), {{"old/a.txt", "the first old entry"},
                                                              {"keep.bin", RandomBytes(3000, 9)},
                                                              {"one.txt", "one"},
                                                              {"two.txt", "two"}});
    // Without the question the file ends the batch, as any file that cannot be read.
    const auto Ended = Zip.Entries().AddFileBatch({F.Files[1], F.Files[0]});
    EXPECT_NE(Ended.Error, "");
    EXPECT_TRUE(Ended.Entries.empty());
}

// Many small files: several groups of records and bridges are not needed for this, but the
// workers run far ahead of the writes and the directory comes out in order.
TEST_P(AddBatchTest, ManySmallFilesKeepTheirOrder) {
    Fixture F;
    const auto Name = [](int i) {
        return std::string("tree/").append(std::to_string(i % 7)).append("/f").append(std::to_string(i));
    };
    for (int i = 0; i < 3000; ++i)
        F.File(std::string("f").append(std::to_string(i)),
               std::string(static_cast<size_t>(i % 700), char('a' + i % 26)), Name(i));
    TTorva Zip;
    enginetest::OpenMemory(Zip, Base());
    Zip.SetSaveMethod(GetParam());
    ASSERT_EQ(Zip.Entries().AddFileBatch(F.Files).Error, "");
    ASSERT_EQ(Zip.Entries().Count(), 3002);
    for (int i = 0; i < 3000; i += 97) EXPECT_EQ(Zip.Entries().Items(i + 2).FileName(), Name(i));
    ExpectCollectionMatchesFile(Zip);
    TTorva Again;
    enginetest::OpenMemory(Again, StreamBytes(*Zip.ZipStream()));
    for (int i = 0; i < Again.Entries().Count(); ++i) ASSERT_TRUE(Again.Entries().Items(i).Test()) << i;
}

// Without a progress handler the workers compress files of every size, several at once,
// the large ones in blocks on one shared pool (one file above the in-memory limit of the
// compressed data goes through a temporary file): the bytes are still those of AddFile
// file by file, on one thread and on several, and the batch also ends cleanly when a large
// file fails in the middle of the others.
TEST_P(AddBatchTest, WithoutProgressEveryFileCompressesOnTheWorkersToTheSameBytes) {
    Fixture F;
    const std::string Text = enginetest::RandomBytes(4000, 4);
    std::string Repeated;
    while (Repeated.size() < (9u << 20)) Repeated += Text + std::to_string(Repeated.size());
    F.File("empty", "", "empty.txt");
    F.File("small", std::string(500, 's'), "small.txt");
    F.File("mid", RandomBytes(70000, 3), "mid.bin");
    F.File("blocks", std::string(150000, 'b') + RandomBytes(150000, 5), "blocks.bin");
    F.File("large1", Repeated.substr(0, 3u << 20), "large1.txt");
    F.File("large2", RandomBytes(2u << 20, 6), "large2.bin");
    F.File("huge", Repeated, "huge.txt");  // compressed above 8 MiB: a temporary file
    for (int i = 0; i < 40; ++i)
        F.File("s" + std::to_string(i), std::string(size_t(i) * 1000, 'q'), "s/" + std::to_string(i));
    for (unsigned Threads : {1u, 4u}) {
        SCOPED_TRACE(Threads);
        TTorva OneByOne, Batch;
        for (TTorva* Z : {&OneByOne, &Batch}) {
            enginetest::OpenMemory(*Z, Base());
            Z->SetSaveMethod(GetParam());
            Z->SetCompressionThreads(Threads);
        }
        for (const auto& File : F.Files) OneByOne.Entries().AddFile(File.FileName, File.NewFileName);
        ASSERT_EQ(Batch.Entries().AddFileBatch(F.Files).Error, "");
        EXPECT_EQ(StreamBytes(*Batch.ZipStream()), StreamBytes(*OneByOne.ZipStream()));
        ExpectSameEntries(Batch, OneByOne);
        ExpectCollectionMatchesFile(Batch);
    }

    // A file that cannot be read (a folder) behind five others: the batch ends there while
    // the large files behind it are being compressed on the pool; the five are added.
    const std::string Folder = F.Dir.File("folder");
    ASSERT_EQ(::mkdir(Folder.c_str(), 0755), 0);
    F.Files.insert(F.Files.begin() + 5, {Folder, "folder.bin"});
    TTorva Zip;
    enginetest::OpenMemory(Zip, Base());
    Zip.SetSaveMethod(GetParam());
    Zip.SetCompressionThreads(4);
    const auto Ended = Zip.Entries().AddFileBatch(F.Files);
    EXPECT_NE(Ended.Error, "");
    EXPECT_EQ(Ended.Entries.size(), 5u);
    EXPECT_EQ(Zip.Entries().Count(), 2 + 5);
    ExpectCollectionMatchesFile(Zip);
}

INSTANTIATE_TEST_SUITE_P(BothMethods, AddBatchTest, ::testing::Values(FastSave, RebuildAll),
                         [](const auto& Info) { return Info.param == FastSave ? "FastSave" : "RebuildAll"; });
