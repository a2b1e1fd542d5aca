// torva-cli repair: a table of damaged archives, made by three writers (zip, zip writing to
// a pipe, Python's zipfile writing signed data descriptors), each repaired by torva-cli and
// by zip -FF. Whatever zip -FF recovers whole, repair recovers too, and every entry repair
// writes passes unzip -t; the damaged file is never changed.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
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
            // zip -FF asks on stdin and may ask without end: bounded in time, its prompts dropped.
            clitest::Run("sh",
                         {"-c", "yes | timeout 120 zip -FF '" + Damaged + "' --out '" + Theirs + "' >/dev/null 2>&1"});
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

// A split archive is repaired from any of its parts: zip -s parts and 7-Zip's volumes are
// joined and salvaged, a damaged or missing part costs only the entries it held, and
// zip -FF on the same bytes joined recovers no entry that repair does not.
TEST_F(Repair, SplitArchivesAreJoinedAndSalvaged) {
    namespace fs = std::filesystem;
    const std::string Made = Dir / "made";
    fs::create_directories(Made + "/zs");
    fs::create_directories(Made + "/vs");
    Shell("cd '" + Src + "' && zip -q -r -X -s 100k '" + Made + "/zs/whole.zip' . && 7z a -tzip -bd -bso0 -v100k '" +
          Made + "/vs/whole.zip' .");
    struct TScheme {
        const char* Folder;
        std::vector<std::string> Parts;  // in order
    };
    std::vector<TScheme> Schemes;
    for (const char* Folder : {"zs", "vs"}) {
        TScheme S{Folder, {}};
        for (const auto& E : fs::directory_iterator(Made + "/" + Folder)) S.Parts.push_back(E.path().filename());
        // zip -s: whole.z01, whole.z02, ..., whole.zip last; volumes sort by number.
        std::sort(S.Parts.begin(), S.Parts.end(), [](const std::string& A, const std::string& B) {
            const bool LastA = A.size() > 4 && A.substr(A.size() - 4) == ".zip",
                       LastB = B.size() > 4 && B.substr(B.size() - 4) == ".zip";
            return LastA != LastB ? LastB : A < B;
        });
        ASSERT_GE(S.Parts.size(), 3u) << Folder;
        Schemes.push_back(S);
    }
    using TDamage = std::function<void(const std::string& Folder, const TScheme&)>;
    // zip -FF reads zip -s parts itself, but waits without end for a part that is missing
    // or an end record that is gone: there it is not asked.
    struct TCase {
        const char* What;
        bool ZipFFReadsParts;
        TDamage Damage;
    };
    const std::vector<TCase> Damages = {
        {"intact", true, [](const std::string&, const TScheme&) {}},
        {"a middle part zeroed", true,
         [](const std::string& Folder, const TScheme& S) {
             const std::string Part = Folder + "/" + S.Parts[1];
             std::string B = ReadFile(Part);
             std::fill(B.begin() + 20000, B.begin() + 29000, '\0');
             WriteFile(Part, B);
         }},
        {"the last part cut inside its directory, the end record gone", false,
         [](const std::string& Folder, const TScheme& S) {
             const std::string Part = Folder + "/" + S.Parts.back();
             const std::string Bytes = ReadFile(Part);
             WriteFile(Part, Bytes.substr(0, Bytes.size() - 1000));
         }},
        {"a middle part missing", false,
         [](const std::string& Folder, const TScheme& S) { fs::remove(Folder + "/" + S.Parts[1]); }},
    };
    for (const TScheme& S : Schemes) {
        for (const auto& [What, ZipFFReadsParts, Damage] : Damages) {
            SCOPED_TRACE(std::string(S.Folder) + ", " + What);
            const std::string Folder = Dir / (std::string("case-") + S.Folder);
            fs::remove_all(Folder);
            fs::copy(Made + "/" + S.Folder, Folder);
            Damage(Folder, S);
            // zip -FF on the zip -s parts, or on the volumes joined into one file (what they
            // are); its questions answered yes, its output dropped, its time bounded.
            const bool Volumes = std::string(S.Folder) == "vs";
            const std::string Whole = Dir / "joined.zip", Theirs = Dir / "theirs.zip";
            fs::remove(Theirs);
            if (Volumes) {
                std::string Joined;
                for (const std::string& Part : S.Parts)
                    if (Exists(Folder + "/" + Part)) Joined += ReadFile(Folder + "/" + Part);
                WriteFile(Whole, Joined);
            }
            if (Volumes || ZipFFReadsParts)
                clitest::Run("sh",
                             {"-c", "yes | timeout 120 zip -FF '" + (Volumes ? Whole : Folder + "/" + S.Parts.back()) +
                                        "' --out '" + Theirs + "' >/dev/null 2>&1"});
            const std::set<std::string> ZipFF = Exists(Theirs) ? PassingUnzipTest(Theirs) : std::set<std::string>{};
            if (ZipFFReadsParts) EXPECT_FALSE(ZipFF.empty());

            std::string FirstOut;
            for (const std::string& From : {S.Parts.front(), S.Parts.back()}) {
                if (!Exists(Folder + "/" + From)) continue;
                const std::string Ours = Dir / "ours.zip";
                fs::remove(Ours);
                const TRunResult R = RunCli({"repair", Folder + "/" + From, Ours});
                ASSERT_TRUE(Exists(Ours)) << From << "\n" << R.Out << R.Err;
                EXPECT_EQ(clitest::Run("unzip", {"-tq", Ours}).ExitCode, 0);
                const std::set<std::string> Recovered = Names(Ours);
                for (const std::string& Name : ZipFF)
                    EXPECT_TRUE(Recovered.count(Name)) << Name << " is recovered by zip -FF";
                EXPECT_NE(R.Out.find("parts of a split archive"), std::string::npos) << R.Out;
                if (std::string(What) == "intact") {
                    EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
                    EXPECT_EQ(Recovered.size(), 27u) << R.Out;  // the folder, text, noise and 24 files
                } else {
                    EXPECT_EQ(R.ExitCode, Recovered.size() == 27u ? 0 : 1) << R.Out << R.Err;
                    EXPECT_GE(Recovered.size(), 10u) << "the other parts' entries come back";
                }
                if (std::string(What) == "a middle part missing") {
                    EXPECT_NE(R.Err.find("part 2 of the split archive is missing: " + S.Parts[1]), std::string::npos)
                        << R.Err;
                }
                // The same repair from any part.
                if (FirstOut.empty())
                    FirstOut = R.Out;
                else
                    EXPECT_EQ(R.Out, FirstOut);
            }
            for (const std::string& Part : S.Parts)
                if (Exists(Folder + "/" + Part) && std::string(What) == "intact")
                    EXPECT_EQ(ReadFile(Folder + "/" + Part), ReadFile(Made + "/" + S.Folder + "/" + Part));
        }
    }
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
