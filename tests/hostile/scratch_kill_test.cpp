// torva-cli killed at a random moment of a change leaves no temporary data behind: not in
// the temporary folder, not beside the archive or a copy's target. TORVA_SCRATCH_KILLS sets
// the kills per change (tests/hostile/scratch_kills.sh runs 100).
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

#ifdef TORVA_CLI_PATH

// An unset, non-numeric, zero or negative value gives 6, because atoi returns 0 for text it cannot
// read.
int Kills() {
    const char* Value = std::getenv("TORVA_SCRATCH_KILLS");
    return Value && std::atoi(Value) > 0 ? std::atoi(Value) : 6;
}

// Bytes in regular files below Folder, and their names.
int64_t BytesIn(const fs::path& Folder, std::vector<std::string>& Names) {
    // Names are appended, not replaced, so callers pass an empty list. Folders are not counted.
    int64_t Total = 0;
    for (const auto& Item : fs::recursive_directory_iterator(Folder)) {
        if (!Item.is_regular_file()) continue;
        Names.push_back(Item.path().filename().string());
        Total += static_cast<int64_t>(Item.file_size());
    }
    return Total;
}

// Starts torva-cli with Args and TMPDIR, its output dropped.
pid_t Start(const std::vector<std::string>& Args, const std::string& TempDir) {
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::setenv("TMPDIR", TempDir.c_str(), 1);
        std::vector<char*> Argv{const_cast<char*>(TORVA_CLI_PATH)};
        for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
        Argv.push_back(nullptr);
        const int Null = ::open("/dev/null", O_WRONLY);
        ::dup2(Null, 1);
        ::dup2(Null, 2);
        ::execv(TORVA_CLI_PATH, Argv.data());
        ::_exit(127);
    }
    return Child;
}

// Runs torva-cli with Args and TMPDIR, killed after Delay (or done before).
void RunKilled(const std::vector<std::string>& Args, const std::string& TempDir, std::chrono::microseconds Delay) {
    const pid_t Child = Start(Args, TempDir);
    ASSERT_GE(Child, 0);
    std::this_thread::sleep_for(Delay);
    ::kill(Child, SIGKILL);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
}

// Runs torva-cli with Args and TMPDIR to its end.
void RunToEnd(const std::vector<std::string>& Args, const std::string& TempDir) {
    const pid_t Child = Start(Args, TempDir);
    ASSERT_GE(Child, 0);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
}

TEST(ScratchKills, RandomKillsOfEveryChangeLeaveNoTemporaryData) {
    enginetest::ScratchDir Dir;
    const fs::path Temp = Dir.Path() / "tmp", Work = Dir.Path() / "work", Source = Dir.Path() / "src";
    fs::create_directories(Temp);
    fs::create_directories(Source);
    const std::string Big = (Source / "big.bin").string();
    enginetest::WriteFile(Big, enginetest::RandomBytes(3 << 20, 7));
    enginetest::WriteFile((Source / "two.bin").string(), enginetest::RandomBytes(2 << 20, 8));
    enginetest::WriteFile((Source / "one.txt").string(), "one");
    std::string Archive;
    {
        const std::string Path = (Dir.Path() / "base.zip").string();
        {
            TFileStream File(Path, fmCreate);
            TTorva::WriteEmptyArchive(File);
        }
        TTorva Zip;
        Zip.Open(Path);
        Zip.SetCompressionType(ctFast);
        for (const char* Name : {"one.txt", "two.bin"}) Zip.Entries().AddFile((Source / Name).string(), Name);
        Archive = enginetest::ReadFile(Path);
    }
    const std::string Target = (Work / "a.zip").string();
    const std::vector<std::vector<std::string>> Changes{
        {"add", "-j", "-l", "fast", Target, Big},       {"add", "-j", "-l", "fast", "--rebuild", Target, Big},
        {"delete", "--rebuild", Target, "one.txt"},     {"delete", Target, "one.txt"},
        {"copy", Target, (Work / "copy.zip").string()}, {"new", "--force", (Work / "copy.zip").string()},
    };
    std::mt19937 Random(42);
    for (const auto& Change : Changes) {
        for (int I = 0; I < Kills(); ++I) {
            fs::remove_all(Work);
            fs::create_directories(Work);
            enginetest::WriteFile(Target, Archive);
            enginetest::WriteFile((Work / "copy.zip").string(), "old copy");
            RunKilled(Change, Temp.string(), std::chrono::microseconds(Random() % 60000));
            std::vector<std::string> Left;
            EXPECT_EQ(BytesIn(Temp, Left), 0) << Change[0] << " " << Change[1];
            std::vector<std::string> Beside;
            BytesIn(Work, Beside);
            // A kill between the link of a finished copy and its rename leaves it under its
            // spare name (TARGET.torva-PID-N), a moment no order of calls closes: the next run
            // that writes there removes it.
            if (std::any_of(Beside.begin(), Beside.end(),
                            [](const std::string& Name) { return Name.find(".torva-") != std::string::npos; })) {
                RunToEnd(Change, Temp.string());
                Beside.clear();
                BytesIn(Work, Beside);
            }
            std::sort(Beside.begin(), Beside.end());
            EXPECT_EQ(Beside, (std::vector<std::string>{"a.zip", "copy.zip"})) << Change[0] << " " << Change[1];
        }
    }
}

#endif

}  // namespace
