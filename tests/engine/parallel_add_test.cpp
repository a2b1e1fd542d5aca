// Adding with several compression threads: the entry is a normal deflated entry that the
// engine and the peer tools read back, progress rises up to Total, a failed source changes
// nothing and leaves no scratch file; with one thread (the default) the data is zlib's own.
#include "ArchiveCheck.h"
#include "EngineTestSupport.h"
#include "Torva.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>

using archivecheck::ExpectCollectionMatchesFile;
using archivecheck::Extracted;
using archivecheck::StreamBytes;

namespace {

namespace fs = std::filesystem;

std::string NoiseBytes(size_t Size, uint32_t Seed) {
    std::mt19937 Gen(Seed);
    std::string S(Size, '\0');
    for (auto& C : S) C = static_cast<char>(Gen());
    return S;
}

// Words drawn at random from a small vocabulary: compresses about 3:1, unlike a repeated
// sentence, so every block has real work.
std::string WordText(size_t Size, uint32_t Seed) {
    static const char* const Words[] = {"archive",   "entry",  "deflate", "block", "the",    "of", "central",
                                        "directory", "header", "torva",   "data",  "stream", "a",  "zip"};
    std::mt19937 Gen(Seed);
    std::string S;
    S.reserve(Size + 16);
    while (S.size() < Size) {
        S += Words[Gen() % std::size(Words)];
        S += Gen() % 9 == 0 ? "\n" : " ";
        if (Gen() % 5 == 0) S += std::to_string(Gen() % 10000);
    }
    S.resize(Size);
    return S;
}

// The raw deflate data zlib makes of Data at Level with its default settings.
std::string ZlibDeflate(const std::string& Data, int Level) {
    uLongf Size = compressBound(static_cast<uLong>(Data.size()));
    std::string Out(Size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Data.data()),
                        static_cast<uLong>(Data.size()), Level),
              Z_OK);
    return Out.substr(2, Size - 6);  // without the zlib header and the Adler-32
}

// The entry's raw deflate data as it lies in the archive.
std::string PackedData(TTorvaEntriesEntry& Entry) {
    TMemoryStream Out;
    Entry.GetCompressedData(Out);
    return Out.Bytes().substr(Entry.CompressionKind() == ctUnknown ? 0 : 2);
}

std::string EmptyArchiveBytes() {
    TMemoryStream Empty;
    TTorva::WriteEmptyArchive(Empty);
    return Empty.Bytes();
}

int RunQuiet(const std::string& Command) { return std::system((Command + " >/dev/null 2>&1").c_str()); }

// A source that fails with a read error once Limit bytes have been read.
class FailingSource : public TMemoryStream {
public:
    FailingSource(std::string Bytes, int64_t Limit) : TMemoryStream(std::move(Bytes)), FLimit(Limit) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        if (Position() + Count > FLimit) throw EReadError("Stream read error");
        return TMemoryStream::Read(Buffer, Count);
    }

private:
    int64_t FLimit;
};

// Points TMPDIR at a folder of its own for the test's life, so that scratch files are seen.
class TempFolder {
public:
    TempFolder() { ::setenv("TMPDIR", FDir.Path().c_str(), 1); }
    ~TempFolder() { ::unsetenv("TMPDIR"); }
    bool Empty() const { return fs::is_empty(FDir.Path()); }

private:
    enginetest::ScratchDir FDir;
};

struct Progress {
    std::vector<std::pair<int32_t, int32_t>> Calls;
    void Attach(TTorva& Zip) {
        Zip.OnCompressFile = [this](TTorva&, int32_t Current, int32_t Total) { Calls.emplace_back(Current, Total); };
    }
};

class ParallelAdd : public ::testing::TestWithParam<TZipSaveMethod> {
protected:
    void SetUp() override {
        {
            TFileStream Empty(Archive, fmCreate);
            TTorva::WriteEmptyArchive(Empty);
        }
        Zip.Open(Archive);
        ASSERT_TRUE(Zip.IsZipFile());
        Zip.SetSaveMethod(GetParam());
    }

    enginetest::ScratchDir Dir;
    TempFolder Temp;  // after Dir: the scratch files go elsewhere
    const std::string Archive = Dir.File("parallel.zip");
    TTorva Zip;
};

}  // namespace

TEST(ParallelAddSetting, OneThreadByDefaultAndClampedWhenSet) {
    TTorva Zip;
    EXPECT_EQ(Zip.CompressionThreads(), 1u);
    for (auto [Set, Stored] : {std::pair{0u, 1u}, {8u, 8u}, {256u, 256u}, {5000u, 256u}}) {
        Zip.SetCompressionThreads(Set);
        EXPECT_EQ(Zip.CompressionThreads(), Stored) << Set;
    }
}

// Files from disk, text and noise, compressed on four threads: normal method-8 entries with
// the data's CRC-32, extracted back to the source bytes here and by the peer tools.
TEST_P(ParallelAdd, LargeFilesBecomeNormalDeflatedEntries) {
    Zip.SetCompressionThreads(4);
    Progress Events;
    Events.Attach(Zip);
    const struct {
        std::string Name;
        std::string Data;
    } Files[] = {{"docs/words.txt", WordText(4 << 20, 1)},
                 {"noise.bin", NoiseBytes((3 << 20) + 12345, 2)},
                 {"mid.txt", WordText(300000, 9)}};  // small blocks

    for (const auto& F : Files) {
        SCOPED_TRACE(F.Name);
        const std::string Source = Dir.File(fs::path(F.Name).filename().string());
        enginetest::WriteFile(Source, F.Data);
        Events.Calls.clear();
        TTorvaEntriesEntry* Entry = Zip.Entries().AddFile(Source, F.Name);
        ASSERT_NE(Entry, nullptr);

        EXPECT_EQ(Entry->CentralRecord().Method, 8);
        EXPECT_EQ(Entry->CentralRecord().Flags, 0);
        EXPECT_EQ(Entry->LocalRecord().Flags, 0);
        EXPECT_EQ(Entry->CompressionKind(), ctNormal);
        EXPECT_EQ(Entry->Crc(), TTorvaEntries::CalculateCRCFromString(F.Data));
        EXPECT_EQ(Entry->LocalRecord().Crc, Entry->Crc());
        EXPECT_EQ(Entry->UnpackedSize(), F.Data.size());
        EXPECT_EQ(Zip.CurrentDataSize(), static_cast<int32_t>(F.Data.size()));
        // Joined blocks, not one zlib stream: the parallel path was taken.
        const std::string Packed = PackedData(*Entry);
        EXPECT_EQ(Packed.size(), Entry->PackedSize());
        const std::string OneStream = ZlibDeflate(F.Data, 9);
        EXPECT_NE(Packed, OneStream);
        EXPECT_LE(Packed.size(), OneStream.size() * 1005 / 1000);
        EXPECT_TRUE(Extracted(*Entry) == F.Data);
        EXPECT_TRUE(Entry->Test());

        ASSERT_GE(Events.Calls.size(), 2u);
        int32_t Last = 0;
        for (auto [Current, Total] : Events.Calls) {
            EXPECT_EQ(Total, static_cast<int32_t>(F.Data.size()));
            EXPECT_GT(Current, Last);
            EXPECT_LE(Current, Total);
            Last = Current;
        }
    }
    ExpectCollectionMatchesFile(Zip);
    EXPECT_TRUE(Temp.Empty()) << "a scratch file was left behind";
    Zip.Close();

    const std::string Quoted = "'" + Archive + "'";
    EXPECT_EQ(RunQuiet("unzip -tq " + Quoted), 0) << "unzip -t";
    EXPECT_EQ(RunQuiet("7z t " + Quoted), 0) << "7z t";
    EXPECT_EQ(RunQuiet("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                       "sys.exit(z.testzip() is not None or len(z.namelist()) != 3)' " +
                       Quoted),
              0)
        << "python3 zipfile";
    const fs::path Out = Dir.Path() / "out";
    ASSERT_EQ(RunQuiet("unzip -q " + Quoted + " -d '" + Out.string() + "'"), 0);
    for (const auto& F : Files) EXPECT_TRUE(enginetest::ReadFile((Out / F.Name).string()) == F.Data) << F.Name;
}

// A read error in the middle of a parallel compression: the archive and the collection are
// as before, and the scratch file is gone.
TEST_P(ParallelAdd, FailedSourceChangesNothing) {
    Zip.SetCompressionThreads(8);
    TMemoryStream Small(WordText(1000, 3));
    ASSERT_NE(Zip.Entries().AddStreamFast("keep.txt", 0x20, Small, EncodeDateTime(2020, 1, 2, 3, 4, 6)), nullptr);
    const std::string Before = enginetest::ReadFile(Archive);

    FailingSource Source(WordText(4 << 20, 4), 3 << 20);
    const TDateTime When = EncodeDateTime(2021, 1, 1, 0, 0, 0);
    auto AddIt = [&] {
        if (GetParam() == FastSave)
            Zip.Entries().AddStreamFast("big.txt", 0x20, Source, When);
        else
            Zip.Entries().AddStreamRebuild("big.txt", 0x20, Source, When);
    };
    EXPECT_THROW(AddIt(), EReadError);
    EXPECT_EQ(Zip.Entries().Count(), 1);
    EXPECT_TRUE(enginetest::ReadFile(Archive) == Before);
    ExpectCollectionMatchesFile(Zip);
    EXPECT_TRUE(Temp.Empty()) << "a scratch file was left behind";
}

INSTANTIATE_TEST_SUITE_P(SaveMethods, ParallelAdd, ::testing::Values(FastSave, RebuildAll), [](const auto& Info) {
    return std::string(Info.param == FastSave ? "FastSave" : "RebuildAll");
});

// Data of more than 1 MiB on one thread, and data of up to 128 KiB with progress calls wanted
// on several: an entry holds exactly the deflate data zlib makes at the level, the one
// stream of before. Without progress calls, data of up to 1 MiB is deflated whole in one
// call (libdeflate where it loads): no larger than zlib's, and it reads back.
TEST(ParallelAddSetting, SingleStreamOutputIsZlibsOwn) {
    const struct {
        unsigned Threads;
        TZipCompressionType Type;
        int Level;
        std::string Data;
        bool WithProgress;
    } Cases[] = {
        {1, ctMaximum, 9, WordText(3 << 20, 5), false},
        {1, ctNormal, 6, NoiseBytes(2 << 20, 6), false},
        {8, ctMaximum, 9, WordText(128 << 10, 7), true},  // at the threshold: still one stream
        {8, ctFast, 1, WordText(100000, 8), true},
        {8, ctMaximum, 9, WordText(1 << 20, 9), false},  // whole, in one call
        {1, ctFast, 1, WordText(100000, 10), false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Threads) + " threads, " + std::to_string(C.Data.size()) + " bytes");
        TTorva Zip;
        enginetest::OpenMemory(Zip, EmptyArchiveBytes());
        ASSERT_TRUE(Zip.IsZipFile());
        if (C.Threads != 1) Zip.SetCompressionThreads(C.Threads);
        Zip.SetCompressionType(C.Type);
        Progress Events;
        if (C.WithProgress) Events.Attach(Zip);
        TMemoryStream Source(C.Data);
        TTorvaEntriesEntry* Entry =
            Zip.Entries().AddStreamFast("data", 0x20, Source, EncodeDateTime(2022, 2, 2, 2, 2, 2));
        ASSERT_NE(Entry, nullptr);
        const std::string Zlib = ZlibDeflate(C.Data, C.Level);
        if (C.WithProgress || C.Data.size() > (1u << 20))
            EXPECT_TRUE(PackedData(*Entry) == Zlib);
        else
            EXPECT_LE(PackedData(*Entry).size(), Zlib.size());
        EXPECT_EQ(Entry->Crc(), TTorvaEntries::CalculateCRCFromString(C.Data));
        EXPECT_TRUE(Entry->Test());
    }

    // Empty data stays stored, without progress, on several threads too.
    TTorva Zip;
    enginetest::OpenMemory(Zip, EmptyArchiveBytes());
    ASSERT_TRUE(Zip.IsZipFile());
    Zip.SetCompressionThreads(8);
    Progress Events;
    Events.Attach(Zip);
    TMemoryStream Nothing;
    TTorvaEntriesEntry* Entry =
        Zip.Entries().AddStreamFast("empty", 0x20, Nothing, EncodeDateTime(2022, 2, 2, 2, 2, 2));
    ASSERT_NE(Entry, nullptr);
    EXPECT_EQ(Entry->CentralRecord().Method, 0);
    EXPECT_EQ(Entry->PackedSize(), 0u);
    EXPECT_TRUE(Events.Calls.empty());
}
