// Renaming entries: both records take the new name, flag bit 11 follows it, a Unicode Path
// field naming the old name goes, data and everything else stay, the old records are closed
// up; refusals leave the archive byte for byte as it was.
#include "ArchiveCheck.h"
#include "EngineTestSupport.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

using archivecheck::Contents;
using archivecheck::ExpectCollectionMatchesFile;
using archivecheck::ExpectHolds;
using archivecheck::StreamBytes;
using enginetest::RandomBytes;

namespace {

// Builds one entry for the builder to write. Method 8 is deflate and 0 is stored; folders and
// records whose bytes must stand in the file as given pass 0.
zipbuilder::Entry Entry(const std::string& Name, const std::string& Content, uint16_t Method = 8) {
    zipbuilder::Entry E(Name, Content);
    E.method = Method;
    return E;
}

// An Info-ZIP Unicode Path field (0x7075) naming Stored as Utf8.
std::string UnicodePathField(const std::string& Stored, const std::string& Utf8) {
    zipbuilder::Bytes B;
    // The size counts what follows the 4-byte field head: a version byte, the 4-byte CRC and the
    // name. For "caf\xC3\xA9.txt", 9 bytes, it is 14, and the whole field takes 18 bytes. The CRC
    // is taken over the stored name, which ties the field to the name in the header: once that
    // name changes, the field no longer describes it.
    B.U16(0x7075).U16(static_cast<uint16_t>(5 + Utf8.size())).Raw(std::string(1, '\x01'));
    B.U32(zipbuilder::Crc32(Stored)).Raw(Utf8);
    return B.s;
}
// An extended timestamp field: kept by a rename.
const std::string TimeField = std::string("UT\x05\x00\x01\x10\x20\x30\x40", 9);

// Looks for the field's id as it lies in the file, low byte first: 0x7075 is the bytes 75 70. This
// is a plain search and not a walk over the fields, so those two bytes inside another field's data
// would count as well. TimeField does not contain them; extra data added to the cases must not
// either.
bool HasUnicodePath(const std::string& Extra) { return Extra.find(std::string("\x75\x70", 2)) != std::string::npos; }

// Every record follows the one before it from the first record on, and the directory the
// last one: the old records of the renamed entries are gone, no gap is left.
void ExpectNoGaps(TTorva& Zip) {
    // The collection's order need not be the order of the records in the file, so pointers to the
    // entries are sorted by offset before neighbours are compared.
    std::vector<const TTorvaEntriesEntry*> Sorted;
    for (int I = 0; I < Zip.Entries().Count(); ++I) Sorted.push_back(&Zip.Entries().Items(I));
    std::sort(Sorted.begin(), Sorted.end(), [](auto* A, auto* B) { return A->LocalOffset() < B->LocalOffset(); });
    // Starts at the first record's own offset and not at 0, so bytes ahead of the first record are
    // not reported as a gap. With no entries the directory is expected at 0.
    uint64_t Next = Sorted.empty() ? 0 : Sorted.front()->LocalOffset();
    for (const TTorvaEntriesEntry* E : Sorted) {
        EXPECT_EQ(E->LocalOffset(), Next) << E->FileName();
        // LocalEntrySize has to span the whole record, with header, name, extra, data and any
        // descriptor, or the next comparison fails although the file has no gap.
        Next = E->LocalOffset() + E->LocalEntrySize();
    }
    EXPECT_EQ(static_cast<uint64_t>(Zip.CentralDirOffset()), Next);
}

// The parameter is the save method, so each TEST_P below runs once for FastSave and once for
// RebuildAll and must give the same result in both.
class Rename : public ::testing::TestWithParam<TZipSaveMethod> {};

// One archive and one batch of renamings. The number in a renaming is the index into Entries.
// After and Utf8 list the entries in the same order as Entries, since a rename keeps an entry's
// place in the directory.
struct TCase {
    const char* Title;
    std::vector<zipbuilder::Entry> Entries;
    std::vector<TTorvaEntries::TRenaming> Renamings;
    Contents After;
    std::vector<bool> Utf8;  // flag bit 11 of each entry afterwards
};

std::vector<TCase> Cases() {
    // Big is random and hardly shrinks when deflated, while Text is one repeated letter and
    // shrinks to a few bytes. The cases so mix large and tiny records around the renamed one.
    const std::string Big = RandomBytes(300000, 1), Text(5000, 't');
    zipbuilder::Entry Unicode = Entry("caf\x82.txt", "coffee", 0);  // code page 437 bytes
    // The Unicode Path field comes first in the local record and last in the central one, so
    // taking it out is tried with the kept time field both behind it and ahead of it.
    Unicode.localExtra = UnicodePathField(Unicode.name, "caf\xC3\xA9.txt") + TimeField;
    Unicode.centralExtra = TimeField + UnicodePathField(Unicode.name, "caf\xC3\xA9.txt");
    zipbuilder::Entry Described = Entry("described.bin", Big);
    // The descriptor lies behind the data, so a rename that carried over just header and data
    // would lose it and leave the next record in the wrong place.
    Described.descriptor = zipbuilder::Descriptor::Signed;
    zipbuilder::Entry Wide = Entry("wide.txt", Text);
    // Puts the sizes into the 0x0001 extra field although 5000 bytes would fit the 32-bit fields.
    // A rename that rebuilt the extra data without that field would lose them.
    Wide.zip64 = true;
    zipbuilder::Entry Commented = Entry("noted.txt", "with a comment");
    Commented.comment = "an entry comment";
    return {
        {"a longer name, in the middle",
         {Entry("a.txt", "alpha"), Entry("b.bin", Big), Entry("c.txt", Text)},
         {{1, "folder/a much longer name.bin"}},
         {{"a.txt", "alpha"}, {"folder/a much longer name.bin", Big}, {"c.txt", Text}},
         {false, false, false}},
        {"a shorter name, the first entry",
         {Entry("first entry with a long name.txt", "alpha"), Entry("b.bin", Big)},
         {{0, "f"}},
         {{"f", "alpha"}, {"b.bin", Big}},
         {false, false}},
        {"only the letter case, README to readme",
         {Entry("README", "read me"), Entry("other.txt", Text)},
         {{0, "readme"}},
         {{"readme", "read me"}, {"other.txt", Text}},
         {false, false}},
        {"a UTF-8 name sets bit 11; an ASCII one clears it",
         {Entry("plain.txt", "p"), Entry("\xC3\xBC"
                                         "ber.txt",
                                         "u")},
         {{0, "\xC3\xA4rger.txt"}, {1, "ueber.txt"}},
         {{"\xC3\xA4rger.txt", "p"}, {"ueber.txt", "u"}},
         {true, false}},
        {"a Unicode Path field leaves both records, other fields stay",
         {Unicode, Entry("z.txt", "z")},
         {{0, "caf\xC3\xA9-2.txt"}},
         {{"caf\xC3\xA9-2.txt", "coffee"}, {"z.txt", "z"}},
         {true, false}},
        {"a data descriptor, a Zip64 form and a comment go along",
         {Described, Wide, Commented, Entry("last.txt", "last")},
         {{0, "d/described.bin"}, {1, "w/wide.txt"}, {2, "n/noted.txt"}},
         {{"d/described.bin", Big}, {"w/wide.txt", Text}, {"n/noted.txt", "with a comment"}, {"last.txt", "last"}},
         {false, false, false, false}},
        {"two names swapped in one change",
         {Entry("one", "1"), Entry("two", "2")},
         {{0, "two"}, {1, "one"}},
         {{"two", "1"}, {"one", "2"}},
         {false, false}},
        {"a folder and everything in it",
         {Entry("docs/", "", 0), Entry("docs/a.txt", "a"), Entry("top.txt", Text), Entry("docs/sub/b.bin", Big)},
         {{0, "papers/"}, {1, "papers/a.txt"}, {3, "papers/sub/b.bin"}},
         {{"papers/", ""}, {"papers/a.txt", "a"}, {"top.txt", Text}, {"papers/sub/b.bin", Big}},
         {false, false, false, false}},
    };
}

// Runs each case in memory, then checks the result twice: the collection that did the rename
// against its own stream, and a second archive object that knows nothing but the bytes written.
TEST_P(Rename, BothRecordsTakeTheNewNameAndNothingElseChanges) {
    for (const TCase& C : Cases()) {
        SCOPED_TRACE(C.Title);
        TTorva Zip;
        enginetest::OpenMemory(Zip, zipbuilder::Build(C.Entries, "archive comment").bytes);
        ASSERT_TRUE(Zip.IsZipFile());
        Zip.SetSaveMethod(GetParam());
        // Taken before the rename and looked up by index afterwards, which works because the
        // directory's order does not change.
        std::vector<std::pair<uint32_t, uint32_t>> Before;  // CRC-32 and external attributes
        for (int I = 0; I < Zip.Entries().Count(); ++I)
            Before.emplace_back(Zip.Entries().Items(I).Crc(), Zip.Entries().Items(I).CentralRecord().DosDateTime);
        std::vector<int> Events;
        // Set after the archive is opened, so that what is recorded comes from the rename alone.
        Zip.OnZipChange = [&](TTorva&, int Code) { Events.push_back(Code); };

        Zip.Entries().RenameBatch(C.Renamings);

        // A batch fires one event however many entries it renames; the folder case changes three
        // names and still expects a single zcRenamed.
        EXPECT_EQ(Events, (std::vector<int>{zcRenamed}));
        const std::string Bytes = StreamBytes(*Zip.ZipStream());
        ExpectHolds(Bytes, C.After);
        ExpectCollectionMatchesFile(Zip);
        ExpectNoGaps(Zip);
        // Parsed anew from the bytes, so the checks below cannot pass on values that were merely
        // updated in memory.
        TTorva Fresh;
        enginetest::OpenMemory(Fresh, Bytes);
        EXPECT_EQ(Fresh.Comment(), TStringList{"archive comment"});
        for (int I = 0; I < Fresh.Entries().Count(); ++I) {
            const TTorvaEntriesEntry& E = Fresh.Entries().Items(I);
            SCOPED_TRACE(E.FileName());
            EXPECT_EQ((E.CentralRecord().Flags & 0x0800) != 0, C.Utf8[static_cast<size_t>(I)]);
            // The two records of an entry must agree on bit 11, or a reader that goes by the local
            // header would decode the name differently from one that goes by the directory.
            EXPECT_EQ(E.CentralRecord().Flags & 0x0800, E.LocalRecord().Flags & 0x0800);
            EXPECT_FALSE(HasUnicodePath(E.CentralRecord().Extra));
            EXPECT_FALSE(HasUnicodePath(E.LocalRecord().Extra));
            EXPECT_EQ(E.UnicodePath(), "");
            EXPECT_EQ(E.Crc(), Before[static_cast<size_t>(I)].first);
            // The second value of the pair is the DOS date and time read from the central record.
            EXPECT_EQ(E.CentralRecord().DosDateTime, Before[static_cast<size_t>(I)].second);
            // Cases are recognised by the name before the rename, since C.Entries still holds the
            // old names.
            if (C.Entries[static_cast<size_t>(I)].name == "caf\x82.txt") {
                EXPECT_NE(E.CentralRecord().Extra.find(TimeField), std::string::npos);
                EXPECT_NE(E.LocalRecord().Extra.find(TimeField), std::string::npos);
            }
            if (C.Entries[static_cast<size_t>(I)].name == "noted.txt") EXPECT_EQ(E.Comment(), "an entry comment");
        }
    }
}

// A name that refuses: the archive stays byte for byte as it was, the collection too, and no
// event fires.
TEST_P(Rename, RefusedNamesChangeNothing) {
    // The renamings below use these indexes: 0 README, 1 readme, 2 docs/, 3 docs/a.txt, 4
    // notes.txt, 5 x. README and readme may stand side by side in an archive that is opened; it is
    // a rename that may not create such a pair.
    const std::vector<zipbuilder::Entry> Entries = {Entry("README", "upper"), Entry("readme", "lower"),
                                                    Entry("docs/", "", 0),    Entry("docs/a.txt", "a"),
                                                    Entry("notes.txt", "n"),  Entry("x", "x")};
    // Reason is a part of the expected message, so each name must be refused for its own cause and
    // not by some other check. Renaming entry 1 to "Readme" clashes with entry 0, not with its own
    // old name. "n1" and "N1" clash with no existing entry, just with each other. The name of
    // 70000 bytes does not fit the 16-bit length field of a record.
    const struct {
        std::vector<TTorvaEntries::TRenaming> Renamings;
        const char* Reason;
    } Refused[] = {
        {{{4, "README"}}, "an entry of that name exists"},
        {{{4, "ReadMe"}}, "has that name in other letter case"},
        {{{1, "README"}}, "an entry of that name exists"},
        {{{1, "Readme"}}, "has that name in other letter case"},
        {{{4, "n1"}, {5, "N1"}}, "would take that name too"},
        {{{4, "docs"}}, "a folder of that name exists"},
        {{{4, "DOCS"}}, "a folder of that name exists"},
        {{{2, "x/"}}, "a file of that name exists"},
        {{{4, "../notes.txt"}}, "\"..\" part"},
        {{{4, "a/./b"}}, "\".\" or \"..\" part"},
        {{{4, "/etc/notes.txt"}}, "absolute"},
        {{{4, "\\notes.txt"}}, "absolute"},
        {{{4, "C:notes.txt"}}, "absolute"},
        {{{4, ""}}, "empty"},
        {{{4, "a//b"}}, "an empty part"},
        {{{4, std::string("no\0te", 5)}}, "NUL"},
        {{{4, std::string(70000, 'n')}}, "longer than 65535"},
        {{{4, "notes/"}}, "a file's name cannot end"},
        {{{2, "papers"}}, "a folder's name ends in"},
        {{{4, "a"}, {4, "b"}}, "twice"},
    };
    const std::string Archive = zipbuilder::Build(Entries, "c").bytes;
    for (const auto& R : Refused) {
        SCOPED_TRACE(R.Reason);
        // A new object and a freshly opened archive for each case, so that one refusal cannot
        // influence the next.
        TTorva Zip;
        enginetest::OpenMemory(Zip, Archive);
        Zip.SetSaveMethod(GetParam());
        int Events = 0;
        Zip.OnZipChange = [&](TTorva&, int) { ++Events; };
        // The exception is caught by hand because its text is compared too; any other exception
        // type escapes and fails the test.
        try {
            Zip.Entries().RenameBatch(R.Renamings);
            ADD_FAILURE() << "not refused";
        } catch (const EZipError& Error) {
            EXPECT_NE(std::string(Error.what()).find(R.Reason), std::string::npos) << Error.what();
        }
        EXPECT_EQ(StreamBytes(*Zip.ZipStream()), Archive);
        EXPECT_EQ(Events, 0);
        for (int I = 0; I < Zip.Entries().Count(); ++I)
            EXPECT_EQ(Zip.Entries().Items(I).FileName(), Entries[static_cast<size_t>(I)].name);
    }
    TTorva Zip;
    enginetest::OpenMemory(Zip, Archive);
    // The valid indexes run from 0 to 5, so 6 is the first one past the end. It is reported as a
    // list error, not as a refused name.
    EXPECT_THROW(Zip.Entries().Rename(6, "seven"), EListError);
    // The same name again is no change: nothing is written.
    Zip.Entries().Rename(4, "notes.txt");
    // Covers both calls above: neither the bad index nor the unchanged name may have touched the
    // archive.
    EXPECT_EQ(StreamBytes(*Zip.ZipStream()), Archive);
}

// A rename in an archive opened with its local headers deferred, and in a file, whose writes
// go through the kernel's copies.
TEST_P(Rename, ArchiveFileWithDeferredHeaders) {
    enginetest::ScratchDir Dir;
    // 2 MiB of random bytes, stored below with method 0, so the renamed record really takes that
    // much of the file.
    const std::string Big = RandomBytes(2 << 20, 4);
    const std::string Path = Dir.File("a.zip");
    enginetest::WriteFile(Path, zipbuilder::Build({Entry("big.bin", Big, 0), Entry("small.txt", "small")}).bytes);
    TTorva Zip;
    // Set before Open, because opening is when the local headers would otherwise be read.
    Zip.SetDeferLocalHeaders(true);
    Zip.Open(Path);
    Zip.SetSaveMethod(GetParam());
    // The new name is 8 bytes longer than the old one, so the record cannot simply be rewritten in
    // place: it would run into the record of small.txt.
    Zip.Entries().Rename(0, "renamed/big.bin");
    // Read from the disk while Zip is still open, so the rename must have brought its writes to
    // the file by the time it returns.
    ExpectHolds(enginetest::ReadFile(Path), {{"renamed/big.bin", Big}, {"small.txt", "small"}});
    ExpectCollectionMatchesFile(Zip);
    ExpectNoGaps(Zip);
}

// A record the directory names without its local header: new records cannot go where the
// directory begins (that record's size is not known), so the renamed record goes behind the
// old end of the file, and the rename is made all the same.
TEST_P(Rename, BehindTheOldEndWhenARecordHasNoLocalHeader) {
    zipbuilder::Entry Broken = Entry("broken.txt", "no header", 0);
    // The directory still lists the entry, but no local header signature is found at the offset it
    // names.
    Broken.omitLocalSignature = true;
    TTorva Zip;
    enginetest::OpenMemory(Zip, zipbuilder::Build({Broken, Entry("b.txt", "beta")}, "c").bytes);
    Zip.SetSaveMethod(GetParam());
    Zip.Entries().Rename(1, "renamed/b.txt");
    TTorva Fresh;
    enginetest::OpenMemory(Fresh, StreamBytes(*Zip.ZipStream()));
    ASSERT_TRUE(Fresh.IsZipFile());
    // Checked with ASSERT because Items(1) below needs both entries to be there.
    ASSERT_EQ(Fresh.Entries().Count(), 2);
    TTorvaEntriesEntry& Renamed = Fresh.Entries().Items(1);
    EXPECT_EQ(Renamed.FileName(), "renamed/b.txt");
    EXPECT_EQ(enginetest::Extract(Renamed), "beta");
    // An empty result means that the local header carries the same name as the directory.
    EXPECT_EQ(LocalNameMismatch(*Fresh.ZipStream(), Renamed), "");
    EXPECT_EQ(Fresh.Entries().Items(0).FileName(), "broken.txt");
    // ExpectNoGaps is left out here: it adds up record sizes, and that of broken.txt is not known.
    ExpectCollectionMatchesFile(Zip);
}

// The function turns the parameter into the last part of the test's name, so a failure shows which
// save method was in use.
INSTANTIATE_TEST_SUITE_P(BothMethods, Rename, ::testing::Values(FastSave, RebuildAll),
                         [](const auto& Info) { return Info.param == FastSave ? "FastSave" : "RebuildAll"; });

}  // namespace
