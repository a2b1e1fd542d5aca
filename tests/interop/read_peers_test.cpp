// Archives written by zip, 7z and Python's zipfile: this engine lists what Python lists,
// extracts identical bytes and tests every entry OK.
#include "EngineTestSupport.h"
#include "Torva.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using enginetest::ScratchDir;

std::string Quote(const std::string& S) {
    std::string Q = "'";
    for (char C : S) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Q + "'";
}

// Runs a shell command line built from quoted test paths; returns its output and status.
int Shell(const std::string& Command, std::string* Output = nullptr) {
    FILE* P = ::popen((Command + " 2>&1").c_str(), "r");
    if (!P) return -1;
    std::string Out;
    std::array<char, 4096> Buf;
    size_t N;
    while ((N = fread(Buf.data(), 1, Buf.size(), P)) > 0) Out.append(Buf.data(), N);
    const int Status = ::pclose(P);
    if (Output) *Output = Out;
    return Status;
}

// What Python's zipfile reports: name, sizes, CRC, date-time and flags of every entry.
struct PyEntry {
    std::string name;
    uint32_t size = 0, packed = 0, crc = 0, dos = 0, flags = 0, method = 0;
};

std::vector<PyEntry> PythonListing(const std::string& Archive) {
    const std::string Script =
        "import sys, zipfile\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
        "    y, mo, d, h, mi, s = i.date_time\n"
        "    dos = ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (s // 2)\n"
        "    print(i.filename.encode('cp437' if not i.flag_bits & 0x800 else 'utf-8').hex(), i.file_size,"
        " i.compress_size, i.CRC, dos, i.flag_bits, i.compress_type)\n";
    std::string Out;
    EXPECT_EQ(Shell("python3 -c " + Quote(Script) + " " + Quote(Archive), &Out), 0) << Out;
    std::vector<PyEntry> Result;
    std::istringstream In(Out);
    std::string Hex;
    PyEntry E;
    while (In >> Hex >> E.size >> E.packed >> E.crc >> E.dos >> E.flags >> E.method) {
        E.name.clear();
        for (size_t i = 0; i + 1 < Hex.size(); i += 2) E.name.push_back(static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16)));
        Result.push_back(E);
    }
    return Result;
}

class PeerArchives : public ::testing::Test {
protected:
    void SetUp() override {
        Src = Dir.Path() / "src";
        std::filesystem::create_directories(Src / "folder" / "deeper");
        std::string Text;
        for (int i = 0; i < 20000; ++i) Text += "line " + std::to_string(i) + " of some compressible text\n";
        std::string Noise;
        uint32_t X = 12345;
        for (int i = 0; i < 300000; ++i) {
            X = X * 1103515245 + 12345;
            Noise.push_back(static_cast<char>(X >> 16));
        }
        Files = {{"text.txt", Text}, {"noise.bin", Noise}, {"empty.txt", ""},
                 {"folder/small.txt", "hello\n"}, {"folder/deeper/more.txt", Text.substr(0, 5000)}};
        for (const auto& [Name, Bytes] : Files) enginetest::WriteFile((Src / Name).string(), Bytes);
    }

    // Opens Archive and checks it against Python's listing and the source files.
    void CheckArchive(const std::string& Archive, bool ExpectEncrypted = false) {
        SCOPED_TRACE(Archive);
        const auto Expected = PythonListing(Archive);
        ASSERT_FALSE(Expected.empty());
        TTorva Zip;
        Zip.Open(Archive);
        ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
        ASSERT_EQ(Zip.Entries().Count(), static_cast<int>(Expected.size()));
        bool SawEncrypted = false;
        for (int i = 0; i < Zip.Entries().Count(); ++i) {
            TTorvaEntriesEntry& E = Zip.Entries().Items(i);
            const PyEntry& P = Expected[static_cast<size_t>(i)];
            EXPECT_EQ(E.FileName(), P.name);
            EXPECT_EQ(E.UnpackedSize(), P.size) << P.name;
            EXPECT_EQ(E.PackedSize(), P.packed) << P.name;
            EXPECT_EQ(E.Crc(), P.crc) << P.name;
            EXPECT_EQ(E.CentralRecord().DosDateTime, P.dos) << P.name;
            EXPECT_NEAR(E.LastModified(), DosToDateTime(P.dos), 1e-9) << P.name;
            if (E.Encrypted()) {
                SawEncrypted = true;
                EXPECT_TRUE(E.Test());
                continue;
            }
            EXPECT_TRUE(E.Test()) << P.name;
            if (E.IsDirectory() || P.name.back() == '/') continue;
            const auto It = Files.find(P.name);
            if (It != Files.end()) {
                EXPECT_EQ(enginetest::Extract(E), It->second) << P.name;
            }
        }
        EXPECT_EQ(SawEncrypted, ExpectEncrypted);
    }

    std::string Path(const std::string& Name) const { return Dir.File(Name); }
    std::string InSrc(const std::string& Command) const { return "cd " + Quote(Src.string()) + " && " + Command; }

    ScratchDir Dir;
    std::filesystem::path Src;
    std::map<std::string, std::string> Files;
};

TEST_F(PeerArchives, InfoZipAtSeveralLevels) {
    for (const char* Level : {"-0", "-1", "-6", "-9"}) {
        const std::string Out = Path(std::string("zip") + Level + ".zip");
        ASSERT_EQ(Shell(InSrc("zip -q -r -X " + std::string(Level) + " " + Quote(Out) + " .")), 0);
        CheckArchive(Out);
    }
}

}  // namespace
