// Opening with DeferLocalHeaders: local records read on first use give what an open that
// reads them all gives, and an add in place writes over nothing another record needs.
#include "ArchiveCheck.h"
#include "EngineTestSupport.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using archivecheck::StreamBytes;

namespace {

zipbuilder::Entry Stored(const std::string& Name, const std::string& Content) { return {Name, Content}; }

// What adding one entry in place does to Bytes: the archive's bytes after it, or the error.
std::string AfterAdd(const std::string& Bytes, bool Deferred) {
    TTorva Zip;
    Zip.SetDeferLocalHeaders(Deferred);
    enginetest::OpenMemory(Zip, Bytes);
    if (!Zip.IsZipFile()) return "no archive";
    try {
        TMemoryStream Source(std::string(1500, 'n'));
        Zip.Entries().AddStreamFast("new.txt", 0x20, Source, EncodeDateTime(2004, 5, 17, 13, 45, 30));
    } catch (const std::exception& Error) {
        return std::string("error: ") + Error.what();
    }
    return StreamBytes(*Zip.ZipStream());
}

// What removing the entries at Indexes does to Bytes under Method: the archive's bytes after
// it, or the error.
std::string AfterRemove(const std::string& Bytes, bool Deferred, TZipSaveMethod Method, std::vector<int> Indexes) {
    TTorva Zip;
    Zip.SetDeferLocalHeaders(Deferred);
    Zip.SetSaveMethod(Method);
    enginetest::OpenMemory(Zip, Bytes);
    if (!Zip.IsZipFile()) return "no archive";
    try {
        Zip.Entries().RemoveBatch(Indexes);
    } catch (const std::exception& Error) {
        return std::string("error: ") + Error.what();
    }
    return StreamBytes(*Zip.ZipStream());
}

}  // namespace

TEST(DeferredLocalHeaders, RecordsReadOnFirstUseEqualThoseReadOnOpening) {
    zipbuilder::Entry Described = Stored("described.txt", "data behind a descriptor");
    Described.descriptor = zipbuilder::Descriptor::Signed;
    zipbuilder::Entry Stamped = Stored("stamped.txt", "local extra only");
    Stamped.localExtra = std::string("UT\x05\x00\x01\x00\x00\x00\x40", 9);  // mtime 2^30
    const std::string Bytes = zipbuilder::Build({Stored("a.txt", "alpha"), Described, Stamped}).bytes;

    TTorva Eager, Deferred;
    Deferred.SetDeferLocalHeaders(true);
    enginetest::OpenMemory(Eager, Bytes);
    enginetest::OpenMemory(Deferred, Bytes);
    ASSERT_EQ(Deferred.Entries().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TLocalFile& A = Eager.Entries().Items(i).LocalRecord();
        const TLocalFile& B = Deferred.Entries().Items(i).LocalRecord();
        EXPECT_EQ(B.Signature, LocalFileSignature);
        EXPECT_EQ(A.Name, B.Name);
        EXPECT_EQ(A.Extra, B.Extra);
        EXPECT_EQ(A.Flags, B.Flags);
        EXPECT_EQ(A.Crc, B.Crc);
        EXPECT_EQ(A.PackedSize, B.PackedSize);
        EXPECT_EQ(A.SignedDescriptor, B.SignedDescriptor);
        EXPECT_EQ(Eager.Entries().Items(i).LocalEntrySize(), Deferred.Entries().Items(i).LocalEntrySize());
    }
    EXPECT_EQ(Deferred.Entries().Items(2).UnixTime(), std::optional<int64_t>(int64_t{1} << 30));
}

// Threads that ask for the same deferred records at once (the window's worker and its test
// or extraction threads) all get the one record read from the archive.
TEST(DeferredLocalHeaders, FirstReadsFromSeveralThreadsGiveOneRecord) {
    std::vector<zipbuilder::Entry> Entries;
    for (int i = 0; i < 200; ++i) Entries.push_back(Stored("f" + std::to_string(i) + ".txt", "data"));
    const std::string Bytes = zipbuilder::Build(Entries).bytes;
    TTorva Zip;
    Zip.SetDeferLocalHeaders(true);
    enginetest::OpenMemory(Zip, Bytes);
    ASSERT_EQ(Zip.Entries().Count(), 200);
    std::vector<std::vector<const TLocalFile*>> Seen(8);
    {
        std::vector<std::thread> Threads;
        for (auto& Records : Seen)
            Threads.emplace_back([&Zip, &Records] {
                for (int i = 0; i < 200; ++i) Records.push_back(&Zip.Entries().Items(i).LocalRecord());
            });
        for (std::thread& T : Threads) T.join();
    }
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(Seen[0][size_t(i)]->Name, "f" + std::to_string(i) + ".txt");
        for (const auto& Records : Seen) EXPECT_EQ(Records[size_t(i)], Seen[0][size_t(i)]) << i;
    }
}

// Both opens take the same path and give the same archive (or the same error), for honest
// archives and for the damage an add in place must not write over.
TEST(DeferredLocalHeaders, AnAddGivesWhatAnOpenOfEveryHeaderGives) {
    // The last record says it holds more data than lies before the directory.
    zipbuilder::Entry IntoDirectory = Stored("long.txt", "short data");
    IntoDirectory.packedSize = IntoDirectory.unpackedSize = 40;
    zipbuilder::Entry NoSignature = Stored("b.txt", "bravo");
    NoSignature.omitLocalSignature = true;
    zipbuilder::Entry LongLocalName = Stored("c.txt", "charlie");
    LongLocalName.localExtra = std::string(300, 'x');  // the local record is longer than the central one says
    const std::vector<std::vector<zipbuilder::Entry>> Cases = {
        {Stored("a.txt", "alpha"), Stored("b.txt", "bravo")},
        {Stored("a.txt", "alpha"), IntoDirectory},
        {Stored("a.txt", "alpha"), NoSignature},
        {NoSignature, Stored("a.txt", "alpha")},
        {Stored("a.txt", "alpha"), LongLocalName},
    };
    for (size_t i = 0; i < Cases.size(); ++i) {
        const std::string Bytes = zipbuilder::Build(Cases[i]).bytes;
        EXPECT_EQ(AfterAdd(Bytes, true), AfterAdd(Bytes, false)) << "case " << i;
    }
}

// The record that could reach the directory is read and found to run into it: the add does
// not go in place, so the record's claimed bytes are not overwritten by the new one.
TEST(DeferredLocalHeaders, ARecordRunningIntoTheDirectoryKeepsTheAddOutOfPlace) {
    zipbuilder::Entry IntoDirectory = Stored("long.txt", "short data");
    IntoDirectory.packedSize = IntoDirectory.unpackedSize = 40;
    const auto Built = zipbuilder::Build({Stored("a.txt", "alpha"), IntoDirectory});
    const std::string After = AfterAdd(Built.bytes, true);
    ASSERT_EQ(After.rfind("error: ", 0), std::string::npos) << After;
    // In place, the new local header would start where the old directory did.
    EXPECT_NE(After.substr(Built.centralOffset, 4), std::string("PK\x03\x04", 4));
}

// Records far ahead of the directory are not read: a missing local header there does not
// stop an add in place, which leaves every byte ahead of the old directory as it was.
TEST(DeferredLocalHeaders, DamageAheadOfTheDirectoryIsLeftAsItIs) {
    zipbuilder::Entry NoSignature = Stored("b.txt", "bravo");
    NoSignature.omitLocalSignature = true;
    const auto Built = zipbuilder::Build({NoSignature, Stored("a.txt", std::string(140000, 'a'))});
    TTorva Zip;
    Zip.SetDeferLocalHeaders(true);
    enginetest::OpenMemory(Zip, Built.bytes);
    TMemoryStream Source(std::string("new"));
    TTorvaEntriesEntry* Added =
        Zip.Entries().AddStreamFast("new.txt", 0x20, Source, EncodeDateTime(2004, 5, 17, 0, 0, 0));
    ASSERT_NE(Added, nullptr);
    EXPECT_EQ(Added->LocalOffset(), Built.centralOffset);
    const std::string After = StreamBytes(*Zip.ZipStream());
    EXPECT_EQ(After.substr(0, Built.centralOffset), Built.bytes.substr(0, Built.centralOffset));
    EXPECT_NE(Zip.Entries().Items(0).LocalRecord().Signature, LocalFileSignature);
}

// A removal reads the headers it needs in one pass: the records that move take their lengths
// from their local headers (a longer local extra field, a signed data descriptor), and damage
// that keeps a compaction out of place does so as in an open that read every header.
TEST(DeferredLocalHeaders, ARemovalGivesWhatAnOpenOfEveryHeaderGives) {
    zipbuilder::Entry Described = Stored("described.txt", "data behind a descriptor");
    Described.descriptor = zipbuilder::Descriptor::Signed;
    zipbuilder::Entry LongLocalExtra = Stored("c.txt", "charlie");
    LongLocalExtra.localExtra = std::string(300, 'x');
    zipbuilder::Entry NoSignature = Stored("b.txt", "bravo");
    NoSignature.omitLocalSignature = true;
    zipbuilder::Entry IntoDirectory = Stored("long.txt", "short data");
    IntoDirectory.packedSize = IntoDirectory.unpackedSize = 40;
    const zipbuilder::Entry A = Stored("a.txt", "alpha"), D = Stored("d.txt", "delta");
    struct TCase {
        std::vector<zipbuilder::Entry> Entries;
        std::vector<int> Indexes;
    };
    const std::vector<TCase> Cases = {
        {{A, LongLocalExtra, Described, D}, {0}},
        {{A, LongLocalExtra, Described, D}, {0, 2}},
        {{A, Described, LongLocalExtra, D}, {1, 3}},
        {{A, NoSignature, D}, {0}},
        {{A, D, IntoDirectory}, {0}},
    };
    for (TZipSaveMethod Method : {FastSave, RebuildAll}) {
        for (size_t i = 0; i < Cases.size(); ++i) {
            const std::string Bytes = zipbuilder::Build(Cases[i].Entries).bytes;
            const std::string Eager = AfterRemove(Bytes, false, Method, Cases[i].Indexes);
            EXPECT_EQ(AfterRemove(Bytes, true, Method, Cases[i].Indexes), Eager)
                << "case " << i << " method " << Method;
            if (i < 3) {
                EXPECT_EQ(Eager.rfind("error: ", 0), std::string::npos) << Eager;
            }
        }
    }
}

// Records well ahead of the first removed one are not read: a missing local header there
// does not keep the removal out of place, and every byte ahead of the gap stays as it was.
TEST(DeferredLocalHeaders, DamageAheadOfTheGapIsLeftAsItIs) {
    zipbuilder::Entry NoSignature = Stored("b.txt", "bravo");
    NoSignature.omitLocalSignature = true;
    const zipbuilder::Entry Far = Stored("far.txt", std::string(140000, 'f'));
    const auto Built = zipbuilder::Build({NoSignature, Far, Stored("c.txt", "charlie"), Stored("d.txt", "delta")});
    for (bool Deferred : {true, false}) {
        TTorva Zip;
        Zip.SetDeferLocalHeaders(Deferred);
        enginetest::OpenMemory(Zip, Built.bytes);
        const uint64_t Gap = Zip.Entries().Items(2).LocalOffset();
        Zip.Entries().Remove(2);
        const std::string After = StreamBytes(*Zip.ZipStream());
        EXPECT_EQ(After.substr(0, Gap), Built.bytes.substr(0, Gap)) << Deferred;
        ASSERT_EQ(Zip.Entries().Count(), 3);
        EXPECT_EQ(Zip.Entries().Items(2).LocalOffset(), Gap) << "d.txt moved down in place";
        TMemoryStream Out;
        Zip.Entries().Items(2).ExtractToStream(Out);
        EXPECT_EQ(Out.Bytes(), "delta");
    }
}
