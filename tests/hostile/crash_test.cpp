// Crash safety of the changes that rewrite the archive file in place: a child is killed at a
// handful of its writes (CTest) or at every one of them (TORVA_CRASH_FULL=1, see
// crash_sweep.sh), and what is left must always be the old archive or the new one.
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

std::string Join(const std::vector<int>& V) {
    std::string S;
    for (int X : V) S += (S.empty() ? "" : ",") + std::to_string(X);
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
            "; zipfile unreadable %zu%s%s, unzip -t unreadable %zu%s%s\n",
            crash::OperationName(Op), Torn ? "torn-write" : "clean", S.WriteCalls, Kills.size(),
            R.Counts.count(TState::Old) ? R.Counts.at(TState::Old) : 0,
            R.Counts.count(TState::New) ? R.Counts.at(TState::New) : 0,
            R.Counts.count(TState::Unreadable) ? R.Counts.at(TState::Unreadable) : 0,
            R.UnreadableAt.empty() ? "" : " at ", Join(R.UnreadableAt).c_str(), R.ZipfileUnreadableAt.size(),
            R.ZipfileUnreadableAt.empty() ? "" : " at ", Join(R.ZipfileUnreadableAt).c_str(),
            R.UnzipUnreadableAt.size(), R.UnzipUnreadableAt.empty() ? "" : " at ", Join(R.UnzipUnreadableAt).c_str());
        EXPECT_TRUE(R.UnreadableAt.empty())
            << (Torn ? "torn " : "clean ") << "kills left an unreadable archive at " << Join(R.UnreadableAt);
        // A child that was never killed finished the change.
        EXPECT_EQ(crash::RunKilled(Op, S, S.WriteCalls + 1, Torn, Dir.Path().string()), TState::New);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashSafety,
                         ::testing::Combine(::testing::Values(TOperation::FastAdd, TOperation::Compact,
                                                              TOperation::RebuildAdd, TOperation::RebuildRemove,
                                                              TOperation::BatchCompact, TOperation::BatchRebuild,
                                                              TOperation::BatchAdd, TOperation::BatchAddRebuild),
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
                             }
                             return Name + (std::get<1>(Info.param) ? "Zip64" : "");
                         });

}  // namespace
