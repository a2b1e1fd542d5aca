// Archives past the classic limits as zip, Python's zipfile, 7z and bsdtar write them (made
// once per build tree by make_zip64_fixtures.py): this engine lists the names, sizes and
// CRC-32s Python reports, tests every entry OK and extracts the same bytes; torva-cli shows
// the 64-bit values.
#include "CliTestSupport.h"
#include "Torva.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <sstream>

namespace {

std::string Fixture(const std::string& Name) { return std::string(TORVA_ZIP64_FIXTURES) + "/" + Name; }

struct PyEntry {
    std::string name;
    uint64_t size = 0, packed = 0;
    uint32_t crc = 0;
};

std::vector<PyEntry> PythonListing(const std::string& Archive) {
    const std::string Out = clitest::Python(
        "import sys, zipfile\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
        "    print(i.filename.encode('utf-8', 'surrogateescape').hex() or '-', i.file_size, i.compress_size, i.CRC)\n",
        {Archive});
    std::vector<PyEntry> Result;
    std::istringstream In(Out);
    std::string Hex;
    PyEntry E;
    while (In >> Hex >> E.size >> E.packed >> E.crc) {
        E.name.clear();
        for (size_t i = 0; i + 1 < Hex.size(); i += 2)
            E.name.push_back(static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16)));
        Result.push_back(E);
    }
    return Result;
}

// A stream that keeps only the size and CRC-32 of what is written to it.
class TCrcSink : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override {
        Crc = static_cast<uint32_t>(crc32(Crc, static_cast<const Bytef*>(Buffer), static_cast<uInt>(Count)));
        Size += Count;
        return Count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return Size; }  // always at its end
    void SetSize(int64_t) override {}
    uint32_t Crc = 0;
    int64_t Size = 0;
};

class PeerZip64 : public ::testing::TestWithParam<const char*> {};

// Entries up to this size are extracted here too; the larger ones are tested (which
// inflates them once) and one archive's big entry is also extracted below.
constexpr uint64_t ExtractLimit = 64 << 20;

TEST_P(PeerZip64, SameEntriesAsPythonTestedAndExtracted) {
    const std::string Archive = Fixture(GetParam());
    const auto Expected = PythonListing(Archive);
    ASSERT_FALSE(Expected.empty());
    TTorva Zip;
    Zip.Open(Archive);
    ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
    ASSERT_EQ(Zip.Entries().Count(), static_cast<int>(Expected.size()));
    int Mismatches = 0, Failed = 0;
    for (int i = 0; i < Zip.Entries().Count(); ++i) {
        TTorvaEntriesEntry& E = Zip.Entries().Items(i);
        const PyEntry& P = Expected[static_cast<size_t>(i)];
        if (E.FileName() != P.name || E.UnpackedSize() != P.size || E.PackedSize() != P.packed || E.Crc() != P.crc) {
            if (++Mismatches <= 5)
                ADD_FAILURE() << i << ": " << E.FileName() << " " << E.UnpackedSize() << " vs " << P.name << " "
                              << P.size;
            continue;
        }
        if (E.UnpackedSize() > ExtractLimit) {
            if (!E.Test() && ++Failed <= 5) ADD_FAILURE() << P.name << " fails its test";
            continue;
        }
        TCrcSink Out;
        E.ExtractToStream(Out);
        if ((static_cast<uint64_t>(Out.Size) != P.size || Out.Crc != P.crc) && ++Failed <= 5)
            ADD_FAILURE() << P.name << " extracts to other bytes";
    }
    EXPECT_EQ(Mismatches, 0);
    EXPECT_EQ(Failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Made, PeerZip64,
                         ::testing::Values("zip_stdin_big.zip", "zip_fz.zip", "zip_70000.zip", "zip_over_4gib.zip",
                                           "python_stream_big.zip", "python_force_zip64.zip", "python_70000.zip",
                                           "python_1000000.zip", "7z_big.zip", "bsdtar_big.zip"),
                         [](const auto& Info) {
                             std::string Name = Info.param;
                             for (char& C : Name)
                                 if (!isalnum(static_cast<unsigned char>(C))) C = '_';
                             return Name;
                         });

// The big entry written through Python's stream extracts to 4 GiB + 1 MiB of zeros.
TEST(PeerZip64Extract, BigEntryToIdenticalBytes) {
    const std::string Archive = Fixture("python_stream_big.zip");
    const auto Expected = PythonListing(Archive);
    ASSERT_EQ(Expected.size(), 2u);
    TTorva Zip;
    Zip.Open(Archive);
    ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
    TCrcSink Out;
    Zip.Entries().Items(0).ExtractToStream(Out);
    EXPECT_EQ(static_cast<uint64_t>(Out.Size), Expected[0].size);
    EXPECT_EQ(Out.Crc, Expected[0].crc);
}

// torva-cli on the archive over 4 GiB: list, info, test and cat see the 64-bit values.
TEST(PeerZip64Cli, ArchiveOverFourGiB) {
    const std::string Archive = Fixture("zip_over_4gib.zip");
    const auto Expected = PythonListing(Archive);
    ASSERT_EQ(Expected.size(), 3u);  // over/ and its two files
    const auto List = clitest::RunCli({"list", "--json", Archive});
    ASSERT_EQ(List.ExitCode, 0) << List.Err;
    for (const PyEntry& P : Expected)
        EXPECT_NE(List.Out.find("\"size\": " + std::to_string(P.size)), std::string::npos) << P.name;
    const auto Info = clitest::RunCli({"info", Archive});
    EXPECT_EQ(Info.ExitCode, 0) << Info.Err;
    EXPECT_NE(Info.Out.find("Zip64 end of central directory"), std::string::npos) << Info.Out;
    const auto Test = clitest::RunCli({"test", Archive});
    EXPECT_EQ(Test.ExitCode, 0) << Test.Out << Test.Err;
    const auto Cat = clitest::RunCli({"cat", Archive, "over/b-after.txt"});
    EXPECT_EQ(Cat.ExitCode, 0) << Cat.Err;
    EXPECT_EQ(Cat.Out, "behind 4 GiB\n");
}

// ---------------------------------------------------------------------------------------
// What this engine writes past the limits passes unzip -t, 7z t, bsdtar -tf and
// zipfile.testzip(), and lists the same here and in Python.
// ---------------------------------------------------------------------------------------

void ExpectPeersAccept(const std::string& Archive) {
    SCOPED_TRACE(Archive);
    const auto Unzip = clitest::Run("unzip", {"-tqq", Archive});
    EXPECT_EQ(Unzip.ExitCode, 0) << Unzip.Out << Unzip.Err;
    const auto SevenZip = clitest::Run("7z", {"t", "-bd", Archive});
    EXPECT_EQ(SevenZip.ExitCode, 0) << SevenZip.Out << SevenZip.Err;
    EXPECT_EQ(SevenZip.Out.find("Headers Error"), std::string::npos) << SevenZip.Out;
    const auto Bsdtar = clitest::Run("bsdtar", {"-tf", Archive});
    EXPECT_EQ(Bsdtar.ExitCode, 0) << Bsdtar.Err;
    EXPECT_EQ(clitest::Python("import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).testzip())\n", {Archive}),
              "None\n");
    const auto Expected = PythonListing(Archive);
    TTorva Zip;
    Zip.Open(Archive);
    ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
    ASSERT_EQ(Zip.Entries().Count(), static_cast<int>(Expected.size()));
    for (int i = 0; i < Zip.Entries().Count(); ++i) {
        const TTorvaEntriesEntry& E = Zip.Entries().Items(i);
        if (E.FileName() != Expected[static_cast<size_t>(i)].name ||
            E.UnpackedSize() != Expected[static_cast<size_t>(i)].size) {
            ADD_FAILURE() << i << ": " << E.FileName() << " vs " << Expected[static_cast<size_t>(i)].name;
            break;
        }
    }
}

// A sparse copy of a fixture to change.
std::string CopyOf(const clitest::TTempDir& Dir, const std::string& Name) {
    const std::string Copy = Dir / Name;
    EXPECT_EQ(clitest::Run("cp", {"--sparse=always", Fixture(Name), Copy}).ExitCode, 0);
    return Copy;
}

void AddText(TTorva& Zip, const std::string& Name, const std::string& Text) {
    TMemoryStream Source(Text);
    Zip.Entries().AddStreamFast(Name, 0x20, Source, 40000.5);
}

// More than 65535 entries: an in-place add, a compaction and a rewrite of 70,000 entries.
TEST(TorvaWritesZip64, SeventyThousandEntries) {
    clitest::TTempDir Dir;
    const std::string Archive = CopyOf(Dir, "python_70000.zip");
    {
        TTorva Zip;
        Zip.Open(Archive);
        ASSERT_TRUE(Zip.IsZipFile());
        AddText(Zip, "added.txt", "added in place\n");
        Zip.Entries().Remove(5);
        EXPECT_TRUE(Zip.HasZip64End());
        TFileStream Out(Dir / "saved.zip", fmCreate);
        Zip.SaveToStream(Out);
    }
    ExpectPeersAccept(Archive);
    ExpectPeersAccept(Dir / "saved.zip");
}

// An archive over 4 GiB: an entry added in place lands past 4 GiB (its offset in the Zip64
// extra field); then the entry in front of it is removed, which moves it down, still past
// 4 GiB.
TEST(TorvaWritesZip64, ArchiveOverFourGiB) {
    clitest::TTempDir Dir;
    const std::string Archive = CopyOf(Dir, "zip_over_4gib.zip");
    {
        TTorva Zip;
        Zip.Open(Archive);
        ASSERT_TRUE(Zip.IsZipFile());
        AddText(Zip, "late.txt", "past 4 GiB\n");
        const uint64_t Placed = Zip.Entries().Items(Zip.Entries().Count() - 1).LocalOffset();
        EXPECT_GT(Placed, 0xFFFFFFFFull);
        Zip.Entries().Remove(Zip.Entries().IndexOf("over/b-after.txt"));
        const uint64_t Moved = Zip.Entries().Items(Zip.Entries().Count() - 1).LocalOffset();
        EXPECT_LT(Moved, Placed);
        EXPECT_GT(Moved, 0xFFFFFFFFull);
    }
    ExpectPeersAccept(Archive);
    EXPECT_EQ(clitest::RunCli({"cat", Archive, "late.txt"}).Out, "past 4 GiB\n");
}

// An entry over 4 GiB, added here (on several threads), and one copied by a rewrite.
TEST(TorvaWritesZip64, EntriesOverFourGiB) {
    clitest::TTempDir Dir;
    const std::string Source = Dir / "zeros.bin";
    {
        TFileStream Zeros(Source, fmCreate);
        Zeros.SetSize((4ll << 30) + (1 << 20));
    }
    const std::string Added = Dir / "added.zip";
    {
        TFileStream Create(Added, fmCreate);
        TTorva::WriteEmptyArchive(Create);
    }
    {
        TTorva Zip;
        Zip.Open(Added);
        Zip.SetCompressionType(ctSuperFast);
        Zip.SetCompressionThreads(8);
        AddText(Zip, "before.txt", "before\n");
        ASSERT_NE(Zip.Entries().AddFile(Source, "zeros.bin"), nullptr);
        AddText(Zip, "after.txt", "after\n");
        EXPECT_EQ(Zip.Entries().Items(1).UnpackedSize(), (4ull << 30) + (1 << 20));
    }
    {
        // Deflated below 4 GiB, the local header still says all ones for both sizes, which
        // its Zip64 field both holds, as Info-ZIP writes it.
        TTorva Zip;
        Zip.Open(Added);
        const TLocalFile& Local = Zip.Entries().Items(1).LocalRecord();
        EXPECT_LT(Zip.Entries().Items(1).PackedSize(), 0xFFFFFFFFu);
        EXPECT_EQ(Local.PackedSize, 0xFFFFFFFFu);
        EXPECT_EQ(Local.UnpackedSize, 0xFFFFFFFFu);
    }
    ExpectPeersAccept(Added);
    const std::string Saved = Dir / "saved.zip";
    {
        TTorva Zip;
        Zip.Open(Fixture("python_stream_big.zip"));
        TFileStream Out(Saved, fmCreate);
        Zip.SaveToStream(Out);
    }
    ExpectPeersAccept(Saved);
}

}  // namespace
