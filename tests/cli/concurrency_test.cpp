// Several torva-cli commands on one archive at once: changes take turns on the archive's
// lock, so no entry is lost and no state between two changes is ever seen; --no-wait fails
// at once. TORVA_CONCURRENCY_PAIRS sets the number of pairs per kind (tests/hostile/
// concurrency.sh runs the full count).
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

using namespace clitest;

namespace {

int Pairs() {
    const char* Value = std::getenv("TORVA_CONCURRENCY_PAIRS");
    return Value && std::atoi(Value) > 0 ? std::atoi(Value) : 8;
}

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// What torva-cli tells a person on its terminal right before it waits for another's lock.
const std::string WaitingLine = "waiting for another program to finish with ";

// "name:size,name:size..." of the archive, as Python's zipfile reads it after testing every
// entry; "BAD ..." when it cannot.
std::string PeerListing(const std::string& Archive) {
    return Python(R"(
import sys, zipfile
try:
    z = zipfile.ZipFile(sys.argv[1])
    bad = z.testzip()
    print("BAD " + bad if bad else ",".join("%s:%d" % (i.filename, i.file_size) for i in z.infolist()), end="")
except Exception as e:
    print("BAD %r" % e, end="")
)",
                  {Archive});
}

class CliConcurrency : public ::testing::Test {
protected:
    // An archive of three entries, and sources of mixed sizes (a full disk of writes is
    // not needed: what matters is that the two commands' writes overlap in time).
    std::string NewArchive(int I) {
        const std::string Archive = Dir / ("a" + std::to_string(I) + ".zip");
        WriteFile(Dir / "old1.txt", "one");
        WriteFile(Dir / "old2.txt", std::string(50000, 'o'));
        WriteFile(Dir / "old3.txt", "three");
        EXPECT_EQ(RunCli({"add", "-j", Archive, Dir / "old1.txt", Dir / "old2.txt", Dir / "old3.txt"}).ExitCode, 0);
        return Archive;
    }
    std::string Source(const std::string& Name, size_t Size) {
        std::string Bytes(Size, '\0');
        std::mt19937 Gen(static_cast<unsigned>(Size));
        for (auto& C : Bytes) C = static_cast<char>('a' + Gen() % 4);
        WriteFile(Dir / Name, Bytes);
        return Dir / Name;
    }
    TTempDir Dir;
};

TEST_F(CliConcurrency, ConcurrentAddsKeepBothEntries) {
    for (int I = 0; I < Pairs(); ++I) {
        const std::string Archive = NewArchive(I);
        const bool Rebuild = I % 2 == 1;
        std::vector<std::string> A{"add", "-j", Archive, Source("x.txt", I % 3 == 0 ? 7 : 300000)};
        std::vector<std::string> B{"add", "-j", Archive, Source("y.txt", 120000)};
        if (Rebuild) A.push_back("--rebuild");
        TChild First(A, Dir / "first.out"), Second(B, Dir / "second.out");
        EXPECT_EQ(First.Wait(), 0) << First.Output();
        EXPECT_EQ(Second.Wait(), 0) << Second.Output();
        const std::string Listing = PeerListing(Archive);
        for (const char* Name : {"old1.txt:", "old2.txt:", "old3.txt:", "x.txt:", "y.txt:"})
            EXPECT_TRUE(Contains(Listing, Name)) << "pair " << I << ": " << Listing;
        EXPECT_EQ(RunCli({"test", Archive}).ExitCode, 0) << "pair " << I;
    }
}

TEST_F(CliConcurrency, AddWithDeleteAndTestDuringChanges) {
    for (int I = 0; I < Pairs(); ++I) {
        const std::string Archive = NewArchive(I);
        TChild Add({"add", "-j", Archive, Source("x.txt", 200000 + I)}, Dir / "add.out");
        TChild Delete({"delete", Archive, "old1.txt", I % 2 ? "--rebuild" : "--no-sync"}, Dir / "delete.out");
        TChild Test({"test", Archive}, Dir / "test.out");
        EXPECT_EQ(Add.Wait(), 0) << Add.Output();
        EXPECT_EQ(Delete.Wait(), 0) << Delete.Output();
        // test saw the archive before, between or after the changes, never in the middle.
        EXPECT_EQ(Test.Wait(), 0) << Test.Output();
        EXPECT_FALSE(Contains(Test.Output(), "ERROR")) << Test.Output();
        EXPECT_EQ(PeerListing(Archive), "old2.txt:50000,old3.txt:5,x.txt:" + std::to_string(200000 + I));
    }
}

// A lock on a descriptor of the test's own, as another program would hold it.
class THeldLock {
public:
    THeldLock(const std::string& Path, bool Exclusive)
        : FFd(::open(Path.c_str(), (Exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC)) {
        struct flock Region {};
        Region.l_type = Exclusive ? F_WRLCK : F_RDLCK;
        Region.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(FFd, F_OFD_SETLK, &Region), 0);
    }
    ~THeldLock() { Release(); }
    void Release() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }

private:
    int FFd;
};

TEST_F(CliConcurrency, NoWaitFailsAtOnceAndOthersWaitForTheLock) {
    const std::string Archive = NewArchive(0);
    const std::string Before = ReadFile(Archive);
    const std::string File = Source("x.txt", 10);
    {
        THeldLock Writer(Archive, true);
        for (const std::vector<std::string>& Args : {std::vector<std::string>{"--no-wait", "add", Archive, File},
                                                     {"delete", "--no-wait", Archive, "*.*"},
                                                     {"comment", Archive, "--set", "c", "--no-wait"},
                                                     {"--no-wait", "list", Archive}}) {
            TRunResult R = RunCli(Args);
            EXPECT_EQ(R.ExitCode, 1) << Args[1];
            EXPECT_TRUE(Contains(R.Err, "in use by another program")) << R.Err;
        }
        EXPECT_EQ(ReadFile(Archive), Before);
    }
    {
        // Readers share: a read goes on beside another reader; a change does not.
        THeldLock Reader(Archive, false);
        EXPECT_EQ(RunCli({"--no-wait", "test", Archive}).ExitCode, 0);
        EXPECT_EQ(RunCli({"--no-wait", "add", Archive, File}).ExitCode, 1);
    }
    THeldLock Writer(Archive, true);
    TChild Waiting({"add", "-j", Archive, File}, Dir / "wait.out", true);
    EXPECT_TRUE(Waiting.WaitForError(WaitingLine)) << "the add waits for the lock: " << Waiting.Output();
    EXPECT_TRUE(Waiting.Running());
    EXPECT_EQ(ReadFile(Archive), Before);
    Writer.Release();
    EXPECT_EQ(Waiting.Wait(), 0) << Waiting.Output();
    EXPECT_TRUE(Contains(PeerListing(Archive), "x.txt:10"));
}

// new --force and copy replace a target another program is changing only once it is done:
// with --no-wait they fail at once, else they wait for its lock and the target keeps its
// file (the same inode, untouched) until then.
TEST_F(CliConcurrency, ReplacingATargetWaitsForItsWriter) {
    const std::string Original = NewArchive(0);
    const std::string Target = NewArchive(1);
    ASSERT_EQ(RunCli({"delete", Target, "old1.txt"}).ExitCode, 0);
    std::string Before = ReadFile(Target);
    struct stat Held {};
    ASSERT_EQ(::stat(Target.c_str(), &Held), 0);
    const std::vector<std::vector<std::string>> Replacing{{"copy", Original, Target}, {"new", "--force", Target}};
    for (const auto& Args : Replacing) {
        THeldLock Writer(Target, true);
        std::vector<std::string> NoWait{"--no-wait"};
        NoWait.insert(NoWait.end(), Args.begin(), Args.end());
        TRunResult R = RunCli(NoWait);
        EXPECT_EQ(R.ExitCode, 1) << Args[0];
        EXPECT_TRUE(Contains(R.Err, "in use by another program")) << R.Err;

        TChild Waiting(Args, Dir / "wait.out", true);
        EXPECT_TRUE(Waiting.WaitForError(WaitingLine)) << Args[0] << " waits for the lock: " << Waiting.Output();
        EXPECT_TRUE(Waiting.Running()) << Args[0];
        struct stat Now {};
        ASSERT_EQ(::stat(Target.c_str(), &Now), 0);
        EXPECT_EQ(Now.st_ino, Held.st_ino) << Args[0];
        EXPECT_EQ(ReadFile(Target), Before);
        Writer.Release();
        EXPECT_EQ(Waiting.Wait(), 0) << Waiting.Output();
        EXPECT_EQ(PeerListing(Target), Args[0] == "copy" ? PeerListing(Original) : "");
        ASSERT_EQ(::stat(Target.c_str(), &Held), 0);
        Before = ReadFile(Target);
    }
}

// Two copies crossing, each onto the other's archive, both finish: neither holds the lock
// of its archive while it waits for the other's. Many entries make reading an archive take
// long enough for the two to overlap.
TEST_F(CliConcurrency, CrossingCopiesBothFinish) {
    const std::string A = Dir / "a.zip", B = Dir / "b.zip";
    Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(3000):
        z.writestr("e%d" % i, "")
)",
           {A});
    const std::string Bytes = ReadFile(A);
    for (int I = 0; I < Pairs(); ++I) {
        WriteFile(A, Bytes);
        WriteFile(B, Bytes);
        TChild AOntoB({"copy", A, B}, Dir / "ab.out"), BOntoA({"copy", B, A}, Dir / "ba.out");
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((AOntoB.Running() || BOntoA.Running()) && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const bool Hung = AOntoB.Running() || BOntoA.Running();
        if (Hung) {
            AOntoB.Kill();
            BOntoA.Kill();
        }
        ASSERT_FALSE(Hung) << "pair " << I;
        EXPECT_EQ(AOntoB.Wait(), 0) << AOntoB.Output();
        EXPECT_EQ(BOntoA.Wait(), 0) << BOntoA.Output();
        for (const std::string& Archive : {A, B}) {
            TRunResult Test = RunCli({"test", Archive});
            EXPECT_EQ(Test.ExitCode, 0) << Test.Out;
            EXPECT_TRUE(Contains(Test.Out, "OK\te2999\n")) << Archive;
        }
    }
}

// A file renamed over the archive while a change waited: the change goes to the new file.
TEST_F(CliConcurrency, AChangeThatWaitedTakesTheFileTheNameHoldsThen) {
    const std::string Archive = NewArchive(0);
    const std::string Other = NewArchive(1);
    ASSERT_EQ(RunCli({"delete", Other, "old1.txt"}).ExitCode, 0);
    auto Lock = std::make_unique<THeldLock>(Archive, true);
    TChild Waiting({"add", "-j", Archive, Source("x.txt", 10)}, Dir / "wait.out", true);
    ASSERT_TRUE(Waiting.WaitForError(WaitingLine)) << Waiting.Output();
    ASSERT_EQ(::rename(Other.c_str(), Archive.c_str()), 0);
    Lock.reset();
    EXPECT_EQ(Waiting.Wait(), 0) << Waiting.Output();
    EXPECT_EQ(PeerListing(Archive), "old2.txt:50000,old3.txt:5,x.txt:10");
}

TEST_F(CliConcurrency, ConcurrentAddsCreatingTheArchive) {
    for (int I = 0; I < Pairs(); ++I) {
        const std::string Archive = Dir / ("new" + std::to_string(I) + ".zip");
        TChild First({"add", "-j", Archive, Source("x.txt", 5)}, Dir / "first.out");
        TChild Second({"add", "-j", Archive, Source("y.txt", 6)}, Dir / "second.out");
        EXPECT_EQ(First.Wait(), 0) << First.Output();
        EXPECT_EQ(Second.Wait(), 0) << Second.Output();
        const std::string Listing = PeerListing(Archive);
        EXPECT_TRUE(Contains(Listing, "x.txt:5") && Contains(Listing, "y.txt:6")) << Listing;
    }
}

}  // namespace
