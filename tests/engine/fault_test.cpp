// Failures in the middle of an add or a removal: every write and size change of the archive
// stream fails once in turn (a torn write, or a size change refused), and a real file size
// limit stands in for a full disk. After each failure the archive opens with the entries it
// had before the failed step, with their data intact, and the collection matches the file.
#include "ArchiveCheck.h"
#include "EngineTestSupport.h"
#include "FaultyStream.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>

using archivecheck::Contents;
using archivecheck::ExpectCollectionMatchesFile;
using archivecheck::ExpectHolds;
using archivecheck::StreamBytes;

using enginetest::RandomBytes;

namespace {

zipbuilder::Entry Entry(const std::string& Name, const std::string& Content, uint16_t Method) {
    zipbuilder::Entry E;
    E.name = Name;
    E.content = Content;
    E.method = Method;
    return E;
}

const TDateTime When = EncodeDateTime(2022, 2, 2, 12, 0, 0);

void AddBytes(TTorva& Zip, const std::string& Name, const std::string& Data) {
    TMemoryStream Source(Data);
    if (Zip.SaveMethod() == FastSave)
        Zip.Entries().AddStreamFast(Name, 0x20, Source, When);
    else
        Zip.Entries().AddStreamRebuild(Name, 0x20, Source, When);
}

Contents Without(Contents C, const std::string& Name) {
    std::erase_if(C, [&](const auto& E) { return E.first == Name; });
    return C;
}

Contents With(Contents C, const std::string& Name, const std::string& Data) {
    C.emplace_back(Name, Data);
    return C;
}

struct Scenario {
    std::string Title;
    std::vector<zipbuilder::Entry> Entries;
    std::string Comment;
    std::function<void(TTorva&)> Change;
    Contents After;
};

// Runs the change with the n-th write or size change failing, for n = 1, 2, ... until the
// change gets through without one.
void RunEveryFault(const Scenario& S, TZipSaveMethod Method, bool Sync) {
    SCOPED_TRACE(S.Title + (Method == FastSave ? " / FastSave" : " / RebuildAll") + (Sync ? ", sync on" : ""));
    const auto Built = zipbuilder::Build(S.Entries, S.Comment);
    Contents Before;
    for (const auto& E : S.Entries) Before.emplace_back(E.name, E.content);

    int Faults = 0;
    for (int N = 1;; ++N) {
        SCOPED_TRACE("failing operation " + std::to_string(N));
        TTorva Zip;
        auto Owned = std::make_unique<faulty::FaultyStream>(std::make_unique<TMemoryStream>(Built.bytes));
        faulty::FaultyStream& Faulty = *Owned;
        Zip.OpenStream(std::move(Owned));
        ASSERT_TRUE(Zip.IsZipFile());
        Zip.SetSaveMethod(Method);
        Zip.SetSyncWrites(Sync);

        Faulty.FailAt(N);
        std::string Error;
        try {
            S.Change(Zip);
        } catch (const std::exception& E) {
            Error = E.what();
        }
        Faulty.Disarm();
        const std::string Now = StreamBytes(Faulty.Inner());

        if (!Faulty.Failed()) {
            EXPECT_EQ(Error, "");
            ExpectHolds(Now, S.After, "after the change went through");
            ExpectCollectionMatchesFile(Zip);
            break;
        }
        ++Faults;
        ASSERT_EQ(Error.find("Restoring the archive failed"), std::string::npos) << Error;
        ASSERT_TRUE(Zip.IsZipFile());
        // All or nothing, and the outcome says which: an error leaves exactly the old
        // entries, a success (a failure in a step after the change was made, undone) the new.
        const Contents& Expected = Error.empty() ? S.After : Before;
        ExpectHolds(Now, Expected, Error.empty() ? "a failure reported as success" : "after the failure: " + Error);
        ExpectCollectionMatchesFile(Zip, "after the failure");
        // The component goes on from there.
        AddBytes(Zip, "later.txt", "written after the failure");
        ExpectHolds(StreamBytes(Faulty.Inner()), With(Expected, "later.txt", "written after the failure"),
                    "a later add");
        if (::testing::Test::HasFatalFailure() || N > 400) break;
    }
    EXPECT_GT(Faults, 0);
}

// Files for a batch add, written once for the whole run.
const std::vector<TTorvaEntries::TFileToAdd>& BatchFiles() {
    static enginetest::ScratchDir Dir;
    static const std::vector<TTorvaEntries::TFileToAdd> Files = [] {
        std::vector<TTorvaEntries::TFileToAdd> F;
        const std::vector<std::pair<std::string, std::string>> Data = {
            {"b1.txt", "batch one"}, {"b2.bin", RandomBytes(40000, 7)}, {"b3.bin", RandomBytes(90000, 8)}};
        for (const auto& [Name, Bytes] : Data) {
            enginetest::WriteFile(Dir.File(Name), Bytes);
            F.push_back({Dir.File(Name), Name});
        }
        return F;
    }();
    return Files;
}

std::vector<Scenario> Scenarios() {
    const std::string Text(3000, 't');
    const std::string Random = RandomBytes(150000, 1);
    const std::string Big = RandomBytes(2500000, 2);  // longer than the 1 MiB move buffer
    const std::vector<zipbuilder::Entry> Three = {Entry("one.txt", "first entry", 0), Entry("two.bin", Random, 8),
                                                  Entry("three.txt", Text, 8)};
    const Contents ThreeContents = {{"one.txt", "first entry"}, {"two.bin", Random}, {"three.txt", Text}};
    const std::string NewData = RandomBytes(70000, 3);
    return {
        {"add", Three, "comment\r\n", [NewData](TTorva& Z) { AddBytes(Z, "new.bin", NewData); },
         With(ThreeContents, "new.bin", NewData)},
        {"add replacing", Three, "", [NewData](TTorva& Z) { AddBytes(Z, "two.bin", NewData); },
         With(Without(ThreeContents, "two.bin"), "two.bin", NewData)},
        {"add replacing a case variant", Three, "", [NewData](TTorva& Z) { AddBytes(Z, "TWO.BIN", NewData); },
         With(Without(ThreeContents, "two.bin"), "TWO.BIN", NewData)},
        {"add a batch replacing two entries", Three, "",
         [](TTorva& Z) {
             const auto Result = Z.Entries().AddFileBatch(
                 {BatchFiles()[0], {BatchFiles()[1].FileName, "one.txt"}, {BatchFiles()[2].FileName, "THREE.TXT"}});
             if (!Result.Error.empty()) throw EZipError(Result.Error);
         },
         With(With(With({{"two.bin", Random}}, "b1.txt", "batch one"), "one.txt", RandomBytes(40000, 7)), "THREE.TXT",
              RandomBytes(90000, 8))},
        {"add a batch", Three, "comment\r\n",
         [](TTorva& Z) {
             const auto Result = Z.Entries().AddFileBatch(BatchFiles());
             if (!Result.Error.empty()) throw EZipError(Result.Error);
         },
         With(With(With(ThreeContents, "b1.txt", "batch one"), "b2.bin", RandomBytes(40000, 7)), "b3.bin",
              RandomBytes(90000, 8))},
        {"remove the middle entry", Three, "c", [](TTorva& Z) { Z.Entries().Remove(1); },
         Without(ThreeContents, "two.bin")},
        {"remove the only entry", {Entry("only.bin", Random, 8)}, "", [](TTorva& Z) { Z.Entries().Remove(0); }, {}},
        // Records moved over themselves through several buffers (a small gap ahead of a big
        // record), and a batch.
        {"remove ahead of a big record",
         {Entry("small.txt", "tiny", 0), Entry("big.bin", Big, 0), Entry("tail.txt", Text, 8)},
         "",
         [](TTorva& Z) { Z.Entries().Remove(0); },
         {{"big.bin", Big}, {"tail.txt", Text}}},
        {"remove a batch around a big record",
         {Entry("small.txt", "tiny", 0), Entry("big.bin", Big, 0), Entry("gone.txt", Text, 8),
          Entry("tail.txt", Text, 0), Entry("last.bin", Random, 8)},
         "note",
         [](TTorva& Z) {
             std::vector<int> List{2, 0};
             Z.Remove(List);
         },
         {{"big.bin", Big}, {"tail.txt", Text}, {"last.bin", Random}}},
        // Windows of 8 MiB: the first two big records go through the rooms, the last record
        // lies clear of its new place and goes straight down after the second has moved.
        {"remove a batch through the rooms and straight down",
         {Entry("small.txt", "tiny", 0), Entry("five.bin", std::string(5 << 20, 'f'), 0),
          Entry("four.bin", std::string(4 << 20, 'g'), 0), Entry("gone.bin", std::string(5 << 20, 'h'), 0),
          Entry("tail.txt", Text, 8)},
         "",
         [](TTorva& Z) {
             std::vector<int> List{0, 3};
             Z.Remove(List);
         },
         {{"five.bin", std::string(5 << 20, 'f')}, {"four.bin", std::string(4 << 20, 'g')}, {"tail.txt", Text}}},
        {"rename an entry",
         Three,
         "note",
         [](TTorva& Z) { Z.Entries().Rename(1, "renamed/two with a longer name.bin"); },
         {{"one.txt", "first entry"}, {"renamed/two with a longer name.bin", Random}, {"three.txt", Text}}},
        {"rename every entry",
         {Entry("small.txt", "tiny", 0), Entry("big.bin", Big, 0), Entry("tail.txt", Text, 8)},
         "",
         [](TTorva& Z) {
             Z.Entries().RenameBatch({{0, "d/s.txt"}, {1, "d/big.bin"}, {2, "d/tail with a long name"}});
         },
         {{"d/s.txt", "tiny"}, {"d/big.bin", Big}, {"d/tail with a long name", Text}}},
        {"remove a batch",
         Three,
         "",
         [](TTorva& Z) {
             std::vector<int> List{2, 0};
             Z.Remove(List);
         },
         {{"two.bin", Random}}},
    };
}

class FaultTest : public ::testing::TestWithParam<TZipSaveMethod> {};

}  // namespace

TEST_P(FaultTest, EveryFailingWriteOrSizeChangeLeavesTheOldEntries) {
    for (const bool Sync : {false, true})
        for (const Scenario& S : Scenarios()) {
            RunEveryFault(S, GetParam(), Sync);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

// A batch is one change: a failure anywhere in it leaves every entry, fires no event and
// ends the batch mode.
TEST_P(FaultTest, AFailedBatchFiresNoEvent) {
    const Scenario S = Scenarios().back();
    const auto Built = zipbuilder::Build(S.Entries);
    for (int N = 1; N < 400; ++N) {
        TTorva Zip;
        auto Owned = std::make_unique<faulty::FaultyStream>(std::make_unique<TMemoryStream>(Built.bytes));
        faulty::FaultyStream& Faulty = *Owned;
        Zip.OpenStream(std::move(Owned));
        Zip.SetSaveMethod(GetParam());
        std::vector<int> Events;
        Zip.OnZipChange = [&](TTorva&, int Code) { Events.push_back(Code); };
        Faulty.FailAt(N);
        bool Raised = false;
        try {
            S.Change(Zip);
        } catch (const std::exception&) {
            Raised = true;
        }
        Faulty.Disarm();
        EXPECT_FALSE(Zip.BatchMode());
        if (!Faulty.Failed()) {
            EXPECT_FALSE(Raised);
            EXPECT_EQ(Events, std::vector<int>{zcBatchRemoved});
            break;
        }
        SCOPED_TRACE(N);
        ASSERT_TRUE(Raised);
        EXPECT_TRUE(Events.empty());
        EXPECT_EQ(Zip.Entries().Count(), static_cast<int>(S.Entries.size()));
    }
}

// A real limit on the file size (as a full disk would refuse growth): the add fails with a
// clear message and the archive is as it was; a removal, which needs no room, goes through.
TEST_P(FaultTest, AFileSizeLimitRefusesTheAddAndLeavesTheArchive) {
    enginetest::ScratchDir Dir;
    const std::string Path = Dir.File("limited.zip");
    const std::string Random = RandomBytes(150000, 5);
    const auto Built = zipbuilder::Build({Entry("a.txt", "alpha", 0), Entry("b.bin", Random, 8)}, "note");
    enginetest::WriteFile(Path, Built.bytes);
    const auto Limit = static_cast<rlim_t>(Built.bytes.size() + 100);

    const enginetest::ChildResult R = enginetest::InChild([&](std::string& Message) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit Cap{Limit, Limit};
        ::setrlimit(RLIMIT_FSIZE, &Cap);
        int Code = 0;
        try {
            TTorva Zip;
            Zip.Open(Path);
            Zip.SetSaveMethod(GetParam());
            try {
                AddBytes(Zip, "c.bin", RandomBytes(400000, 6));
                Code = 1;  // the add should not have fitted
            } catch (const std::exception& E) {
                Message = E.what();
                Code = 2;
            }
            if (Code == 2) {
                Zip.Entries().Remove(0);  // shrinks: needs no room
                Code = 3;
            }
        } catch (const std::exception& E) {
            Message += std::string(" / ") + E.what();
        }
        return Code;
    });
    const std::string& Message = R.Reply;
    EXPECT_EQ(R.Code, 3) << Message;
    EXPECT_NE(Message.find("File too large"), std::string::npos) << Message;

    ExpectHolds(enginetest::ReadFile(Path), {{"b.bin", Random}});
    TTorva Zip;
    Zip.Open(Path);
    EXPECT_EQ(Zip.Comment(), TStringList{"note"});
}

INSTANTIATE_TEST_SUITE_P(BothMethods, FaultTest, ::testing::Values(FastSave, RebuildAll),
                         [](const auto& Info) { return Info.param == FastSave ? "FastSave" : "RebuildAll"; });
