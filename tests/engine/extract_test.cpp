// Extraction, the integrity test, compressed data framing, local record sizes, temp files
// and progress events.
#include "EngineTestSupport.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using enginetest::Extract;
using enginetest::OpenMemory;
using enginetest::ScratchDir;
using zipbuilder::Build;
using zipbuilder::Entry;

// Builds archives in memory from sound and deliberately damaged entries and checks what reading
// them gives. Noise and Deflated make the input, and ExpectRefused turns a refusal into its
// message so that the text can be compared. Three outcomes are kept apart: data cut short writes
// nothing and makes Test() false, corrupt deflate data raises EDecompressionError, and an entry
// that cannot be processed raises EZipError. Further tests check that local records end where the
// next one begins, that testing leaves no temporary files, and when progress is reported.
std::string Noise(size_t Size, uint32_t Seed = 1) {
    std::string S;
    S.reserve(Size);
    for (size_t i = 0; i < Size; ++i) {
        Seed = Seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods. Equal seeds give equal bytes, so failures can be repeated.
        S.push_back(static_cast<char>(Seed >> 24));
    }
    return S;
}

// Content stays uncompressed here. A test that needs damaged data sets packed itself afterwards,
// in place of the deflated content.
Entry Deflated(std::string Name, std::string Content, uint16_t Flags = 0) {
    Entry E{std::move(Name), std::move(Content)};
    E.method = 8;
    E.flags = Flags;
    return E;
}

// Catches EZipError alone, so an exception of another type still fails the test. The returned
// placeholder matches no expected message, so a missing refusal shows up as a mismatch.
std::string ExpectRefused(TTorvaEntriesEntry& E) {
    try {
        Extract(E);
    } catch (const EZipError& Error) {
        return Error.what();
    }
    return "(not refused)";
}

TEST(Extract, CompressedDataIsFramedByTheDeflateOption) {
    // Bits 1 and 2 of the entry's flags hold the deflate option, and each of their four values
    // selects another second byte of the zlib header.
    const struct {
        uint16_t flags;
        uint8_t flg;
    } Cases[] = {{0, 0x9C}, {2, 0xDA}, {4, 0x5E}, {6, 0x01}};
    for (const auto& C : Cases) {
        TTorva Zip;
        const Entry E = Deflated("d.txt", "framed data framed data", C.flags);
        OpenMemory(Zip, Build({E}).bytes);
        TMemoryStream Out;
        TTorvaEntriesEntry& Item = Zip.Entries().Items(0);
        // ZIP holds raw deflate data, so the two zlib header bytes are put in front of it. No
        // checksum follows, hence plus 2 and not plus 6.
        EXPECT_EQ(Item.GetCompressedData(Out), static_cast<int32_t>(Item.PackedSize() + 2));
        ASSERT_EQ(Out.Bytes().size(), Item.PackedSize() + 2);
        EXPECT_EQ(static_cast<uint8_t>(Out.Bytes()[0]), 0x78);
        EXPECT_EQ(static_cast<uint8_t>(Out.Bytes()[1]), C.flg);
        // zlib demands that the header, read as a big-endian number, divides by 31: 0x789C is
        // 30876, or 31 times 996.
        EXPECT_EQ((0x78 * 256 + C.flg) % 31, 0);
        EXPECT_EQ(Out.Bytes().substr(2), zipbuilder::RawDeflate("framed data framed data"));
        EXPECT_EQ(Extract(Item), "framed data framed data");
    }
    TTorva Zip;
    OpenMemory(Zip, Build({Entry{"s.txt", "stored bytes"}}).bytes);
    TMemoryStream Out;
    // Stored data gets no header, so the count is the 12 bytes of the content itself.
    EXPECT_EQ(Zip.Entries().Items(0).GetCompressedData(Out), 12);
    EXPECT_EQ(Out.Bytes(), "stored bytes");
}

TEST(Extract, StoredAndDeflatedEntriesGiveTheirBytes) {
    // The noise hardly compresses and the run of one letter shrinks to very little, so one entry
    // covers both extremes and spans many buffers.
    const std::string Big = Noise(300000) + std::string(200000, 'r');
    TTorva Zip;
    OpenMemory(Zip, Build({Entry{"empty.txt", ""}, Entry{"stored.bin", Big}, Deflated("big.bin", Big),
                           Deflated("empty-deflated", "")})
                        .bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    EXPECT_EQ(Extract(Zip.Entries().Items(0)), "");
    EXPECT_EQ(Extract(Zip.Entries().Items(1)), Big);
    EXPECT_EQ(Extract(Zip.Entries().Items(2)), Big);
    // Deflating nothing still gives a few packed bytes, so an empty result here does not come from
    // an empty input.
    EXPECT_EQ(Extract(Zip.Entries().Items(3)), "");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Zip.Entries().Items(i).Test()) << i;

    // Into the middle of a stream that holds other bytes: written at the position.
    TMemoryStream Out(std::string("0123456789"));
    Out.SetPosition(3);
    Zip.Entries().Items(2).ExtractToStream(Out);
    EXPECT_EQ(Out.Bytes().substr(0, 3), "012");
    EXPECT_EQ(Out.Bytes().substr(3), Big);
}

TEST(Extract, RefusedEntriesNameThemselves) {
    Entry Secret{"secret.txt", "hidden"};
    // Bit 0 of the flags marks an encrypted entry.
    Secret.flags = 1;
    Entry Ppmd{"ppmd.bin", "x"};
    Ppmd.method = 98;
    Entry Unknown{"odd.bin", "x"};
    Unknown.method = 77;
    Entry StoredLies{"stored-lies.txt", "abc"};
    // A stored entry's two sizes must agree; this one claims 100000 bytes and holds 3.
    StoredLies.unpackedSize = 100000;
    Entry Bomb = Deflated("bomb.txt", "tiny");
    // Deflate expands by little more than 1000 to 1, so a few packed bytes cannot give almost 4
    // GiB. The value stays below 0xFFFFFFFF, which would point to a Zip64 size.
    Bomb.unpackedSize = 0xFFFFFFF0u;
    TTorva Zip;
    OpenMemory(Zip, Build({Secret, Ppmd, Unknown, StoredLies, Bomb}).bytes);
    ASSERT_EQ(Zip.Entries().Count(), 5);
    // The message ends in a blank after the name; a reason in brackets follows only for an
    // unsupported method.
    EXPECT_EQ(ExpectRefused(Zip.Entries().Items(0)), "Cannot process this file: secret.txt ");
    EXPECT_TRUE(Zip.Entries().Items(0).Test());  // encrypted: true at once
    EXPECT_EQ(ExpectRefused(Zip.Entries().Items(1)),
              "Cannot process this file: ppmd.bin (PPMd, method 98, is not supported)");
    EXPECT_EQ(ExpectRefused(Zip.Entries().Items(2)), "Cannot process this file: odd.bin (method 77, is not supported)");
    EXPECT_EQ(ExpectRefused(Zip.Entries().Items(3)), "Cannot process this file: stored-lies.txt ");
    EXPECT_EQ(ExpectRefused(Zip.Entries().Items(4)), "Cannot process this file: bomb.txt ");
    // An unsupported method raises an error in Test() as well, whereas the encrypted entry above
    // passes.
    EXPECT_THROW(Zip.Entries().Items(1).Test(), EZipError);
}

TEST(Extract, ShortDeflateDataWritesNothing) {
    const std::string Content = Noise(50000) + std::string(50000, 'x');
    Entry Short = Deflated("short.bin", Content);
    const std::string Full = zipbuilder::RawDeflate(Content);
    // Half of the stream is valid as far as it goes, so inflating produces output before the input
    // runs out.
    Short.packed = Full.substr(0, Full.size() / 2);
    TTorva Zip;
    OpenMemory(Zip, Build({Short}).bytes);
    TTorvaEntriesEntry& E = Zip.Entries().Items(0);

    TMemoryStream Out(std::string("keep"));
    Out.SetPosition(4);
    E.ExtractToStream(Out);
    EXPECT_EQ(Out.Bytes(), "keep");
    // The position must be back where it was too, or the caller's next write would leave a gap.
    EXPECT_EQ(Out.Position(), 4);

    TMemoryStream Middle(std::string("0123456789"));
    Middle.SetPosition(2);
    E.ExtractToStream(Middle);
    // The bytes behind the position also survive: the target is neither overwritten nor cut off
    // there.
    EXPECT_EQ(Middle.Bytes(), "0123456789");

    EXPECT_FALSE(E.Test());

    ScratchDir Dir;
    enginetest::WriteFile(Dir.File("out.bin"), "old longer contents");
    E.ExtractToFile(Dir.File("out.bin"));
    // A file target differs from a stream: its old contents are gone even though nothing was
    // extracted.
    EXPECT_EQ(enginetest::ReadFile(Dir.File("out.bin")), "");
}

// Deflate data that ends before the stated size, with more bytes behind it inside the entry:
// still data cut short (nothing written, no error), not corrupt data.
TEST(Extract, ShortDeflateDataWithBytesBehindItWritesNothing) {
    const std::string Content = Noise(3000);
    Entry Short = Deflated("short.bin", Content);
    // The deflate stream is complete but yields 3000 of the 4000 bytes stated below. The 8 bytes
    // after its end must not be read as more deflate data.
    Short.packed = zipbuilder::RawDeflate(Content) + "trailing";
    Short.unpackedSize = 4000;
    TTorva Zip;
    OpenMemory(Zip, Build({Short}).bytes);
    TTorvaEntriesEntry& E = Zip.Entries().Items(0);
    TMemoryStream Out;
    E.ExtractToStream(Out);
    // Even the 3000 bytes that inflated correctly are not handed over.
    EXPECT_EQ(Out.Size(), 0);
    EXPECT_FALSE(E.Test());
}

TEST(Extract, CorruptDeflateDataRaisesError) {
    Entry Bad = Deflated("bad.bin", "whatever");
    // Deflate reads bits from the low end: the first 1 marks the last block and the next two give
    // the type, so inflating fails before any output.
    Bad.packed = std::string("\xff\xff\xff\xff\xff\xff", 6);  // reserved block type 3
    TTorva Zip;
    OpenMemory(Zip, Build({Bad}).bytes);
    TTorvaEntriesEntry& E = Zip.Entries().Items(0);
    try {
        Extract(E);
        ADD_FAILURE() << "corrupt data inflated";
    } catch (const EDecompressionError& Error) {
        EXPECT_STREQ(Error.what(), "Error");
    }
    EXPECT_THROW(E.Test(), EDecompressionError);
    ScratchDir Dir;
    EXPECT_THROW(E.ExtractToFile(Dir.File("bad.bin")), EDecompressionError);
    // The file is created before the data proves corrupt, and it stays behind empty.
    EXPECT_EQ(enginetest::ReadFile(Dir.File("bad.bin")), "");
}

TEST(Extract, CentralSizesGovernWhenTheLocalHeaderDisagrees) {
    Entry E{"e.txt", "0123456789"};
    // If the local size were used, extraction would stop after 012.
    E.localPackedSize = 3;
    TTorva Zip;
    OpenMemory(Zip, Build({E, Entry{"next.txt", "n"}}).bytes);
    EXPECT_EQ(Extract(Zip.Entries().Items(0)), "0123456789");
    EXPECT_TRUE(Zip.Entries().Items(0).Test());
}

TEST(Extract, ToFilesAndFolders) {
    ScratchDir Dir;
    Entry Folder{"a/b/", ""};
    Folder.externalAttributes = 0x10;
    TTorva Zip;
    OpenMemory(Zip, Build({Folder, Entry{"f.txt", "file bytes"}, Entry{"empty.txt", ""}}).bytes);

    const std::string Deep = Dir.File("x/y/z");
    // The given path is itself the folder to make, with its missing parents x and y; the entry's
    // own name a/b is not appended.
    Zip.ExtractToFile(Zip.Entries().Items(0), Deep);
    EXPECT_TRUE(std::filesystem::is_directory(Deep));
    EXPECT_TRUE(std::filesystem::is_empty(Deep));
    try {
        Zip.Entries().Items(0).ExtractToFile("");
        ADD_FAILURE() << "no error for an empty folder name";
    } catch (const EInOutError& E) {
        EXPECT_STREQ(E.what(), "Unable to create directory");
    }

    // The old file is longer than the 10 new bytes, so a tail left uncut would show.
    enginetest::WriteFile(Dir.File("f.txt"), std::string(1000, '#'));
    Zip.Entries().Items(1).ExtractToFile(Dir.File("f.txt"));
    EXPECT_EQ(enginetest::ReadFile(Dir.File("f.txt")), "file bytes");

    Zip.Entries().Items(2).ExtractToFile(Dir.File("empty.txt"));
    EXPECT_TRUE(std::filesystem::exists(Dir.File("empty.txt")));
    EXPECT_EQ(std::filesystem::file_size(Dir.File("empty.txt")), 0u);

    try {
        // Only folder entries create missing parents; a file entry needs its folder to exist.
        Zip.Entries().Items(1).ExtractToFile(Dir.File("no/such/folder/f.txt"));
        ADD_FAILURE() << "created a file in a missing folder";
    } catch (const EFCreateError& E) {
        EXPECT_EQ(std::string(E.what()),
                  "Cannot create file \"" + Dir.File("no/such/folder/f.txt") + "\". No such file or directory");
    }
}

// The DOS folder bit on an entry with data does not make it a folder: it is tested,
// extracted and read as a file. A folder is a name ending in a separator, or the bit and no data.
TEST(Extract, EntriesWithDataAreFilesWhateverTheFolderBit) {
    Entry Flagged{"data.bin", "real bytes"};
    Flagged.externalAttributes = 0x10;
    Entry BadCrc{"bad.bin", "damaged"};
    BadCrc.externalAttributes = 0x10;
    // The wrong CRC proves that the data is checked: if the bit made this a folder, Test() would
    // have no data to compare.
    BadCrc.crc = 1;
    Entry BitOnly{"dir", ""};
    BitOnly.externalAttributes = 0x10;
    const Entry Slash{"named/", ""};
    const Entry Backslash{"dos\\", ""};
    TTorva Zip;
    OpenMemory(Zip, Build({Flagged, BadCrc, BitOnly, Slash, Backslash, Entry{"plain.txt", "p"}}).bytes);
    TTorvaEntries& E = Zip.Entries();
    // In the order of Build: two entries with the bit and data, one with the bit alone, two named
    // with a separator at the end, and one plain file.
    const bool Folder[] = {false, false, true, true, true, false};
    for (int i = 0; i < E.Count(); ++i) EXPECT_EQ(E.Items(i).IsDirectory(), Folder[i]) << E.Items(i).FileName();

    EXPECT_EQ(Extract(E.Items(0)), "real bytes");
    EXPECT_TRUE(E.Items(0).Test());
    EXPECT_FALSE(E.Items(1).Test());
    ScratchDir Dir;
    Zip.ExtractToFile(E.Items(0), Dir.File("data.bin"));
    EXPECT_EQ(enginetest::ReadFile(Dir.File("data.bin")), "real bytes");
}

// Data whose CRC-32 is 0x08074b50, the data descriptor's signature: an unsigned descriptor
// then begins like a signed one. The bytes after it decide, against the central record.
TEST(Extract, UnsignedDescriptorWhoseCrcIsTheSignature) {
    // The last four bytes steer the CRC to the wanted value. The explicit length, 20 characters
    // plus 4, has to match, and the assertion below confirms the premise before anything rests on
    // it.
    const std::string Data("descriptor collides \xE1\x32\xAF\xAC", 24);
    ASSERT_EQ(TTorvaEntries::CalculateCRCFromString(Data), 0x08074b50u);
    for (const bool Deflate : {false, true}) {
        Entry Odd = Deflate ? Deflated("odd.bin", Data) : Entry{"odd.bin", Data};
        Odd.descriptor = zipbuilder::Descriptor::Unsigned;
        Entry Signed = Deflated("signed.txt", "abcabc");
        Signed.descriptor = zipbuilder::Descriptor::Signed;
        TTorva Zip;
        OpenMemory(Zip, Build({Odd, Signed, Entry{"after.txt", "x"}}).bytes);
        TTorvaEntries& E = Zip.Entries();
        const TLocalFile& L = E.Items(0).LocalRecord();
        // Taken as signed, the record would have its packed size read as the CRC and would end
        // four bytes too late.
        EXPECT_FALSE(L.SignedDescriptor) << Deflate;
        EXPECT_EQ(L.Crc, 0x08074b50u);
        EXPECT_EQ(L.UnpackedSize, 24u);
        // The computed end must meet the next record's start. An unsigned descriptor takes 12
        // bytes and a signed one 16, so a wrong choice is off by 4.
        EXPECT_EQ(E.Items(0).LocalOffset() + E.Items(0).LocalEntrySize(), E.Items(1).LocalOffset());
        EXPECT_TRUE(E.Items(1).LocalRecord().SignedDescriptor);
        EXPECT_EQ(E.Items(1).LocalOffset() + E.Items(1).LocalEntrySize(), E.Items(2).LocalOffset());
        EXPECT_TRUE(E.Items(0).Test());

        TMemoryStream Out;
        // Saving has to carry the ambiguous descriptor through as well, so the result is opened
        // again and read past that entry.
        Zip.SaveToStream(Out);
        TTorva Again;
        OpenMemory(Again, Out.Bytes());
        ASSERT_TRUE(Again.IsZipFile());
        EXPECT_EQ(Again.Entries().Items(0).LocalRecord().UnpackedSize, 24u);
        EXPECT_EQ(Extract(Again.Entries().Items(0)), Data);
        EXPECT_EQ(Extract(Again.Entries().Items(2)), "x");
    }
}

TEST(Extract, LocalEntrySize) {
    Entry Plain{"plain.txt", "12345"};
    Entry Described = Deflated("described.txt", "abcabcabc");
    Described.descriptor = zipbuilder::Descriptor::Unsigned;
    Entry Extra{"extra.txt", "e"};
    Extra.localExtra = std::string(28, 'L');
    Extra.centralExtra = std::string(24, 'C');
    TTorva Zip;
    OpenMemory(Zip, Build({Plain, Described, Extra}).bytes);
    TTorvaEntries& E = Zip.Entries();
    // 30 bytes of fixed header, 9 of name and 5 of data make 44.
    EXPECT_EQ(E.Items(0).LocalEntrySize(), 30u + 9 + 5);
    // The 12 are the descriptor without a signature: CRC, packed size and unpacked size, 4 bytes
    // each.
    EXPECT_EQ(E.Items(1).LocalEntrySize(), 30u + 13 + E.Items(1).PackedSize() + 12);
    // The local extra field of 28 bytes counts, not the central one of 24; the lengths differ so
    // that a mix-up shows.
    EXPECT_EQ(E.Items(2).LocalEntrySize(), 30u + 9 + 28 + 1);
    EXPECT_EQ(E.Items(1).LocalOffset() + E.Items(1).LocalEntrySize(), E.Items(2).LocalOffset());
}

TEST(Extract, TestLeavesNoFileInTheTemporaryFolder) {
    ScratchDir Tmp;
    ::setenv("TMPDIR", Tmp.Path().c_str(), 1);
    Entry Bad = Deflated("bad.bin", "x");
    Bad.packed = std::string("\xff\xff", 2);
    Entry WrongCrc{"crc.txt", "data"};
    WrongCrc.crc = 1234;
    TTorva Zip;
    OpenMemory(Zip, Build({Deflated("good.txt", "good good good"), Bad, WrongCrc}).bytes);
    EXPECT_TRUE(Zip.Entries().Items(0).Test());
    EXPECT_THROW(Zip.Entries().Items(1).Test(), EDecompressionError);
    EXPECT_FALSE(Zip.Entries().Items(2).Test());
    // Covers the three ways out of Test(): success, an exception and a plain false.
    EXPECT_TRUE(std::filesystem::is_empty(Tmp.Path()));
    ::unsetenv("TMPDIR");
}

TEST(TempFiles, NewTempFileNameGivesNewEmptyPrivateFiles) {
    ScratchDir Tmp;
    ::setenv("TMPDIR", Tmp.Path().c_str(), 1);
    const std::string A = TTorva::NewTempFileName();
    const std::string B = TTorva::NewTempFileName();
    ::unsetenv("TMPDIR");
    // Each call creates its file before returning, which reserves the name, so the second call
    // cannot give it again.
    EXPECT_NE(A, B);
    for (const auto& Name : {A, B}) {
        EXPECT_EQ(std::filesystem::path(Name).parent_path(), Tmp.Path());
        struct stat St {};
        ASSERT_EQ(::stat(Name.c_str(), &St), 0) << Name;
        EXPECT_TRUE(S_ISREG(St.st_mode));
        EXPECT_EQ(St.st_size, 0);
        // Only the owner may read and write, so other users cannot see data placed there later.
        EXPECT_EQ(St.st_mode & 0777, 0600u);
    }
}

TEST(Progress, DecompressionReportsEachInputBlockBeforeInflatingIt) {
    const std::string Content = Noise(200000);  // stays about 200000 bytes deflated
    TTorva Zip;
    OpenMemory(Zip, Build({Deflated("noise.bin", Content), Entry{"stored.bin", Content}}).bytes);
    std::vector<std::pair<int32_t, int32_t>> Calls;
    Zip.OnDecompressFile = [&](TTorva& Sender, int32_t Current, int32_t Total) {
        EXPECT_EQ(&Sender, &Zip);
        Calls.emplace_back(Current, Total);
    };
    TTorvaEntriesEntry& E = Zip.Entries().Items(0);
    EXPECT_EQ(Extract(E), Content);
    // The two zlib header bytes count as input, and the division rounds up to whole 64 KiB blocks:
    // about 200000 packed bytes need 4.
    const size_t Blocks = (E.PackedSize() + 2 + 65535) / 65536;
    ASSERT_EQ(Calls.size(), Blocks);
    EXPECT_EQ(Calls[0].first, 0);
    for (size_t i = 0; i < Calls.size(); ++i) {
        EXPECT_EQ(Calls[i].second, 200000);
        if (i > 0) {
            EXPECT_GT(Calls[i].first, Calls[i - 1].first);
        }
        // The last report comes before the last block is inflated, so Current never reaches Total;
        // a handler cannot take equality as the sign of completion.
        EXPECT_LT(Calls[i].first, 200000);
    }
    // The entry's full size can still be read after the extraction has ended.
    EXPECT_EQ(Zip.CurrentDataSize(), 200000);

    Calls.clear();
    EXPECT_TRUE(E.Test());
    // Testing inflates the same input blocks as extracting, so a handler sees as many calls.
    EXPECT_EQ(Calls.size(), Blocks);
    Calls.clear();
    EXPECT_EQ(Extract(Zip.Entries().Items(1)), Content);  // stored: copied, nothing reported
    EXPECT_TRUE(Calls.empty());
}

}  // namespace
