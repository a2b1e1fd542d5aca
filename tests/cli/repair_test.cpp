// torva-cli repair: a table of damaged archives, made by three writers (zip, zip writing to
// a pipe, Python's zipfile writing signed data descriptors), each repaired by torva-cli and
// by zip -FF. Whatever zip -FF recovers whole, repair recovers too, and every entry repair
// writes passes unzip -t; the damaged file is never changed.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

using namespace clitest;

namespace {

std::set<std::string> Lines(const std::string& Text) {
    std::set<std::string> Result;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);)
        if (!Line.empty()) Result.insert(Line);
    return Result;
}

// The entries of Archive that unzip -t finds whole.
std::set<std::string> PassingUnzipTest(const std::string& Archive, const std::string& Password = "") {
    std::vector<std::string> Args{"-t"};
    if (!Password.empty()) Args.insert(Args.end(), {"-P", Password});
    Args.push_back(Archive);
    const TRunResult R = Run("unzip", Args);
    std::set<std::string> Good;
    std::istringstream In(R.Out);
    for (std::string Line; std::getline(In, Line);) {
        const size_t At = Line.find("testing: ");
        if (At == std::string::npos || Line.size() < 2 || Line.substr(Line.size() - 2) != "OK") continue;
        std::string Name = Line.substr(At + 9, Line.size() - 2 - At - 9);
        while (!Name.empty() && Name.back() == ' ') Name.pop_back();
        Good.insert(Name);
    }
    return Good;
}

std::set<std::string> Names(const std::string& Archive) { return Lines(Run("unzip", {"-Z1", Archive}).Out); }

class Repair : public ::testing::Test {
protected:
    void SetUp() override {
        Src = Dir / "src";
        std::filesystem::create_directories(Src + "/folder");
        std::string Text, Noise;
        for (int I = 0; I < 20000; ++I) Text += "line " + std::to_string(I) + " of some text\n";
        uint32_t X = 7;
        for (int I = 0; I < 200000; ++I) Noise.push_back(static_cast<char>((X = X * 1103515245 + 12345) >> 16));
        WriteFile(Src + "/text.txt", Text);
        WriteFile(Src + "/noise.bin", Noise);
        for (int I = 0; I < 24; ++I) WriteFile(Src + "/folder/f" + std::to_string(I) + ".txt", Text.substr(0, 300 * I));
    }
    std::string Shell(const std::string& Command) {
        const TRunResult R = clitest::Run("sh", {"-c", Command});
        EXPECT_EQ(R.ExitCode, 0) << Command << "\n" << R.Err;
        return R.Out;
    }

    TTempDir Dir;
    std::string Src;
};

TEST_F(Repair, RecoversAtLeastWhatZipFFRecovers) {
    const std::string Zip = Dir / "zip.zip", Piped = Dir / "piped.zip", Python = Dir / "python.zip";
    Shell("cd '" + Src + "' && zip -q -r -X '" + Zip + "' . && zip -q -r -X - . > '" + Piped + "'");
    clitest::Python(R"(
import io, os, sys, zipfile
class Pipe(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
with open(sys.argv[2], "wb") as f, zipfile.ZipFile(Pipe(f), "w", zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in sorted(os.walk(sys.argv[1])):
        for name in sorted(files):
            path = os.path.join(root, name)
            z.write(path, os.path.relpath(path, sys.argv[1]))
    z.writestr("stored.bin", b"x" * 5000, compress_type=zipfile.ZIP_STORED)
)",
                    {Src, Python});

    using TDamage = std::function<std::string(const std::string&)>;
    const auto DirectoryAt = [](const std::string& B) { return B.find("PK\x01\x02"); };
    const auto EndAt = [](const std::string& B) { return B.rfind("PK\x05\x06"); };
    const std::vector<std::pair<const char*, TDamage>> Damages = {
        {"cut inside the directory", [&](const std::string& B) { return B.substr(0, DirectoryAt(B) + 100); }},
        {"cut at a half", [](const std::string& B) { return B.substr(0, B.size() / 2); }},
        {"cut at a third", [](const std::string& B) { return B.substr(0, B.size() / 3); }},
        {"cut inside the first entry", [](const std::string& B) { return B.substr(0, 200); }},
        {"directory zeroed",
         [&](const std::string& B) {
             std::string D = B;
             std::fill(D.begin() + static_cast<long>(DirectoryAt(B)), D.begin() + static_cast<long>(EndAt(B)), '\0');
             return D;
         }},
        {"end record missing", [&](const std::string& B) { return B.substr(0, EndAt(B)); }},
        {"bytes inserted",
         [](const std::string& B) {
             return B.substr(0, B.size() / 2) + std::string(700, 'G') + B.substr(B.size() / 2);
         }},
        {"damaged entry in the middle",
         [](const std::string& B) {
             std::string D = B;
             std::fill(D.begin() + static_cast<long>(B.size() / 2), D.begin() + static_cast<long>(B.size() / 2 + 64),
                       '\xFF');
             return D;
         }},
        {"zeroed range",
         [](const std::string& B) {
             std::string D = B;
             std::fill(D.begin() + static_cast<long>(B.size() / 3), D.begin() + static_cast<long>(B.size() / 3 + 9000),
                       '\0');
             return D;
         }},
    };
    size_t ComparedWithZipFF = 0;  // entries zip -FF recovered, over every case
    for (const std::string& Source : {Zip, Piped, Python}) {
        const std::string Whole = ReadFile(Source);
        ASSERT_EQ(PassingUnzipTest(Source).size(), Names(Source).size());
        for (const auto& [What, Damage] : Damages) {
            SCOPED_TRACE(std::filesystem::path(Source).filename().string() + ", " + What);
            const std::string Damaged = Dir / "damaged.zip", Ours = Dir / "ours.zip", Theirs = Dir / "theirs.zip";
            std::filesystem::remove(Ours);
            std::filesystem::remove(Theirs);
            const std::string Bytes = Damage(Whole);
            WriteFile(Damaged, Bytes);
            clitest::Run("sh", {"-c", "yes | zip -FF '" + Damaged + "' --out '" + Theirs + "'"});
            const std::set<std::string> ZipFF = Exists(Theirs) ? PassingUnzipTest(Theirs) : std::set<std::string>{};
            ComparedWithZipFF += ZipFF.size();

            const TRunResult R = RunCli({"repair", Damaged, Ours});
            EXPECT_EQ(ReadFile(Damaged), Bytes);
            if (!Exists(Ours)) {
                EXPECT_EQ(R.ExitCode, 2) << R.Out << R.Err;
                EXPECT_TRUE(ZipFF.empty());
                continue;
            }
            EXPECT_EQ(clitest::Run("unzip", {"-tq", Ours}).ExitCode, 0);
            const std::set<std::string> Recovered = Names(Ours);
            for (const std::string& Name : ZipFF)
                EXPECT_TRUE(Recovered.count(Name)) << Name << " is recovered by zip -FF";
            // Every entry is accounted for, and the exit code says whether all came back.
            EXPECT_EQ(R.ExitCode, Recovered.size() == Names(Source).size() ? 0 : 1) << R.Out;
            EXPECT_NE(R.Out.find(std::to_string(Recovered.size()) + " recovered"), std::string::npos) << R.Out;
        }
    }
    EXPECT_GT(ComparedWithZipFF, 300u);
}

// Entries are checked with the password given; without one they are written unchecked. An
// archive stored inside the archive stays one entry. The target is never the damaged file,
// and nothing found writes nothing.
TEST_F(Repair, PasswordsStoredArchivesAndRefusals) {
    const std::string Encrypted = Dir / "enc.zip";
    Shell("cd '" + Src + "' && zip -q -P secret '" + Encrypted + "' text.txt noise.bin folder/f3.txt");
    std::string Cut = ReadFile(Encrypted);
    Cut.resize(Cut.size() - 30);
    WriteFile(Dir / "cut.zip", Cut);
    WriteFile(Dir / "pw", "secret\n");
    TRunResult R = RunCli({"repair", Dir / "cut.zip", Dir / "a.zip"});
    EXPECT_EQ(R.ExitCode, 1) << R.Out << R.Err;
    EXPECT_NE(R.Out.find("not checked\ttext.txt (encrypted, no password)"), std::string::npos) << R.Out;
    R = RunCli({"repair", Dir / "cut.zip", Dir / "b.zip", "--password-file", Dir / "pw"});
    EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
    EXPECT_EQ(PassingUnzipTest(Dir / "b.zip", "secret").size(), 3u);
    WriteFile(Dir / "wrong", "wrong\n");
    R = RunCli({"repair", Dir / "cut.zip", Dir / "c.zip", "--password-file", Dir / "wrong"});
    EXPECT_EQ(R.ExitCode, 2) << R.Out;
    EXPECT_FALSE(Exists(Dir / "c.zip"));

    Shell("cd '" + Src + "' && zip -q -r '" + Dir / "inner.zip" +
          "' . && cd .. && zip -q -0 outer.zip inner.zip src/text.txt");
    R = RunCli({"repair", Dir / "outer.zip", Dir / "d.zip"});
    EXPECT_EQ(R.ExitCode, 0) << R.Out;
    EXPECT_EQ(Names(Dir / "d.zip"), (std::set<std::string>{"inner.zip", "src/text.txt"}));

    R = RunCli({"repair", Dir / "outer.zip", Dir / "outer.zip"});
    EXPECT_EQ(R.ExitCode, 2);
    EXPECT_NE(R.Err.find("is the damaged archive itself"), std::string::npos) << R.Err;
    WriteFile(Dir / "noise", std::string(100000, 'P') + "PK\x03\x04PK\x01\x02PK\x05\x06" + std::string(50, '\0'));
    R = RunCli({"repair", Dir / "noise", Dir / "e.zip"});
    EXPECT_EQ(R.ExitCode, 2);
    EXPECT_FALSE(Exists(Dir / "e.zip"));
    EXPECT_EQ(RunCli({"repair", Dir / "noise"}).ExitCode, 2);
}

// Headers, directory records and descriptors by the hundred thousand, overlapping: the scan
// ends, in bounded memory (the suite's sanitizer run watches it), and writes nothing.
TEST_F(Repair, HostileInputEnds) {
    std::string Bytes;
    for (int I = 0; I < 200000; ++I) Bytes += "PK\x03\x04";
    for (int I = 0; I < 50000; ++I) Bytes += std::string("PK\x01\x02", 4) + "PK\x07\x08";
    WriteFile(Dir / "hostile", Bytes);
    const TRunResult R = RunCli({"repair", Dir / "hostile", Dir / "out.zip"});
    EXPECT_EQ(R.ExitCode, 2) << R.Out;
    EXPECT_FALSE(Exists(Dir / "out.zip"));
}

}  // namespace
