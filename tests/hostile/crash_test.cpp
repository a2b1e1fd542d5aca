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

namespace {

using crash::TOperation;
using crash::TState;

class CrashSafety : public ::testing::TestWithParam<TOperation> {};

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
    const TOperation Op = GetParam();
    const crash::TScenario S = crash::Prepare(Op, Dir.Path().string());
    ASSERT_GT(S.WriteCalls, 0);
    const std::vector<int> Kills = Points(S.WriteCalls, Full);
    for (bool Torn : {false, true}) {
        const crash::TSweep R = crash::Sweep(Op, S, Kills, Torn, Dir.Path().string());
        std::printf("%s, %s kills: %d write calls, %zu kill points: %d readable-old, %d readable-new, %d unreadable%s%s\n",
                    crash::OperationName(Op), Torn ? "torn-write" : "clean", S.WriteCalls, Kills.size(),
                    R.Counts.count(TState::Old) ? R.Counts.at(TState::Old) : 0,
                    R.Counts.count(TState::New) ? R.Counts.at(TState::New) : 0,
                    R.Counts.count(TState::Unreadable) ? R.Counts.at(TState::Unreadable) : 0,
                    R.UnreadableAt.empty() ? "" : " at ", Join(R.UnreadableAt).c_str());
        EXPECT_TRUE(R.UnreadableAt.empty()) << (Torn ? "torn " : "clean ") << "kills left an unreadable archive at "
                                            << Join(R.UnreadableAt);
        // A child that was never killed finished the change.
        EXPECT_EQ(crash::RunKilled(Op, S, S.WriteCalls + 1, Torn, Dir.Path().string()), TState::New);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashSafety,
                         ::testing::Values(TOperation::FastAdd, TOperation::Compact, TOperation::RebuildAdd,
                                           TOperation::RebuildRemove, TOperation::BatchCompact,
                                           TOperation::BatchRebuild, TOperation::BatchAdd,
                                           TOperation::BatchAddRebuild),
                         [](const auto& Info) {
                             switch (Info.param) {
                                 case TOperation::FastAdd: return std::string("FastAdd");
                                 case TOperation::Compact: return std::string("Compact");
                                 case TOperation::RebuildAdd: return std::string("RebuildAdd");
                                 case TOperation::RebuildRemove: return std::string("RebuildRemove");
                                 case TOperation::BatchCompact: return std::string("BatchCompact");
                                 case TOperation::BatchRebuild: return std::string("BatchRebuild");
                                 case TOperation::BatchAdd: return std::string("BatchAdd");
                                 case TOperation::BatchAddRebuild: return std::string("BatchAddRebuild");
                             }
                             return std::string("Unknown");
                         });

}  // namespace
