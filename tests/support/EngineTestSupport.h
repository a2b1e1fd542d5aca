// Small helpers for engine tests: scratch folders, whole-file reads and writes, and opening
// archives held in memory.
#pragma once

#include "Torva.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace enginetest {

// What a child process ended with: its exit code (-1 when it did not exit) and what it
// replied.
struct ChildResult {
    int Code = -1;
    std::string Reply;
};

// Runs Body in a child process (for changes to limits, namespaces or mounts that must not
// reach the test); its return value is the exit code and Reply goes back to the parent.
inline ChildResult InChild(const std::function<int(std::string& Reply)>& Body) {
    ChildResult Result;
    int Pipe[2];
    if (::pipe(Pipe) != 0) return Result;
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Pipe[0]);
        std::string Reply;
        int Code = 1;
        try {
            Code = Body(Reply);
        } catch (const std::exception& Error) {
            Reply += Error.what();
        }
        for (size_t Done = 0; Done < Reply.size();) {
            const ssize_t Put = ::write(Pipe[1], Reply.data() + Done, Reply.size() - Done);
            if (Put <= 0) break;
            Done += static_cast<size_t>(Put);
        }
        ::_exit(Code);
    }
    ::close(Pipe[1]);
    char Buffer[65536];
    for (ssize_t Got; (Got = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Result.Reply.append(Buffer, static_cast<size_t>(Got));
    ::close(Pipe[0]);
    int Status = 0;
    if (Child > 0 && ::waitpid(Child, &Status, 0) == Child && WIFEXITED(Status)) Result.Code = WEXITSTATUS(Status);
    return Result;
}

// Size bytes from a fixed seed: data that does not compress.
inline std::string RandomBytes(size_t Size, uint32_t Seed) {
    std::mt19937 Gen(Seed);
    std::string S(Size, '\0');
    for (auto& C : S) C = static_cast<char>(Gen());
    return S;
}

// A fresh folder under the temporary folder, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string Template = (std::filesystem::temp_directory_path() / "torva-test-XXXXXX").string();
        if (!::mkdtemp(Template.data())) throw std::runtime_error("mkdtemp failed");
        FPath = Template;
    }
    ~ScratchDir() {
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    std::string File(const std::string& Name) const { return (FPath / Name).string(); }

private:
    std::filesystem::path FPath;
};

inline std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

inline void WriteFile(const std::string& Path, const std::string& Bytes) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// Opens Bytes as the archive of Zip through a memory stream.
inline void OpenMemory(TTorva& Zip, std::string Bytes) {
    Zip.OpenStream(std::make_unique<TMemoryStream>(std::move(Bytes)));
}

// The archive's bytes as they stand now (memory or file stream).
inline std::string ArchiveBytes(TTorva& Zip) {
    if (auto* M = dynamic_cast<TMemoryStream*>(Zip.ZipStream())) return M->Bytes();
    if (auto* F = dynamic_cast<TFileStream*>(Zip.ZipStream())) return ReadFile(F->FileName());
    return {};
}

inline std::string Extract(TTorvaEntriesEntry& Entry) {
    TMemoryStream Out;
    Entry.ExtractToStream(Out);
    return Out.Bytes();
}

}  // namespace enginetest
