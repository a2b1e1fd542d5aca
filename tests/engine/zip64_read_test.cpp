// Reading Zip64 records and the odd layouts other tools open: the 0x0001 extra field, the
// Zip64 end record and locator, wrapped entry counts, offsets shifted by data in front,
// damaged central signatures and parts of split archives.
#include "DeflatedZeros.h"
#include "EngineTestSupport.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using enginetest::OpenMemory;
using zipbuilder::Build;
using zipbuilder::Entry;

namespace {

constexpr uint64_t GiB = 1ull << 30;

void PutU32(std::string& B, size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i) B[At + i] = static_cast<char>(V >> (8 * i));
}

// A deflated entry of Size zero bytes, in a few MB.
Entry Zeros(const std::string& Name, uint64_t Size) {
    Entry E{Name};
    E.method = 8;
    E.packed = zerosdata::DeflatedZeros(Size);
    E.size64 = Size;
    E.crc = zerosdata::CrcOfZeros(Size);
    return E;
}

}  // namespace

// Forced Zip64 fields on small entries, with and without the Zip64 end records: the values
// come from the extra field, the data extracts.
TEST(Zip64Read, ExtraFieldValuesWithAndWithoutEndRecords) {
    for (bool EndRecords : {false, true}) {
        for (auto Descriptor : {zipbuilder::Descriptor::None, zipbuilder::Descriptor::Signed}) {
            Entry A{"a.txt", std::string(3000, 'a')};
            A.method = 8;
            A.zip64 = true;
            A.zip64Offset = true;
            A.descriptor = Descriptor;
            Entry B{"b.txt", "bee"};
            B.zip64Offset = true;
            zipbuilder::EndOptions End;
            End.zip64 = EndRecords;
            const auto Z = Build({A, B}, "note", {}, End);
            TTorva Zip;
            OpenMemory(Zip, Z.bytes);
            ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
            EXPECT_EQ(Zip.HasZip64End(), EndRecords);
            ASSERT_EQ(Zip.Entries().Count(), 2);
            TTorvaEntriesEntry& E = Zip.Entries().Items(0);
            EXPECT_EQ(E.CentralRecord().UnpackedSize, 0xFFFFFFFFu);
            EXPECT_EQ(E.UnpackedSize(), 3000u);
            EXPECT_EQ(E.PackedSize(), zipbuilder::RawDeflate(A.content).size());
            EXPECT_EQ(Zip.Entries().Items(1).LocalOffset(), Z.localOffsets[1]);
            EXPECT_EQ(E.LocalEntrySize(), Z.localOffsets[1]);  // a Zip64 descriptor is 24 bytes signed
            EXPECT_EQ(enginetest::Extract(E), A.content);
            EXPECT_EQ(enginetest::Extract(Zip.Entries().Items(1)), "bee");
            EXPECT_TRUE(E.Test());
            EXPECT_EQ(Zip.Comment(), TStringList{"note"});
            EXPECT_EQ(Zip.CentralDirOffset(), Z.centralOffset);
        }
    }
}

// An entry past 4 GiB as Java and Go write it: sizes all ones, the 0x0001 field, a data
// descriptor with 8-byte sizes, no Zip64 end records. Progress runs scaled to the end.
TEST(Zip64Read, BigEntryWithoutLocator) {
    constexpr uint64_t Size = 4 * GiB + (1 << 20);
    Entry Big = Zeros("big.bin", Size);
    Big.descriptor = zipbuilder::Descriptor::Signed;
    const auto Z = Build({Big, Entry{"after.txt", "after"}});
    TTorva Zip;
    OpenMemory(Zip, Z.bytes);
    ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
    TTorvaEntriesEntry& E = Zip.Entries().Items(0);
    EXPECT_EQ(E.UnpackedSize(), Size);
    EXPECT_TRUE(E.LocalRecord().Zip64Descriptor);
    EXPECT_EQ(E.LocalEntrySize(), Z.localOffsets[1]);
    EXPECT_EQ(enginetest::Extract(Zip.Entries().Items(1)), "after");

    int32_t LastCurrent = -1, FirstTotal = -1;
    bool Falls = false, TotalMoves = false;
    Zip.OnDecompressFile = [&](TTorva&, int32_t Current, int32_t Total) {
        if (FirstTotal < 0) FirstTotal = Total;
        Falls |= Current < LastCurrent;
        TotalMoves |= Total != FirstTotal;
        LastCurrent = Current;
    };
    EXPECT_TRUE(E.Test());
    EXPECT_EQ(Zip.CurrentDataSize(), static_cast<int64_t>(Size));
    EXPECT_EQ(FirstTotal, static_cast<int32_t>(Size >> 2));  // halved until it fits 31 bits
    // Up to the end, not stuck at a clamp (events come per 64 KiB of input: 64 MiB of zeros).
    EXPECT_GE(LastCurrent, FirstTotal - FirstTotal / 20);
    EXPECT_FALSE(Falls);
    EXPECT_FALSE(TotalMoves);
}

// More than 65535 entries under a 16-bit count that wrapped: every record is read; so are
// records beyond any count that is too small (never a partial listing), as other readers do.
TEST(Zip64Read, EntryCountDisagrees) {
    std::vector<Entry> Many;
    for (int i = 0; i < 70000; ++i) Many.push_back(Entry{"f" + std::to_string(i), ""});
    const auto Z = Build(Many);
    TTorva Zip;
    OpenMemory(Zip, Z.bytes);
    ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
    EXPECT_EQ(Zip.EndOfCentralDir().EntriesOnDisk, 70000 - 65536);
    EXPECT_EQ(Zip.Entries().Count(), 70000);
    EXPECT_TRUE(Zip.EntryCountDisagrees());
    EXPECT_EQ(Zip.Entries().Items(69999).FileName(), "f69999");
    EXPECT_EQ(Zip.Entries().Items(69999).LocalRecord().Name, "f69999");

    zipbuilder::EndOptions End;
    End.entriesOnDisk = 1;
    OpenMemory(Zip, Build({Entry{"a", "1"}, Entry{"b", "2"}}, {}, {}, End).bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    EXPECT_EQ(Zip.Entries().Count(), 2);
    EXPECT_TRUE(Zip.EntryCountDisagrees());
    EXPECT_EQ(Zip.CentralDirEntries(), 2u);
}

// Data put in front of an archive without fixing its offsets: read shifted, as other tools do.
TEST(Zip64Read, OffsetsShiftedByDataInFront) {
    for (bool EndRecords : {false, true}) {
        Entry A{"a.txt", std::string(3000, 'a')};
        A.method = 8;
        zipbuilder::EndOptions End;
        End.zip64 = EndRecords;
        const auto Z = Build({A, Entry{"b.txt", "bee"}}, "c", {}, End);
        const std::string Stub = "#!/bin/sh\nexit 0\n" + std::string(983, 'x');
        TTorva Zip;
        OpenMemory(Zip, Stub + Z.bytes);
        ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
        EXPECT_EQ(Zip.OffsetShift(), 1000);
        EXPECT_EQ(Zip.Entries().Items(1).LocalOffset(), Z.localOffsets[1] + 1000u);
        EXPECT_EQ(enginetest::Extract(Zip.Entries().Items(0)), A.content);
        EXPECT_TRUE(Zip.Entries().Items(1).Test());

        // A rewrite writes offsets that count the stub: read again, no shift is left.
        TMemoryStream Copy;
        Zip.SaveToStream(Copy);
        TTorva Again;
        OpenMemory(Again, Copy.Bytes());
        ASSERT_TRUE(Again.IsZipFile()) << Again.LastParseError();
        EXPECT_EQ(Again.OffsetShift(), 0);
        EXPECT_EQ(enginetest::Extract(Again.Entries().Items(1)), "bee");
    }
}

TEST(Zip64Read, EveryCentralSignatureIsChecked) {
    auto Z = Build({Entry{"a", "1"}, Entry{"b", "2"}, Entry{"c", "3"}});
    PutU32(Z.bytes, Z.centralOffset + 47, 0x12345678);  // the second record ("a" is 1 byte)
    TTorva Zip;
    OpenMemory(Zip, Z.bytes);
    EXPECT_FALSE(Zip.IsZipFile());
    EXPECT_EQ(Zip.LastParseError(), "The central directory is damaged: record 2 has no signature");
}

TEST(Zip64Read, PartsOfSplitArchivesAreNamed) {
    zipbuilder::EndOptions Last;
    Last.diskNumber = 2;
    Last.centralDirDisk = 2;
    zipbuilder::EndOptions Located;
    Located.zip64 = true;
    Located.totalDisks = 3;
    std::string First("PK\x07\x08", 4);
    First += Build({Entry{"a", "1"}}).bytes.substr(0, 31);  // a local record, no end record
    const struct {
        std::string Bytes;
        const char* Message;
    } Cases[] = {
        {Build({Entry{"a", "1"}}, {}, {}, Last).bytes, "part 3 of a split archive; join the parts first"},
        {Build({Entry{"a", "1"}}, {}, {}, Located).bytes, "part 3 of a split archive; join the parts first"},
        {First, "part 1 of a split archive; join the parts first"},
    };
    for (const auto& C : Cases) {
        TTorva Zip;
        OpenMemory(Zip, C.Bytes);
        EXPECT_FALSE(Zip.IsZipFile());
        EXPECT_EQ(Zip.LastParseError(), C.Message);
    }
}

// A file over 4 GiB (sparse): a stored entry of 4.5 GiB of zeros, then an entry whose local
// header lies past 4 GiB, found through the Zip64 offset.
TEST(Zip64Read, OffsetsPastFourGiB) {
    enginetest::ScratchDir Dir;
    const std::string Path = Dir.File("big.zip");
    const uint64_t HoleSize = 4 * GiB + GiB / 2;
    Entry Hole{"hole.bin"};
    Hole.size64 = HoleSize;
    Hole.crc = zerosdata::CrcOfZeros(HoleSize);
    Hole.packed = "";  // the data is written below as a hole in the file
    Entry After{"after.txt", "after"};
    After.zip64Offset = true;
    zipbuilder::EndOptions End;
    End.zip64 = true;
    auto Z = Build({Hole, After}, {}, {}, End);
    // Hole's local header is 30 + 8 + 20 bytes; its data follows: open a gap there and move
    // every later offset by HoleSize.
    const size_t HoleData = Z.localOffsets[1];
    std::string Head = Z.bytes.substr(0, HoleData), Rest = Z.bytes.substr(HoleData);
    TTorva Probe;
    OpenMemory(Probe, Z.bytes);
    ASSERT_TRUE(Probe.IsZipFile()) << Probe.LastParseError();
    // Patch the packed size of the hole (all ones in the headers, 8 bytes in the extras),
    // the After offset and the Zip64 end record's directory offset and the locator.
    auto PutU64 = [](std::string& B, size_t At, uint64_t V) {
        for (int i = 0; i < 8; ++i) B[At + i] = static_cast<char>(V >> (8 * i));
    };
    PutU64(Head, 30 + 8 + 4 + 8, HoleSize);  // local extra: unpacked, then packed
    const size_t C = Z.centralOffset - HoleData;
    PutU64(Rest, C + 46 + 8 + 4 + 8, HoleSize);  // hole's central extra
    const size_t AfterCentral = C + 46 + 8 + 20;
    PutU64(Rest, AfterCentral + 46 + 9 + 4, Z.localOffsets[1] + HoleSize);  // after's offset
    const size_t Z64 = Z.zip64EndOffset - HoleData;
    PutU64(Rest, Z64 + 48, Z.centralOffset + HoleSize);
    PutU64(Rest, Z64 + 56 + 8, Z.zip64EndOffset + HoleSize);
    const int Fd = ::open(Path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::pwrite(Fd, Head.data(), Head.size(), 0), static_cast<ssize_t>(Head.size()));
    ASSERT_EQ(::pwrite(Fd, Rest.data(), Rest.size(), static_cast<off_t>(HoleData + HoleSize)),
              static_cast<ssize_t>(Rest.size()));
    ::close(Fd);

    TTorva Zip;
    Zip.Open(Path);
    ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
    ASSERT_EQ(Zip.Entries().Count(), 2);
    EXPECT_EQ(Zip.Entries().Items(0).PackedSize(), HoleSize);
    EXPECT_EQ(Zip.Entries().Items(1).LocalOffset(), Z.localOffsets[1] + HoleSize);
    EXPECT_EQ(Zip.EndOfCentralDirOffset(), static_cast<int64_t>(Z.endOffset + HoleSize));
    EXPECT_EQ(enginetest::Extract(Zip.Entries().Items(1)), "after");
}
