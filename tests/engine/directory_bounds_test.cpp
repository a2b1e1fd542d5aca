// Where the central directory begins and ends: a record overlaps it only when it starts
// inside [offset, offset + size), and a directory whose size field overstates still opens
// with its records intact.
#include "EngineTestSupport.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zipbuilder::Build;
using zipbuilder::Entry;

void Put32(std::string& Bytes, size_t At, uint32_t Value) {
    for (int i = 0; i < 4; ++i) Bytes[At + i] = static_cast<char>(Value >> (8 * i));
}

std::string Contents(TTorvaEntriesEntry& E) {
    TMemoryStream Out;
    E.ExtractToStream(Out);
    return Out.Bytes();
}

// [a.txt][directory][b.txt][end record]: b.txt's record starts exactly where the directory
// ends. No byte is shared, so it is no overlap bomb: the archive opens, reads and changes.
TEST(DirectoryBounds, ARecordRightBehindTheDirectoryIsNoOverlap) {
    const auto Built = Build({Entry{"a.txt", "alpha"}, Entry{"b.txt", "bravo"}});
    const std::string& In = Built.bytes;
    const uint32_t B = Built.localOffsets[1];
    const std::string RecordA = In.substr(0, B), RecordB = In.substr(B, Built.centralOffset - B);
    std::string Directory = In.substr(Built.centralOffset, Built.centralSize);
    std::string End = In.substr(Built.endOffset);
    // The second central header's offset field: 42 bytes into it.
    const size_t SecondHeader = Directory.find("PK\x01\x02", 4);
    ASSERT_NE(SecondHeader, std::string::npos);
    const auto BAt = static_cast<uint32_t>(RecordA.size() + Directory.size());
    Put32(Directory, SecondHeader + 42, BAt);
    Put32(End, 16, static_cast<uint32_t>(RecordA.size()));
    const std::string Moved = RecordA + Directory + RecordB + End;

    TTorva Zip;
    enginetest::OpenMemory(Zip, Moved);
    ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
    ASSERT_EQ(Zip.Entries().Count(), 2);
    EXPECT_FALSE(Zip.Entries().Overlapping());
    EXPECT_EQ(Zip.Entries().Items(1).LocalOffset(), BAt);
    EXPECT_EQ(Contents(Zip.Entries().Items(0)), "alpha");
    EXPECT_EQ(Contents(Zip.Entries().Items(1)), "bravo");
    EXPECT_TRUE(Zip.Entries().Items(1).Test());

    // One byte earlier it starts inside the directory: that is an overlap.
    std::string Inside = Directory;
    Put32(Inside, SecondHeader + 42, BAt - 1);
    TTorva Bomb;
    enginetest::OpenMemory(Bomb, RecordA + Inside + RecordB + End);
    ASSERT_TRUE(Bomb.IsZipFile());
    EXPECT_TRUE(Bomb.Entries().Overlapping());
}

// A size field larger than the room between the directory and the end record: the records
// are intact and open, as other readers open them.
TEST(DirectoryBounds, AnOverstatedDirectorySizeHidesNoRecord) {
    for (const uint32_t Extra : {1u, 1000u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(Extra);
        const auto Good = Build({Entry{"a.txt", "alpha"}, Entry{"b.txt", "bravo"}});
        zipbuilder::EndOptions Options;
        Options.centralSize = Good.centralSize + Extra;
        const auto Built = Build({Entry{"a.txt", "alpha"}, Entry{"b.txt", "bravo"}}, {}, {}, Options);
        TTorva Zip;
        enginetest::OpenMemory(Zip, Built.bytes);
        ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
        ASSERT_EQ(Zip.Entries().Count(), 2);
        EXPECT_EQ(Contents(Zip.Entries().Items(0)), "alpha");
        EXPECT_EQ(Contents(Zip.Entries().Items(1)), "bravo");
        EXPECT_FALSE(Zip.Entries().Overlapping());
    }
}

}  // namespace
