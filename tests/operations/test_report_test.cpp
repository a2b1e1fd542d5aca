// The verdict of the integrity test on one entry and its summary line.
#include "EngineTestSupport.h"
#include "TestReport.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

namespace {

TEST(TestReport, AFalseResultOrAnErrorIsDamageWithItsReason) {
    zipbuilder::Entry Bad{"bad", "data"};
    Bad.crc = 1;
    TTorva Zip;
    enginetest::OpenMemory(Zip, zipbuilder::Build({{"good", "data"}, Bad}).bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    const ops::TTestVerdict Good = ops::TestOneEntry([&] { return Zip.Entries().Items(0).Test(); });
    EXPECT_TRUE(Good.Ok);
    EXPECT_EQ(Good.Reason, "");
    const ops::TTestVerdict Damaged = ops::TestOneEntry([&] { return Zip.Entries().Items(1).Test(); });
    EXPECT_FALSE(Damaged.Ok);
    EXPECT_EQ(Damaged.Reason, "CRC-32 or size mismatch");
    const ops::TTestVerdict Failed = ops::TestOneEntry([]() -> bool { throw EDecompressionError("Error"); });
    EXPECT_FALSE(Failed.Ok);
    EXPECT_EQ(Failed.Reason, "Error");

    EXPECT_EQ(ops::TestSummary(0), "No errors detected on this zip file.");
    EXPECT_EQ(ops::TestSummary(3), "3 errors detected on this zip file.");
}

}  // namespace
