// Parsing: the end record windows, the central directory, local headers and damaged input.
#include "EngineTestSupport.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using enginetest::OpenMemory;
using zipbuilder::Build;
using zipbuilder::Entry;

// An archive of exactly Total bytes whose comment is CommentLength bytes long.
std::string ArchiveOfSize(size_t Total, size_t CommentLength) {
    // Stored payload bytes enter the archive one for one, so a first build with an empty payload
    // gives the fixed part. For "f.txt" that is 35 + 51 + 22 = 108 bytes plus the comment. A total
    // of 413 with a 300-byte comment therefore leaves 5 bytes of payload. Total must be at least
    // Fixed, otherwise the unsigned subtraction wraps around.
    const std::string Comment(CommentLength, 'c');
    const size_t Fixed = Build({Entry{"f.txt", ""}}, Comment).bytes.size();
    return Build({Entry{"f.txt", std::string(Total - Fixed, 'x')}}, Comment).bytes;
}

TEST(Parse, SmallestStreams) {
    TTorva Zip;
    // An end record takes 22 bytes even without a comment, so 21 bytes are one too few to hold
    // one.
    OpenMemory(Zip, std::string(21, '\0'));
    EXPECT_FALSE(Zip.IsZipFile());
    EXPECT_EQ(Zip.LastParseError(), "Not a ZIP archive");

    // The same object is opened again, so the error of the first stream has to be gone after a
    // successful parse.
    OpenMemory(Zip, zipbuilder::EmptyArchive());
    ASSERT_TRUE(Zip.IsZipFile());
    EXPECT_EQ(Zip.Entries().Count(), 0);
    EXPECT_TRUE(Zip.Comment().empty());
    EXPECT_EQ(Zip.LastParseError(), "");
}

// An end record whose comment ends the stream is found anywhere in the format's reach (the
// last 65,557 bytes); with bytes after the comment the three windows decide as before.
TEST(Parse, EndRecordSearch) {
    const struct {
        size_t total, comment, junk;
        bool found;
    } Cases[] = {
        {900, 300, 0, true},     {1100, 300, 0, true},   {1100, 256, 0, true},   {1023, 257, 0, true},
        {5000, 1280, 0, true},   {5000, 1281, 0, true},  {65535, 2000, 0, true}, {65536, 2000, 0, true},
        {70000, 65535, 0, true}, {413, 300, 0, true},    {320, 200, 50, true},   {900, 300, 10, false},
        {1100, 300, 10, true},   {5000, 1281, 1, false}, {65536, 2000, 7, true},
    };
    for (const auto& C : Cases) {
        const std::string Bytes = ArchiveOfSize(C.total, C.comment) + std::string(C.junk, 'j');
        // Guards the size arithmetic of ArchiveOfSize, because every case below depends on exact
        // distances from the end of the stream.
        ASSERT_EQ(Bytes.size(), C.total + C.junk);
        TTorva Zip;
        OpenMemory(Zip, Bytes);
        EXPECT_EQ(Zip.IsZipFile(), C.found) << C.total << " bytes, comment " << C.comment << ", junk " << C.junk;
        if (C.found) {
            EXPECT_EQ(Zip.Entries().Count(), 1);
            // Both offsets count from the start of the stream, so junk at the end does not move
            // them. With 1100 bytes, a 300-byte comment and 10 bytes of junk, the record starts at
            // 778 and its comment at 800.
            EXPECT_EQ(Zip.EndOfCentralDirOffset(), C.total - 22 - C.comment);
            EXPECT_EQ(Zip.ZipCommentOffset(), C.total - C.comment);
        }
    }
}

TEST(Parse, SignatureInsideTheCommentDoesNotHideTheEndRecord) {
    // The comment holds a complete end record of an empty archive 40 bytes before the end:
    // its own comment does not reach the end of the stream, so the real record is taken.
    const std::string Fake = zipbuilder::EmptyArchive();
    // The embedded record is 22 bytes and the dots add 18, which makes the 40. It declares no
    // comment, so it would end 18 bytes before the stream does.
    const std::string Comment = "start " + Fake + std::string(18, '.');
    const auto A = Build({Entry{"real.txt", "data"}}, Comment);
    TTorva Zip;
    OpenMemory(Zip, A.bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    EXPECT_EQ(Zip.Entries().Count(), 1);
    EXPECT_EQ(Zip.EndOfCentralDirOffset(), A.bytes.size() - 22 - Comment.size());

    // Ending the comment with that record makes two complete candidates: the last one wins,
    // as with other readers that search from the end.
    const auto B = Build({Entry{"real.txt", "data"}}, "start " + Fake);
    OpenMemory(Zip, B.bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    // No entries, because the chosen record is the embedded one and that describes an empty
    // archive, although real.txt is still in the bytes.
    EXPECT_EQ(Zip.Entries().Count(), 0);
    EXPECT_EQ(Zip.EndOfCentralDirOffset(), B.bytes.size() - 22);
}

TEST(Parse, EntryFieldsAndDerivedProperties) {
    Entry Dir{"docs/", ""};
    // 0x10 is the DOS attribute bit for a directory. The name ends in a slash as well, so this
    // entry carries both marks of a folder.
    Dir.externalAttributes = 0x10;
    Entry Max{"docs/max.txt", std::string(1000, 'm')};
    Max.method = 8;
    Max.flags = 2;  // deflate option "maximum"
    // DOS times have a resolution of two seconds. The even 30 survives the round trip unchanged;
    // an odd second would not compare equal below.
    Max.dosDateTime = DateTimeToDos(EncodeDateTime(2004, 5, 17, 13, 45, 30));
    Max.comment = "an entry comment";
    // Not a well-formed extra field: read as a header, the first four bytes would announce 0x6565
    // (25,957) bytes where only four follow. The entry must still be listed and the bytes handed
    // back unchanged.
    Max.centralExtra = std::string(8, 'e');
    Entry Fast{"fast.txt", "f"};
    Fast.method = 8;
    // Bit 0 marks encryption, bits 1 and 2 hold the deflate option. The value 5 therefore has to
    // give ctFast and Encrypted together, without one disturbing the other.
    Fast.flags = 4 | 1;  // fast, encrypted
    Entry Nine{"nine.bin", "n"};
    Nine.method = 9;
    // Both option bits set means super fast. Method 9 (Deflate64) uses these bits as method 8
    // does, so the kind must not depend on method 8 alone.
    Nine.flags = 6;
    Entry Stored{"stored.txt", "s"};
    TTorva Zip;
    OpenMemory(Zip, Build({Dir, Max, Fast, Nine, Stored}).bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    ASSERT_EQ(Zip.Entries().Count(), 5);
    TTorvaEntries& E = Zip.Entries();
    EXPECT_TRUE(E.Items(0).IsDirectory());
    EXPECT_FALSE(E.Items(1).IsDirectory());
    EXPECT_EQ(E.Items(1).CompressionKind(), ctMaximum);
    EXPECT_EQ(E.Items(1).Comment(), "an entry comment");
    EXPECT_EQ(E.Items(1).CentralRecord().Extra, std::string(8, 'e'));
    EXPECT_DOUBLE_EQ(E.Items(1).LastModified(), EncodeDateTime(2004, 5, 17, 13, 45, 30));
    EXPECT_EQ(E.Items(1).UnpackedSize(), 1000u);
    EXPECT_EQ(E.Items(1).Crc(), zipbuilder::Crc32(std::string(1000, 'm')));
    EXPECT_EQ(E.Items(2).CompressionKind(), ctFast);
    EXPECT_TRUE(E.Items(2).Encrypted());
    EXPECT_EQ(E.Items(3).CompressionKind(), ctSuperFast);
    // A stored entry has no deflate option, so zero flag bits must not be reported as a normal
    // compression level.
    EXPECT_EQ(E.Items(4).CompressionKind(), ctUnknown);
    EXPECT_FALSE(E.Items(4).Marked());
    EXPECT_EQ(E.Items(4).Index(), 4);
    EXPECT_EQ(E.Items(4).LocalRecord().Name, "stored.txt");
    EXPECT_TRUE(E.Items(4).LocalRecord().Data.empty());
}

TEST(Parse, ImpossibleDateListsTheEntryWithoutADate) {
    Entry Bad{"bad-date.txt", "x"};
    // A zero DOS date has month 0 and day 0, which no calendar date has. LastModified then returns
    // 0.0 instead of raising, and the content can still be tested.
    Bad.dosDateTime = 0;
    Entry Good{"good.txt", "y"};
    TTorva Zip;
    OpenMemory(Zip, Build({Bad, Good}).bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    ASSERT_EQ(Zip.Entries().Count(), 2);
    EXPECT_EQ(Zip.Entries().Items(0).LastModified(), 0.0);
    EXPECT_DOUBLE_EQ(Zip.Entries().Items(1).LastModified(), EncodeDateTime(1980, 1, 1, 0, 0, 0));
    EXPECT_TRUE(Zip.Entries().Items(0).Test());
}

TEST(Parse, CountOnThisDiskGoverns) {
    zipbuilder::EndOptions End;
    // Only the total is overridden. The count for this disk stays at the two records really
    // written, and the directory is read by that one, while the 7 remains visible in the end
    // record.
    End.entriesTotal = 7;
    TTorva Zip;
    OpenMemory(Zip, Build({Entry{"a", "1"}, Entry{"b", "2"}}, {}, {}, End).bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    EXPECT_EQ(Zip.Entries().Count(), 2);
    EXPECT_EQ(Zip.EndOfCentralDir().EntriesTotal, 7);
}

TEST(Parse, DataDescriptorsInBothForms) {
    // The signature in front of a data descriptor is optional, so a reader has to tell the two
    // forms apart from the bytes themselves.
    for (auto Form : {zipbuilder::Descriptor::Unsigned, zipbuilder::Descriptor::Signed}) {
        Entry D{"streamed.txt", std::string(5000, 'z')};
        D.method = 8;
        D.descriptor = Form;
        Entry After{"after.txt", "after"};
        TTorva Zip;
        OpenMemory(Zip, Build({D, After}).bytes);
        ASSERT_TRUE(Zip.IsZipFile());
        TTorvaEntriesEntry& E = Zip.Entries().Items(0);
        const TLocalFile& L = E.LocalRecord();
        const bool Signed = Form == zipbuilder::Descriptor::Signed;
        // With a descriptor the format lets the local header leave CRC and sizes open. The local
        // record must nevertheless show the final values, equal to those of the central directory.
        EXPECT_EQ(L.Crc, E.Crc());
        EXPECT_EQ(L.PackedSize, E.PackedSize());
        EXPECT_EQ(L.UnpackedSize, 5000u);
        EXPECT_TRUE(L.Data.empty());
        EXPECT_EQ(L.SignedDescriptor, Signed);
        // 30 bytes of fixed header, 12 for the name "streamed.txt", the packed data and the
        // descriptor: three 4-byte values make 12, the signature brings it to 16.
        EXPECT_EQ(E.LocalEntrySize(), 30 + 12 + E.PackedSize() + (Signed ? 16 : 12));
        // The first entry starts at 0, so its full size must equal the offset of the next one.
        // This checks the computed size against the real layout.
        EXPECT_EQ(E.LocalEntrySize(), Zip.Entries().Items(1).LocalOffset());
        EXPECT_EQ(enginetest::Extract(E), std::string(5000, 'z'));
        EXPECT_TRUE(E.Test());
    }
}

TEST(Parse, MissingLocalSignatureLeavesAClearedRecord) {
    Entry Lost{"lost.txt", "data"};
    Lost.omitLocalSignature = true;
    TTorva Zip;
    OpenMemory(Zip, Build({Lost, Entry{"ok.txt", "ok"}}).bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    ASSERT_EQ(Zip.Entries().Count(), 2);
    // Asking for the local record does not raise when the signature is absent; the record comes
    // back zeroed. The error is kept for extraction, which cannot go on without the header.
    const TLocalFile& L = Zip.Entries().Items(0).LocalRecord();
    EXPECT_EQ(L.Signature, 0u);
    EXPECT_EQ(L.NameLength, 0);
    EXPECT_TRUE(L.Name.empty());
    EXPECT_EQ(Zip.Entries().Items(1).LocalRecord().Name, "ok.txt");
    // A try block rather than EXPECT_THROW, because the message has to name the entry. ADD_FAILURE
    // only records the failure and throws nothing, so the handler cannot swallow it.
    try {
        enginetest::Extract(Zip.Entries().Items(0));
        ADD_FAILURE() << "extracted without a local header";
    } catch (const EZipError& E) {
        EXPECT_STREQ(E.what(), "The local header of lost.txt is missing");
    }
}

TEST(Parse, StubInFrontCountedByTheOffsets) {
    const std::string Stub(100, '\x7f');
    Entry A{"a.txt", std::string(3000, 'a')};
    A.method = 8;
    const auto Z = Build({A, Entry{"b.txt", "bee"}}, "note", Stub);
    TTorva Zip;
    OpenMemory(Zip, Z.bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    // The stub is 100 bytes long and the stored offsets already include it, so nothing may be
    // added to them a second time.
    EXPECT_EQ(Zip.Entries().Items(0).LocalOffset(), 100u);
    EXPECT_EQ(enginetest::Extract(Zip.Entries().Items(0)), std::string(3000, 'a'));
    EXPECT_EQ(enginetest::Extract(Zip.Entries().Items(1)), "bee");
    EXPECT_EQ(Zip.Comment(), TStringList{"note"});
}

// A stream that claims 5 GiB of zero bytes.
class HugeStream : public TStream {
public:
    // The count is held between 0 and what is left, so a read at or behind the end returns 0 and
    // leaves Pos alone. The bytes are made on demand; no memory for 5 GiB is needed.
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t N = std::max<int64_t>(0, std::min(Count, Size() - Pos));
        std::memset(Buffer, 0, static_cast<size_t>(N));
        Pos += N;
        return N;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        // Offset is added to the chosen base, so seeking from the end takes a negative offset. The
        // result is not clamped; Read copes with a position past the end.
        Pos = (Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? Pos : Size()) + Offset;
        return Pos;
    }
    // More than 32 bits can hold: cut to 32 bits, the size would look like 1 GiB. The LL suffix is
    // needed because 5 << 30 overflows a 32-bit int.
    int64_t Size() override { return 5LL << 30; }
    void SetSize(int64_t) override {}
    int64_t Pos = 0;
};

TEST(Parse, HugeStreamsAreSearchedOnlyAtTheirEnd) {
    TTorva Zip;
    // The stream passes into the archive's ownership. An end record can only start in the last
    // 65,557 bytes, so reading the other gigabytes would cost time and find nothing.
    Zip.OpenStream(std::make_unique<HugeStream>());
    EXPECT_FALSE(Zip.IsZipFile());
    EXPECT_EQ(Zip.LastParseError(), "Not a ZIP archive");
}

TEST(Parse, ManyEntriesWithoutZip64) {
    std::vector<Entry> Entries;
    // 65,535 is the largest value of the 16-bit count, and also the one that Zip64 archives use as
    // a marker. Here it has to be taken as the plain number of entries.
    for (int i = 0; i < 65535; ++i) Entries.push_back(Entry{"dir/file-" + std::to_string(i) + ".txt", ""});
    TTorva Zip;
    OpenMemory(Zip, Build(Entries).bytes);
    ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
    ASSERT_EQ(Zip.Entries().Count(), 65535);
    EXPECT_EQ(Zip.Entries().Items(65534).FileName(), "dir/file-65534.txt");
    EXPECT_EQ(Zip.Entries().Items(65534).LocalRecord().Name, "dir/file-65534.txt");
    // The lookup ignores case and takes a backslash for a slash, so this spelling finds
    // "dir/file-65534.txt".
    EXPECT_EQ(Zip.Entries().IndexOf("DIR\\FILE-65534.TXT"), 65534);
}

TEST(Parse, LyingDirectoriesAreNoArchive) {
    // Built only to learn where the end record starts. The loop builds the same two entries again,
    // so this offset holds there too.
    const auto Good = Build({Entry{"a.txt", "alpha"}, Entry{"b.txt", "beta"}});
    auto With = [](auto Set) {
        zipbuilder::EndOptions End;
        Set(End);
        return End;
    };
    const struct {
        const char* what;
        zipbuilder::EndOptions end;
    } Cases[] = {
        {"more records than there are", With([](auto& E) { E.entriesOnDisk = 3; })},
        {"directory beyond the end record", With([&](auto& E) { E.centralOffset = Good.endOffset + 1; })},
        {"directory far beyond the stream", With([](auto& E) { E.centralOffset = 0xFFFFFF00u; })},
    };
    for (const auto& C : Cases) {
        TTorva Zip;
        OpenMemory(Zip, Build({Entry{"a.txt", "alpha"}, Entry{"b.txt", "beta"}}, {}, {}, C.end).bytes);
        EXPECT_FALSE(Zip.IsZipFile()) << C.what;
        EXPECT_EQ(Zip.LastParseError(), "The central directory is damaged") << C.what;
        // A directory that fails partway must leave no entries behind, even where its first
        // records were readable.
        EXPECT_EQ(Zip.Entries().Count(), 0) << C.what;
    }
}

TEST(Parse, TruncatedArchivesNeverCrash) {
    Entry Deflated{"big.txt", std::string(20000, 'q') + "tail"};
    Deflated.method = 8;
    Entry Streamed{"streamed.bin", std::string(700, 's')};
    Streamed.method = 8;
    Streamed.descriptor = zipbuilder::Descriptor::Signed;
    const std::string Bytes = Build({Deflated, Streamed, Entry{"s.txt", "stored"}}, "comment").bytes;
    // The bound is inclusive, so the run covers the empty stream and the whole archive in both
    // directions. At Cut == size, substr(Cut) is still valid and returns an empty string.
    for (size_t Cut = 0; Cut <= Bytes.size(); ++Cut) {
        for (bool Tail : {false, true}) {
            // Cut the end off, or the front (the offsets then all point wrong).
            const std::string Part = Tail ? Bytes.substr(Cut) : Bytes.substr(0, Cut);
            TTorva Zip;
            OpenMemory(Zip, Part);
            if (!Zip.IsZipFile()) {
                // A refusal must come with a reason, at every cut.
                EXPECT_FALSE(Zip.LastParseError().empty());
                continue;
            }
            for (int i = 0; i < Zip.Entries().Count(); ++i) {
                try {
                    // Damaged entries may raise, but only something derived from Exception and
                    // with a message; anything else escapes the handler and fails the test.
                    enginetest::Extract(Zip.Entries().Items(i));
                    Zip.Entries().Items(i).Test();
                } catch (const Exception& E) {
                    EXPECT_NE(std::string(E.what()), "");
                }
            }
        }
    }
}

TEST(Parse, LocalRecordPastTheEndRaisesWhenItsDataIsNeeded) {
    const auto Z = Build({Entry{"a.txt", std::string(100, 'a')}});
    // Keep the whole directory but point the entry at the last bytes of the stream.
    std::string Bytes = Z.bytes;
    // Ten bytes before the end there is no room for the 30-byte fixed part of a local header.
    const uint32_t Late = static_cast<uint32_t>(Bytes.size() - 10);
    // The local header offset sits at byte 42 of a central record, low byte first, hence the shift
    // by 8 bits per step.
    for (int i = 0; i < 4; ++i) Bytes[Z.centralOffset + 42 + i] = static_cast<char>(Late >> (8 * i));
    TTorva Zip;
    OpenMemory(Zip, Bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    EXPECT_EQ(Zip.Entries().Items(0).LocalRecord().Signature, 0u);
    EXPECT_THROW(enginetest::Extract(Zip.Entries().Items(0)), EZipError);

    // A real local header whose data runs past the end of the stream.
    Entry Long{"long.txt", std::string(100, 'l')};
    // The headers promise 5000 bytes while 100 are written. The data starts at 30 + 8 = 38 and
    // would have to reach 5038, far behind the end of this small archive.
    Long.packedSize = Long.unpackedSize = 5000;
    OpenMemory(Zip, Build({Long}).bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    try {
        enginetest::Extract(Zip.Entries().Items(0));
        ADD_FAILURE() << "read past the end";
    } catch (const EZipError& E) {
        EXPECT_STREQ(E.what(), "The archive ends inside the data of long.txt");
    }
}

// Reading the directory for a few named entries: the same checks, errors and overlap verdict
// as reading it whole, and the kept entries exactly as the whole reading builds them.
struct TDirectoryReading {
    bool Ok = false;
    std::string Error;
    bool Overlapping = false;
    // The number of records the directory declares, not of those kept, so it must be the same with
    // and without a filter.
    uint64_t Count = 0;
    std::vector<std::string> Entries;  // the kept entries' fields, one line each
};

std::string EntryLine(const TTorvaEntriesEntry& E) {
    const TCentralDirectoryFile& C = E.CentralRecord();
    // One line of text per entry, so that a failed comparison prints the differing field. Fields
    // missing here are not compared by the tests that use this; a new field of the entry needs
    // adding.
    return E.FileName() + " " + std::to_string(E.LocalOffset()) + " " + std::to_string(E.PackedSize()) + " " +
           std::to_string(E.UnpackedSize()) + " " + std::to_string(E.Crc()) + " " + std::to_string(C.HeaderOffset) +
           " " + std::to_string(E.LastModified()) + " " + C.Extra + " " + C.Comment +
           (E.IsDirectory() ? " folder" : "");
}

TDirectoryReading ReadDirectory(const std::string& Bytes, const TTorvaEntries::TNameFilter& Keep, bool Filtered) {
    TTorva Zip;
    TMemoryStream Stream{std::string(Bytes)};
    TDirectoryReading R;
    TTorvaEntries& Entries = Zip.Entries();
    // The parse relies on the end record found here, so the order of the two calls is fixed.
    // Without an end record the result keeps its defaults, with an empty Error.
    if (!Entries.FindEndOfCentralDirectory(Stream)) return R;
    R.Ok = Filtered ? Entries.ParseCentralDirectory(Stream, Keep) : Entries.ParseCentralDirectory(Stream);
    // Taken before the early return, so that a failed reading still carries its message for
    // comparison.
    R.Error = Zip.LastParseError();
    if (!R.Ok) return R;
    R.Overlapping = Entries.Overlapping();
    R.Count = Zip.CentralDirEntries();
    for (int I = 0; I < Entries.Count(); ++I) {
        const TTorvaEntriesEntry& E = Entries.Items(I);
        // The whole reading builds every entry, so the filter is applied afterwards to make both
        // lists comparable.
        if (!Filtered && !Keep(E.FileName())) continue;
        R.Entries.push_back(EntryLine(E));
    }
    return R;
}

// The lines of every entry as a visit of the directory gives them, after a reading that
// kept none; empty when either step fails.
std::vector<std::string> VisitDirectory(const std::string& Bytes) {
    TTorva Zip;
    TMemoryStream Stream{std::string(Bytes)};
    TTorvaEntries& Entries = Zip.Entries();
    std::vector<std::string> Lines;
    // The filter turns every name down, so the parse checks the directory but stores no entry. The
    // visit then has to read the records from the stream again.
    if (!Entries.FindEndOfCentralDirectory(Stream) ||
        !Entries.ParseCentralDirectory(Stream, [](std::string_view) { return false; }))
        return Lines;
    const bool Ok =
        Entries.VisitCentralDirectory(Stream, [&](const TTorvaEntriesEntry& E) { Lines.push_back(EntryLine(E)); });
    EXPECT_TRUE(Ok);
    // Visited entries are handed to the callback only and are not added to the list.
    EXPECT_EQ(Entries.Count(), 0);
    return Lines;
}

TEST(Parse, DirectoryReadForNamedEntriesAgreesWithTheWholeReading) {
    // Five records in the order a.txt, b/B.txt, b/, c.txt, a.txt; the indexes into localOffsets
    // below follow it. The name a.txt occurs twice on purpose, and both contents have five bytes,
    // so the two local entries are equally long.
    const auto Three = [](bool Zip64 = false) {
        Entry A{"a.txt", "alpha"}, B{"b/B.txt", "bravo bravo"}, C{"c.txt", "charlie"}, D{"b/", ""};
        A.comment = "first";
        B.method = 8;
        C.zip64 = Zip64;
        C.zip64Offset = Zip64;
        return std::vector<Entry>{A, B, D, C, Entry{"a.txt", "again"}};
    };
    // Overwrites four bytes, low byte first. The archive is taken by value, so Plain stays intact
    // for the next case.
    const auto Patched = [](zipbuilder::Archive A, size_t At, uint32_t Value) {
        for (int I = 0; I < 4; ++I) A.bytes[At + I] = static_cast<char>((Value >> (8 * I)) & 0xFF);
        return A.bytes;
    };
    const zipbuilder::Archive Plain = Build(Three());
    // Skips the first central record: 46 fixed bytes, 5 for the name "a.txt" and 5 for its comment
    // "first".
    const size_t Second = Plain.centralOffset + 46 + 5 + 5;  // the central record of "b/B.txt"
    const size_t Last = Plain.bytes.rfind(std::string("PK\x01\x02", 4));
    zipbuilder::Archive CutShort = Build(Three(true));
    // The pattern is the header of a Zip64 extra field: id 1, size 0x18 = 24, room for two sizes
    // and an offset. The explicit length 4 is needed because the literal contains zero bytes.
    // Searching from the back finds the copy in the central directory, and + 2 hits the low byte
    // of the size.
    CutShort.bytes[CutShort.bytes.rfind(std::string("\x01\x00\x18\x00", 4)) + 2] = 0x08;  // "c.txt": 8 of 24 bytes
    // The checks at the end of the test pick cases by index (3 to 8), so a new case belongs at the
    // end of the list.
    const struct {
        const char* Name;
        std::string Bytes;
    } Cases[] = {
        {"plain", Plain.bytes},
        {"data in front that the offsets do not count", "JUNK" + Plain.bytes},
        {"zip64 fields", Build(Three(true), "", "STUB").bytes},
        {"other records overlap", Patched(Plain, Second + 42, Plain.localOffsets[0])},
        {"a later record is damaged", Patched(Plain, Last, 0x12345678)},
        {"a later zip64 field is cut short", CutShort.bytes},
        {"a later record points into the directory", Patched(Plain, Last + 42, Plain.centralOffset)},
        // The first and the last record (of the same size) trade places: out of order, apart.
        {"records out of order",
         Patched(zipbuilder::Archive{Patched(Plain, Plain.centralOffset + 42, Plain.localOffsets[4])}, Last + 42,
                 Plain.localOffsets[0])},
        {"records out of order that overlap", Patched(Plain, Second + 42, Plain.localOffsets[3])},
    };
    // One name that matches twice, the one with Zip64 fields, one that differs from "b/B.txt" only
    // in case and so matches nothing, a folder, and one that does not exist.
    const std::vector<std::string> Names = {"a.txt", "c.txt", "B/b.txt", "b/", "none"};
    for (const auto& C : Cases) {
        for (const std::string& Name : Names) {
            const auto Keep = [&](std::string_view Stored) { return Stored == Name; };
            const TDirectoryReading Whole = ReadDirectory(C.Bytes, Keep, false);
            const TDirectoryReading Named = ReadDirectory(C.Bytes, Keep, true);
            SCOPED_TRACE(std::string(C.Name) + ", " + Name);
            EXPECT_EQ(Named.Ok, Whole.Ok);
            // Damage in a record the filter skips must be reported just the same, so the filtered
            // reading cannot stop at the names it wants.
            EXPECT_EQ(Named.Error, Whole.Error);
            EXPECT_EQ(Named.Overlapping, Whole.Overlapping);
            EXPECT_EQ(Named.Count, Whole.Count);
            EXPECT_EQ(Named.Entries, Whole.Entries);
        }
        // A visit of every record gives the entries the whole reading builds.
        const TDirectoryReading All = ReadDirectory(
            C.Bytes, [](std::string_view) { return true; }, false);
        // For the cases whose directory is refused, the visit must yield no lines at all.
        EXPECT_EQ(VisitDirectory(C.Bytes), All.Ok ? All.Entries : std::vector<std::string>()) << C.Name;
    }
    // The cases show what they claim.
    EXPECT_EQ(ReadDirectory(
                  Plain.bytes, [](std::string_view) { return true; }, true)
                  .Entries.size(),
              5u);
    // Both records called a.txt are kept; a filtered reading must not stop at the first match.
    EXPECT_EQ(ReadDirectory(
                  Plain.bytes, [](std::string_view N) { return N == "a.txt"; }, true)
                  .Entries.size(),
              2u);
    // Nothing is kept here, yet the overlap is seen: the verdict covers all records.
    EXPECT_TRUE(ReadDirectory(
                    Cases[3].Bytes, [](std::string_view) { return false; }, true)
                    .Overlapping);
    EXPECT_TRUE(ReadDirectory(
                    Cases[6].Bytes, [](std::string_view) { return false; }, true)
                    .Overlapping);
    // Records listed in another order than their data lies are no overlap as long as the ranges
    // stay apart.
    EXPECT_FALSE(ReadDirectory(
                     Cases[7].Bytes, [](std::string_view) { return false; }, true)
                     .Overlapping);
    EXPECT_TRUE(ReadDirectory(
                    Cases[8].Bytes, [](std::string_view) { return false; }, true)
                    .Overlapping);
    EXPECT_FALSE(ReadDirectory(
                     Cases[4].Bytes, [](std::string_view) { return false; }, true)
                     .Ok);
    // The message names c.txt although the filter turned that entry down.
    EXPECT_EQ(ReadDirectory(
                  Cases[5].Bytes, [](std::string_view) { return false; }, true)
                  .Error,
              "The Zip64 extra field of c.txt is cut short");
}

}  // namespace
