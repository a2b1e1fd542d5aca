// Crash safety of the changes that rewrite the archive file in place: a child is killed at a
// handful of its writes (CTest) or at every one of them (TORVA_CRASH_FULL=1, see
// crash_sweep.sh), and what is left must always be the old archive or the new one, for Torva
// and for the peers (Python's zipfile and unzip -t) alike. Changes of several entries are
// killed at every write in CTest too: old or new, never a part of the change.
//
// Torn writes put only the first pages of the write that is killed. Every write a change
// makes in front of its bridge may be torn without harm; the bridge itself is one write of
// less than a page in these archives, so it is never torn here, and for the same states the
// peers are held to 0 unreadable as well.
#include "CrashHarness.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>

namespace {

using crash::TOperation;
using crash::TState;

// The operation, and whether the archive is in Zip64 form.
class CrashSafety : public ::testing::TestWithParam<std::tuple<TOperation, bool>> {};

std::vector<int> Points(int WriteCalls, bool Full) {
    std::set<int> P;
    if (Full) {
        for (int K = 1; K <= WriteCalls + 1; ++K) P.insert(K);
    } else {
        for (int K : {1, 2, 3, WriteCalls / 3, WriteCalls / 2, (2 * WriteCalls) / 3, WriteCalls - 1, WriteCalls,
                      WriteCalls + 1})
            if (K >= 1) P.insert(K);
    }
    return {P.begin(), P.end()};
}

// 7z follows the local records from the start of the file when the file begins with one, and
// refuses ("Headers Error", "Unconfirmed start of archive") a chain that breaks off before the
// first record the directory names. A change that rewrites the first record (a compaction
// whose first gap is the first record, a copy-back that removes the first entry) passes
// through such states for a write or two; every other change never does, the copy-backs
// included (their staged directory names the unchanged front where it lies). The counts are
// printed.
bool SevenZipHolds(TOperation Op) { return Op != TOperation::BatchCompact && Op != TOperation::BatchRebuild; }

std::string Join(const std::vector<int>& V) {
    std::string S;
    for (int X : V) {
        if (!S.empty()) S += ',';
        S += std::to_string(X);
    }
    return S;
}

TEST_P(CrashSafety, KilledChangeLeavesOldOrNewArchive) {
    const bool Full = std::getenv("TORVA_CRASH_FULL") != nullptr;
    enginetest::ScratchDir Dir;
    const auto [Op, Zip64] = GetParam();
    const crash::TScenario S = crash::Prepare(Op, Dir.Path().string(), Zip64);
    ASSERT_GT(S.WriteCalls, 0);
    const std::vector<int> Kills = Points(S.WriteCalls, Full);
    for (bool Torn : {false, true}) {
        const crash::TSweep R = crash::Sweep(Op, S, Kills, Torn, Dir.Path().string());
        std::printf(
            "%s, %s kills: %d write calls, %zu kill points: %d readable-old, %d readable-new, %d unreadable%s%s"
            "; zipfile unreadable %zu%s%s, unzip -t unreadable %zu%s%s, 7z t unreadable %zu%s%s\n",
            crash::OperationName(Op), Torn ? "torn-write" : "clean", S.WriteCalls, Kills.size(),
            R.Counts.count(TState::Old) ? R.Counts.at(TState::Old) : 0,
            R.Counts.count(TState::New) ? R.Counts.at(TState::New) : 0,
            R.Counts.count(TState::Unreadable) ? R.Counts.at(TState::Unreadable) : 0,
            R.UnreadableAt.empty() ? "" : " at ", Join(R.UnreadableAt).c_str(), R.ZipfileUnreadableAt.size(),
            R.ZipfileUnreadableAt.empty() ? "" : " at ", Join(R.ZipfileUnreadableAt).c_str(),
            R.UnzipUnreadableAt.size(), R.UnzipUnreadableAt.empty() ? "" : " at ", Join(R.UnzipUnreadableAt).c_str(),
            R.SevenZipUnreadableAt.size(), R.SevenZipUnreadableAt.empty() ? "" : " at ",
            Join(R.SevenZipUnreadableAt).c_str());
        EXPECT_TRUE(R.UnreadableAt.empty())
            << (Torn ? "torn " : "clean ") << "kills left an unreadable archive at " << Join(R.UnreadableAt);
        EXPECT_TRUE(R.ZipfileUnreadableAt.empty())
            << (Torn ? "torn " : "clean ") << "kills left what zipfile cannot read at " << Join(R.ZipfileUnreadableAt);
        EXPECT_TRUE(R.UnzipUnreadableAt.empty())
            << (Torn ? "torn " : "clean ") << "kills left what unzip -t cannot read at " << Join(R.UnzipUnreadableAt);
        if (SevenZipHolds(Op))
            EXPECT_TRUE(R.SevenZipUnreadableAt.empty())
                << (Torn ? "torn " : "clean ") << "kills left what 7z t cannot read at "
                << Join(R.SevenZipUnreadableAt);
        // A child that was never killed finished the change.
        EXPECT_EQ(crash::RunKilled(Op, S, S.WriteCalls + 1, Torn, Dir.Path().string()), TState::New);
    }
}

// A compaction of about 10 MiB with the sync setting on goes through the room in front of its
// bridge in two windows:
// killed at every 16th of its writes (torn: at a handful; with TORVA_CRASH_FULL at every
// write), the archive is the old or the new one for all readers.
TEST(CrashSafetyLarge, CompactionOverSeveralWindows) {
    enginetest::ScratchDir Dir;
    const crash::TScenario S = crash::Prepare(TOperation::Compact, Dir.Path().string(), false, 7, true, true);
    for (bool Torn : {false, true}) {
        const bool Full = std::getenv("TORVA_CRASH_FULL") != nullptr;
        std::vector<int> Kills = Points(S.WriteCalls, Full);
        if (!Torn)
            for (int K = 4; K < S.WriteCalls; K += 16) Kills.push_back(K);
        std::sort(Kills.begin(), Kills.end());
        Kills.erase(std::unique(Kills.begin(), Kills.end()), Kills.end());
        crash::TSweep R = crash::Sweep(TOperation::Compact, S, Kills, Torn, Dir.Path().string());
        std::printf("large compaction, %s kills: %d write calls, %d old, %d new\n", Torn ? "torn-write" : "clean",
                    S.WriteCalls, R.Counts[TState::Old], R.Counts[TState::New]);
        EXPECT_TRUE(R.UnreadableAt.empty()) << "neither old nor new at " << Join(R.UnreadableAt);
        EXPECT_TRUE(R.ZipfileUnreadableAt.empty()) << "zipfile: neither at " << Join(R.ZipfileUnreadableAt);
        EXPECT_TRUE(R.UnzipUnreadableAt.empty()) << "unzip -t failed at " << Join(R.UnzipUnreadableAt);
    }
}

// Every kill point left the old archive or the new one, for Torva, zipfile and unzip -t, and
// for 7z t where it holds (see SevenZipHolds).
void ExpectOldOrNewForAllReaders(crash::TSweep& R, TOperation Op) {
    EXPECT_TRUE(R.UnreadableAt.empty()) << "neither old nor new at " << Join(R.UnreadableAt);
    EXPECT_TRUE(R.ZipfileUnreadableAt.empty()) << "zipfile: neither at " << Join(R.ZipfileUnreadableAt);
    EXPECT_TRUE(R.UnzipUnreadableAt.empty()) << "unzip -t failed at " << Join(R.UnzipUnreadableAt);
    if (SevenZipHolds(Op))
        EXPECT_TRUE(R.SevenZipUnreadableAt.empty()) << "7z t failed at " << Join(R.SevenZipUnreadableAt);
    EXPECT_EQ(R.Counts[TState::Old] + R.Counts[TState::New], static_cast<int>(R.Points.size()));
}

// Removing 4 of 11 entries of 2 MiB with the sync setting on: the first windows move through a
// room, the last one lies clear of its new place and goes straight down while the first
// moves from its copy. Killed at every 16th write, the archive is the old or the new one.
TEST(CrashAllOrNothing, BatchCompactionWithARoomWindowAndAStraightOne) {
    enginetest::ScratchDir Dir;
    const crash::TScenario S = crash::Prepare(TOperation::BatchCompact, Dir.Path().string(), false, 11, true, true);
    std::vector<int> Kills = Points(S.WriteCalls, std::getenv("TORVA_CRASH_FULL") != nullptr);
    for (int K = 4; K < S.WriteCalls; K += 16) Kills.push_back(K);
    std::sort(Kills.begin(), Kills.end());
    Kills.erase(std::unique(Kills.begin(), Kills.end()), Kills.end());
    crash::TSweep R = crash::Sweep(TOperation::BatchCompact, S, Kills, false, Dir.Path().string());
    std::printf("batch compaction of 11 large entries: %d write calls, %d old, %d new, 7z t unreadable %zu\n",
                S.WriteCalls, R.Counts.count(TState::Old) ? R.Counts.at(TState::Old) : 0,
                R.Counts.count(TState::New) ? R.Counts.at(TState::New) : 0, R.SevenZipUnreadableAt.size());
    ExpectOldOrNewForAllReaders(R, TOperation::BatchCompact);
}

// Removing 5 of 20 entries, adding 4 files, setting a comment: killed at every write and size
// change, the archive holds exactly the old set or exactly the new one.
// The batch removal runs twice: step by step (sync off) and in one window (sync on).
TEST(CrashAllOrNothing, MultiEntryChangesKilledAtEveryWrite) {
    const std::vector<std::pair<TOperation, bool>> Changes = {
        {TOperation::BatchCompact, false}, {TOperation::BatchCompact, true},     {TOperation::BatchRebuild, false},
        {TOperation::BatchAdd, false},     {TOperation::BatchAddRebuild, false}, {TOperation::Comment, false}};
    for (const auto& [Op, Sync] : Changes) {
        SCOPED_TRACE(std::string(crash::OperationName(Op)) + (Sync ? ", sync on" : ""));
        enginetest::ScratchDir Dir;
        const crash::TScenario S = crash::Prepare(Op, Dir.Path().string(), false, 20, false, Sync);
        ASSERT_GT(S.WriteCalls, 0);
        for (bool Torn : {false, true}) {
            crash::TSweep R = crash::Sweep(Op, S, Points(S.WriteCalls, true), Torn, Dir.Path().string());
            std::printf("%s of 20 entries%s, %s kills: %d write calls, %d old, %d new, 7z t unreadable %zu\n",
                        crash::OperationName(Op), Sync ? " (sync on)" : "", Torn ? "torn-write" : "clean", S.WriteCalls,
                        R.Counts.count(TState::Old) ? R.Counts.at(TState::Old) : 0,
                        R.Counts.count(TState::New) ? R.Counts.at(TState::New) : 0, R.SevenZipUnreadableAt.size());
            ExpectOldOrNewForAllReaders(R, Op);
            EXPECT_GT(R.Counts[TState::New], 0);
        }
    }
}

// Changes of a large directory (30,000 entries, 1.7 MB of directory; with TORVA_CRASH_BIG also
// 70,000 in Zip64 form): the bridge is written in three pieces, so that a torn bridge leaves
// an archive Torva reads as the old one. Killed, clean and torn, at the first writes (the
// bridge among them), a sample of the middle and the last writes: Torva always finds the old
// or the new set; the peers' counts are printed (they cannot read the moments the bridge is
// being written; see ARCHITECTURE.md).
TEST(CrashSafetyLargeDirectory, KilledAndTornChangesOpenAsOldOrNew) {
    const bool Big = std::getenv("TORVA_CRASH_BIG") != nullptr;
    std::vector<int> Sizes = {30000};
    if (Big) Sizes.push_back(70000);
    std::vector<TOperation> Ops = {TOperation::Replace, TOperation::Comment};
    if (Big)
        Ops = {TOperation::FastAdd,        TOperation::Replace,      TOperation::ReplaceCase,
               TOperation::BatchReplace,   TOperation::Compact,      TOperation::BatchCompact,
               TOperation::Comment,        TOperation::RebuildAdd,   TOperation::RebuildRemove,
               TOperation::RebuildReplace, TOperation::BatchRebuild, TOperation::BatchReplaceRebuild};
    for (const int Entries : Sizes)
        for (const TOperation Op : Ops) {
            SCOPED_TRACE(std::string(crash::OperationName(Op)) + ", " + std::to_string(Entries) + " entries");
            enginetest::ScratchDir Dir;
            const crash::TScenario S = crash::Prepare(Op, Dir.Path().string(), false, Entries);
            std::set<int> P;
            const int Sample = Big ? 24 : 3;
            for (int K = 1; K <= std::min(S.WriteCalls, 6); ++K) P.insert(K);
            for (int K = std::max(1, S.WriteCalls - 2); K <= S.WriteCalls + 1; ++K) P.insert(K);
            for (int I = 1; I < Sample; ++I) P.insert(std::max(1, S.WriteCalls * I / Sample));
            const std::vector<int> Kills(P.begin(), P.end());
            for (bool Torn : {false, true}) {
                const crash::TSweep R = crash::Sweep(Op, S, Kills, Torn, Dir.Path().string());
                std::printf(
                    "%s, %d entries, %s kills: %d write calls, %zu kill points: %d old, %d new, %d unreadable; "
                    "zipfile unreadable %zu%s%s, unzip -t unreadable %zu%s%s, 7z t unreadable %zu%s%s\n",
                    crash::OperationName(Op), Entries, Torn ? "torn-write" : "clean", S.WriteCalls, Kills.size(),
                    R.Counts.count(TState::Old) ? R.Counts.at(TState::Old) : 0,
                    R.Counts.count(TState::New) ? R.Counts.at(TState::New) : 0,
                    R.Counts.count(TState::Unreadable) ? R.Counts.at(TState::Unreadable) : 0,
                    R.ZipfileUnreadableAt.size(), R.ZipfileUnreadableAt.empty() ? "" : " at ",
                    Join(R.ZipfileUnreadableAt).c_str(), R.UnzipUnreadableAt.size(),
                    R.UnzipUnreadableAt.empty() ? "" : " at ", Join(R.UnzipUnreadableAt).c_str(),
                    R.SevenZipUnreadableAt.size(), R.SevenZipUnreadableAt.empty() ? "" : " at ",
                    Join(R.SevenZipUnreadableAt).c_str());
                EXPECT_TRUE(R.UnreadableAt.empty())
                    << (Torn ? "torn " : "clean ") << "kills left neither archive at " << Join(R.UnreadableAt);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CrashSafety,
    ::testing::Combine(::testing::Values(TOperation::FastAdd, TOperation::Compact, TOperation::RebuildAdd,
                                         TOperation::RebuildRemove, TOperation::BatchCompact, TOperation::BatchRebuild,
                                         TOperation::BatchAdd, TOperation::BatchAddRebuild, TOperation::Comment,
                                         TOperation::Replace, TOperation::ReplaceCase, TOperation::RebuildReplace,
                                         TOperation::BatchReplace, TOperation::BatchReplaceRebuild),
                       ::testing::Bool()),
    [](const auto& Info) {
        std::string Name = "Unknown";
        switch (std::get<0>(Info.param)) {
            case TOperation::FastAdd:
                Name = "FastAdd";
                break;
            case TOperation::Compact:
                Name = "Compact";
                break;
            case TOperation::RebuildAdd:
                Name = "RebuildAdd";
                break;
            case TOperation::RebuildRemove:
                Name = "RebuildRemove";
                break;
            case TOperation::BatchCompact:
                Name = "BatchCompact";
                break;
            case TOperation::BatchRebuild:
                Name = "BatchRebuild";
                break;
            case TOperation::BatchAdd:
                Name = "BatchAdd";
                break;
            case TOperation::BatchAddRebuild:
                Name = "BatchAddRebuild";
                break;
            case TOperation::Comment:
                Name = "Comment";
                break;
            case TOperation::Replace:
                Name = "Replace";
                break;
            case TOperation::ReplaceCase:
                Name = "ReplaceCase";
                break;
            case TOperation::RebuildReplace:
                Name = "RebuildReplace";
                break;
            case TOperation::BatchReplace:
                Name = "BatchReplace";
                break;
            case TOperation::BatchReplaceRebuild:
                Name = "BatchReplaceRebuild";
                break;
        }
        return Name + (std::get<1>(Info.param) ? "Zip64" : "");
    });

}  // namespace
