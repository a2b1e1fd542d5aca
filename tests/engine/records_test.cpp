// Record encoding, CRC-32 and DOS date-times.
#include "Torva.h"
#include "ZipBuilder.h"
#include "internal/byte_cursor.h"
#include "internal/record_encoding.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <stdexcept>

namespace {

// A round trip alone would miss a field that Encode and Decode both misplace in the same way, so
// fixed byte positions are checked first.
TEST(Records, RoundTripInDiskOrder) {
    TCentralDirectoryFile C;
    C.Signature = CentralFileSignature;
    C.VersionMadeBy = 0x0314;
    C.Flags = 0x0808;
    C.Method = 8;
    C.DosDateTime = 0x12345678;
    C.Crc = 0xCAFEBABE;
    C.PackedSize = 7;
    C.UnpackedSize = 9;
    C.NameLength = 3;
    C.ExternalAttributes = 0x81A40010;
    C.HeaderOffset = 0x01020304;
    const auto Bytes = C.Encode();
    // Fields are stored low byte first: the signature begins with 'P' (0x50), and HeaderOffset
    // 0x01020304 puts 0x04 at offset 42 and 0x01 at offset 45.
    EXPECT_EQ(Bytes[0], 0x50);
    EXPECT_EQ(Bytes[3], 0x02);
    EXPECT_EQ(Bytes[12], 0x78);  // time low byte at offset 12
    EXPECT_EQ(Bytes[15], 0x12);  // date high byte at offset 15
    EXPECT_EQ(Bytes[42], 0x04);
    EXPECT_EQ(Bytes[45], 0x01);
    TCentralDirectoryFile D;
    D.Decode(Bytes.data());
    // Comparing the second encoding with the first covers the whole record, including fields left
    // at their defaults.
    EXPECT_EQ(D.Encode(), Bytes);

    TEndOfCentralDir E;
    E.Signature = EndOfCentralDirSignature;
    E.EntriesOnDisk = 2;
    E.CommentLength = 0xABCD;
    const auto EB = E.Encode();
    EXPECT_EQ(EB[8], 2);
    EXPECT_EQ(EB[20], 0xCD);
    EXPECT_EQ(EB[21], 0xAB);
    TEndOfCentralDir F;
    F.Decode(EB.data());
    EXPECT_EQ(F.Encode(), EB);

    TLocalFile L;
    L.Signature = LocalFileSignature;
    L.ExtraLength = 0x0102;
    const auto LB = L.Encode();
    // The fixed part is 30 bytes and ExtraLength is its last field, so its two bytes sit at 28 and
    // 29.
    EXPECT_EQ(LB.size(), 30u);
    EXPECT_EQ(LB[28], 0x02);
    EXPECT_EQ(LB[29], 0x01);
}

namespace {

// Reads eight bytes little-endian, from the highest (At + 7) down. The cast to uint8_t keeps a
// negative char from being sign-extended over the bits already gathered. B must hold at least At +
// 8 bytes, since operator[] does not check.
uint64_t U64At(const std::string& B, size_t At) {
    uint64_t V = 0;
    for (int i = 7; i >= 0; --i) V = V << 8 | static_cast<uint8_t>(B[At + i]);
    return V;
}

}  // namespace

// Whole records with their variable parts; values within the classic fields keep the classic
// form byte for byte.
TEST(Records, EncodersAppendWholeRecords) {
    TCentralDirectoryFile C;
    C.Signature = CentralFileSignature;
    C.Name = "dir/a.txt";
    C.NameLength = 9;
    C.Comment = "note";
    C.CommentLength = 4;
    // Text already in the buffer shows that the encoder appends, and that the returned Position
    // counts from the start of Out rather than from the start of the record: hence the 3 added
    // below.
    std::string Out = "xyz";
    const torva::TOffsetField Field = torva::AppendCentralHeader(Out, C, 0, 0, 0x0A0B0C0D);
    EXPECT_EQ(Field.Position, 3 + torva::CentralHeaderOffsetField);
    EXPECT_FALSE(Field.Wide);
    EXPECT_EQ(Out.size(), 3 + static_cast<size_t>(torva::CentralHeaderSize(C)));
    EXPECT_EQ(Out.substr(Field.Position, 4), "\x0D\x0C\x0B\x0A");
    // With no extra field the comment follows the name directly after the 46 fixed bytes.
    EXPECT_EQ(Out.substr(3 + 46), "dir/a.txtnote");
    EXPECT_EQ(C.HeaderOffset, 0u);  // the record itself is left alone

    torva::TDirectoryEnd End;
    End.DiskNumber = 1;
    End.EntriesOnDisk = End.EntriesTotal = 2;
    End.DirectorySize = 100;
    End.DirectoryOffset = 0x01020304;
    std::string Tail;
    // End carries neither signature nor comment length; both are filled in while appending, the
    // length from the text passed.
    const TEndOfCentralDir Written = torva::AppendDirectoryEnd(Tail, End, "hi").Record;
    EXPECT_EQ(Written.Signature, EndOfCentralDirSignature);
    EXPECT_EQ(Written.CommentLength, 2);
    EXPECT_EQ(Tail.size(), static_cast<size_t>(torva::EndRecordSize(2)));
    EXPECT_EQ(Tail.substr(0, 4), "PK\x05\x06");
    // The length is given because the literal contains a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(Tail.substr(4, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(Tail.substr(16, 4), "\x04\x03\x02\x01");
    EXPECT_EQ(Tail.substr(22), "hi");

    std::string Descriptor;
    torva::AppendDataDescriptor(Descriptor, 0x11223344, 5, 6, true, false);
    // The first flag asks for the leading signature, the second for 64-bit sizes. Here that gives
    // 4 + 4 + 4 + 4 = 16 bytes: signature, CRC, then the two sizes.
    EXPECT_EQ(Descriptor, std::string("PK\x07\x08\x44\x33\x22\x11\x05\0\0\0\x06\0\0\0", 16));
}

// Values past the classic fields take the Zip64 form: all ones in the field, the value in the
// 0x0001 block (only the fields that need it, in the format's order), the Zip64 end record
// and its locator in front of the end record.
TEST(Records, ValuesPastTheClassicFieldsTakeTheZip64Form) {
    TCentralDirectoryFile C;
    C.Signature = CentralFileSignature;
    C.VersionNeeded = 20;
    C.Name = "big";
    C.NameLength = 3;
    C.Extra = std::string("UT\x01\x00\x07", 5);  // another block stays behind the Zip64 one
    C.ExtraLength = 5;
    std::string Out;
    // 5 << 30 is 5368709120, above the 32-bit limit of 4294967295, and so is the offset; the
    // packed size of 1000 fits. The Zip64 block therefore holds two values, not three.
    const torva::TOffsetField Field = torva::AppendCentralHeader(Out, C, 5ull << 30, 1000, 0x123456789ull);
    TCentralDirectoryFile W;
    W.Decode(reinterpret_cast<const uint8_t*>(Out.data()));
    EXPECT_EQ(W.UnpackedSize, 0xFFFFFFFFu);
    EXPECT_EQ(W.PackedSize, 1000u);
    EXPECT_EQ(W.HeaderOffset, 0xFFFFFFFFu);
    // Taking the Zip64 form raises the version from the 20 set above to 45.
    EXPECT_EQ(W.VersionNeeded, 45);
    // 4 bytes of block header, two 8-byte values, and the 5-byte block that was there before.
    EXPECT_EQ(W.ExtraLength, 4 + 16 + 5);
    // Block id 0x0001, then its data length 0x0010, which is 16 without the 4-byte header.
    EXPECT_EQ(Out.substr(46 + 3, 4), std::string("\x01\x00\x10\x00", 4));
    EXPECT_EQ(U64At(Out, 46 + 3 + 4), 5ull << 30);
    EXPECT_TRUE(Field.Wide);
    // The offset is the second value because the packed size is left out: 46 fixed bytes, 3 of
    // name, 4 of block header and 8 of unpacked size make 61.
    EXPECT_EQ(Field.Position, 46u + 3 + 4 + 8);
    EXPECT_EQ(U64At(Out, Field.Position), 0x123456789ull);
    EXPECT_EQ(Out.substr(46 + 3 + 20), C.Extra);
    // The bytes match the field's width, eight for a wide one, so they can be written over it at
    // Field.Position.
    EXPECT_EQ(torva::OffsetFieldBytes(Field, 7), std::string("\x07\0\0\0\0\0\0\0", 8));

    // Read back with its block, it is written the same way again.
    C = W;
    // Decode was given only the fixed part's fields to restore, so the name and extra data are set
    // by hand. The extra data now includes the old Zip64 block, which must be replaced: keeping it
    // beside a new one would add 20 bytes and break the equality below.
    C.Name = "big";
    C.Extra = Out.substr(46 + 3, W.ExtraLength);
    std::string Again;
    torva::AppendCentralHeader(Again, C, 5ull << 30, 1000, 0x123456789ull);
    EXPECT_EQ(Again, Out);

    std::string Descriptor;
    // No signature and wide sizes: 4 + 8 + 8 = 20 bytes, with the second size at offset 12.
    torva::AppendDataDescriptor(Descriptor, 1, 2, 5ull << 30, false, true);
    EXPECT_EQ(Descriptor.size(), 20u);
    EXPECT_EQ(U64At(Descriptor, 12), 5ull << 30);
    EXPECT_EQ(torva::LocalZip64Extra(10, 20), "");
    // Both sizes are present although only one is too large, 4 + 8 + 8 bytes, unlike the central
    // block, which leaves out values that fit.
    EXPECT_EQ(torva::LocalZip64Extra(5ull << 30, 20).size(), 20u);

    // Each pair crosses one limit alone: 70000 entries exceed the 16-bit count, and 0x100000000
    // exceeds the 32-bit offset.
    for (const auto& [Count, Offset] : {std::pair{70000ull, 100ull}, std::pair{3ull, 0x100000000ull}}) {
        torva::TDirectoryEnd End;
        End.EntriesOnDisk = End.EntriesTotal = Count;
        End.DirectorySize = 500;
        End.DirectoryOffset = Offset;
        std::string Tail;
        const torva::TWrittenEnd Written = torva::AppendDirectoryEnd(Tail, End, "c");
        ASSERT_TRUE(Written.Zip64);
        ASSERT_EQ(Tail.size(), 56u + 20 + 22 + 1);
        // Tail holds only the end records, so the positions come from End: the directory ends at
        // Offset + 500, where the Zip64 record starts. The end record follows its 56 bytes and the
        // locator's 20.
        EXPECT_EQ(Written.Zip64At, static_cast<int64_t>(Offset + 500));
        EXPECT_EQ(Written.EndAt, Written.Zip64At + 76);
        TZip64EndOfCentralDir Z;
        Z.Decode(reinterpret_cast<const uint8_t*>(Tail.data()));
        EXPECT_EQ(Z.Signature, Zip64EndOfCentralDirSignature);
        // The size field leaves out the signature and itself: 56 - 4 - 8 = 44.
        EXPECT_EQ(Z.RecordSize, 44u);
        EXPECT_EQ(Z.EntriesOnDisk, Count);
        EXPECT_EQ(Z.CentralDirOffset, Offset);
        TZip64EndLocator L;
        L.Decode(reinterpret_cast<const uint8_t*>(Tail.data()) + 56);
        EXPECT_EQ(L.Signature, Zip64EndLocatorSignature);
        EXPECT_EQ(L.EndRecordOffset, Offset + 500);
        EXPECT_EQ(L.TotalDisks, 1u);
        TEndOfCentralDir E;
        E.Decode(reinterpret_cast<const uint8_t*>(Tail.data()) + 76);
        // Only the field that overflows is set to all ones: 70000 entries become 0xFFFF while
        // offset 100 stays, and 3 entries stay while the offset becomes 0xFFFFFFFF.
        EXPECT_EQ(E.EntriesOnDisk, Count > 0xFFFF ? 0xFFFF : Count);
        EXPECT_EQ(E.CentralDirOffset, Offset >= 0xFFFFFFFF ? 0xFFFFFFFFu : Offset);
        EXPECT_EQ(E.CentralDirSize, 500u);
    }
    // Exactly 65535 entries still fit the end record.
    torva::TDirectoryEnd Full;
    Full.EntriesOnDisk = Full.EntriesTotal = 0xFFFF;
    EXPECT_FALSE(Full.NeedsZip64());
}

TEST(Records, ByteWriterRefusesToWritePastItsBuffer) {
    uint8_t Buffer[3] = {0xEE, 0xEE, 0xEE};
    torva::ByteWriter W(Buffer, sizeof Buffer);
    W.U16(0x0102);
    // One byte is left and two are needed. The check comes before the first byte is stored, so
    // neither the position nor Buffer[2] changes.
    EXPECT_THROW(W.U16(0x0304), std::logic_error);
    EXPECT_EQ(W.Position(), 2u);
    EXPECT_EQ(Buffer[2], 0xEE);
}

// The table-driven definition of the ZIP format's CRC-32, byte at a time.
uint32_t TableCrc(std::string_view Data) {
    uint32_t Table[256];
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Each entry is its index run through eight shift steps of the bit-reversed polynomial,
        // low bit first.
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        Table[n] = c;
    }
    // Starting from all ones and inverting at the end gives 0 for empty input.
    uint32_t R = 0xFFFFFFFFu;
    for (unsigned char b : Data) R = (R >> 8) ^ Table[(R ^ b) & 0xFF];
    return ~R;
}

TEST(Crc32, MatchesTheTableDefinition) {
    std::string Data;
    for (int i = 0; i < 100000; ++i) Data.push_back(static_cast<char>((i * 7919) >> 3));
    EXPECT_EQ(TTorvaEntries::CalculateCRCFromString(Data), TableCrc(Data));
    // The well-known check value of this CRC, which does not depend on TableCrc being right.
    EXPECT_EQ(TTorvaEntries::CalculateCRCFromString("123456789"), 0xCBF43926u);
    EXPECT_EQ(TTorvaEntries::CalculateCRCFromString(""), 0u);
}

TEST(Crc32, FromStreamRunsFromThePositionToTheEnd) {
    TMemoryStream S(std::string("0123456789abcdefghij"));
    S.SetPosition(10);
    EXPECT_EQ(TTorvaEntries::CalculateCRCFromStream(S), TTorvaEntries::CalculateCRCFromString("abcdefghij"));
    // The stream is left at its end, not put back to 10, so the next call has no bytes to read and
    // returns 0.
    EXPECT_EQ(S.Position(), 20);
    EXPECT_EQ(TTorvaEntries::CalculateCRCFromStream(S), 0u);  // already at its end
}

// Extreme and non-finite values: out of range for DateTimeToDos (0), the nearest end of the
// DOS range for the clamped form; no undefined conversion on the way (checked under UBSan).
TEST(DosTime, ExtremeValuesClamp) {
    // 33 is month 1 in bits 5 to 8 plus day 1, with year 0: midnight on 1 January 1980.
    const uint32_t First = 33u << 16;
    // DOS seconds are stored in steps of two, so 58 is the last one that can be held.
    const uint32_t Last = DateTimeToDos(EncodeDateTime(2107, 12, 31, 23, 59, 58));
    const double Inf = std::numeric_limits<double>::infinity();
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // 9.3e18 lies just past the range of a signed 64-bit integer, about 9.22e18, so the range must
    // be checked before any conversion to an integer.
    const struct {
        double value;
        uint32_t clamped;
    } Cases[] = {{1e300, Last}, {-1e300, First}, {Inf, Last},     {-Inf, First},
                 {NaN, First},  {9.3e18, Last},  {-9.3e18, First}};
    for (const auto& C : Cases) {
        EXPECT_EQ(DateTimeToDos(C.value), 0u) << C.value;
        EXPECT_EQ(DateTimeToDosClamped(C.value), C.clamped) << C.value;
    }
    int Y, M, D, H, N, S, Ms;
    DecodeDateTime(1e300, Y, M, D, H, N, S, Ms);
    EXPECT_EQ(Y, 9999);
    DecodeDateTime(-1e300, Y, M, D, H, N, S, Ms);
    EXPECT_EQ(Y, 1);
}

TEST(DosTime, Conversions) {
    EXPECT_DOUBLE_EQ(DosToDateTime(33u << 16), EncodeDateTime(1980, 1, 1, 0, 0, 0));
    // Day 0 is 30 December 1899; noon on 1 January 1900 is two and a half days later.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12, 0, 0), 2.5);

    const TDateTime May = EncodeDateTime(2004, 5, 17, 13, 45, 31, 900);
    const uint32_t Dos = DateTimeToDos(May);
    EXPECT_EQ(Dos >> 16, (2004u - 1980) * 512 + 5 * 32 + 17);
    // 31.9 seconds become 31 / 2 = 15 units, rounded down, which read back as 30 seconds.
    EXPECT_EQ(Dos & 0xFFFF, 13u * 2048 + 45 * 32 + 15);
    EXPECT_NEAR(DosToDateTime(Dos), EncodeDateTime(2004, 5, 17, 13, 45, 30), 1e-9);

    EXPECT_EQ(DateTimeToDos(EncodeDateTime(1979, 12, 31, 23, 59, 59)), 0u);
    EXPECT_EQ(DateTimeToDos(EncodeDateTime(1979, 1, 1, 0, 0, 0)), 0u);
    EXPECT_EQ(DateTimeToDos(EncodeDateTime(2108, 1, 1, 0, 0, 0)), 0u);
    EXPECT_NE(DateTimeToDos(EncodeDateTime(2107, 12, 31, 23, 59, 58)), 0u);
    EXPECT_EQ(DateTimeToDosClamped(EncodeDateTime(1970, 1, 1, 0, 0, 0)), 33u << 16);
    EXPECT_EQ(DosToDateTime(DateTimeToDosClamped(EncodeDateTime(2200, 1, 1, 0, 0, 0))),
              EncodeDateTime(2107, 12, 31, 23, 59, 58));
    // Leap day of 2000 is valid, of 2100 not.
    EXPECT_NO_THROW(DosToDateTime(((20u << 9) | (2 << 5) | 29) << 16));
    EXPECT_THROW(DosToDateTime(((120u << 9) | (2 << 5) | 29) << 16), EConvertError);
}

TEST(DosTime, ImpossibleValuesFailWithTheirMessages) {
    // The last three rows use the valid date 33 << 16, so only the time part can be refused. Their
    // bit fields can hold such values: a 5-bit hour reaches 31, a 6-bit minute 63 and the 5-bit
    // seconds field 62.
    const struct {
        uint32_t value;
        const char* message;
    } Cases[] = {
        {0, "Invalid argument to date encode"},                          // month 0
        {((1u << 5) | 0) << 16, "Invalid argument to date encode"},      // day 0
        {((13u << 5) | 1) << 16, "Invalid argument to date encode"},     // month 13
        {((4u << 5) | 31) << 16, "Invalid argument to date encode"},     // 31 April
        {(33u << 16) | (24u << 11), "Invalid argument to time encode"},  // hour 24
        {(33u << 16) | (60u << 5), "Invalid argument to time encode"},   // minute 60
        {(33u << 16) | 30u, "Invalid argument to time encode"},          // 60 seconds
    };
    for (const auto& C : Cases) {
        try {
            DosToDateTime(C.value);
            ADD_FAILURE() << std::hex << C.value << " converted";
        } catch (const EConvertError& E) {
            EXPECT_STREQ(E.what(), C.message) << std::hex << C.value;
        }
    }
}

TEST(DosTime, DecodeRoundsToTheMillisecond) {
    int Y, M, D, h, m, s, ms;
    // This time is not an exact binary fraction of a day, so cutting off instead of rounding could
    // lose a millisecond.
    DecodeDateTime(EncodeDateTime(2023, 8, 9, 23, 59, 59, 999), Y, M, D, h, m, s, ms);
    EXPECT_EQ(Y * 10000 + M * 100 + D, 20230809);
    EXPECT_EQ(h * 10000 + m * 100 + s, 235959);
    EXPECT_EQ(ms, 999);
    // The whole part, -1, gives 29 December 1899, and the fraction 0.25 is added as 06:00.
    // Rounding down to -2 would give 18:00 on the 28th instead.
    DecodeDateTime(-1.25, Y, M, D, h, m, s, ms);  // before day 0 the fraction still counts forward
    EXPECT_EQ(Y * 10000 + M * 100 + D, 18991229);
    EXPECT_EQ(h, 6);
}

// Local times convert as mktime converts them, in hours the zone's offset changes in (at the
// hour, on the half hour, a whole day skipped) and in the hours around them, whatever was
// converted before and under whichever zone.
TEST(DosTime, LocalTimesConvertAsMktimeDoes) {
    const char* Saved = std::getenv("TZ");
    // The value is copied because setenv may invalidate what getenv returned; later Saved only
    // tells whether TZ was set at all.
    const std::string Before = Saved ? Saved : "";
    // Every day is tried in every zone, so a day on which one zone changes is an ordinary day in
    // others.
    const struct {
        int Year, Month, Day;
    } Days[] = {{2024, 3, 31}, {2024, 10, 27}, {2024, 3, 10}, {2024, 11, 3},
                {2024, 4, 7},  {2024, 10, 6},  {2011, 12, 30}};
    for (const char* Zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia"}) {
        ::setenv("TZ", Zone, 1);
        ::tzset();
        for (const auto& D : Days)
            for (int Hour = 0; Hour < 5; ++Hour)
                for (int Minute = 0; Minute < 60; Minute += 7)
                    for (int Second : {0, 58}) {
                        SCOPED_TRACE(std::string(Zone) + " " + std::to_string(D.Year) + "-" + std::to_string(D.Month) +
                                     "-" + std::to_string(D.Day) + " " + std::to_string(Hour) + ":" +
                                     std::to_string(Minute) + ":" + std::to_string(Second));
                        // A fresh tm for each time, because mktime normalises the one it is given.
                        std::tm Local{};
                        Local.tm_year = D.Year - 1900;
                        Local.tm_mon = D.Month - 1;
                        Local.tm_mday = D.Day;
                        Local.tm_hour = Hour;
                        Local.tm_min = Minute;
                        Local.tm_sec = Second;
                        // -1 leaves it to mktime to decide whether summer time applies, which
                        // settles skipped and repeated hours too; the conversion must reach the
                        // same choice.
                        Local.tm_isdst = -1;
                        const std::time_t Expected = std::mktime(&Local);
                        const auto Got =
                            LocalDateTimeToUnixTime(EncodeDateTime(D.Year, D.Month, D.Day, Hour, Minute, Second, 0));
                        // Stops here on an empty result, since the next line dereferences it.
                        ASSERT_TRUE(Got.has_value());
                        EXPECT_EQ(*Got, static_cast<int64_t>(Expected));
                    }
    }
    // An unset TZ and an empty one mean different things to tzset, so a variable that was not
    // there is removed rather than set to "".
    if (Saved)
        ::setenv("TZ", Before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
