// The table of archives from every writer at hand (zip, 7z, bsdtar, Python's zipfile, jar when
// installed, torva-cli; npm's yazl, jszip, archiver and adm-zip), read by torva-cli in UTC and in
// a zone with daylight saving time (see writers_table.py for what each row must give); and
// mutants of a few of them, on which test and extract must agree (see mutated_agreement.py).
#include "EngineTestSupport.h"
#include "PeerShell.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>

#ifdef TORVA_CLI_PATH

namespace {

using peershell::Quote;
using peershell::Shell;

TEST(WritersTable, EveryWriterReadsAsTheRightPeerReadsIt) {
    enginetest::ScratchDir Dir;
    const std::filesystem::path Script =
        std::filesystem::path(TORVA_SOURCE_DIR) / "tests" / "interop" / "writers_table.py";
    for (const std::string Zone : {"UTC", "America/New_York"}) {
        SCOPED_TRACE(Zone);
        std::string Out;
        EXPECT_EQ(Shell("umask 022 && TZ=" + Zone + " python3 " + Quote(Script.string()) + " " + Quote(TORVA_CLI_PATH) +
                            " " + Quote(Dir.File(Zone.substr(0, 3))),
                        &Out),
                  0)
            << Out;
    }
}

// The npm libraries are installed (npm ci, once per lock file) into the build tree; the test is
// skipped, saying why, only when that install fails.
TEST(WritersTable, NpmLibrariesReadAsTheRightPeerReadsThem) {
    enginetest::ScratchDir Dir;
    const std::filesystem::path Script =
        std::filesystem::path(TORVA_SOURCE_DIR) / "tests" / "interop" / "writers_table.py";
    for (const std::string Zone : {"UTC", "America/New_York"}) {
        SCOPED_TRACE(Zone);
        std::string Out;
        const int Status =
            Shell("umask 022 && TZ=" + Zone + " python3 " + Quote(Script.string()) + " " + Quote(TORVA_CLI_PATH) + " " +
                      Quote(Dir.File(Zone.substr(0, 3))) + " --npm " + Quote(TORVA_NPM_WRITERS_DIR),
                  &Out);
        if (WIFEXITED(Status) && WEXITSTATUS(Status) == 77) GTEST_SKIP() << Out;
        EXPECT_EQ(Status, 0) << Out;
    }
}

// 60 deterministic mutants of each of five seeds: a few seconds.
TEST(MutatedArchives, TestAndExtractAgreeAndPassedDataIsRight) {
    enginetest::ScratchDir Dir;
    const std::filesystem::path Script =
        std::filesystem::path(TORVA_SOURCE_DIR) / "tests" / "interop" / "mutated_agreement.py";
    std::string Out;
    EXPECT_EQ(
        Shell("python3 " + Quote(Script.string()) + " " + Quote(TORVA_CLI_PATH) + " " + Quote(Dir.File("work")) + " 60",
              &Out),
        0)
        << Out;
}

}  // namespace

#endif
