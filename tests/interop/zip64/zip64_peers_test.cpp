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
            if (++Mismatches <= 5) ADD_FAILURE() << i << ": " << E.FileName() << " " << E.UnpackedSize() << " vs " << P.name << " " << P.size;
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

}  // namespace
