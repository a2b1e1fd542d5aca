// What this engine writes, the peers read: a long random sequence of adds, replacements and
// removals under both save methods keeps the archive passing `unzip -t`, `7z t` and Python's
// zipfile.testzip(), with every entry extracting to its source bytes, here and in Python.
#include "ArchiveCheck.h"
#include "EngineTestSupport.h"
#include "Torva.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <sys/wait.h>

namespace {

using enginetest::ScratchDir;

// Inside single quotes the shell expands nothing, so only a quote needs care: it closes the word,
// adds an escaped quote and opens the word again. it's becomes 'it'\''s'.
std::string Quote(const std::string& S) {
    std::string Q = "'";
    for (char C : S) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Q + "'";
}

// Returns the exit code, or -1 when the pipe cannot be opened or the command did not exit
// normally, for example when a signal ended it.
int Shell(const std::string& Command, std::string& Output) {
    FILE* P = ::popen((Command + " 2>&1").c_str(), "r");
    if (!P) return -1;
    Output.clear();
    std::array<char, 4096> Buf;
    size_t N;
    while ((N = std::fread(Buf.data(), 1, Buf.size(), P)) > 0) Output.append(Buf.data(), N);
    // The output is read to its end before this wait; a child blocked on a full pipe would
    // otherwise never finish.
    const int Status = ::pclose(P);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// The expected archive. RunSequence repeats each change here, and the order counts: entries are
// removed by index and compared in order.
struct Model {
    std::vector<std::pair<std::string, std::string>> Entries;  // in directory order
    // Ignores letter case, so README1.txt finds readme1.txt. Returns -1 when no entry matches.
    int Find(const std::string& Name) const {
        for (size_t i = 0; i < Entries.size(); ++i)
            if (SameTextIgnoringCase(Entries[i].first, Name)) return static_cast<int>(i);
        return -1;
    }
};

class Generator {
public:
    // A fixed seed repeats a sequence with the same standard library; the distribution's algorithm
    // differs between libraries.
    explicit Generator(uint32_t Seed) : FGen(Seed) {}
    // The distribution includes its upper bound, hence N - 1. N must be at least 1, since 0 would
    // wrap to the largest size_t.
    size_t Below(size_t N) { return std::uniform_int_distribution<size_t>(0, N - 1)(FGen); }
    bool Chance(int Percent) { return Below(100) < static_cast<size_t>(Percent); }

    // Of 100 draws, about 10 give no data, 65 fewer than 20000 bytes, 21 from 50000 to 249999, and
    // 4 from 1 MiB to just under 3 MiB.
    std::string Data() {
        const size_t Kind = Below(100);
        size_t Size = Kind < 10   ? 0
                      : Kind < 75 ? Below(20000)
                      : Kind < 96 ? 50000 + Below(200000)
                                  : (1 << 20) + Below(2 << 20);
        std::string S(Size, '\0');
        if (Chance(50)) {
            static const char* Words[] = {"archive ", "entry ",   "zip ", "data\r\n",
                                          "torva ",   "deflate ", "\t",   "0123 "};
            // The words are appended to a cleared string until it reaches Size; the resize then
            // cuts the last word where it runs over.
            S.clear();
            while (S.size() < Size) S += Words[Below(8)];
            S.resize(Size);
        } else {
            // Keeps the low byte of each generator output, giving data that hardly compresses.
            for (auto& C : S) C = static_cast<char>(FGen());
        }
        return S;
    }

    // At most 6 * 7 * 40 * 5 = 8400 names, so a long run also draws names already in the archive
    // and exercises replacement.
    std::string Name() {
        // The last name is split after its escapes because b is a hex digit and would be read as
        // part of \xBC.
        static const char* Folders[] = {"",
                                        "",
                                        "docs/",
                                        "src/lib/",
                                        "Data Files/",
                                        "\xC3\xBC"
                                        "bung/"};
        static const char* Stems[] = {"readme", "a", "notes", "image", "Report 2024", "\xE6\x97\xA5\xE8\xA8\x98", "x"};
        static const char* Types[] = {".txt", ".bin", ".dat", "", ".tar.gz"};
        return std::string(Folders[Below(6)]) + Stems[Below(7)] + std::to_string(Below(40)) + Types[Below(5)];
    }

private:
    std::mt19937 FGen;
};

// The peers and this engine all read the archive as the model says.
void CheckWithPeers(const std::string& Path, const Model& M, const ScratchDir& Dir, const std::string& When) {
    SCOPED_TRACE(When);
    archivecheck::ExpectHolds(enginetest::ReadFile(Path), M.Entries);
    if (M.Entries.empty()) return;  // unzip calls an empty archive an error
    std::string Out;
    EXPECT_EQ(Shell("unzip -tqq " + Quote(Path), Out), 0) << Out;
    EXPECT_EQ(Shell("7z t -bd " + Quote(Path), Out), 0) << Out;

    // Python: testzip, the names in order, and the bytes of every entry.
    const std::string Manifest = Dir.File("manifest");
    {
        // The lengths come before the raw bytes because names and data may hold newlines: a1.txt
        // with data hi is written as "6 2", a newline, then a1.txthi.
        std::string Lines;
        for (const auto& [Name, Data] : M.Entries) {
            Lines += std::to_string(Name.size()) + " " + std::to_string(Data.size()) + "\n" + Name + Data;
        }
        enginetest::WriteFile(Manifest, Lines);
    }
    // Walks the manifest and the directory in step. Encoding the name by flag 0x800 undoes
    // zipfile's decoding and gives back the stored bytes. A surplus archive entry makes index()
    // raise; a missing one leaves pos short of the end.
    const std::string Script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "bad = z.testzip()\n"
        "assert bad is None, 'testzip: ' + repr(bad)\n"
        "m = open(sys.argv[2], 'rb').read()\n"
        "infos = z.infolist()\n"
        "pos = 0\n"
        "for i in infos:\n"
        "    end = m.index(b'\\n', pos)\n"
        "    n, d = map(int, m[pos:end].split())\n"
        "    name = m[end + 1:end + 1 + n]\n"
        "    data = m[end + 1 + n:end + 1 + n + d]\n"
        "    pos = end + 1 + n + d\n"
        "    raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
        "    assert raw == name, (raw, name)\n"
        "    assert z.read(i) == data, name\n"
        "assert pos == len(m), 'entries missing'\n";
    EXPECT_EQ(Shell("python3 -c " + Quote(Script) + " " + Quote(Path) + " " + Quote(Manifest), Out), 0) << Out;
}

void RunSequence(TZipSaveMethod Method, uint32_t Seed, int Steps) {
    ScratchDir Dir;
    const std::string Path = Dir.File("sequence.zip");
    {
        // The block closes the new file before Zip opens the same path.
        TFileStream Empty(Path, fmCreate);
        TTorva::WriteEmptyArchive(Empty);
    }
    // One component stays open for the whole sequence, so state left over from one step meets the
    // next.
    TTorva Zip;
    Zip.Open(Path);
    ASSERT_TRUE(Zip.IsZipFile());
    Zip.SetSaveMethod(Method);
    {
        // Set once and compared at each checkpoint: the changes in between must keep it.
        TStringList Comment{"Written by the interop sequence", "second line"};
        Zip.SetComment(Comment);
    }
    Model M;
    Generator G(Seed);
    const TDateTime When = EncodeDateTime(2023, 7, 8, 9, 10, 12);
    const TZipCompressionType Types[] = {ctNormal, ctMaximum, ctFast, ctSuperFast, ctNone};

    for (int Step = 1; Step <= Steps; ++Step) {
        SCOPED_TRACE("step " + std::to_string(Step));
        int64_t Total = 0;
        for (const auto& E : M.Entries) Total += static_cast<int64_t>(E.second.size());
        const size_t Op = G.Below(100);
        Zip.SetCompressionType(Types[G.Below(5)]);
        // An empty model forces an add, as the other branches need an entry to pick. From 8 MiB
        // on, draws below 60 fall through to replacement, which limits growth.
        if (M.Entries.empty() || (Op < 60 && Total < (8 << 20))) {
            // Add, from memory or through a file on disk; an existing name is replaced.
            const std::string Name = G.Name();
            const std::string Data = G.Data();
            if (G.Chance(30)) {
                enginetest::WriteFile(Dir.File("source"), Data);
                ASSERT_NE(Zip.Entries().AddFile(Dir.File("source"), Name), nullptr);
            } else {
                TMemoryStream Source(Data);
                if (Method == FastSave)
                    Zip.Entries().AddStreamFast(Name, 0x20, Source, When);
                else
                    Zip.Entries().AddStreamRebuild(Name, 0x20, Source, When);
            }
            // A replaced entry moves to the end: adding A to a, b, c leaves b, c, A.
            const int Old = M.Find(Name);
            if (Old >= 0) M.Entries.erase(M.Entries.begin() + Old);
            M.Entries.emplace_back(Name, Data);
        } else if (Op < 75) {
            // Replace an existing entry under another letter case.
            const size_t Index = G.Below(M.Entries.size());
            std::string Name = M.Entries[Index].first;
            // Only ASCII letters change, so UTF-8 bytes stay intact: docs/a3.txt becomes
            // DOCS/A3.TXT. The model then takes the new spelling.
            for (char& C : Name)
                if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
            const std::string Data = G.Data();
            TMemoryStream Source(Data);
            if (Method == FastSave)
                Zip.Entries().AddStreamFast(Name, 0x20, Source, When);
            else
                Zip.Entries().AddStreamRebuild(Name, 0x20, Source, When);
            M.Entries.erase(M.Entries.begin() + static_cast<long>(Index));
            M.Entries.emplace_back(Name, Data);
        } else if (Op < 90) {
            const size_t Index = G.Below(M.Entries.size());
            Zip.Entries().Remove(static_cast<int>(Index));
            M.Entries.erase(M.Entries.begin() + static_cast<long>(Index));
        } else {
            std::vector<int> List;
            for (size_t i = 0; i < M.Entries.size(); ++i)
                if (G.Chance(15)) List.push_back(static_cast<int>(i));
            // Copied before the call, so the model removes the indices as drawn, whatever Remove
            // does with its argument.
            std::vector<int> Sorted = List;
            Zip.Remove(List);
            // Highest index first, so the lower ones stay valid. With 1 and 3, erasing 1 first
            // would shift the old 3 to 2, and the next erase would hit the old 4.
            for (auto It = Sorted.rbegin(); It != Sorted.rend(); ++It) M.Entries.erase(M.Entries.begin() + *It);
        }
        // Stops at once on a mismatch, because later steps draw indices from the model and use
        // them on the archive.
        ASSERT_EQ(Zip.Entries().Count(), static_cast<int>(M.Entries.size()));
        // Reached every 25 steps and at the last one: 10 times in 250 steps, 8 times in 200.
        if (Step % 25 == 0 || Step == Steps) {
            CheckWithPeers(Path, M, Dir, "checkpoint at step " + std::to_string(Step));
            archivecheck::ExpectCollectionMatchesFile(Zip);
            EXPECT_EQ(Zip.Comment(), (TStringList{"Written by the interop sequence", "second line"}));
            // EXPECT failures do not stop the run, so this return keeps one broken archive from
            // failing at each later checkpoint.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace

TEST(InteropWrite, RandomSequenceUnderFastSave) { RunSequence(FastSave, 20240611, 250); }

TEST(InteropWrite, RandomSequenceUnderRebuildAll) { RunSequence(RebuildAll, 977, 200); }
