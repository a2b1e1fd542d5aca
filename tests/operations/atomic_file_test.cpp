// The atomic writer leaves nothing behind: the spare of a run that was killed between link
// and rename goes with the next write there, and without /proc it writes through a named
// temporary file that it removes.
#include "AtomicFile.h"
#include "EndedPid.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr int Skipped = 77;

std::vector<std::string> FolderNames(const std::filesystem::path& Dir) {
    std::vector<std::string> Names;
    for (const auto& Item : std::filesystem::directory_iterator(Dir)) Names.push_back(Item.path().filename());
    std::sort(Names.begin(), Names.end());
    return Names;
}

void WriteText(TStream& Out, const std::string& Text) {
    Out.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

TEST(AtomicFile, SparesOfAKilledRunGoWithTheNextWrite) {
    enginetest::ScratchDir Dir;
    const std::string Target = Dir.File("a.zip");
    const std::string Dead = Target + ".torva-" + std::to_string(EndedPid()) + "-123456";
    const std::string Alive = Target + ".torva-" + std::to_string(::getppid()) + "-77";  // a live process's
    const std::string Other = Dir.File("b.zip.torva-1-5");                               // another file's
    for (const auto& Name : {Dead, Alive, Other}) enginetest::WriteFile(Name, "spare");

    ASSERT_TRUE(ops::WriteFileAtomically(Target, true, [](TStream& Out) { WriteText(Out, "new"); }));
    EXPECT_EQ(enginetest::ReadFile(Target), "new");
    EXPECT_EQ(FolderNames(Dir.Path()),
              (std::vector<std::string>{"a.zip", std::filesystem::path(Alive).filename(), "b.zip.torva-1-5"}));
}

// A private mount namespace with an empty tmpfs over /proc: /proc/self/fd is gone, as in a
// chroot or a build sandbox.
bool HideProc() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t Uid = ::getuid();
        const gid_t Gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << Uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << Gid << " 1";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("torva-noproc", "/proc", "tmpfs", 0, "size=1m") == 0;
}

TEST(AtomicFile, WithoutProcANamedTemporaryFileIsUsed) {
    enginetest::ScratchDir Dir;
    const std::string Target = Dir.File("new.zip");
    const enginetest::ChildResult R = enginetest::InChild([&](std::string& Reply) {
        if (!HideProc()) return Skipped;
        if (::access("/proc/self/fd", X_OK) == 0) return Skipped;
        if (!ops::WriteFileAtomically(Target, false, [](TStream& Out) { WriteText(Out, "first"); })) return 2;
        if (!ops::WriteFileAtomically(Target, true, [](TStream& Out) { WriteText(Out, "second"); })) return 3;
        Reply = enginetest::ReadFile(Target);
        return 0;
    });
    if (R.Code == Skipped) GTEST_SKIP() << "/proc could not be hidden";
    ASSERT_EQ(R.Code, 0) << R.Reply;
    EXPECT_EQ(R.Reply, "second");
    EXPECT_EQ(FolderNames(Dir.Path()), std::vector<std::string>{"new.zip"});
}

}  // namespace
