// The labels of the integrity test's verdicts and its summary line.
#include "EngineTestSupport.h"
#include "TestReport.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

namespace {

// Three entries go through CheckEntry one by one, and each verdict is both turned into a label and
// added to the counts that TestSummary puts into words. The expected texts cover no problems, a
// failure, and skips without a failure.
TEST(TestReport, VerdictsAreCountedIntoTheSummary) {
    zipbuilder::Entry Bad{"bad", "data"};
    Bad.crc = 1;
    zipbuilder::Entry Secret{"secret", "data"};
    // Bit 0 marks an entry as encrypted in the ZIP format; no password is set, so it is skipped.
    Secret.flags = 1;
    TTorva Zip;
    enginetest::OpenMemory(Zip, zipbuilder::Build({{"good", "data"}, Bad, Secret}).bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    ops::TTestCounts Counts;
    EXPECT_EQ(ops::TestSummary(Counts), "No errors detected on this zip file.");
    std::vector<std::string> Labels;
    for (int i = 0; i < 3; ++i) {
        const TEntryCheck Check = CheckEntry(Zip.Entries().Items(i));
        Labels.push_back(ops::VerdictLabel(Check.Verdict));
        Counts.Add(Check);
    }
    EXPECT_EQ(Labels, (std::vector<std::string>{"OK", "ERROR", "SKIPPED"}));
    // Checked means passed plus failed: good and bad make 2.
    EXPECT_EQ(ops::TestSummary(Counts), "1 errors detected on this zip file (2 checked, 1 failed, 1 skipped).");
    ops::TTestCounts OnlySkipped;
    OnlySkipped.Add({cvPassed, ""});
    OnlySkipped.Add({cvSkipped, "encrypted, no password"});
    EXPECT_EQ(ops::TestSummary(OnlySkipped), "Not every entry could be checked (1 checked, 0 failed, 1 skipped).");
}

}  // namespace
