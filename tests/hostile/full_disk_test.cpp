// A nearly full disk. Removing the first entry moves the record behind it over its own place;
// a removal that can survive a kill wants room for a copy of that record in front of its
// bridge. With a few KiB free (room for the bridge, not for the copy) the removal goes
// without the bridge, as it does with no room at all, instead of failing with "No space left
// on device". The disk is a small tmpfs in a private mount namespace of a child process; the
// test is skipped where none can be made.
#include "ArchiveCheck.h"
#include "EngineTestSupport.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Skipped = 77;

zipbuilder::Entry Stored(const std::string& Name, const std::string& Content) {
    zipbuilder::Entry E;
    E.name = Name;
    E.content = Content;
    E.method = 0;
    return E;
}

bool WriteText(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path);
    Out << Text;
    return static_cast<bool>(Out.flush());
}

// In the calling process only: a private mount namespace (a user namespace too when not
// privileged) and a tmpfs of Size (2 MiB by default) at Dir.
bool MountSmallDisk(const std::string& Dir, const std::string& Size = "2m") {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t Uid = ::getuid();
        const gid_t Gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(Uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(Gid) + " 1"))
            return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("torva-test", Dir.c_str(), "tmpfs", 0, ("size=" + Size).c_str()) == 0;
}

// Fills the file system of Dir until Free bytes are left.
void Fill(const std::string& Dir, int64_t Free) {
    struct statvfs Info {};
    if (::statvfs(Dir.c_str(), &Info) != 0) return;
    int64_t Left = static_cast<int64_t>(Info.f_bavail) * static_cast<int64_t>(Info.f_frsize) - Free;
    std::FILE* Filler = std::fopen((Dir + "/filler").c_str(), "wb");
    const std::vector<char> Zeros(4096, 0);
    while (Filler && Left > 0) {
        const auto Chunk = static_cast<size_t>(std::min<int64_t>(Left, 4096));
        if (std::fwrite(Zeros.data(), 1, Chunk, Filler) != Chunk) break;
        Left -= static_cast<int64_t>(Chunk);
    }
    if (Filler) std::fclose(Filler);
}

TEST(FullDisk, RemovingTheFirstEntryWithLittleRoomLeftGoesThrough) {
    const std::string Big = enginetest::RandomBytes(300000, 3);
    const std::string Archive = zipbuilder::Build({Stored("first.txt", std::string(1000, 'x')), Stored("big.bin", Big),
                                                   Stored("last.txt", std::string(500, 'y'))},
                                                  "note")
                                    .bytes;
    for (const int64_t Free : {0, 4 << 10, 16 << 10, 64 << 10, 128 << 10}) {
        SCOPED_TRACE("free bytes: " + std::to_string(Free));
        enginetest::ScratchDir Dir;
        const std::string Mount = Dir.Path().string();
        const enginetest::ChildResult R = enginetest::InChild([&](std::string& Reply) {
            if (!MountSmallDisk(Mount)) return Skipped;
            const std::string Path = Mount + "/a.zip";
            enginetest::WriteFile(Path, Archive);
            Fill(Mount, Free);
            TTorva Zip;
            Zip.Open(Path);
            Zip.Entries().Remove(0);
            Zip.Close();
            Reply = enginetest::ReadFile(Path);
            return 0;
        });
        if (R.Code == Skipped) GTEST_SKIP() << "no small file system could be mounted";
        ASSERT_EQ(R.Code, 0) << R.Reply;
        archivecheck::ExpectHolds(R.Reply, {{"big.bin", Big}, {"last.txt", std::string(500, 'y')}});
    }
}

// A full disk at every free-space level from 0 to 8 MiB, for a replacing add (in place and by
// rebuild), a batch add replacing an entry, a removal and a rename of every entry (in place
// and by rebuild): the change goes through (the new set of entries) or fails with an error
// (the old set, exactly), never a mix.
TEST(FullDisk, EveryFreeSpaceLevelLeavesTheOldOrTheNewEntries) {
    const std::string Big = enginetest::RandomBytes(1 << 20, 7);
    const std::string Replacement = enginetest::RandomBytes(3 << 20, 8);
    const std::string Archive = zipbuilder::Build({Stored("first.txt", std::string(1000, 'x')), Stored("big.bin", Big),
                                                   Stored("doc.bin", std::string(4000, 'd'))},
                                                  "note")
                                    .bytes;
    const archivecheck::Contents Old = {
        {"first.txt", std::string(1000, 'x')}, {"big.bin", Big}, {"doc.bin", std::string(4000, 'd')}};
    const archivecheck::Contents Replaced = {
        {"first.txt", std::string(1000, 'x')}, {"big.bin", Big}, {"doc.bin", Replacement}};
    const archivecheck::Contents Removed = {{"big.bin", Big}, {"doc.bin", std::string(4000, 'd')}};
    const archivecheck::Contents Renamed = {{"renamed/first.txt", std::string(1000, 'x')},
                                            {"renamed/big.bin", Big},
                                            {"renamed/doc.bin", std::string(4000, 'd')}};
    struct TChange {
        const char* Name;
        int Kind;  // 0 add in place, 1 add by rebuild, 2 batch add, 3 removal, 4 rename, 5 rename by rebuild
        const archivecheck::Contents* After;
    };
    const TChange Changes[] = {{"replace in place", 0, &Replaced},  {"replace by rebuild", 1, &Replaced},
                               {"batch replace", 2, &Replaced},     {"remove the first entry", 3, &Removed},
                               {"rename every entry", 4, &Renamed}, {"rename every entry by rebuild", 5, &Renamed}};
    int Skips = 0, Successes = 0, Failures = 0;
    for (const TChange& Change : Changes)
        for (int64_t Free = 0; Free <= (8 << 20); Free += 512 << 10) {
            SCOPED_TRACE(std::string(Change.Name) + ", free bytes: " + std::to_string(Free));
            enginetest::ScratchDir Dir;
            const std::string Mount = Dir.Path().string();
            const enginetest::ChildResult R = enginetest::InChild([&](std::string& Reply) {
                if (!MountSmallDisk(Mount, "20m")) return Skipped;
                const std::string Path = Mount + "/a.zip", Source = Mount + "/doc.bin";
                enginetest::WriteFile(Path, Archive);
                enginetest::WriteFile(Source, Replacement);
                Fill(Mount, Free);
                int Code = 0;
                try {
                    TTorva Zip;
                    Zip.Open(Path);
                    Zip.SetCompressionType(ctNone);
                    Zip.SetSaveMethod(Change.Kind == 1 || Change.Kind == 5 ? RebuildAll : FastSave);
                    if (Change.Kind >= 4) {
                        Zip.Entries().RenameBatch(
                            {{0, "renamed/first.txt"}, {1, "renamed/big.bin"}, {2, "renamed/doc.bin"}});
                    } else if (Change.Kind == 3) {
                        Zip.Entries().Remove(0);
                    } else if (Change.Kind == 2) {
                        const auto Result = Zip.Entries().AddFileBatch({{Source, "doc.bin"}});
                        if (!Result.Error.empty()) throw EZipError(Result.Error);
                    } else {
                        Zip.Entries().AddFile(Source, "doc.bin");
                    }
                } catch (const std::exception&) {
                    Code = 1;
                }
                Reply = enginetest::ReadFile(Path);
                return Code;
            });
            if (R.Code == Skipped) {
                ++Skips;
                continue;
            }
            ASSERT_TRUE(R.Code == 0 || R.Code == 1) << R.Code;
            (R.Code == 0 ? Successes : Failures)++;
            archivecheck::ExpectHolds(R.Reply, R.Code == 0 ? *Change.After : Old,
                                      R.Code == 0 ? "reported done" : "reported failed");
        }
    if (Skips > 0) GTEST_SKIP() << "no small file system could be mounted";
    std::printf("full disk, 0 to 8 MiB free: %d changes done, %d refused\n", Successes, Failures);
    EXPECT_GT(Successes, 0);
    EXPECT_GT(Failures, 0);
}

}  // namespace
