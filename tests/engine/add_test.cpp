// Adding entries: the records written, names, levels, replacement, events, progress, the two
// save methods, dates, attributes from the file search, and refusals.
#include "ArchiveCheck.h"
#include "EngineTestSupport.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <random>

using archivecheck::ExpectCollectionMatchesFile;
using archivecheck::ExpectHolds;
using archivecheck::StreamBytes;

using enginetest::RandomBytes;

namespace {

// Repeats a 45-character sentence until Size is reached, then cuts: Text(100) grows to 135 and is
// trimmed to 100. The result depends on Size alone, so a test can call it again for the expected
// data, and the repetition makes it compress well.
std::string Text(size_t Size) {
    std::string S;
    while (S.size() < Size) S += "The quick brown fox jumps over the lazy dog. ";
    S.resize(Size);
    return S;
}

// Reads two bytes, low byte first. The casts through uint8_t keep a byte of 0x80 or more from
// being sign-extended where char is signed. There is no bounds check, so At + 1 must lie inside B.
uint16_t U16At(const std::string& B, size_t At) {
    return static_cast<uint16_t>(static_cast<uint8_t>(B[At]) | static_cast<uint8_t>(B[At + 1]) << 8);
}
// The upper half is widened to uint32_t before the shift; left as a promoted int, a half of 0x8000
// or more would be shifted into the sign bit.
uint32_t U32At(const std::string& B, size_t At) { return U16At(B, At) | static_cast<uint32_t>(U16At(B, At + 2)) << 16; }

// Records the events of an archive in the order they fire. The handlers capture this, so the
// object has to stay in place for as long as the archive may still raise events.
struct Events {
    std::vector<int> Changes;
    std::vector<std::pair<int32_t, int32_t>> Progress;
    void Attach(TTorva& Zip) {
        Zip.OnZipChange = [this](TTorva&, int Code) { Changes.push_back(Code); };
        Zip.OnCompressFile = [this](TTorva&, int32_t Current, int32_t Total) { Progress.emplace_back(Current, Total); };
    }
};

// Sets just the name and the content; the method and the other fields stay at the builder's
// defaults.
zipbuilder::Entry Stored(const std::string& Name, const std::string& Content) {
    zipbuilder::Entry E;
    E.name = Name;
    E.content = Content;
    return E;
}

// The second is odd on purpose of the checks: DOS time counts in steps of two seconds and holds 30
// here, while the extended timestamp can hold 31.
const TDateTime May2004 = EncodeDateTime(2004, 5, 17, 13, 45, 31);

// Adds through the call that belongs to the archive's current save method, so one test body covers
// both. Source ends with this call, which means that reading the returned entry later has to work
// from the archive itself.
TTorvaEntriesEntry* Add(TTorva& Zip, const std::string& Name, const std::string& Data, TDateTime When = May2004,
                        uint16_t Attributes = 0x20) {
    TMemoryStream Source(Data);
    return Zip.SaveMethod() == FastSave ? Zip.Entries().AddStreamFast(Name, Attributes, Source, When)
                                        : Zip.Entries().AddStreamRebuild(Name, Attributes, Source, When);
}

// Each TEST_P on this fixture runs once per save method, with a new and still unopened Zip each
// time.
class AddTest : public ::testing::TestWithParam<TZipSaveMethod> {
protected:
    // The save method is set after opening and before any change. A failed ASSERT here leaves this
    // helper, not the test that called it.
    void Open(std::string Bytes = zipbuilder::EmptyArchive()) {
        enginetest::OpenMemory(Zip, std::move(Bytes));
        Zip.SetSaveMethod(GetParam());
        ASSERT_TRUE(Zip.IsZipFile());
    }
    // Returns a copy, so a snapshot taken before a change can be compared with the bytes after it.
    std::string Bytes() { return StreamBytes(*Zip.ZipStream()); }
    TTorva Zip;
};

}  // namespace

// The exact records of a new entry, in memory and on disk, and the rest of the archive.
TEST_P(AddTest, WritesTheStatedRecordsAtOffsetZeroOfAnEmptyArchive) {
    Open();
    const std::string Data = Text(5000);
    // The backslash in the given name has to come out as a slash. Attribute 0x21 is archive (0x20)
    // plus read-only (0x01), and the read-only bit is what leads to mode 0444 rather than a
    // writable one.
    TTorvaEntriesEntry* E = Add(Zip, "dir\\file.txt", Data, May2004, 0x21);
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->FileName(), "dir/file.txt");
    EXPECT_EQ(E->LocalOffset(), 0u);
    // Read-only: mode 0444 above the DOS attribute byte.
    EXPECT_EQ(E->ExternalAttributes(), 0100444u << 16 | 0x21u);
    EXPECT_EQ(E->Crc(), zipbuilder::Crc32(Data));
    EXPECT_EQ(E->UnpackedSize(), Data.size());
    EXPECT_FALSE(E->Encrypted());
    EXPECT_FALSE(E->IsDirectory());
    EXPECT_EQ(E->CompressionKind(), ctNormal);
    // 30 bytes of fixed header, 12 of name and 9 of extra field, then the packed data. Nothing
    // follows the data, in line with the flags being 0: no data descriptor is announced.
    EXPECT_EQ(E->LocalEntrySize(), 30 + 12 + 9 + E->PackedSize());
    // The extended timestamp: the modification time in UTC, May2004 read as local time.
    std::tm Local{};
    // std::tm counts years from 1900 and months from 0, so 4 is May. The -1 in tm_isdst lets
    // mktime find out whether summer time applied on that day.
    Local.tm_year = 2004 - 1900, Local.tm_mon = 4, Local.tm_mday = 17;
    Local.tm_hour = 13, Local.tm_min = 45, Local.tm_sec = 31, Local.tm_isdst = -1;
    // mktime uses the time zone of the machine running the test, so the expected value is worked
    // out here instead of being a constant that fits one zone.
    const auto Utc = static_cast<uint32_t>(std::mktime(&Local));
    // The length is passed because the literal contains a zero byte, where a plain C string would
    // end. These five bytes are the field's id, its data size of 5 and a flag byte; the loop adds
    // the four time bytes, lowest first, which makes 9.
    std::string Timestamp("\x55\x54\x05\x00\x01", 5);
    for (int Shift = 0; Shift < 32; Shift += 8) Timestamp += static_cast<char>(Utc >> Shift);
    EXPECT_EQ(E->UnixTime(), static_cast<int64_t>(Utc));
    EXPECT_TRUE(E->UnixMade());
    EXPECT_EQ(E->UnixMode(), 0100444u);

    const std::string B = Bytes();
    // Local header.
    EXPECT_EQ(U32At(B, 0), LocalFileSignature);
    EXPECT_EQ(U16At(B, 4), 20);  // version needed
    EXPECT_EQ(U16At(B, 6), 0);   // flags
    EXPECT_EQ(U16At(B, 8), 8);   // method
    EXPECT_EQ(U32At(B, 10), DateTimeToDos(May2004));
    EXPECT_EQ(U32At(B, 14), E->Crc());
    EXPECT_EQ(U32At(B, 18), E->PackedSize());
    EXPECT_EQ(U32At(B, 22), Data.size());
    EXPECT_EQ(U16At(B, 26), 12);
    EXPECT_EQ(U16At(B, 28), 9);
    EXPECT_EQ(B.substr(30, 12), "dir/file.txt");
    EXPECT_EQ(B.substr(42, 9), Timestamp);
    // The raw deflate data inflates to the source.
    EXPECT_EQ(archivecheck::Extracted(*E), Data);
    // Central header.
    const size_t C = 30 + 12 + 9 + E->PackedSize();
    // C is added up from the parts of the local record, so this match shows that the directory
    // begins right where the packed data ends.
    EXPECT_EQ(Zip.EndOfCentralDir().CentralDirOffset, C);
    EXPECT_EQ(U32At(B, C), CentralFileSignature);
    EXPECT_EQ(U16At(B, C + 4), 0x0314);  // made by Unix, version 2.0
    EXPECT_EQ(U16At(B, C + 6), 20);      // needed
    EXPECT_EQ(U16At(B, C + 8), 0);
    EXPECT_EQ(U16At(B, C + 10), 8);
    EXPECT_EQ(U32At(B, C + 12), DateTimeToDos(May2004));
    EXPECT_EQ(U16At(B, C + 30), 9);            // extra
    EXPECT_EQ(U16At(B, C + 32), 0);            // comment
    EXPECT_EQ(U16At(B, C + 34), 0);            // disk start
    EXPECT_EQ(U16At(B, C + 36), 0);            // internal attributes
    // Octal 0100444 is 0x8124, which fills the upper 16 bits; the DOS attribute byte 0x21 sits at
    // the bottom.
    EXPECT_EQ(U32At(B, C + 38), 0x81240021u);  // external attributes: mode 0100444, DOS 0x21
    EXPECT_EQ(U32At(B, C + 42), 0u);
    EXPECT_EQ(B.substr(C + 46 + 12, 9), Timestamp);
    // End record: counts 1, and nothing after it.
    const size_t End = C + 46 + 12 + 9;
    // The one central header takes 46 + 12 + 9 = 67 bytes, the same figure the end record must
    // give as the directory size below.
    EXPECT_EQ(Zip.EndOfCentralDirOffset(), End);
    EXPECT_EQ(U32At(B, End), EndOfCentralDirSignature);
    EXPECT_EQ(U16At(B, End + 8), 1);
    EXPECT_EQ(U16At(B, End + 10), 1);
    EXPECT_EQ(U32At(B, End + 12), 46u + 12 + 9);
    // An end record without a comment is 22 bytes long, so any stray byte left behind it would
    // show here.
    EXPECT_EQ(B.size(), End + 22);
    ExpectCollectionMatchesFile(Zip);
}

TEST_P(AddTest, EmptyDataIsStoredWithoutACompressEvent) {
    Open();
    Events Ev;
    Ev.Attach(Zip);
    TTorvaEntriesEntry* E = Add(Zip, "empty.txt", "");
    // Deflating nothing would still produce a few bytes; with method 0 the packed size can be 0,
    // as checked below.
    EXPECT_EQ(E->CentralRecord().Method, 0);
    EXPECT_EQ(E->LocalRecord().Method, 0);
    EXPECT_EQ(E->Crc(), 0u);
    EXPECT_EQ(E->PackedSize(), 0u);
    EXPECT_EQ(E->UnpackedSize(), 0u);
    // The kind describes the deflate level, so a stored entry has none to report.
    EXPECT_EQ(E->CompressionKind(), ctUnknown);
    EXPECT_EQ(E->LocalEntrySize(), 30u + 9 + 9);  // the name, the extended timestamp
    EXPECT_TRUE(Ev.Progress.empty());
    EXPECT_EQ(Ev.Changes, std::vector<int>{zcAdded});
    EXPECT_EQ(Zip.CurrentDataSize(), 0);
    ExpectHolds(Bytes(), {{"empty.txt", ""}});
}

// Every level deflates (method 8, even at ctNone), with flags 0 and kind ctNormal.
TEST_P(AddTest, EveryCompressionTypeGivesMethodEightFlagsZero) {
    Open();
    const std::string Data = Text(100);
    // The type is changed between adds to the same archive, so each add must pick up the setting
    // in force at that moment. The type's number goes into the name to keep one entry from
    // replacing another.
    for (TZipCompressionType Type : {ctNormal, ctMaximum, ctFast, ctSuperFast, ctNone}) {
        SCOPED_TRACE(Type);
        Zip.SetCompressionType(Type);
        TTorvaEntriesEntry* E = Add(Zip, "t" + std::to_string(Type) + ".txt", Data);
        EXPECT_EQ(E->CentralRecord().Method, 8);
        EXPECT_EQ(E->CentralRecord().Flags, 0);
        EXPECT_EQ(E->LocalRecord().Flags, 0);
        EXPECT_EQ(E->CompressionKind(), ctNormal);
        if (Type == ctNone) {
            EXPECT_GT(E->PackedSize(), Data.size());  // stored blocks inside deflate
        } else {
            // 100 characters hold the 45-character sentence twice and a bit more, enough
            // repetition for every real level to save space.
            EXPECT_LT(E->PackedSize(), Data.size());
        }
    }
    ExpectCollectionMatchesFile(Zip);
    // A second archive parses the written bytes, so the kinds and data checked here come from the
    // records and not from what the adding object remembers.
    TTorva Fresh;
    enginetest::OpenMemory(Fresh, Bytes());
    for (int i = 0; i < Fresh.Entries().Count(); ++i) {
        EXPECT_EQ(Fresh.Entries().Items(i).CompressionKind(), ctNormal);
        EXPECT_EQ(archivecheck::Extracted(Fresh.Entries().Items(i)), Data);
    }
}

TEST_P(AddTest, StoredNamesFollowTheNameRules) {
    // Relative is the StoreRelativePath setting. With it on, a name loses its drive, its server
    // and share, or its leading slash; with it off, a name also loses everything up to its last
    // backslash.
    struct Case {
        std::string Name;
        bool Relative;
        std::string Stored;
    };
    const std::vector<Case> Cases = {
        {"C:\\Data\\Readme.TXT", true, "Data/Readme.TXT"},
        {"C:\\Data\\Readme.TXT", false, "Readme.TXT"},
        {"\\\\server\\share\\dir\\a.txt", true, "dir/a.txt"},
        {"\\\\server\\share\\dir\\a.txt", false, "a.txt"},
        {"docs\\a.txt", true, "docs/a.txt"},
        {"docs\\a.txt", false, "a.txt"},
        {"docs/sub/a.txt", false, "docs/sub/a.txt"},  // a slash does not count for the short form
        {"C:x.txt", false, "x.txt"},
        {"/home/user/a.txt", true, "home/user/a.txt"},  // no absolute paths in an archive
    };
    Open();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name + (C.Relative ? " relative" : " short"));
        Zip.SetStoreRelativePath(C.Relative);
        EXPECT_EQ(Add(Zip, C.Name, "x")->FileName(), C.Stored);
        // Several cases give a.txt, and each later one replaces the one before, so the count falls
        // behind the number of cases. The new entry is last either way, which is why it is looked
        // up from the end.
        EXPECT_EQ(Zip.Entries().Items(Zip.Entries().Count() - 1).FileName(), C.Stored);
    }
    ExpectCollectionMatchesFile(Zip);
    // Names that leave nothing to store are refused before anything changes.
    const std::string Before = Bytes();
    for (const std::string Name : {"", "C:\\", "\\\\server\\share\\", "/"}) {
        Zip.SetStoreRelativePath(true);
        EXPECT_THROW(Add(Zip, Name, "x"), EZipError) << Name;
    }
    // The records hold the name length in 16 bits, so a name of 70000 bytes cannot be written; the
    // limit is 65535.
    EXPECT_THROW(Add(Zip, std::string(70000, 'n'), "x"), EZipError);
    // Comparing the whole archive shows that the refusals came before any byte was written or any
    // entry removed.
    EXPECT_EQ(Bytes(), Before);
}

TEST_P(AddTest, NonAsciiUtf8NamesGetTheUtf8Flag) {
    Open();
    // Flag 0x0800 marks a name as UTF-8. A lone FC byte and the overlong pair C0 AF are not valid
    // UTF-8, so those names go in unflagged. One literal below is split before "e.txt" because a
    // hex escape takes in all hex digits that follow, and e is one.
    const struct {
        std::string Name;
        uint16_t Flags;
    } Cases[] = {{"plain.txt", 0},
                 {"Gr\xC3\xBC\xC3\x9F"
                  "e.txt",
                  0x0800},
                 {"\xE6\x97\xA5\xE6\x9C\xAC.txt", 0x0800},
                 {"latin1-\xFC.txt", 0},
                 {"overlong-\xC0\xAF.txt", 0}};
    for (const auto& C : Cases) {
        TTorvaEntriesEntry* E = Add(Zip, C.Name, "data");
        EXPECT_EQ(E->CentralRecord().Flags, C.Flags) << C.Name;
        EXPECT_EQ(E->LocalRecord().Flags, C.Flags) << C.Name;
        EXPECT_EQ(E->CompressionKind(), ctNormal);
    }
    ExpectCollectionMatchesFile(Zip);
}

TEST_P(AddTest, ReplacingASameNamedEntryRemovesThenAdds) {
    // The old and the new name differ in case alone, so a match here needs a comparison that
    // ignores case.
    const auto Old = Stored("README.TXT", "old contents");
    Open(zipbuilder::Build({Old, Stored("other.txt", "other")}).bytes);
    Events Ev;
    Ev.Attach(Zip);
    TTorvaEntriesEntry* E = Add(Zip, "readme.txt", "new contents");
    EXPECT_EQ(Ev.Changes, (std::vector<int>{zcRemoved, zcAdded}));
    EXPECT_EQ(E->FileName(), "readme.txt");
    ASSERT_EQ(Zip.Entries().Count(), 2);
    // The replacement does not take over the old place: README.TXT was at index 0, other.txt moves
    // up to it, and the new entry goes to the end.
    EXPECT_EQ(&Zip.Entries().Items(1), E);
    ExpectHolds(Bytes(), {{"other.txt", "other"}, {"readme.txt", "new contents"}});
    ExpectCollectionMatchesFile(Zip);
}

TEST_P(AddTest, ReplacingTheOnlyEntryPutsTheNewOneAtOffsetZero) {
    Open(zipbuilder::Build({Stored("a.txt", Text(3000))}, "", "STUB-BYTES").bytes);
    TTorvaEntriesEntry* E = Add(Zip, "A.TXT", "replacement");
    // The ten bytes of prefix ahead of the first record go as well: once the last old entry is
    // removed, nothing is left that would keep the new record away from the start.
    EXPECT_EQ(E->LocalOffset(), 0u);
    EXPECT_EQ(Zip.Entries().Count(), 1);
    ExpectHolds(Bytes(), {{"A.TXT", "replacement"}});
    ExpectCollectionMatchesFile(Zip);
}

// Not parameterised and with no call to SetSaveMethod: Add uses the method a new TTorva starts
// with, and the figures below are those of an append.
TEST(AddFastSave, GrowsByTheNewRecordAndHeaderOnly) {
    for (const std::string Comment : {"", "line one\r\nline two\r\n"}) {
        TTorva Zip;
        auto Built = zipbuilder::Build({Stored("a.txt", "alpha"), Stored("b.txt", Text(900))}, Comment);
        enginetest::OpenMemory(Zip, Built.bytes);
        const size_t Before = Built.bytes.size();
        // The name has 13 bytes. The archive should grow by the 30 and 46 bytes of the two fixed
        // headers, 26 for the names and 18 for the timestamps: 120 bytes plus the packed data.
        TTorvaEntriesEntry* E = Add(Zip, "new/entry.bin", RandomBytes(3000, 7));
        const std::string After = StreamBytes(*Zip.ZipStream());
        // Two headers, the name and the extended timestamp in each.
        EXPECT_EQ(After.size(), Before + 76 + 2 * 13 + 2 * 9 + E->PackedSize());
        // The new local record starts where the old directory stood, so the directory is written
        // again behind it.
        EXPECT_EQ(E->LocalOffset(), Built.centralOffset);
        // Everything ahead of the old directory is untouched, and the comment is carried over.
        EXPECT_EQ(After.substr(0, Built.centralOffset), Built.bytes.substr(0, Built.centralOffset));
        EXPECT_EQ(Zip.EndOfCentralDir().CommentLength, Comment.size());
        EXPECT_EQ(After.substr(After.size() - Comment.size()), Comment);
        ExpectCollectionMatchesFile(Zip);
    }
}

// A stored comment that is not CR LF lines goes over byte for byte, on both paths.
TEST_P(AddTest, StoredCommentBytesAreKept) {
    // The explicit length of 7 keeps the zero byte and the d behind it. A comment treated as a C
    // string would be cut to 5 bytes, and one rewritten as lines would change its lone LF and CR.
    const std::string Comment = std::string("a\nb\rc\0d", 7);
    Open(zipbuilder::Build({Stored("a.txt", "alpha")}, Comment).bytes);
    Add(Zip, "b.txt", "beta");
    const std::string B = Bytes();
    EXPECT_EQ(Zip.EndOfCentralDir().CommentLength, Comment.size());
    EXPECT_EQ(B.substr(B.size() - Comment.size()), Comment);
    ExpectCollectionMatchesFile(Zip);
}

TEST_P(AddTest, LastModifiedIsExactUnderFastSaveAndEvenSecondsUnderRebuild) {
    Open();
    // A second and a half past the minute falls between two DOS steps. FastSave keeps 1.5 in the
    // entry, while after a rebuild the entry shows the DOS value, second 0.
    const TDateTime When = EncodeDateTime(2021, 3, 4, 10, 0, 1, 500);
    TTorvaEntriesEntry* E = Add(Zip, "t.txt", "x", When);
    if (GetParam() == FastSave)
        EXPECT_EQ(E->LastModified(), When);
    else
        EXPECT_EQ(E->LastModified(), EncodeDateTime(2021, 3, 4, 10, 0, 0));
    // The stored field is the same under both methods; they differ in what the entry object
    // reports.
    EXPECT_EQ(E->CentralRecord().DosDateTime, DateTimeToDos(When));
}

TEST_P(AddTest, DatesOutsideTheDosRangeAreClamped) {
    Open();
    // One date lies before the first DOS year and one after the last. The upper limit ends in 58
    // because seconds are stored halved, and 29 is the largest half that gives a real second.
    const struct {
        TDateTime When;
        TDateTime Stored;
    } Cases[] = {{EncodeDateTime(1970, 6, 1, 12, 0, 0), EncodeDateTime(1980, 1, 1, 0, 0, 0)},
                 {EncodeDateTime(2200, 1, 1, 0, 0, 0), EncodeDateTime(2107, 12, 31, 23, 59, 58)}};
    for (const auto& C : Cases) {
        TTorvaEntriesEntry* E = nullptr;
        // The date goes into the name so that the second case does not replace the first.
        ASSERT_NO_THROW(E = Add(Zip, "d" + std::to_string(C.When) + ".txt", "x", C.When));
        EXPECT_EQ(DosToDateTime(E->CentralRecord().DosDateTime), C.Stored);
        EXPECT_EQ(E->LastModified(), GetParam() == FastSave ? C.When : C.Stored);
    }
    ExpectCollectionMatchesFile(Zip);
}

// OnCompressFile: one call per full 65536-byte output buffer while the data is fed, none at
// the finish; Current rises and never passes Total.
TEST_P(AddTest, CompressProgressFollowsFullOutputBuffers) {
    Open();
    Events Ev;
    Ev.Attach(Zip);
    Add(Zip, "small.txt", Text(60000));  // compresses far below 65536 bytes
    EXPECT_TRUE(Ev.Progress.empty());

    const std::string Random = RandomBytes(200000, 3);  // compresses to about 200000 bytes
    TTorvaEntriesEntry* E = Add(Zip, "random.bin", Random);
    ASSERT_GE(Ev.Progress.size(), 1u);
    // 200000 / 65536 is a little over 3, so at most three buffers can fill up. The rest goes out
    // at the finish, which raises no event.
    EXPECT_LE(Ev.Progress.size(), 3u);
    EXPECT_LE(Ev.Progress.size(), (E->PackedSize() + 6) / 65536);
    int32_t Last = 0;
    for (auto [Current, Total] : Ev.Progress) {
        EXPECT_EQ(Total, 200000);
        // Last starts at 0, so this also demands that the first call reports some progress.
        EXPECT_GT(Current, Last);
        EXPECT_LE(Current, Total);
        Last = Current;
    }
    EXPECT_EQ(Zip.CurrentDataSize(), 200000);

    // Several read chunks: the cadence holds across them.
    Ev.Progress.clear();
    // 3 << 20 is 3145728, exactly 48 buffers of 65536, and random bytes do not shrink. About 48
    // calls are therefore expected; the lower bound lets two buffers go out at the finish without
    // a call.
    const std::string Large = RandomBytes(3 << 20, 4);
    E = Add(Zip, "large.bin", Large);
    EXPECT_LE(Ev.Progress.size(), (E->PackedSize() + 6) / 65536);
    EXPECT_GE(Ev.Progress.size(), (E->PackedSize() + 6) / 65536 - 2);
    Last = 0;
    for (auto [Current, Total] : Ev.Progress) {
        EXPECT_EQ(Total, 3 << 20);
        EXPECT_GT(Current, Last);
        EXPECT_LE(Current, Total);
        Last = Current;
    }
    ExpectHolds(Bytes(), {{"small.txt", Text(60000)}, {"random.bin", Random}, {"large.bin", Large}});
}

TEST_P(AddTest, RebuildKeepsTheReturnedEntryAndTheOthersValid) {
    Open(zipbuilder::Build({Stored("a.txt", "alpha"), Stored("b.txt", "beta")}, "", "0123456789").bytes);
    TTorvaEntriesEntry* A = &Zip.Entries().Items(0);
    TTorvaEntriesEntry* E = Add(Zip, "c.txt", Text(2000));
    // Addresses are compared, not contents: callers may hold entry pointers across an add, so the
    // entry objects must survive even when the whole archive is written anew.
    EXPECT_EQ(&Zip.Entries().Items(0), A);
    EXPECT_EQ(&Zip.Entries().Items(2), E);
    if (GetParam() == RebuildAll) {
        EXPECT_EQ(A->LocalOffset(), 0u);  // the stub is left behind
    }
    EXPECT_EQ(archivecheck::Extracted(*A), "alpha");
    EXPECT_EQ(archivecheck::Extracted(*E), Text(2000));
    ExpectCollectionMatchesFile(Zip);
    // A second add and a removal work from the state the first one left.
    Add(Zip, "d.txt", "delta");
    // This removes the entry A points to, so A is not used from here on.
    Zip.Entries().Remove(0);
    ExpectHolds(Bytes(), {{"b.txt", "beta"}, {"c.txt", Text(2000)}, {"d.txt", "delta"}});
    ExpectCollectionMatchesFile(Zip);
}

TEST_P(AddTest, BatchModeHoldsBackTheAddEvent) {
    enginetest::ScratchDir Dir;
    enginetest::WriteFile(Dir.File("one.txt"), "one");
    enginetest::WriteFile(Dir.File("two.txt"), Text(1000));
    Open();
    Events Ev;
    Ev.Attach(Zip);
    // A missing file is passed over and does not count as a failure, and two added files still
    // give one event.
    EXPECT_TRUE(Zip.Entries().AddFiles({Dir.File("one.txt"), Dir.File("missing.txt"), Dir.File("two.txt")}));
    EXPECT_EQ(Ev.Changes, std::vector<int>{zcAdded});
    EXPECT_FALSE(Zip.BatchMode());
    ASSERT_EQ(Zip.Entries().Count(), 2);

    Ev.Changes.clear();
    // The closing event does not depend on anything having been added.
    EXPECT_TRUE(Zip.Entries().AddFiles({}));
    EXPECT_EQ(Ev.Changes, std::vector<int>{zcAdded});

    // An error stops the batch: false, the event still fires once, earlier entries stay.
    Ev.Changes.clear();
    ::mkfifo(Dir.File("pipe").c_str(), 0600);
    EXPECT_FALSE(Zip.Entries().AddFiles({Dir.File("one.txt"), Dir.File("pipe"), Dir.File("two.txt")}));
    // one.txt was already in the archive and is replaced here, yet no zcRemoved appears: the batch
    // holds back the events of removals too.
    EXPECT_EQ(Ev.Changes, std::vector<int>{zcAdded});
    EXPECT_FALSE(Zip.BatchMode());
    ExpectCollectionMatchesFile(Zip);
}

TEST_P(AddTest, AddFileTakesAttributesAndTimeFromTheFile) {
    enginetest::ScratchDir Dir;
    const std::string Plain = Dir.File("plain.txt"), ReadOnly = Dir.File("locked.txt"), Hidden = Dir.File(".hidden");
    // The path is part of the content, so data stored under the wrong name would be noticed.
    for (const auto& P : {Plain, ReadOnly, Hidden}) enginetest::WriteFile(P, "content of " + P);
    ::chmod(ReadOnly.c_str(), 0444);
    Open();

    // A path that does not exist gives null, while the folder and the pipe further down exist but
    // cannot be read as files, and those throw.
    EXPECT_EQ(Zip.Entries().AddFile(Dir.File("nothing-here.txt")), nullptr);
    EXPECT_EQ(Zip.Entries().Count(), 0);

    // 0x20 is archive, 0x01 read-only and 0x02 hidden. Read-only follows from the file's mode,
    // hidden from the dot that starts its name.
    const struct {
        std::string Path;
        uint32_t Attributes;
    } Cases[] = {{Plain, 0x20}, {ReadOnly, 0x21}, {Hidden, 0x22}};
    for (const auto& C : Cases) {
        TTorvaEntriesEntry* E = Zip.Entries().AddFile(C.Path);
        ASSERT_NE(E, nullptr);
        struct stat St {};
        ::stat(C.Path.c_str(), &St);
        EXPECT_EQ(E->ExternalAttributes(), St.st_mode << 16 | C.Attributes) << C.Path;
        EXPECT_EQ(E->UnixTime(), St.st_mtime) << C.Path;
        EXPECT_EQ(E->FileName(), C.Path.substr(1));  // the full path less its leading "/"
        EXPECT_EQ(archivecheck::Extracted(*E), "content of " + C.Path);
    }
    // The time is the file's last write, local, in DOS form.
    struct stat St {};
    ::stat(Plain.c_str(), &St);
    std::tm Local{};
    ::localtime_r(&St.st_mtime, &Local);
    // Dividing by 2 and multiplying again drops an odd second, 31 to 30. This holds under FastSave
    // too, so AddFile hands over a time already in DOS steps; the full second lives on in the
    // timestamp checked through UnixTime above.
    const TDateTime Expected = EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                                              Local.tm_min, Local.tm_sec / 2 * 2);
    EXPECT_EQ(Zip.Entries().Items(0).LastModified(), Expected);

    // The two-argument form stores the new name.
    Zip.SetStoreRelativePath(true);
    EXPECT_EQ(Zip.Entries().AddFile(Plain, "docs\\a.txt")->FileName(), "docs/a.txt");
    Zip.SetStoreRelativePath(false);
    EXPECT_EQ(Zip.Entries().AddFile(Plain, "docs\\b.txt")->FileName(), "b.txt");

    // A folder, and a pipe (which would block a reader), are refused.
    EXPECT_THROW(Zip.Entries().AddFile(Dir.Path().string()), EFOpenError);
    ::mkfifo(Dir.File("pipe").c_str(), 0600);
    EXPECT_THROW(Zip.Entries().AddFile(Dir.File("pipe")), EFOpenError);
    ExpectCollectionMatchesFile(Zip);
}

// A link is followed unless StoreSymbolicLinks asks for the link itself (mode 0120777, its
// target as data); AddFolder stores a folder entry with the folder's mode and time; one
// batch does both as the single calls do.
TEST_P(AddTest, LinksAndFoldersAsTheyAreOnDisk) {
    enginetest::ScratchDir Dir;
    enginetest::WriteFile(Dir.File("target.txt"), "the target's data");
    // The target is given relative to the link's own folder. This very text, not a resolved path,
    // is what the entry holds once links are stored as links.
    ASSERT_EQ(::symlink("target.txt", Dir.File("link").c_str()), 0);
    ::mkdir(Dir.File("folder").c_str(), 0750);
    Open();
    // The short form cuts at backslashes and not at slashes, so names such as batch/kept below
    // stay whole.
    Zip.SetStoreRelativePath(false);

    TTorvaEntriesEntry* Followed = Zip.Entries().AddFile(Dir.File("link"), "followed");
    ASSERT_NE(Followed, nullptr);
    EXPECT_FALSE(Followed->IsSymbolicLink());
    EXPECT_EQ(archivecheck::Extracted(*Followed), "the target's data");

    Zip.SetStoreSymbolicLinks(true);
    TTorvaEntriesEntry* Kept = Zip.Entries().AddFile(Dir.File("link"), "kept");
    ASSERT_NE(Kept, nullptr);
    EXPECT_TRUE(Kept->IsSymbolicLink());
    // The mask 0170000 keeps the file type bits, and 0120000 is the type of a symbolic link.
    EXPECT_EQ(Kept->UnixMode() & 0170000, 0120000u);
    EXPECT_EQ(archivecheck::Extracted(*Kept), "target.txt");

    struct stat St {};
    ::stat(Dir.File("folder").c_str(), &St);
    TTorvaEntriesEntry* Folder = Zip.Entries().AddFolder(Dir.File("folder"), "folder");
    ASSERT_NE(Folder, nullptr);
    EXPECT_EQ(Folder->FileName(), "folder/");
    EXPECT_TRUE(Folder->IsDirectory());
    EXPECT_EQ(Folder->UnixMode(), St.st_mode);
    EXPECT_EQ(Folder->UnixTime(), St.st_mtime);
    // AddFolder answers with null for a path that is not a folder.
    EXPECT_EQ(Zip.Entries().AddFolder(Dir.File("target.txt"), "x"), nullptr);

    // The folder's name carries its closing slash here, whereas AddFolder above added it. The link
    // setting is still on and applies to the batch as well.
    const auto Batch = Zip.Entries().AddFileBatch(
        {{Dir.File("link"), "batch/kept"}, {Dir.File("folder"), "batch/folder/"}, {Dir.File("target.txt"), "batch/t"}});
    ASSERT_EQ(Batch.Error, "");
    ASSERT_EQ(Batch.Entries.size(), 3u);
    EXPECT_TRUE(Batch.Entries[0]->IsSymbolicLink());
    EXPECT_EQ(archivecheck::Extracted(*Batch.Entries[0]), "target.txt");
    EXPECT_TRUE(Batch.Entries[1]->IsDirectory());
    EXPECT_EQ(Batch.Entries[1]->UnixMode(), St.st_mode);
    // Equal extra fields mean that the batch recorded the same timestamp as the single call.
    EXPECT_EQ(Batch.Entries[1]->CentralRecord().Extra, Folder->CentralRecord().Extra);
    EXPECT_EQ(archivecheck::Extracted(*Batch.Entries[2]), "the target's data");
    ExpectCollectionMatchesFile(Zip);
}

// The archive added into itself: the source is read whole before the archive changes, so
// the entry holds the archive as it was.
TEST_P(AddTest, AddingTheArchiveToItselfStoresItsOldBytes) {
    enginetest::ScratchDir Dir;
    const std::string Path = Dir.File("self.zip");
    const std::string Before = zipbuilder::Build({Stored("a.txt", Text(5000))}, "c").bytes;
    enginetest::WriteFile(Path, Before);
    // Opened by path and not through the fixture's Open, because source and archive have to be the
    // same file on disk.
    Zip.Open(Path);
    Zip.SetSaveMethod(GetParam());
    TTorvaEntriesEntry* E = Zip.Entries().AddFile(Path, "self.zip");
    ASSERT_NE(E, nullptr);
    ExpectHolds(enginetest::ReadFile(Path), {{"a.txt", Text(5000)}, {"self.zip", Before}});
    ExpectCollectionMatchesFile(Zip);
}

TEST_P(AddTest, RefusesWithoutAnOpenArchive) {
    TMemoryStream Source(std::string("x"));
    // Both calls are made directly, since Add would choose one of them; Zip has not been opened in
    // this test.
    EXPECT_THROW(Zip.Entries().AddStreamFast("a", 0, Source, May2004), EZipError);
    EXPECT_THROW(Zip.Entries().AddStreamRebuild("a", 0, Source, May2004), EZipError);
}

// The 65535th entry fits the end record; the 65536th brings the Zip64 end records, and a
// removal that goes back to 65535 entries drops them again; a replacement keeps the count.
TEST_P(AddTest, EntriesPastTheFormatsCountTakeZip64EndRecords) {
    std::vector<zipbuilder::Entry> Many;
    Many.reserve(65535);
    char Name[16];
    for (int i = 0; i < 65535; ++i) {
        // Five padded digits give f00000 to f65534, all different, so no entry of the starting
        // archive shares a name.
        std::snprintf(Name, sizeof Name, "f%05d", i);
        Many.push_back(Stored(Name, ""));
    }
    Open(zipbuilder::Build(Many).bytes);
    ASSERT_EQ(Zip.Entries().Count(), 65535);
    EXPECT_FALSE(Zip.HasZip64End());

    Add(Zip, "one-more.txt", "x");
    EXPECT_EQ(Zip.Entries().Count(), 65536);
    EXPECT_TRUE(Zip.HasZip64End());
    // The 16-bit count cannot hold 65536, so it carries the marker 0xFFFF and the true count
    // stands in the Zip64 record.
    EXPECT_EQ(Zip.EndOfCentralDir().EntriesOnDisk, 0xFFFF);
    EXPECT_EQ(Zip.Zip64EndOfCentralDir().EntriesOnDisk, 65536u);
    ExpectCollectionMatchesFile(Zip);
    EXPECT_EQ(archivecheck::Extracted(Zip.Entries().Items(65535)), "x");

    // Matches f65534 without regard to case. The count drops to 65535 and returns to 65536 within
    // one add, one-more.txt moves down to index 65534, and the replacement takes index 65535.
    Add(Zip, "F65534", "replaced");
    EXPECT_EQ(Zip.Entries().Count(), 65536);
    EXPECT_EQ(archivecheck::Extracted(Zip.Entries().Items(65535)), "replaced");
    ExpectCollectionMatchesFile(Zip);

    Zip.Entries().Remove(0);
    EXPECT_EQ(Zip.Entries().Count(), 65535);
    EXPECT_FALSE(Zip.HasZip64End());
    // The same 0xFFFF as before, but now a real count; the absence of the Zip64 end records tells
    // the two apart.
    EXPECT_EQ(Zip.EndOfCentralDir().EntriesOnDisk, 65535);
    ExpectCollectionMatchesFile(Zip);
}

// An archive whose directory sits just below 4 GiB (a sparse file): adds carry it past 4 GiB
// with Zip64 end records and an offset in the Zip64 extra field; a removal brings it back.
TEST_P(AddTest, GrowsBeyondFourGiB) {
    enginetest::ScratchDir Dir;
    const std::string Path = Dir.File("big.zip");
    auto Small = zipbuilder::Build({Stored("a.txt", "alpha")});
    // 4096 bytes below 4 GiB: near enough for one modest entry to cross the line, and still a
    // value the 32-bit offset field can hold.
    const uint32_t CentralAt = 0xFFFFF000u;
    {
        // The block closes the file before the archive opens it by the same path.
        TFileStream F(Path, fmCreate);
        F.WriteBuffer(Small.bytes.data(), Small.centralOffset);  // the local record at 0
        // Moving past the end and writing there leaves a hole, so the file takes up little disk
        // space. The central header can be copied unchanged because its local record is still at
        // offset 0; the end record has to be built for the new position.
        F.SetPosition(CentralAt);
        std::string Tail = Small.bytes.substr(Small.centralOffset, Small.centralSize);
        Tail += zipbuilder::EndRecord(1, 1, Small.centralSize, CentralAt, "");
        F.WriteBuffer(Tail.data(), static_cast<int64_t>(Tail.size()));
    }
    Zip.Open(Path);
    Zip.SetSaveMethod(GetParam());
    ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
    // Random data does not shrink, so these 8000 bytes are sure to fill the 4096 left below 4 GiB
    // and push the directory beyond it.
    const std::string Big = RandomBytes(8000, 1);
    ASSERT_NE(Add(Zip, "big.bin", Big), nullptr);
    if (GetParam() == FastSave) {
        EXPECT_TRUE(Zip.HasZip64End());
        EXPECT_GT(Zip.CentralDirOffset(), 0xFFFFFFFFLL);
        // big.bin itself starts at 0xFFFFF000, still below the limit. It takes a second entry to
        // get a local record whose own offset needs more than 32 bits.
        ASSERT_NE(Add(Zip, "after.bin", "behind 4 GiB"), nullptr);
        EXPECT_GT(Zip.Entries().Items(2).LocalOffset(), 0xFFFFFFFFull);
        // The 32-bit field holds the marker, and LocalOffset gives the real position taken from
        // the Zip64 extra field.
        EXPECT_EQ(Zip.Entries().Items(2).CentralRecord().HeaderOffset, 0xFFFFFFFFu);
        ExpectCollectionMatchesFile(Zip);
        EXPECT_EQ(archivecheck::Extracted(Zip.Entries().Items(2)), "behind 4 GiB");
        Zip.Entries().Remove(0);  // the records past 4 GiB move down to the front
        // With a.txt gone, big.bin starts at 0 and after.bin directly behind it, so the hole is
        // gone too.
        EXPECT_EQ(Zip.Entries().Items(1).LocalOffset(), Zip.Entries().Items(0).LocalEntrySize());
    } else {
        // Rebuilt compactly, the same archive is small again.
        EXPECT_LT(Zip.ZipStream()->Size(), 20000);
        EXPECT_FALSE(Zip.HasZip64End());
    }
    ExpectCollectionMatchesFile(Zip);
    // The last entry differs because after.bin is added under FastSave alone; after a rebuild it
    // is still big.bin.
    EXPECT_EQ(archivecheck::Extracted(Zip.Entries().Items(Zip.Entries().Count() - 1)),
              GetParam() == FastSave ? "behind 4 GiB" : Big);
}

// The lambda turns the parameter into the end of the test's name, so a failure shows which save
// method it belongs to. A further method would need a name of its own here, as names within a
// suite must be unique.
INSTANTIATE_TEST_SUITE_P(BothMethods, AddTest, ::testing::Values(FastSave, RebuildAll),
                         [](const auto& Info) { return Info.param == FastSave ? "FastSave" : "RebuildAll"; });

namespace {

// An archive made by zip with README and readme: adding readme replaces readme, and only it.
// A name with no exact match (Readme) takes the first one that matches ignoring case. Never
// two entries of one name, never another entry's data lost.
TEST_P(AddTest, ReplaceTakesTheEntryOfExactlyThatName) {
    Open(zipbuilder::Build({Stored("README", "upper"), Stored("readme", "lower")}).bytes);
    Add(Zip, "readme", "new lower");
    ExpectHolds(Bytes(), {{"README", "upper"}, {"readme", "new lower"}});
    Add(Zip, "README", "new upper");
    ExpectHolds(Bytes(), {{"readme", "new lower"}, {"README", "new upper"}});
    Add(Zip, "Readme", "mixed");
    ExpectHolds(Bytes(), {{"README", "new upper"}, {"Readme", "mixed"}});
    ExpectCollectionMatchesFile(Zip);
}

// A single add is a batch of one: the same bytes, whichever the save method and the sync
// setting, for a new name, a replaced one and a case variant.
TEST(AddOne, SingleAddAndABatchOfOneWriteTheSameBytes) {
    enginetest::ScratchDir Dir;
    const std::string Source = Dir.File("doc.txt");
    enginetest::WriteFile(Source, Text(70000) + RandomBytes(3000, 4));
    const std::string Archive =
        zipbuilder::Build(
            {Stored("a.txt", "alpha"), Stored("doc.txt", Text(900)), Stored("z.bin", RandomBytes(5000, 5))}, "note")
            .bytes;
    for (const TZipSaveMethod Method : {FastSave, RebuildAll})
        for (const bool Sync : {false, true})
            for (const std::string Name : {"new/doc.txt", "doc.txt", "DOC.TXT"}) {
                SCOPED_TRACE(Name + (Method == FastSave ? ", FastSave" : ", RebuildAll") + (Sync ? ", sync" : ""));
                std::string Made[2];
                for (int Batch = 0; Batch < 2; ++Batch) {
                    const std::string Path = Dir.File("a" + std::to_string(Batch) + ".zip");
                    enginetest::WriteFile(Path, Archive);
                    TTorva Zip;
                    Zip.Open(Path);
                    Zip.SetSaveMethod(Method);
                    Zip.SetSyncWrites(Sync);
                    if (Batch)
                        ASSERT_EQ(Zip.Entries().AddFileBatch({{Source, Name}}).Error, "");
                    else
                        ASSERT_NE(Zip.Entries().AddFile(Source, Name), nullptr);
                    Zip.Close();
                    Made[Batch] = enginetest::ReadFile(Path);
                }
                EXPECT_EQ(Made[0].size(), Made[1].size());
                EXPECT_TRUE(Made[0] == Made[1]);
            }
}

}  // namespace
