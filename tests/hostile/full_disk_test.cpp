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
// privileged) and a tmpfs of 2 MiB at Dir.
bool MountSmallDisk(const std::string& Dir) {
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
    return ::mount("torva-test", Dir.c_str(), "tmpfs", 0, "size=2m") == 0;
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

}  // namespace
