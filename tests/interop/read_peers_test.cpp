// Archives written by zip, 7z and Python's zipfile: this engine lists what Python lists,
// extracts identical bytes and tests every entry OK.
#include "EngineTestSupport.h"
#include "PeerShell.h"
#include "Torva.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace {

using enginetest::ScratchDir;
using peershell::Quote;
using peershell::Shell;

// What Python's zipfile reports: name, sizes, CRC, date-time and flags of every entry.
struct PyEntry {
    // Holds the name as stored bytes, rebuilt from hex, so it can be compared with the engine's
    // FileName() byte for byte.
    std::string name;
    uint32_t size = 0, packed = 0, crc = 0, dos = 0, flags = 0, method = 0;
};

// Runs a small script and parses one line per entry, in the order infolist() gives, which
// CheckArchive then matches by index. A failing script is recorded as a test failure, but the
// function still returns what it could parse, so callers have to refuse an empty result
// themselves.
std::vector<PyEntry> PythonListing(const std::string& Archive) {
    // Names travel as hex because the parser below splits on whitespace, and a name may contain
    // spaces. zipfile decodes a name as cp437 unless flag 0x800 marks it as UTF-8, so encoding
    // with the same codec gives the stored bytes back. The date is packed as the DOS value:
    // 2024-03-05 10:20:30 becomes date word 0x5865 and time word 0x528F, so dos is 0x5865528F;
    // seconds are halved, and 10:20:31 gives the same value.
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
    // The order of extraction must match the order of the script's print. The loop ends at the end
    // of the output or at the first field that does not parse.
    while (In >> Hex >> E.size >> E.packed >> E.crc >> E.dos >> E.flags >> E.method) {
        // E is reused for each line: the numbers are overwritten by the extraction, but the name
        // is appended to, so it has to be emptied first.
        E.name.clear();
        // Takes two hex digits at a time, so "612f" becomes "a/"; a lone last digit would be
        // ignored.
        for (size_t i = 0; i + 1 < Hex.size(); i += 2)
            E.name.push_back(static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16)));
        Result.push_back(E);
    }
    return Result;
}

// Fixture that builds a small source tree under Src and keeps the same contents in Files, keyed by
// the entry name an archive made from inside Src will carry. Peers pack the tree and CheckArchive
// compares what the engine reads with both Python's listing and Files. A test that changes the
// tree must change Files with it, since an entry whose name is not in the map has its contents
// left uncompared.
class PeerArchives : public ::testing::Test {
protected:
    void SetUp() override {
        Src = Dir.Path() / "src";
        std::filesystem::create_directories(Src / "folder" / "deeper");
        std::string Text;
        // Gives 728890 bytes: 32 fixed characters per line plus 88890 digits in total. That is
        // well over several 65536-byte input blocks when the entry is stored.
        for (int i = 0; i < 20000; ++i) Text += "line " + std::to_string(i) + " of some compressible text\n";
        std::string Noise;
        // A fixed seed makes the noise the same in each run. The multiplication wraps modulo 2^32,
        // which is well defined for an unsigned type.
        uint32_t X = 12345;
        for (int i = 0; i < 300000; ++i) {
            X = X * 1103515245 + 12345;
            // Takes bits 16 to 23, because the low bits of such a generator repeat after short
            // periods and would make the data compressible. The noise has to stay near its full
            // 300000 bytes for the split test to get enough parts.
            Noise.push_back(static_cast<char>(X >> 16));
        }
        // Keys use forward slashes as zip entry names do. The empty file covers an entry without
        // data, and the nested ones make the peers write folder entries, which have no key here.
        Files = {{"text.txt", Text},
                 {"noise.bin", Noise},
                 {"empty.txt", ""},
                 {"folder/small.txt", "hello\n"},
                 {"folder/deeper/more.txt", Text.substr(0, 5000)}};
        for (const auto& [Name, Bytes] : Files) enginetest::WriteFile((Src / Name).string(), Bytes);
    }

    // Opens Archive and checks it against Python's listing and the source files.
    // Listed, when given, is the archive Python lists instead (the joined copy of a split one).
    void CheckArchive(const std::string& Archive, bool ExpectEncrypted = false, const std::string& Listed = "") {
        // The ASSERT macros below leave only this method, not the calling test, which goes on with
        // its next archive; the trace puts the archive's path in each failure message so they can
        // be told apart.
        SCOPED_TRACE(Archive);
        const auto Expected = PythonListing(Listed.empty() ? Archive : Listed);
        // Stops when the script failed or listed nothing, so that the comparison cannot pass with
        // no entries looked at.
        ASSERT_FALSE(Expected.empty());
        TTorva Zip;
        Zip.Open(Archive);
        ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
        // Entries are paired with Python's by position, so equal counts are needed before Expected
        // is indexed.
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
            // The packed DOS value is compared exactly on the line before; this conversion yields
            // a floating-point value, hence the small tolerance.
            EXPECT_NEAR(E.LastModified(), DosToDateTime(P.dos), 1e-9) << P.name;
            // For an encrypted entry Test() is expected to return true although no password has
            // been given. Its contents are not extracted, since that raises an exception, as
            // InfoZipEncryptedEntryAndArchiveComment checks.
            if (E.Encrypted()) {
                SawEncrypted = true;
                EXPECT_TRUE(E.Test());
                continue;
            }
            EXPECT_TRUE(E.Test()) << P.name;
            if (E.IsDirectory() || P.name.back() == '/') continue;
            // A name that is not in Files is no error: such an entry has been checked against the
            // listing and by Test(), but there are no source bytes to compare it with.
            const auto It = Files.find(P.name);
            if (It != Files.end()) {
                EXPECT_EQ(enginetest::Extract(E), It->second) << P.name;
            }
        }
        // Fails both ways: when an expected encrypted entry is not recognised, and when a plain
        // archive is reported as having one.
        EXPECT_EQ(SawEncrypted, ExpectEncrypted);
    }

    std::string Path(const std::string& Name) const { return Dir.File(Name); }
    // Changes into Src within the same shell, so entries get names relative to it. Relative paths
    // in Command resolve there too, and && keeps the command from running in the wrong folder if
    // cd fails.
    std::string InSrc(const std::string& Command) const { return "cd " + Quote(Src.string()) + " && " + Command; }

    ScratchDir Dir;
    std::filesystem::path Src;
    std::map<std::string, std::string> Files;
};

TEST_F(PeerArchives, InfoZipAtSeveralLevels) {
    for (const char* Level : {"-0", "-1", "-6", "-9"}) {
        // The level is part of the file name because zip updates an archive that already exists
        // instead of starting a new one.
        const std::string Out = Path(std::string("zip") + Level + ".zip");
        ASSERT_EQ(Shell(InSrc("zip -q -r -X " + std::string(Level) + " " + Quote(Out) + " .")), 0);
        CheckArchive(Out);
    }
}

TEST_F(PeerArchives, SevenZip) {
    for (const char* Level : {"-mx=0", "-mx=1", "-mx=5", "-mx=9"}) {
        // As with zip, 7z's "a" command adds to an existing archive, so each level needs a file of
        // its own.
        const std::string Out = Path(std::string("7z") + Level + ".zip");
        ASSERT_EQ(Shell(InSrc("7z a -tzip -bd -bso0 " + std::string(Level) + " " + Quote(Out) + " .")), 0);
        CheckArchive(Out);
    }
}

TEST_F(PeerArchives, PythonZipfileWithCommentsAndDescriptors) {
    // Seekable output at several levels with an archive comment; then a non-seekable output,
    // which makes zipfile write signed data descriptors.
    const std::string Script =
        "import os, sys, zipfile\n"
        "src, out = sys.argv[1], sys.argv[2]\n"
        "def fill(z, **kw):\n"
        "    for root, dirs, files in sorted(os.walk(src)):\n"
        "        for d in sorted(dirs):\n"
        "            z.write(os.path.join(root, d), os.path.relpath(os.path.join(root, d), src))\n"
        "        for f in sorted(files):\n"
        "            z.write(os.path.join(root, f), os.path.relpath(os.path.join(root, f), src), **kw)\n"
        "for i, (method, level) in enumerate([(zipfile.ZIP_STORED, None), (zipfile.ZIP_DEFLATED, 1),"
        " (zipfile.ZIP_DEFLATED, 6), (zipfile.ZIP_DEFLATED, 9)]):\n"
        "    with zipfile.ZipFile(out + str(i) + '.zip', 'w', method, compresslevel=level) as z:\n"
        "        z.comment = b'made by python\\r\\nsecond line'\n"
        "        fill(z)\n"
        "class Pipe:\n"
        "    def __init__(self, f): self.f = f\n"
        "    def write(self, b): return self.f.write(b)\n"
        "    def flush(self): pass\n"
        "with open(out + 'stream.zip', 'wb') as f:\n"
        "    with zipfile.ZipFile(Pipe(f), 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "        fill(z)\n";
    std::string Output;
    ASSERT_EQ(Shell("python3 -c " + Quote(Script) + " " + Quote(Src.string()) + " " + Quote(Path("py")), &Output), 0)
        << Output;
    for (const char* Name : {"py0.zip", "py1.zip", "py2.zip", "py3.zip"}) {
        CheckArchive(Path(Name));
        TTorva Zip;
        Zip.Open(Path(Name));
        // The script stores the comment with a CR LF between its lines; the engine must return it
        // as two strings without the line break characters.
        EXPECT_EQ(Zip.Comment(), (TStringList{"made by python", "second line"}));
    }
    // The script's Pipe object has neither tell nor seek, so zipfile cannot go back to fill in the
    // sizes in a local header and puts them in a descriptor after the data.
    CheckArchive(Path("pystream.zip"));
    TTorva Zip;
    Zip.Open(Path("pystream.zip"));
    // Counts the entries that carry flag bit 3 (value 8), the mark of a data descriptor. The final
    // check for more than zero keeps the loop from passing when no entry had one.
    int Described = 0;
    for (int i = 0; i < Zip.Entries().Count(); ++i)
        if (Zip.Entries().Items(i).LocalRecord().Flags & 8) {
            ++Described;
            EXPECT_TRUE(Zip.Entries().Items(i).LocalRecord().SignedDescriptor);
        }
    EXPECT_GT(Described, 0);
}

TEST_F(PeerArchives, InfoZipStreamedFromStandardInput) {
    const std::string Out = Path("stdin.zip");
    // The first "-" is the output and the second the input, so zip reads standard input and names
    // the entry "-". Piping the result through cat keeps the output from being seekable, which
    // forces a data descriptor; -fz- keeps zip from using Zip64 fields for an input of unknown
    // length.
    ASSERT_EQ(Shell(InSrc("cat text.txt | zip -q -fz- - - | cat > " + Quote(Out))), 0);
    // Without this key CheckArchive would not find "-" in the map and would skip the comparison of
    // contents.
    Files["-"] = Files["text.txt"];
    CheckArchive(Out);
    TTorva Zip;
    Zip.Open(Out);
    ASSERT_EQ(Zip.Entries().Count(), 1);
    EXPECT_TRUE(Zip.Entries().Items(0).LocalRecord().Flags & 8);
}

TEST_F(PeerArchives, InfoZipEncryptedEntryAndArchiveComment) {
    const std::string Out = Path("secret.zip");
    // Two separate runs, so that only the first entry is encrypted. The second run appends
    // text.txt, leaving the encrypted one at index 0, where the extraction below expects it.
    ASSERT_EQ(Shell(InSrc("zip -q -X -P pass " + Quote(Out) + " folder/small.txt")), 0);
    ASSERT_EQ(Shell(InSrc("zip -q -X " + Quote(Out) + " text.txt")), 0);
    ASSERT_EQ(Shell("printf 'zip comment\\nline 2\\n' | zip -q -z " + Quote(Out)), 0);
    CheckArchive(Out, true);
    TTorva Zip;
    Zip.Open(Out);
    EXPECT_EQ(Zip.Comment(), (TStringList{"zip comment", "line 2"}));
    // Extraction has to raise EZipError. ADD_FAILURE is reached only if it returns, and it throws
    // nothing that the handler would catch. The message is compared whole, including the blank at
    // its end.
    try {
        enginetest::Extract(Zip.Entries().Items(0));
        ADD_FAILURE() << "extracted an encrypted entry";
    } catch (const EZipError& E) {
        EXPECT_STREQ(E.what(), "Cannot process this file: folder/small.txt ");
    }
}

TEST_F(PeerArchives, SelfExtractorStubInFront) {
    const std::string Plain = Path("plain.zip"), Sfx = Path("sfx.zip");
    ASSERT_EQ(Shell(InSrc("zip -q -r -X " + Quote(Plain) + " .")), 0);
    enginetest::WriteFile(Sfx, std::string(4096, '\x90') + enginetest::ReadFile(Plain));
    ASSERT_EQ(Shell("zip -q -A " + Quote(Sfx)), 0);  // adjusts the offsets for the stub
    CheckArchive(Sfx);
    TTorva Zip;
    Zip.Open(Sfx);
    // The stub fills offsets 0 to 4095, so an entry that was at offset 0 in the plain archive must
    // now be recorded at 4096.
    EXPECT_GE(Zip.Entries().Items(0).LocalOffset(), 4096u);
}

// A stub put in front without fixing the offsets (no zip -A): read shifted, as Python and
// unzip read it.
TEST_F(PeerArchives, StubInFrontWithOffsetsNotFixed) {
    const std::string Plain = Path("plain.zip"), Sfx = Path("shifted.zip");
    ASSERT_EQ(Shell(InSrc("zip -q -r -X " + Quote(Plain) + " .")), 0);
    enginetest::WriteFile(Sfx,
                          "#!/bin/sh\nexec unzip \"$0\"\n" + std::string(4000, '\n') + enginetest::ReadFile(Plain));
    CheckArchive(Sfx);
    TTorva Zip;
    Zip.Open(Sfx);
    // The two script lines take 10 and 16 bytes, and 4000 newlines follow. The stored offsets
    // still count from the start of the plain archive, so an entry recorded at 0 really begins at
    // 4026.
    EXPECT_EQ(Zip.OffsetShift(), 4000 + 26);
}

// Split archives read as one from any of their parts: zip -s parts and 7-Zip's volumes list,
// test and extract as their joined copy does; the joined zip -s parts are byte for byte what
// zip itself joins; a missing part is named, and a change is refused with the parts unchanged.
TEST_F(PeerArchives, SplitArchivesReadAsOne) {
    // 300000 bytes of noise against parts of 102400 bytes nearly fill three parts on their own,
    // and the remaining files add to that. The steps below need at least z01 to z03 and volumes
    // 001 to 003.
    ASSERT_EQ(Shell(InSrc("zip -q -r -X -s 100k " + Quote(Path("split.zip")) + " .")), 0);
    ASSERT_EQ(Shell(InSrc("7z a -tzip -bd -bso0 -v100k " + Quote(Path("vol.zip")) + " .")), 0);
    ASSERT_EQ(Shell("zip -q -s 0 " + Quote(Path("split.zip")) + " --out " + Quote(Path("split-joined.zip"))), 0);
    // The pattern stays outside the quotes so that the shell expands it; it sorts the matches, so
    // the volumes are joined in order.
    ASSERT_EQ(Shell("cat " + Quote(Path("vol.zip")) + ".0* > " + Quote(Path("vol-joined.zip"))), 0);
    ASSERT_TRUE(std::filesystem::exists(Path("split.z03")));
    ASSERT_TRUE(std::filesystem::exists(Path("vol.zip.003")));
    for (const char* Part : {"split.z01", "split.z02", "split.zip", "vol.zip.001", "vol.zip.002", "vol.zip.003"}) {
        // A prefix test: rfind with position 0 can match only at the start of the string.
        const bool Volume = std::string(Part).rfind("vol", 0) == 0;
        // Python gets the joined copy because zipfile cannot read an archive spread over several
        // files.
        CheckArchive(Path(Part), false, Path(Volume ? "vol-joined.zip" : "split-joined.zip"));
    }
    TTorva Zip;
    Zip.Open(Path("split.z02"));
    ASSERT_TRUE(Zip.IsZipFile());
    // Although a middle part was opened, the stream stands for the whole archive, so its size is
    // that of the joined file. Opening has moved the position, so it is set back to 0 before
    // reading.
    std::string Joined(static_cast<size_t>(Zip.ZipStream()->Size()), '\0');
    Zip.ZipStream()->SetPosition(0);
    Zip.ZipStream()->ReadBuffer(Joined.data(), static_cast<int64_t>(Joined.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of kilobytes of
    // binary data.
    EXPECT_TRUE(Joined == enginetest::ReadFile(Path("split-joined.zip")));

    const std::string Before = enginetest::ReadFile(Path("split.zip"));
    enginetest::WriteFile(Path("new.txt"), "new");
    try {
        Zip.Entries().AddFile(Path("new.txt"), "new.txt");
        ADD_FAILURE() << "a split archive was changed";
    } catch (const EZipError& E) {
        EXPECT_NE(std::string(E.what()).find("is a split archive of"), std::string::npos) << E.what();
    }
    EXPECT_TRUE(enginetest::ReadFile(Path("split.zip")) == Before);
    // Closed before its parts are renamed; the same object is then used again for the failing
    // opens.
    Zip.Close();

    std::filesystem::rename(Path("split.z02"), Path("away"));
    std::filesystem::rename(Path("vol.zip.003"), Path("away3"));
    // Whichever part is opened, the message must name the part that is absent: split.zip and
    // split.z01 both report split.z02.
    for (const auto& [Part, Message] :
         {std::pair{"split.zip", "part 2 of the split archive is missing: split.z02"},
          std::pair{"split.z01", "part 2 of the split archive is missing: split.z02"},
          std::pair{"vol.zip.001", "part 3 of the split archive is missing: vol.zip.003"}}) {
        try {
            // Each Open is expected to raise, and the next round calls it again on the same
            // object, so a failed open must leave the object usable.
            Zip.Open(Path(Part));
            ADD_FAILURE() << Part << " opened with a part missing";
        } catch (const EZipError& E) {
            // Message is a const char*, so what() is turned into a std::string to compare the
            // characters and not the pointers.
            EXPECT_EQ(std::string(E.what()), Message);
        }
    }
}

// Entries of every size class around the inflater's 65536-byte input block, of zeros, text
// and random bytes, stored and deflated, written here, by zip, by 7z and by Python.
TEST_F(PeerArchives, SizeClassesAroundTheInputBlock) {
    // Drops the tree from SetUp, so the archives hold only the files made here and Files matches
    // them exactly.
    std::filesystem::remove_all(Src);
    std::filesystem::create_directories(Src);
    Files.clear();
    std::string Text;
    // 7919 shares no factor with 10007, so the numbers run 0, 7919, 5831 and so on without
    // repeating for 10007 lines. The text is thus less regular than a plain count, yet still
    // compresses. It must grow past 262244 bytes, the largest piece cut from it.
    for (int i = 0; Text.size() < 300000; ++i) Text += "entry line " + std::to_string(i * 7919 % 10007) + " text\n";
    const std::string Random = enginetest::RandomBytes(300000, 99);
    const std::string Zeros(300000, '\0');
    // One byte below, at and above one and two blocks, then 100 bytes past one, two, three and
    // four blocks: 196708 is 3 * 65536 + 100. An off-by-one at a block's edge shows up in the
    // first group, a short last block in the second.
    for (const size_t Size : {size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{65636}, size_t{131071},
                              size_t{131072}, size_t{131073}, size_t{131172}, size_t{196708}, size_t{262244}}) {
        const std::string N = std::to_string(Size);
        Files["zeros-" + N] = Zeros.substr(0, Size);
        Files["text-" + N] = Text.substr(0, Size);
        Files["random-" + N] = Random.substr(0, Size);
    }
    // 1048676 bytes of zeros deflate to roughly a kilobyte, so a single input block has to yield
    // many blocks of output.
    Files["zeros-big"] = std::string((1 << 20) + 100, '\0');  // beyond 16 input blocks of output
    for (const auto& [Name, Bytes] : Files) enginetest::WriteFile((Src / Name).string(), Bytes);

    std::vector<std::string> Archives;
    for (const char* Level : {"-0", "-6", "-9"}) {
        Archives.push_back(Path(std::string("sz-zip") + Level + ".zip"));
        ASSERT_EQ(Shell(InSrc("zip -q -r -X " + std::string(Level) + " " + Quote(Archives.back()) + " .")), 0);
    }
    for (const char* Level : {"-mx=0", "-mx=5", "-mx=9"}) {
        Archives.push_back(Path(std::string("sz-7z") + Level + ".zip"));
        ASSERT_EQ(Shell(InSrc("7z a -tzip -bd -bso0 " + std::string(Level) + " " + Quote(Archives.back()) + " .")), 0);
    }
    const std::string Script =
        "import os, sys, zipfile\n"
        "src, out = sys.argv[1], sys.argv[2]\n"
        "for tag, method, level in [('s', zipfile.ZIP_STORED, None), ('d', zipfile.ZIP_DEFLATED, 6)]:\n"
        "    with zipfile.ZipFile(out + tag + '.zip', 'w', method, compresslevel=level) as z:\n"
        "        for f in sorted(os.listdir(src)): z.write(os.path.join(src, f), f)\n";
    std::string Output;
    ASSERT_EQ(Shell("python3 -c " + Quote(Script) + " " + Quote(Src.string()) + " " + Quote(Path("sz-py")), &Output), 0)
        << Output;
    Archives.push_back(Path("sz-pys.zip"));
    Archives.push_back(Path("sz-pyd.zip"));
    for (const TZipCompressionType Type : {ctNormal, ctMaximum, ctNone}) {
        // The enum value converts to a number, which gives each compression type its own archive
        // name.
        Archives.push_back(Path("sz-torva" + std::to_string(Type) + ".zip"));
        {
            // The braces end File's lifetime, closing the new archive before Zip opens it by name.
            TFileStream File(Archives.back(), fmCreate);
            TTorva::WriteEmptyArchive(File);
        }
        TTorva Zip;
        Zip.Open(Archives.back());
        // Set before the files are added, so that the entries are written with this type.
        Zip.SetCompressionType(Type);
        for (const auto& Entry : Files)
            ASSERT_NE(Zip.Entries().AddFile((Src / Entry.first).string(), Entry.first), nullptr);
    }
    for (const std::string& Archive : Archives) CheckArchive(Archive);
}

// Over the fuzz corpora and a generated set of archives: every entry Python's zipfile reads
// gives the same bytes here, and the same verdict (a CRC-32 mismatch fails the test here).
TEST(Differential, EntriesZipfileReadsGiveTheSameBytesAndVerdict) {
    ScratchDir Dir;
    const std::filesystem::path Scripts = std::filesystem::path(TORVA_SOURCE_DIR) / "tests" / "interop";
    std::string Listing;
    ASSERT_EQ(
        Shell("python3 " + Quote((Scripts / "make_differential_set.py").string()) + " " + Quote(Dir.Path().string()),
              &Listing),
        0)
        << Listing;
    // The position in this vector is the archive's number in the reader script's output, so the
    // order must not change once list.txt has been written from it.
    std::vector<std::string> Paths;
    std::istringstream Generated(Listing);
    for (std::string Line; std::getline(Generated, Line);) Paths.push_back(Line);
    const std::filesystem::path Fuzz = std::filesystem::path(TORVA_SOURCE_DIR) / "fuzz";
    // A corpus folder that does not exist is skipped. The order in which directory_iterator
    // returns files does not matter, because list.txt is made from the same vector.
    for (const char* Set : {"corpus", "regressions"})
        for (const char* Target : {"fuzz_open", "fuzz_extract", "fuzz_rewrite", "fuzz_views"})
            if (std::filesystem::is_directory(Fuzz / Set / Target))
                for (const auto& File : std::filesystem::directory_iterator(Fuzz / Set / Target))
                    Paths.push_back(File.path());
    std::string List;
    for (const auto& P : Paths) List += P + "\n";
    enginetest::WriteFile(Dir.File("list.txt"), List);
    std::string Reads;
    // The output holds the contents of the entries in hex and can be very long, so a failure shows
    // only its first 2000 characters.
    ASSERT_EQ(Shell("python3 " + Quote((Scripts / "zipfile_reads.py").string()) + " < " + Quote(Dir.File("list.txt")),
                    &Reads),
              0)
        << Reads.substr(0, 2000);

    // "-" stands for an empty value, because an empty field would vanish when the line is split at
    // blanks and shift the ones after it. Otherwise "6869" becomes "hi".
    const auto FromHex = [](const std::string& Hex) {
        std::string Bytes;
        if (Hex == "-") return Bytes;
        for (size_t i = 0; i + 1 < Hex.size(); i += 2)
            Bytes.push_back(static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16)));
        return Bytes;
    };
    std::istringstream In(Reads);
    std::unique_ptr<TTorva> Zip;
    // No archive has this number, so the first line always opens one.
    size_t Current = SIZE_MAX;
    int Compared = 0, Bad = 0;
    for (std::string Line; std::getline(In, Line);) {
        std::istringstream Fields(Line);
        size_t Number = 0;
        int Index = 0;
        std::string Name, Verdict, Data;
        ASSERT_TRUE(Fields >> Number >> Index >> Name >> Verdict >> Data) << Line.substr(0, 200);
        ASSERT_LT(Number, Paths.size());
        const std::string& Archive = Paths[Number];
        SCOPED_TRACE(Archive);
        // Consecutive lines for one archive share an open object. Lines that return to an earlier
        // archive would still work, at the cost of opening it again.
        if (Number != Current) {
            Current = Number;
            Zip = std::make_unique<TTorva>();
            try {
                Zip->Open(Archive);
            } catch (const Exception& E) {
                ADD_FAILURE() << "opening raised " << E.what();
            }
        }
        ASSERT_TRUE(Zip->IsZipFile()) << Zip->LastParseError();
        ASSERT_LT(Index, Zip->Entries().Count());
        TTorvaEntriesEntry& E = Zip->Entries().Items(Index);
        EXPECT_EQ(E.FileName(), FromHex(Name));
        // Overlapping records are refused here by design (as unzip refuses them), although
        // zipfile reads them.
        if (Zip->Entries().Overlapping()) continue;
        // Counted after the overlap check, so the minimum at the end refers to entries that were
        // really compared.
        ++Compared;
        try {
            if (Verdict == "ok") {
                EXPECT_TRUE(E.Test()) << E.FileName();
                EXPECT_TRUE(enginetest::Extract(E) == FromHex(Data)) << E.FileName();
            } else {
                // A CRC-32 mismatch there: a failed test here, or the entry refused outright
                // (data that goes on past its stated size among them).
                ++Bad;
                // Starts as false so that an exception from Test() counts as a refusal. The inner
                // try is needed because the outer handler would report that exception as a
                // failure.
                bool Passed = false;
                try {
                    Passed = E.Test();
                } catch (const Exception&) {}
                EXPECT_FALSE(Passed) << E.FileName();
            }
        } catch (const Exception& Error) {
            ADD_FAILURE() << E.FileName() << ": " << Error.what();
        }
    }
    // Minimum counts keep the test from passing when the scripts yield few or no lines, or no
    // damaged entries.
    EXPECT_GT(Compared, 300);
    EXPECT_GT(Bad, 5);
}

// Archives this engine writes pass the peers' own tests.
class WrittenArchives : public PeerArchives {
protected:
    // Requires exit code 0 from each peer. unzip returns 1 for a mere warning, so warnings fail as
    // well; an exception in the Python script also ends it with a non-zero code.
    void ExpectPeersAccept(const std::string& Archive) {
        std::string Out;
        EXPECT_EQ(Shell("unzip -t " + Quote(Archive), &Out), 0) << Out;
        EXPECT_EQ(Shell("7z t -bd " + Quote(Archive), &Out), 0) << Out;
        const std::string Script =
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "bad = z.testzip()\n"
            "sys.exit(1 if bad else 0)\n";
        EXPECT_EQ(Shell("python3 -c " + Quote(Script) + " " + Quote(Archive), &Out), 0) << Out;
    }
};

TEST_F(WrittenArchives, SaveToStreamOfPeerArchives) {
    const std::string Source = Path("source.zip");
    ASSERT_EQ(Shell(InSrc("zip -q -r -X -9 " + Quote(Source) + " .")), 0);
    ASSERT_EQ(Shell("printf 'a comment' | zip -q -z " + Quote(Source)), 0);
    const std::string Streamed = Path("streamed.zip");
    // The second source is a streamed archive with a data descriptor, so saving is tried both on
    // entries with sizes in their local headers and on one without.
    ASSERT_EQ(Shell(InSrc("cat noise.bin | zip -q -fz- - - | cat > " + Quote(Streamed))), 0);
    for (const std::string& In : {Source, Streamed}) {
        TTorva Zip;
        Zip.Open(In);
        ASSERT_TRUE(Zip.IsZipFile());
        const std::string Out = In + ".saved.zip";
        {
            // File has to be closed by leaving this block before the peers and Saved read the
            // archive.
            TFileStream File(Out, fmCreate);
            Zip.SaveToStream(File);
        }
        ExpectPeersAccept(Out);
        TTorva Saved;
        Saved.Open(Out);
        ASSERT_EQ(Saved.Entries().Count(), Zip.Entries().Count());
        for (int i = 0; i < Saved.Entries().Count(); ++i) EXPECT_TRUE(Saved.Entries().Items(i).Test());
    }
}

TEST_F(WrittenArchives, EmptyArchive) {
    const std::string Out = Path("empty.zip");
    {
        TFileStream File(Out, fmCreate);
        TTorva::WriteEmptyArchive(File);
    }
    // Shell returns a wait status, not an exit code: on Linux an exit code of 1 arrives as 256.
    // That is why WEXITSTATUS is applied where a value other than 0 is allowed.
    std::string Output;
    // unzip reports an empty archive with status 1 and a warning; 7z and Python accept it.
    EXPECT_LE(WEXITSTATUS(Shell("unzip -t " + Quote(Out), &Output)), 1) << Output;
    // Status 1 covers other warnings too, so the text has to show that unzip was reporting an
    // empty archive.
    EXPECT_NE(Output.find("empty"), std::string::npos) << Output;
    EXPECT_EQ(Shell("7z t -bd " + Quote(Out), &Output), 0) << Output;
    // Exits with 1 if an entry is damaged or if there is any entry at all.
    EXPECT_EQ(Shell("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                    "sys.exit(1 if z.testzip() or z.namelist() else 0)' " +
                        Quote(Out),
                    &Output),
              0)
        << Output;
}

}  // namespace
