// Small helpers for engine tests: scratch folders, whole-file reads and writes, and opening
// archives held in memory.
#pragma once

#include "Torva.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace enginetest {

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
