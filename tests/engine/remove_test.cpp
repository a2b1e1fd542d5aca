// Removing entries: compaction in place, the rebuild path, batches and their events, the
// index list order, and archives whose layout is not the usual one.
#include "ArchiveCheck.h"
#include "EngineTestSupport.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

using archivecheck::ExpectCollectionMatchesFile;
using archivecheck::ExpectHolds;
using archivecheck::StreamBytes;

namespace {

zipbuilder::Entry Stored(const std::string& Name, const std::string& Content) {
    zipbuilder::Entry E;
    E.name = Name;
    E.content = Content;
    return E;
}

uint32_t U32At(const std::string& B, size_t At) {
    uint32_t V = 0;
    for (int i = 3; i >= 0; --i) V = V << 8 | static_cast<uint8_t>(B[At + static_cast<size_t>(i)]);
    return V;
}

void PutU32(std::string& B, size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i) B[At + static_cast<size_t>(i)] = static_cast<char>(V >> (8 * i));
}

// An archive laid out by hand: Gaps[i] bytes of filler before local record i, and the
// central directory listing the entries in DirectoryOrder.
std::string Layout(const std::vector<zipbuilder::Entry>& Entries, const std::vector<size_t>& Gaps,
                   const std::vector<size_t>& DirectoryOrder, const std::string& Comment = "") {
    std::string Out;
    std::vector<std::string> Headers(Entries.size());
    for (size_t i = 0; i < Entries.size(); ++i) {
        const auto One = zipbuilder::Build({Entries[i]});
        Out += std::string(Gaps[i], '\xEE');
        Headers[i] = One.bytes.substr(One.centralOffset, One.centralSize);
        PutU32(Headers[i], 42, static_cast<uint32_t>(Out.size()));
        Out += One.bytes.substr(0, One.centralOffset);
    }
    const size_t Central = Out.size();
    for (size_t i : DirectoryOrder) Out += Headers[i];
    const auto Count = static_cast<uint16_t>(DirectoryOrder.size());
    Out += zipbuilder::EndRecord(Count, Count, static_cast<uint32_t>(Out.size() - Central),
                                 static_cast<uint32_t>(Central), Comment);
    return Out;
}

struct Recorder {
    std::vector<int> Changes;
    void Attach(TTorva& Zip) {
        Zip.OnZipChange = [this](TTorva&, int Code) { Changes.push_back(Code); };
    }
};

class RemoveTest : public ::testing::TestWithParam<TZipSaveMethod> {
protected:
    void Open(std::string Bytes) {
        enginetest::OpenMemory(Zip, std::move(Bytes));
        Zip.SetSaveMethod(GetParam());
        ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
    }
    std::string Bytes() { return StreamBytes(*Zip.ZipStream()); }
    TTorva Zip;
};

// Local records of 100, 200 and 300 bytes at offsets 0, 100 and 300.
std::vector<zipbuilder::Entry> ThreeRecords() {
    return {Stored("a", std::string(69, 'a')), Stored("b", std::string(169, 'b')), Stored("c", std::string(269, 'c'))};
}

}  // namespace

TEST(RemoveCompaction, ClosesTheGapOfTheFirstOfThreeRecords) {
    TTorva Zip;
    const auto Built = zipbuilder::Build(ThreeRecords());
    ASSERT_EQ(Built.localOffsets, (std::vector<uint32_t>{0, 100, 300}));
    enginetest::OpenMemory(Zip, Built.bytes);
    TTorvaEntriesEntry* B = &Zip.Entries().Items(1);
    Recorder Events;
    Events.Attach(Zip);

    Zip.Entries().Remove(0);
    EXPECT_EQ(Events.Changes, std::vector<int>{zcRemoved});
    ASSERT_EQ(Zip.Entries().Count(), 2);
    EXPECT_EQ(&Zip.Entries().Items(0), B);  // compaction keeps the entry objects
    EXPECT_EQ(Zip.Entries().Items(0).LocalOffset(), 0u);
    EXPECT_EQ(Zip.Entries().Items(1).LocalOffset(), 200u);
    EXPECT_EQ(Zip.EndOfCentralDir().CentralDirOffset, 500u);
    EXPECT_EQ(Zip.EndOfCentralDir().EntriesOnDisk, 2);
    EXPECT_EQ(Zip.EndOfCentralDir().EntriesTotal, 2);
    const std::string After = StreamBytes(*Zip.ZipStream());
    EXPECT_EQ(After.size(), Built.bytes.size() - 100 - (46 + 1));
    EXPECT_EQ(U32At(After, Zip.EndOfCentralDirOffset() + 16), 500u);
    ExpectHolds(After, {{"b", std::string(169, 'b')}, {"c", std::string(269, 'c')}});
    ExpectCollectionMatchesFile(Zip);
}

TEST(RemoveCompaction, RemovingTheLastRecordMovesNothing) {
    TTorva Zip;
    const auto Built = zipbuilder::Build(ThreeRecords(), "note\r\n");
    enginetest::OpenMemory(Zip, Built.bytes);
    Zip.Entries().Remove(2);
    const std::string After = StreamBytes(*Zip.ZipStream());
    EXPECT_EQ(Zip.EndOfCentralDir().CentralDirOffset, 300u);
    EXPECT_EQ(After.substr(0, 300), Built.bytes.substr(0, 300));
    EXPECT_EQ(After.substr(After.size() - 6), "note\r\n");
    ExpectHolds(After, {{"a", std::string(69, 'a')}, {"b", std::string(169, 'b')}});
    ExpectCollectionMatchesFile(Zip);
}

TEST(RemoveCompaction, GapsBehindTheRemovedRecordGoGapsAheadStay) {
    TTorva Zip;
    const auto Entries = ThreeRecords();
    enginetest::OpenMemory(Zip, Layout(Entries, {0, 50, 50}, {0, 1, 2}));
    ASSERT_EQ(Zip.Entries().Items(1).LocalOffset(), 150u);
    ASSERT_EQ(Zip.Entries().Items(2).LocalOffset(), 400u);
    Zip.Entries().Remove(1);
    EXPECT_EQ(Zip.Entries().Items(0).LocalOffset(), 0u);
    EXPECT_EQ(Zip.Entries().Items(1).LocalOffset(), 150u);  // the gap ahead (100..150) remains
    EXPECT_EQ(Zip.EndOfCentralDir().CentralDirOffset, 450u);
    const std::string After = StreamBytes(*Zip.ZipStream());
    EXPECT_EQ(After.substr(100, 50), std::string(50, '\xEE'));
    ExpectHolds(After, {{"a", Entries[0].content}, {"c", Entries[2].content}});
    ExpectCollectionMatchesFile(Zip);
}

// A directory that lists the records out of file order: they move in ascending order of
// their offsets, so none is overwritten before it has moved.
TEST(RemoveCompaction, MovesRecordsInFileOrderWhateverTheDirectoryOrder) {
    std::vector<zipbuilder::Entry> Entries;
    for (int i = 0; i < 5; ++i) Entries.push_back(Stored("e" + std::to_string(i), std::string(300 + 150 * i, 'p' + i)));
    for (size_t Removed : {0, 2}) {
        SCOPED_TRACE(Removed);
        TTorva Zip;
        enginetest::OpenMemory(Zip, Layout(Entries, {0, 0, 0, 0, 0}, {4, 2, 0, 3, 1}));
        const int Index = Zip.Entries().IndexOf("e" + std::to_string(Removed));
        Zip.Entries().Remove(Index);
        archivecheck::Contents Expected;
        for (size_t i : {4, 2, 0, 3, 1})
            if (i != Removed) Expected.emplace_back(Entries[i].name, Entries[i].content);
        ExpectHolds(StreamBytes(*Zip.ZipStream()), Expected);
        ExpectCollectionMatchesFile(Zip);
    }
}

// Records with data descriptors, the 12-byte and the signed 16-byte form, move whole.
TEST(RemoveCompaction, MovesRecordsWithDataDescriptors) {
    auto Plain = Stored("first.txt", std::string(500, 'f'));
    auto Unsigned = Stored("unsigned.txt", std::string(3000, 'u'));
    Unsigned.method = 8;
    Unsigned.descriptor = zipbuilder::Descriptor::Unsigned;
    auto Signed = Stored("signed.txt", std::string(2000, 's'));
    Signed.descriptor = zipbuilder::Descriptor::Signed;
    TTorva Zip;
    enginetest::OpenMemory(Zip, zipbuilder::Build({Plain, Unsigned, Signed}).bytes);
    Zip.Entries().Remove(0);
    ExpectHolds(StreamBytes(*Zip.ZipStream()), {{"unsigned.txt", Unsigned.content}, {"signed.txt", Signed.content}});
    ExpectCollectionMatchesFile(Zip);
}

// Two directory records sharing one local record cannot be compacted byte-wise: such an
// archive is rebuilt instead, which copies each entry on its own.
// Two entries sharing one local record: the layout of an overlap bomb, whose rewrite would
// write the shared data out once per entry. Neither a removal nor an add touches it.
TEST(RemoveCompaction, OverlappingRecordsAreRefused) {
    auto Entries = ThreeRecords();
    Entries[1].content = Entries[0].content;  // same data, so the directory record of "b" fits the record of "a"
    std::string Bytes = Layout(Entries, {0, 0, 0}, {0, 1, 2});
    TTorva Probe;
    enginetest::OpenMemory(Probe, Bytes);
    const uint32_t Central = Probe.EndOfCentralDir().CentralDirOffset;
    PutU32(Bytes, Central + 46 + 1 + 42, 0);  // entry "b" now points at the record of "a"
    Probe.Close();

    TTorva Zip;
    enginetest::OpenMemory(Zip, Bytes);
    EXPECT_TRUE(Zip.Entries().Overlapping());
    EXPECT_THROW(Zip.Entries().Remove(2), EZipError);
    TMemoryStream Source(std::string("new"));
    EXPECT_THROW(Zip.Entries().AddStreamFast("n.txt", 0x20, Source, EncodeDateTime(2020, 1, 1, 0, 0, 0)), EZipError);
    EXPECT_EQ(StreamBytes(*Zip.ZipStream()), Bytes);
    EXPECT_EQ(Zip.Entries().Count(), 3) << "still listed";
    TMemoryStream Out;
    EXPECT_THROW(Zip.Entries().Items(0).ExtractToStream(Out), EZipError);
    EXPECT_THROW(Zip.SaveToStream(Out), EZipError);
}

TEST_P(RemoveTest, RemovingTheOnlyEntryLeavesTheEndRecordAndComment) {
    Open(zipbuilder::Build({Stored("only.txt", "data")}, "kept\r\n", "STUB").bytes);
    Recorder Events;
    Events.Attach(Zip);
    Zip.Entries().Remove(0);
    EXPECT_EQ(Events.Changes, std::vector<int>{zcRemoved});
    EXPECT_TRUE(Zip.IsZipFile());
    EXPECT_EQ(Zip.Entries().Count(), 0);
    EXPECT_EQ(Bytes(), zipbuilder::EmptyArchive("kept\r\n"));
    EXPECT_EQ(Zip.EndOfCentralDirOffset(), 0u);
    EXPECT_EQ(Zip.Comment(), TStringList{"kept"});
}

TEST_P(RemoveTest, RebuildReplacesEveryEntryObjectUnmarked) {
    Open(zipbuilder::Build(ThreeRecords(), "", std::string(100, 'S')).bytes);
    for (int i = 0; i < 3; ++i) Zip.Entries().Items(i).SetMarked(true);
    Zip.Entries().Remove(1);
    ASSERT_EQ(Zip.Entries().Count(), 2);
    if (GetParam() == RebuildAll) {
        EXPECT_FALSE(Zip.Entries().Items(0).Marked());
        EXPECT_FALSE(Zip.Entries().Items(1).Marked());
        EXPECT_EQ(Zip.Entries().Items(0).LocalOffset(), 0u);  // the leading bytes are gone
    } else {
        EXPECT_TRUE(Zip.Entries().Items(0).Marked());  // same objects after compaction
        EXPECT_EQ(Zip.Entries().Items(0).LocalOffset(), 100u);
    }
    ExpectHolds(Bytes(), {{"a", std::string(69, 'a')}, {"c", std::string(269, 'c')}});
    ExpectCollectionMatchesFile(Zip);
}

TEST_P(RemoveTest, BatchesFireOneEventAndRemoveLargestIndexFirst) {
    struct Case {
        std::vector<int> Indexes;
        std::vector<int> Events;
        std::vector<std::string> Left;
        std::vector<int> Sorted;
    };
    const std::vector<Case> Cases = {
        {{2, 0, 1}, {zcBatchRemoved}, {}, {0, 1, 2}},
        {{1}, {zcRemoved}, {"a", "c"}, {1}},
        {{}, {zcBatchRemoved}, {"a", "b", "c"}, {}},
        {{2, 0}, {zcBatchRemoved}, {"b"}, {0, 2}},
    };
    Recorder Events;
    for (const Case& C : Cases) {
        SCOPED_TRACE(::testing::PrintToString(C.Indexes));
        Open(zipbuilder::Build(ThreeRecords()).bytes);
        Events.Changes.clear();
        Events.Attach(Zip);
        std::vector<int> List = C.Indexes;
        Zip.Remove(List);
        EXPECT_EQ(Events.Changes, C.Events);
        EXPECT_EQ(List, C.Sorted);
        EXPECT_FALSE(Zip.BatchMode());
        std::vector<std::string> Left;
        for (int i = 0; i < Zip.Entries().Count(); ++i) Left.push_back(Zip.Entries().Items(i).FileName());
        EXPECT_EQ(Left, C.Left);
        ExpectCollectionMatchesFile(Zip);
    }
}

TEST_P(RemoveTest, AnIndexOutsideTheCollectionChangesNothing) {
    Open(zipbuilder::Build(ThreeRecords()).bytes);
    const std::string Before = Bytes();
    Recorder Events;
    Events.Attach(Zip);
    try {
        Zip.Entries().Remove(3);
        FAIL() << "no error";
    } catch (const EListError& Error) {
        EXPECT_STREQ(Error.what(), "List index out of bounds (3)");
    }
    // In a batch a negative index sorts behind the valid ones, so it goes first.
    std::vector<int> List{0, -1};
    EXPECT_THROW(Zip.Remove(List), EListError);
    EXPECT_FALSE(Zip.BatchMode());
    EXPECT_TRUE(Events.Changes.empty());
    EXPECT_EQ(Bytes(), Before);
    EXPECT_EQ(Zip.Entries().Count(), 3);
}

TEST(RemoveSortList, SortsAsUnsignedKeepingEqualItemsTogether) {
    const struct {
        std::vector<int> In, Out;
    } Cases[] = {{{3, 1, 2}, {1, 2, 3}}, {{5}, {5}}, {{}, {}}, {{2, -1, 0}, {0, 2, -1}}, {{1, 0, 1}, {0, 1, 1}}};
    for (const auto& C : Cases) {
        std::vector<int> List = C.In;
        TTorvaEntries::SortList(List);
        EXPECT_EQ(List, C.Out);
    }
}

INSTANTIATE_TEST_SUITE_P(BothMethods, RemoveTest, ::testing::Values(FastSave, RebuildAll),
                         [](const auto& Info) { return Info.param == FastSave ? "FastSave" : "RebuildAll"; });

// A comment of 300 bytes on a small archive: what the removal leaves is under 1024 bytes, and
// it is still found (under RebuildAll the removal reads the rebuilt archive again).
TEST_P(RemoveTest, SmallArchiveWithALongCommentStaysReadable) {
    const std::string Comment(300, 'k');
    Open(zipbuilder::Build({Stored("a", "alpha"), Stored("b", "beta")}, Comment).bytes);
    Zip.Entries().Remove(0);
    ASSERT_TRUE(Zip.IsZipFile());
    ASSERT_LT(Bytes().size(), 1024u);
    ExpectHolds(Bytes(), {{"b", "beta"}});
    TTorva Again;
    enginetest::OpenMemory(Again, Bytes());
    ASSERT_TRUE(Again.IsZipFile()) << Again.LastParseError();
    EXPECT_EQ(Again.Comment(), TStringList{Comment});
}

// A batch is removed in one pass, yet leaves the very archive that removing its indexes one
// at a time (largest first) leaves: the same bytes, so the same names, order, fields, data
// and layout. The layouts hold gaps ahead of and behind the removed records, a record much
// larger than the gap ahead of it (it hops through the room behind the archive), runs of
// small records that move together, and repeated indexes.
TEST_P(RemoveTest, ABatchLeavesTheArchiveOfItsRemovalsOneByOne) {
    std::vector<zipbuilder::Entry> Entries;
    std::vector<size_t> Gaps, Order;
    for (int i = 0; i < 40; ++i) {
        const std::string Data(i == 7 ? 20000 : 40 + 37 * (i % 9), char('a' + i % 26));
        auto E = Stored(std::string("f").append(std::to_string(i)).append(".txt"), Data);
        if (i % 5 == 3) E.method = 8;
        if (i == 11) E.descriptor = zipbuilder::Descriptor::Signed;
        Entries.push_back(E);
        Gaps.push_back(i % 6 == 2 ? 33 : 0);
        Order.push_back(static_cast<size_t>(i));
    }
    const std::string Original = Layout(Entries, Gaps, Order, "batch\r\n");
    const std::vector<std::vector<int>> Lists = {
        {6, 20},
        {0, 1, 2, 3},
        {39, 0},
        {5, 5, 5},
        {10, 12, 14, 16, 18, 20, 22, 24, 26},
        {38, 39},
        {2, 9, 13, 21, 30, 33},
        {37, 37, 37, 1},
        {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30},
    };
    for (const auto& List : Lists) {
        SCOPED_TRACE(::testing::PrintToString(List));
        TTorva OneByOne;
        enginetest::OpenMemory(OneByOne, Original);
        OneByOne.SetSaveMethod(GetParam());
        std::vector<int> Sorted = List;
        TTorvaEntries::SortList(Sorted);
        for (auto It = Sorted.rbegin(); It != Sorted.rend(); ++It) OneByOne.Entries().Remove(*It);

        Open(Original);
        std::vector<int> Batch = List;
        Zip.Remove(Batch);
        EXPECT_EQ(Bytes(), StreamBytes(*OneByOne.ZipStream()));
        ExpectCollectionMatchesFile(Zip);
    }
    // Every entry but one, and every entry.
    for (int Keep : {0, 39, -1}) {
        SCOPED_TRACE(Keep);
        std::vector<int> List;
        for (int i = 0; i < 40; ++i)
            if (i != Keep) List.push_back(i);
        TTorva OneByOne;
        enginetest::OpenMemory(OneByOne, Original);
        OneByOne.SetSaveMethod(GetParam());
        for (int i = 39; i >= 0; --i)
            if (i != Keep) OneByOne.Entries().Remove(i);
        Open(Original);
        Zip.Remove(List);
        EXPECT_EQ(Bytes(), StreamBytes(*OneByOne.ZipStream()));
        ExpectCollectionMatchesFile(Zip);
    }
}

// An index that falls outside the collection only after the removals before it (a repeated
// last index) raises the index error after those removals, as one by one it would; no event.
TEST_P(RemoveTest, AnIndexThatRunsOutInsideTheBatchRaisesAfterTheRemovalsBeforeIt) {
    Open(zipbuilder::Build(ThreeRecords()).bytes);
    Recorder Events;
    Events.Attach(Zip);
    std::vector<int> List{2, 2, 0};
    try {
        Zip.Remove(List);
        FAIL() << "no error";
    } catch (const EListError& Error) {
        EXPECT_STREQ(Error.what(), "List index out of bounds (2)");
    }
    EXPECT_TRUE(Events.Changes.empty());
    EXPECT_FALSE(Zip.BatchMode());
    ExpectHolds(Bytes(), {{"a", std::string(69, 'a')}, {"b", std::string(169, 'b')}});
    ExpectCollectionMatchesFile(Zip);
}
