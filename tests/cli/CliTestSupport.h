// Running the real torva-cli binary (and the peer tools) from tests, in throw-away folders.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace clitest {

struct TRunResult {
    int ExitCode = -1;  // 128 + signal number when the program was killed by a signal
    std::string Out;
    std::string Err;
};

// Runs Program with Args in the folder Cwd ("" = the current one), standard input from
// Input, and collects both outputs.
TRunResult Run(const std::string& Program, const std::vector<std::string>& Args, const std::string& Cwd = "",
               const std::string& Input = "");
// Runs torva-cli.
TRunResult RunCli(const std::vector<std::string>& Args, const std::string& Cwd = "", const std::string& Input = "");
// Runs a Python 3 script (text of the program) with Args; the test fails on a non-zero exit.
std::string Python(const std::string& Script, const std::vector<std::string>& Args = {});

// A torva-cli started in the background, both outputs into the file OutFile; with
// ErrorsOnTerminal its standard error is a terminal of the test's own instead (as when a
// person runs it), read with WaitForError.
class TChild {
public:
    TChild(const std::vector<std::string>& Args, const std::string& OutFile, bool ErrorsOnTerminal = false);
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    pid_t Pid() const { return FPid; }
    void Kill();
    bool Running();
    int Wait();  // the exit code, 128 + signal number when killed
    // True once Text stands in what the program wrote to its terminal; false when it ends,
    // or Seconds pass, before that.
    bool WaitForError(const std::string& Text, int Seconds = 60);
    std::string Output() const;  // the output file, then what the terminal showed

private:
    bool ReadTerminal(int Milliseconds);  // false once the terminal is closed
    pid_t FPid = -1;
    int FStatus = 0;
    bool FDone = false;
    std::string FOut;
    int FTerminal = -1;
    std::string FTerminalText;
};

// A new folder below $TMPDIR (or /tmp), removed with everything in it at destruction.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

// Writes the fixture archive NAME (see tests/regress/fixtures.py) into Dir; returns its path.
std::string Fixture(const TTempDir& Dir, const std::string& Name);

std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Bytes);
bool Exists(const std::string& Path);  // without following a final symbolic link

}  // namespace clitest
