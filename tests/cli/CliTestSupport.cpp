/*
 * Runs programs as child processes for the tests and hands back their exit code and output. Run is
 * the blocking way: it passes input and output through files in a scratch folder, and the Python,
 * fixture and torva-cli helpers all go through it. TChild starts torva-cli in the background
 * instead; its terminal text gathers in one buffer that WaitForError and Wait both fill. The two
 * ways share one exit code rule: the program's own code, or 128 plus the signal number.
 */
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {

TRunResult Run(const std::string& Program, const std::vector<std::string>& Args, const std::string& Cwd,
               const std::string& Input) {
    TTempDir Scratch;
    // Files rather than pipes: a child with much output never blocks on a reader, so waiting first
    // and reading afterwards cannot deadlock.
    const std::string InPath = Scratch / "in", OutPath = Scratch / "out", ErrPath = Scratch / "err";
    WriteFile(InPath, Input);
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(Program.c_str()));
    for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);

    pid_t Pid = ::fork();
    if (Pid == 0) {
        int In = ::open(InPath.c_str(), O_RDONLY);
        int Out = ::open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int Err = ::open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (In < 0 || Out < 0 || Err < 0) ::_exit(126);
        ::dup2(In, 0);
        ::dup2(Out, 1);
        ::dup2(Err, 2);
        // Comes after the three opens, so a relative $TMPDIR still resolves against the test's own
        // folder. A Program given as a relative path with a slash is looked up from Cwd.
        if (!Cwd.empty() && ::chdir(Cwd.c_str()) != 0) ::_exit(126);
        ::execvp(Program.c_str(), Argv.data());
        ::_exit(127);
    }
    TRunResult Result;
    int Status = 0;
    // ExitCode stays -1 when the fork or the wait fails. A child ended by SIGKILL (9) gives 137.
    if (Pid > 0 && ::waitpid(Pid, &Status, 0) == Pid)
        Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    Result.Out = ReadFile(OutPath);
    Result.Err = ReadFile(ErrPath);
    return Result;
}

TRunResult RunCli(const std::vector<std::string>& Args, const std::string& Cwd, const std::string& Input) {
    return Run(TORVA_CLI, Args, Cwd, Input);
}

std::string Python(const std::string& Script, const std::vector<std::string>& Args) {
    // With -c, the first of Args becomes sys.argv[1] in the script.
    std::vector<std::string> All = {"-c", Script};
    All.insert(All.end(), Args.begin(), Args.end());
    TRunResult R = Run("python3", All);
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    return R.Out;
}

std::string Fixture(const TTempDir& Dir, const std::string& Name) {
    const std::string Path = Dir / (Name + ".zip");
    TRunResult R = Run("python3", {TORVA_FIXTURES, Name, Path});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    return Path;
}

TTempDir::TTempDir() {
    const char* Base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so the string must
    // be writable.
    std::string Template = std::string(Base && *Base ? Base : "/tmp") + "/torva-cli-test-XXXXXX";
    if (!::mkdtemp(Template.data())) throw std::runtime_error("mkdtemp failed");
    FPath = Template;
}

TTempDir::~TTempDir() {
    std::error_code Ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(FPath, Ignored);
}

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

bool Exists(const std::string& Path) {
    struct stat St {};
    return ::lstat(Path.c_str(), &St) == 0;
}

TChild::TChild(const std::vector<std::string>& Args, const std::string& OutFile, bool ErrorsOnTerminal)
    : FOut(OutFile) {
    std::string Slave;
    if (ErrorsOnTerminal) {
        FTerminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(FTerminal, 0);
        EXPECT_EQ(::grantpt(FTerminal), 0);
        EXPECT_EQ(::unlockpt(FTerminal), 0);
        Slave = ::ptsname(FTerminal);
    }
    FPid = ::fork();
    if (FPid == 0) {
        // Both outputs share this one descriptor and so one file offset; two separate opens would
        // overwrite each other's text.
        const int Fd = ::open(OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(Fd, 1);
        ::dup2(ErrorsOnTerminal ? ::open(Slave.c_str(), O_RDWR | O_NOCTTY) : Fd, 2);
        std::vector<char*> Argv{const_cast<char*>(TORVA_CLI)};
        for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
        Argv.push_back(nullptr);
        ::execv(TORVA_CLI, Argv.data());
        ::_exit(127);
    }
}

TChild::~TChild() {
    if (FTerminal >= 0) ::close(FTerminal);
}

void TChild::Kill() { ::kill(FPid, SIGKILL); }

// Reaps the child once it has ended, leaving its status in FStatus for Wait. Further calls get -1
// from waitpid and still answer false.
bool TChild::Running() { return ::waitpid(FPid, &FStatus, WNOHANG) == 0 ? true : (FDone = true, false); }

bool TChild::ReadTerminal(int Milliseconds) {
    if (FTerminal < 0) return false;
    pollfd Ready{FTerminal, POLLIN, 0};
    if (::poll(&Ready, 1, Milliseconds) <= 0) return false;
    char Buffer[4096];
    const ssize_t Got = ::read(FTerminal, Buffer, sizeof Buffer);
    if (Got <= 0) return false;  // EIO once the program has closed it
    FTerminalText.append(Buffer, static_cast<size_t>(Got));
    return true;
}

bool TChild::WaitForError(const std::string& Text, int Seconds) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    while (FTerminalText.find(Text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > Deadline) return false;
        // A failed read alone may just be a quiet 100 ms, so the child must also have ended. What
        // it wrote last can still sit in the terminal, hence the drain before the final search.
        if (!ReadTerminal(100) && !Running()) {
            while (ReadTerminal(0)) {}
            return FTerminalText.find(Text) != std::string::npos;
        }
    }
    return true;
}

int TChild::Wait() {
    // A terminal nobody reads would fill and stop the program: read it until the program ends.
    while (FTerminal >= 0 && !FDone && Running()) ReadTerminal(50);
    while (ReadTerminal(0)) {}
    // Reached with FDone unset only when there is no terminal, as the loop above ends with the
    // child reaped. Setting FDone lets a second Wait return the same code.
    if (!FDone) ::waitpid(FPid, &FStatus, 0);
    FDone = true;
    return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : 128 + WTERMSIG(FStatus);
}

std::string TChild::Output() const { return ReadFile(FOut) + FTerminalText; }

}  // namespace clitest
