// Two components (or another program) on one archive file: a change made after another one
// changed the file is refused and the archive read again; a held lock makes a change wait,
// or fail at once.
#include "EngineTestSupport.h"
#include "Torva.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace enginetest;

namespace {

void AddText(TTorva& Zip, const std::string& Name, const std::string& Text) {
    TMemoryStream Data(Text);
    Zip.Entries().AddStreamFast(Name, 0x20, Data, EncodeDateTime(2020, 1, 2, 3, 4, 5));
}

std::vector<std::string> NamesIn(const std::string& Path) {
    TTorva Zip;
    Zip.Open(Path);
    std::vector<std::string> Names;
    for (int i = 0; i < Zip.Entries().Count(); ++i) Names.push_back(Zip.Entries().Items(i).FileName());
    return Names;
}

class ArchiveLock : public ::testing::Test {
protected:
    void SetUp() override {
        {
            TFileStream File(Path, fmCreate);
            TTorva::WriteEmptyArchive(File);
        }
        TTorva Zip;
        Zip.Open(Path);
        AddText(Zip, "one.txt", "one");
        AddText(Zip, "two.txt", std::string(5000, 't'));
    }
    ScratchDir Dir;
    const std::string Path = Dir.File("a.zip");
};

// Each change of the late component, after the other added an entry.
struct TLateChange {
    const char* Name;
    void (*Run)(TTorva& Zip);
};

const TLateChange LateChanges[] = {
    {"add", [](TTorva& Zip) { AddText(Zip, "late.txt", "late"); }},
    {"add by rebuild",
     [](TTorva& Zip) {
         TMemoryStream Data(std::string("late"));
         Zip.Entries().AddStreamRebuild("late.txt", 0x20, Data, EncodeDateTime(2020, 1, 2, 3, 4, 5));
     }},
    {"remove", [](TTorva& Zip) { Zip.Entries().Remove(0); }},
    {"remove a batch",
     [](TTorva& Zip) {
         std::vector<int> Both{0, 1};
         Zip.Remove(Both);
     }},
    {"comment", [](TTorva& Zip) { Zip.SetComment({"late comment"}); }},
};

TEST_F(ArchiveLock, AChangeAfterAnotherProgramsChangeIsRefusedAndTheArchiveReadAgain) {
    for (const auto& Change : LateChanges) {
        SetUp();
        TTorva Late;
        Late.Open(Path);
        int Reopened = 0;
        Late.OnZipChange = [&](TTorva&, int Code) { Reopened += Code == zcOpened; };
        {
            TTorva Early;
            Early.Open(Path);
            AddText(Early, "early.txt", "early");
        }
        EXPECT_TRUE(Late.ChangedOnDisk()) << Change.Name;
        const std::vector<std::string> Expected{"one.txt", "two.txt", "early.txt"};
        EXPECT_THROW(Change.Run(Late), EArchiveChanged) << Change.Name;
        EXPECT_EQ(NamesIn(Path), Expected) << Change.Name << ": the file is as the other program left it";
        EXPECT_EQ(Reopened, 1) << Change.Name;
        ASSERT_EQ(Late.Entries().Count(), 3) << Change.Name << ": read again";
        EXPECT_FALSE(Late.ChangedOnDisk());
        // Told and up to date, the component's next change goes through.
        Change.Run(Late);
        EXPECT_FALSE(Late.ChangedOnDisk()) << Change.Name << ": its own change is no change by another";
        TTorva Check;
        Check.Open(Path);
        EXPECT_EQ(Check.Entries().Count(), Late.Entries().Count()) << Change.Name;
    }
}

// Another program's change that keeps the file's size: noticed from the bytes of the tail,
// as the component read them on opening and as it wrote them with its own change.
TEST_F(ArchiveLock, AChangeOfTheSameSizeIsNoticedAfterTheOpenAndAfterTheComponentsOwnChange) {
    const auto PatchFirstName = [&](const TTorva& Zip) {
        std::FILE* File = std::fopen(Path.c_str(), "r+b");
        ASSERT_NE(File, nullptr);
        ASSERT_EQ(std::fseek(File, static_cast<long>(Zip.CentralDirOffset() + 46), SEEK_SET), 0);
        std::fputc('O', File);  // "one.txt" becomes "One.txt"
        std::fclose(File);
    };
    for (const bool OwnChangeFirst : {false, true}) {
        SetUp();
        TTorva Zip;
        Zip.Open(Path);
        if (OwnChangeFirst) AddText(Zip, "own.txt", "own");
        EXPECT_FALSE(Zip.ChangedOnDisk()) << OwnChangeFirst;
        PatchFirstName(Zip);
        EXPECT_TRUE(Zip.ChangedOnDisk()) << OwnChangeFirst;
        EXPECT_THROW(AddText(Zip, "late.txt", "late"), EArchiveChanged) << OwnChangeFirst;
        EXPECT_EQ(Zip.Entries().Items(0).FileName(), "One.txt") << OwnChangeFirst;
    }
}

TEST_F(ArchiveLock, AFileRenamedOverTheArchiveIsReadInsteadOfChanged) {
    TTorva Late;
    Late.Open(Path);
    const std::string Other = Dir.File("other.zip");
    {
        TFileStream File(Other, fmCreate);
        TTorva::WriteEmptyArchive(File);
    }
    ASSERT_EQ(std::rename(Other.c_str(), Path.c_str()), 0);
    EXPECT_THROW(AddText(Late, "late.txt", "late"), EArchiveChanged);
    EXPECT_EQ(Late.Entries().Count(), 0);
    AddText(Late, "late.txt", "late");
    EXPECT_EQ(NamesIn(Path), std::vector<std::string>{"late.txt"});
}

TEST_F(ArchiveLock, AHeldLockMakesAChangeWaitOrFail) {
    TTorva Zip;
    Zip.Open(Path);
    auto Other = std::make_unique<TFileStream>(Path, fmOpenReadWrite);
    ASSERT_TRUE(Other->Lock(TFileLock::Exclusive, false));
    const std::string Before = ReadFile(Path);

    Zip.SetWaitForLock(false);
    EXPECT_THROW(AddText(Zip, "x.txt", "x"), EArchiveBusy);
    EXPECT_EQ(ReadFile(Path), Before);
    EXPECT_EQ(Zip.Entries().Count(), 2);

    Zip.SetWaitForLock(true);
    // The other program gives its lock back once the change says it waits (closing the
    // descriptor releases it); the change, blocked on the lock by then, takes it.
    std::promise<void> Waits;
    Zip.OnLockWait = [&](TTorva&) { Waits.set_value(); };
    std::future<void> Told = Waits.get_future();
    bool Waited = false;
    std::thread Releaser([&] {
        Waited = Told.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        Other.reset();
    });
    AddText(Zip, "x.txt", "x");
    Releaser.join();
    EXPECT_TRUE(Waited) << "the change did not say it waits";
    EXPECT_EQ(NamesIn(Path), (std::vector<std::string>{"one.txt", "two.txt", "x.txt"}));
}

// A caller that holds the lock itself (torva-cli, for a whole command) keeps it.
TEST_F(ArchiveLock, ALockTheCallerHoldsOutlastsTheChange) {
    auto Stream = std::make_unique<TFileStream>(Path, fmOpenReadWrite);
    ASSERT_TRUE(Stream->Lock(TFileLock::Exclusive, false));
    TFileStream* Held = Stream.get();
    TTorva Zip;
    Zip.OpenStream(std::move(Stream));
    AddText(Zip, "x.txt", "x");
    EXPECT_EQ(Held->LockHeld(), TFileLock::Exclusive);
    TFileStream Probe(Path, fmOpenRead);
    EXPECT_FALSE(Probe.Lock(TFileLock::Shared, false)) << "still locked";
    Zip.Close();
    EXPECT_TRUE(Probe.Lock(TFileLock::Shared, false));
}

// A program that takes only flock() locks (flock(1), Python's fcntl.flock) is seen too, and a
// flock() user sees the lock of a change.
TEST_F(ArchiveLock, AnFlockHolderIsSeenAndSeesTheLock) {
    TTorva Zip;
    Zip.Open(Path);
    const std::string Before = ReadFile(Path);
    const int Other = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(Other, 0);
    ASSERT_EQ(::flock(Other, LOCK_EX | LOCK_NB), 0);
    Zip.SetWaitForLock(false);
    EXPECT_THROW(AddText(Zip, "x.txt", "x"), EArchiveBusy);
    EXPECT_EQ(ReadFile(Path), Before);
    ::flock(Other, LOCK_UN);

    auto Stream = std::make_unique<TFileStream>(Path, fmOpenReadWrite);
    ASSERT_TRUE(Stream->Lock(TFileLock::Exclusive, false));
    EXPECT_NE(::flock(Other, LOCK_SH | LOCK_NB), 0) << "the flock() user must see the lock";
    Stream.reset();
    EXPECT_EQ(::flock(Other, LOCK_SH | LOCK_NB), 0);
    ::close(Other);
}

// Python's zipfile takes no lock: an entry it appends while an add compresses its data is
// seen right before the add's first write, and kept; the add is refused and the archive
// read again.
TEST_F(ArchiveLock, AnAppendWithoutALockDuringTheAddIsKept) {
    class TAppendingSource : public TMemoryStream {
    public:
        TAppendingSource(std::string Bytes, std::string Archive)
            : TMemoryStream(std::move(Bytes)), FArchive(std::move(Archive)) {}
        int64_t Read(void* Buffer, int64_t Count) override {
            if (!FDone) {
                FDone = true;
                const std::string Command =
                    "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'a'); "
                    "z.writestr('py.txt','from python'); z.close()\" '" +
                    FArchive + "'";
                if (std::system(Command.c_str()) != 0) throw EReadError("python failed");
            }
            return TMemoryStream::Read(Buffer, Count);
        }

    private:
        std::string FArchive;
        bool FDone = false;
    };
    TTorva Zip;
    Zip.Open(Path);
    TAppendingSource Source(std::string(3000, 's'), Path);
    EXPECT_THROW(Zip.Entries().AddStreamFast("late.txt", 0x20, Source, EncodeDateTime(2020, 1, 2, 3, 4, 5)),
                 EArchiveChanged);
    EXPECT_EQ(NamesIn(Path), (std::vector<std::string>{"one.txt", "two.txt", "py.txt"}));
    ASSERT_EQ(Zip.Entries().Count(), 3);
    EXPECT_EQ(Zip.Entries().Items(2).FileName(), "py.txt");
    // The component goes on from the file as it is.
    AddText(Zip, "late.txt", "late");
    EXPECT_EQ(NamesIn(Path), (std::vector<std::string>{"one.txt", "two.txt", "py.txt", "late.txt"}));
}

// Another program's write of the same size outside the tail: two bytes of the first local
// header's time set to zero, by pwrite on a descriptor of its own.
std::string ZeroFirstLocalTime(const std::string& Path) {
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(Fd, 0);
    EXPECT_EQ(::pwrite(Fd, "\0\0", 2, 10), 2);
    ::close(Fd);
    return ReadFile(Path);
}

// A write of the same size that leaves the tail as it was is seen from the file's times
// (to the nanosecond): after the open, and while an add reads its file, right before its
// first write. Nothing is written then; the file stays as the other program left it.
TEST_F(ArchiveLock, ASameSizeWriteOutsideTheTailIsSeenBeforeTheFirstWrite) {
    for (const auto& Change : LateChanges) {
        SetUp();
        TTorva Late;
        Late.Open(Path);
        const std::string Left = ZeroFirstLocalTime(Path);
        EXPECT_TRUE(Late.ChangedOnDisk()) << Change.Name;
        EXPECT_THROW(Change.Run(Late), EArchiveChanged) << Change.Name;
        EXPECT_EQ(ReadFile(Path), Left) << Change.Name << ": the file is as the other program left it";
        Change.Run(Late);  // read again, the component goes on
    }

    class TWritingSource : public TMemoryStream {
    public:
        TWritingSource(std::string Bytes, std::string Archive)
            : TMemoryStream(std::move(Bytes)), FArchive(std::move(Archive)) {}
        int64_t Read(void* Buffer, int64_t Count) override {
            if (Left.empty()) Left = ZeroFirstLocalTime(FArchive);
            return TMemoryStream::Read(Buffer, Count);
        }
        std::string Left;

    private:
        std::string FArchive;
    };
    SetUp();
    TTorva Zip;
    Zip.Open(Path);
    TWritingSource Source(std::string(3000, 's'), Path);
    EXPECT_THROW(Zip.Entries().AddStreamFast("late.txt", 0x20, Source, EncodeDateTime(2020, 1, 2, 3, 4, 5)),
                 EArchiveChanged);
    EXPECT_EQ(ReadFile(Path), Source.Left);
}

// The archive file; right after its At-th write or size change (from 1) another program
// overwrites its last byte (the comment's last character) without changing its size.
class TOverwrittenAtEnd : public TFileStream {
public:
    TOverwrittenAtEnd(const std::string& Name, int At) : TFileStream(Name, fmOpenReadWrite), FAt(At) {}
    int64_t Write(const void* Buffer, int64_t Count) override {
        const int64_t Written = TFileStream::Write(Buffer, Count);
        Passed();
        return Written;
    }
    void SetSize(int64_t NewSize) override {
        TFileStream::SetSize(NewSize);
        Passed();
    }
    int Calls = 0;
    std::string Left;  // the file as the other program left it

private:
    void Passed() {
        if (++Calls != FAt) return;
        const int Fd = ::open(FileName().c_str(), O_WRONLY | O_CLOEXEC);
        const off_t Size = ::lseek(Fd, 0, SEEK_END);
        EXPECT_EQ(::pwrite(Fd, "X", 1, Size - 1), 1);
        ::close(Fd);
        Left = ReadFile(FileName());
    }
    int FAt;
};

// A write of the same size during a change, after the change's own last write: seen at the
// commit from the bytes the file ends in, the collection read again and the file left as the
// other program left it (no undo over its bytes).
TEST_F(ArchiveLock, ASameSizeWriteDuringTheChangeIsSeenAtItsCommit) {
    for (const auto& Change : LateChanges) {
        int Calls = 0;
        for (const bool Overwrite : {false, true}) {
            SetUp();
            {
                TTorva Zip;
                Zip.Open(Path);
                Zip.SetComment({"a comment"});
            }
            TTorva Zip;
            auto Owned = std::make_unique<TOverwrittenAtEnd>(Path, Overwrite ? Calls : 0);
            TOverwrittenAtEnd& File = *Owned;
            Zip.OpenStream(std::move(Owned));
            if (!Overwrite) {
                Change.Run(Zip);
                Calls = File.Calls;
                ASSERT_GT(Calls, 0) << Change.Name;
                continue;
            }
            EXPECT_THROW(Change.Run(Zip), EArchiveChanged) << Change.Name;
            EXPECT_EQ(ReadFile(Path), File.Left) << Change.Name << ": the file is as the other program left it";
            EXPECT_FALSE(Zip.ChangedOnDisk()) << Change.Name << ": read again";
        }
    }
}

}  // namespace
