// Malformed archives: every case gives "no archive", a clear error or a listing, in bounded
// time and memory, and never a crash. Each case runs in a forked child (Sandbox.h).
#include "HostileSupport.h"
#include "Sandbox.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using hostile::Exercise;
using hostile::PutU16;
using hostile::PutU32;
using zipbuilder::Build;
using zipbuilder::Entry;

namespace {

// The text is 56 bytes long, and the expected reports depend on that: doubled in Small it gives
// x112, and alone in Small64 it gives x56. Changing it means changing those expressions too.
const std::string Text = "The quick brown fox jumps over the lazy dog. 0123456789\n";

// Three entries: stored, deflated, folder.
zipbuilder::Archive Small() {
    // Both the first name, "a.txt", and the last, "docs/", are five bytes long. The cases count on
    // it when they step over a central record as 46 fixed bytes plus 5, so a renamed entry would
    // send their patches to the wrong field.
    Entry A{"a.txt", "hello"};
    Entry B{"docs/b.txt", Text + Text};
    B.method = 8;
    Entry D{"docs/", ""};
    // 0x10 is the MS-DOS directory attribute. The entry holds no data, so it reports x0t.
    D.externalAttributes = 0x10;
    return Build({A, B, D});
}

// Raw deflate data made of Count empty stored blocks that are never final: it produces no
// byte and never ends.
std::string EndlessDeflate(size_t Count) {
    // One byte with the final bit clear and block type 0, then length 0 and its complement 0xFFFF.
    // The explicit 5 is needed because the literal starts with zero bytes, at which a plain C
    // string would end.
    std::string Block("\x00\x00\x00\xff\xff", 5);
    std::string Out;
    Out.reserve(Count * 5);
    for (size_t I = 0; I < Count; ++I) Out += Block;
    return Out;
}

// One row of the table. Make is called in the parent when the test runs, and Expected is matched
// against the string that Exercise returns, for example "open 3 | x5t x112t x0t | save ok".
struct TCase {
    const char* Name;
    std::function<std::string()> Make;  // the archive bytes
    const char* Expected;               // regular expression the whole report must match
    // Lowered only where the directory lists so many records that exercising each would take too
    // long. The "open N" count in the report still shows them all.
    int MaxEntries = 1 << 30;           // entries extracted and tested
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const TCase& C, std::ostream* Out) { *Out << C.Name; }

// Writes the lowest byte first, so 1ull << 63 becomes seven zero bytes and then 0x80. At + 7 must
// lie within Bytes, since operator[] does not check.
void PutU64(std::string& Bytes, size_t At, uint64_t Value) {
    for (int I = 0; I < 8; ++I) Bytes[At + I] = static_cast<char>((Value >> (8 * I)) & 0xFF);
}

// Two entries with Zip64 fields behind Zip64 end records: "z.txt" (deflated, sizes and
// offset in its extra field) and "b.txt".
zipbuilder::Archive Small64() {
    // This entry must stay first and keep its five-letter name, because Z64Extra computes its
    // position from both.
    Entry Z{"z.txt", Text};
    Z.method = 8;
    Z.zip64 = true;
    Z.zip64Offset = true;
    zipbuilder::EndOptions End;
    End.zip64 = true;
    return Build({Z, Entry{"b.txt", "bee"}}, {}, {}, End);
}
// Where z.txt's central extra field holds its uncompressed size, compressed size and offset.
size_t Z64Extra(const zipbuilder::Archive& A) { return A.centralOffset + 46 + 5 + 4; }

// The archive is taken by value, so Patch may change it freely. The offsets stored in A are not
// recomputed: a patch that inserts or erases bytes has to correct later positions itself.
std::string Patched(zipbuilder::Archive A, const std::function<void(zipbuilder::Archive&)>& Patch) {
    Patch(A);
    return A.bytes;
}

// The table is built on the first call and kept in a static, so the references handed out stay
// valid. In the expressions x<bytes> or e is the extraction, the next letter the test, and "save"
// the rewriting of the whole archive.
const std::vector<TCase>& Cases() {
    static const std::vector<TCase> All = {
        {"well_formed", [] { return Small().bytes; }, R"(open 3 \| x5t x112t x0t \| save ok)"},
        {"count_more_than_fit",
         [] { return Patched(Small(), [](auto& A) { PutU16(A.bytes, A.endOffset + 8, 1000); }); }, "noarchive: .+"},
        {"count_65535_tiny_directory",
         [] { return Patched(Small(), [](auto& A) { PutU16(A.bytes, A.endOffset + 8, 0xFFFF); }); }, "noarchive: .+"},
        {"zero_count_with_data", [] { return Patched(Small(), [](auto& A) { PutU16(A.bytes, A.endOffset + 8, 0); }); },
         R"(open 3 \| x5t x112t x0t \| save ok)"},
        {"directory_offset_past_end",
         [] { return Patched(Small(), [](auto& A) { PutU32(A.bytes, A.endOffset + 16, 0x7FFFFFF0); }); },
         "noarchive: .+"},
        {"directory_offset_at_end_record",
         [] { return Patched(Small(), [](auto& A) { PutU32(A.bytes, A.endOffset + 16, A.endOffset); }); },
         "noarchive: .+"},
        {"directory_offset_into_itself",
         [] { return Patched(Small(), [](auto& A) { PutU32(A.bytes, A.endOffset + 16, A.centralOffset + 10); }); },
         R"(noarchive: .+|open 3 \|.*)"},
        {"directory_offset_all_ones",
         [] { return Patched(Small(), [](auto& A) { PutU32(A.bytes, A.endOffset + 16, 0xFFFFFFFF); }); },
         "noarchive: .+"},
        {"name_length_past_directory",
         [] {
             return Patched(Small(), [](auto& A) {
                 // The last central record ("docs/") claims a 65535-byte name.
                 const size_t Last = A.endOffset - 46 - 5;
                 // Offset 28 of a central record is its name length. Reading 65535 bytes from
                 // there would run far beyond the end of the directory.
                 PutU16(A.bytes, Last + 28, 0xFFFF);
             });
         },
         "noarchive: .+"},
        {"local_name_length_past_end",
         [] { return Patched(Small(), [](auto& A) { PutU16(A.bytes, A.localOffsets[1] + 26, 0xFFFF); }); },
         R"(open 3 \| x5t ee x0t \| save e)"},
        {"overlapping_local_records",
         [] {
             // The second central record starts 46 + 5 bytes into the directory, and its local
             // offset is at +42. All three entries are expected to be refused, even "docs/", whose
             // own records are untouched.
             return Patched(Small(), [](auto& A) {
                 // The second central record points at the first local record.
                 PutU32(A.bytes, A.centralOffset + 46 + 5 + 42, A.localOffsets[0]);
             });
         },
         R"(open 3 \| ee ee ee \| save e)"},
        {"local_record_inside_other_data",
         [] {
             // Entry "outer" stores the bytes of a whole local record; entry "inner" points into them.
             const std::string Inner = Build({Entry{"inner", "payload"}}).bytes.substr(0, 30 + 5 + 7);
             Entry Outer{"outer", Inner};
             Entry Ref{"inner", "payload"};
             auto A = Build({Outer, Ref});
             // Skipping the 30-byte header and 5-byte name of "outer" lands on the first byte of
             // its data, which is a complete local header for "inner". The header itself is
             // therefore valid, and only the overlap with "outer" gives a reason to refuse.
             PutU32(A.bytes, A.centralOffset + 46 + 5 + 42, A.localOffsets[0] + 30 + 5);
             return A.bytes;
         },
         R"(open 2 \| ee ee \| save e)"},
        {"bomb_claimed_unpacked_size",
         [] {
             Entry B{"bomb", std::string(1000, '\0')};
             B.method = 8;
             // Only the unpacked size lies here, the packed data is intact. Saving is still
             // expected to work, although extraction is refused.
             B.unpackedSize = 0xFFFFFFFF;
             return Build({B}).bytes;
         },
         R"(open 1 \| e(e|f) \| save ok)"},
        {"bomb_claimed_packed_size",
         [] {
             // The claimed packed range runs past the end of the file, so saving must fail as
             // well. The table follows this split throughout: a false unpacked size alone leaves
             // "save ok", a packed size or offset that leaves the file gives "save e".
             Entry B{"bomb", "tiny"};
             B.packedSize = 0xFFFFFFF0;
             B.unpackedSize = 0xFFFFFFF0;
             return Build({B}).bytes;
         },
         R"(open 1 \| ee \| save e)"},
        {"bomb_true_ratio_streams",
         [] {
             // 64 << 20 is 67108864 bytes, the number in the expected report. This is an honest
             // entry with an extreme ratio and must be unpacked in full. The sink only counts, so
             // the output itself takes no memory.
             Entry B{"zeros", std::string(64 << 20, '\0')};
             B.method = 8;
             B.deflateLevel = 9;
             return Build({B}).bytes;
         },
         R"(open 1 \| x67108864t \| save ok)"},
        {"deflate_never_ends",
         [] {
             Entry B{"endless", "0123456789"};
             B.method = 8;
             // 200000 blocks of 5 bytes make a million bytes of input without any output. Either
             // an extraction of 0 bytes with a failed test or two errors is accepted, as long as
             // the work ends.
             B.packed = EndlessDeflate(200000);
             return Build({B}).bytes;
         },
         R"(open 1 \| (x0f|ee) \| save ok)"},
        {"deflate_never_ends_claiming_much",
         [] {
             Entry B{"endless", "x"};
             B.method = 8;
             B.packed = EndlessDeflate(200000);
             // A buffer of the claimed 900000000 bytes, once filled, would break the 512 MiB peak
             // that the test checks.
             B.unpackedSize = 900000000;
             return Build({B}).bytes;
         },
         R"(open 1 \| (x0f|ee) \| save ok)"},
        {"descriptor_past_end",
         [] {
             Entry B{"d.txt", Text};
             B.descriptor = zipbuilder::Descriptor::Unsigned;
             B.packedSize = 0x00FFFFFF;
             return Build({B}).bytes;
         },
         R"(open 1 \| ee \| save e)"},
        {"comment_length_lies",
         [] { return Patched(Small(), [](auto& A) { PutU16(A.bytes, A.endOffset + 20, 0xFFFF); }); },
         R"(open 3 \| x5t x112t x0t \| save ok)"},
        {"stored_sizes_disagree",
         [] {
             Entry B{"s.txt", "hello"};
             B.unpackedSize = 500;
             return Build({B}).bytes;
         },
         R"(open 1 \| ee \| save ok)"},
        {"encrypted_and_unknown_method",
         [] {
             Entry E{"secret", "abc"};
             // Bit 0 of the flags marks the entry as encrypted, though its data is plain.
             // Extraction must raise an error while Test still returns true, hence "et"; the
             // unknown method 98 fails both.
             E.flags = 1;
             Entry M{"ppmd", "abc"};
             M.method = 98;
             return Build({E, M}).bytes;
         },
         R"(open 2 \| et ee \| save ok)"},
        {"zip64_locator_before_end_record",
         [] {
             auto A = Small();
             // The locator is 20 bytes: the signature and 16 zeros, so it points at offset 0,
             // where a local record lies and no Zip64 end record. The archive must still open as
             // an ordinary one.
             std::string Locator("PK\x06\x07", 4);
             Locator += std::string(16, '\0');
             A.bytes.insert(A.endOffset, Locator);
             return A.bytes;
         },
         R"(open 3 \| x5t x112t x0t \| save ok)"},
        {"zip64_lookalike_inside_directory",
         [] {
             // The last central record's file comment begins with the Zip64 locator's
             // signature exactly 20 bytes before the end record: still an ordinary archive.
             Entry E{"x", "1"};
             E.comment = std::string("PK\x06\x07", 4) + std::string(16, 'c');
             return Build({E}).bytes;
         },
         R"(open 1 \| x1t \| save ok)"},
        {"zip64_well_formed", [] { return Small64().bytes; }, R"(open 2 \| x56t x3t \| save ok)"},
        {"zip64_size_overflows",
         [] { return Patched(Small64(), [](auto& A) { PutU64(A.bytes, Z64Extra(A), 1ull << 63); }); },
         "noarchive: The sizes or the offset of z.txt are impossible"},
        {"zip64_offset_overflows",
         [] { return Patched(Small64(), [](auto& A) { PutU64(A.bytes, Z64Extra(A) + 16, ~0ull); }); },
         "noarchive: The sizes or the offset of z.txt are impossible"},
        {"zip64_claims_a_huge_size",
         [] { return Patched(Small64(), [](auto& A) { PutU64(A.bytes, Z64Extra(A), 1ull << 50); }); },
         R"(open 2 \| ee x3t \| save ok)"},
        {"zip64_packed_past_the_end",
         [] { return Patched(Small64(), [](auto& A) { PutU64(A.bytes, Z64Extra(A) + 8, 1ull << 40); }); },
         R"(open 2 \| ee x3t \| save e)"},
        {"zip64_offset_far_away",
         [] { return Patched(Small64(), [](auto& A) { PutU64(A.bytes, Z64Extra(A) + 16, 1ull << 62); }); },
         R"(open 2 \| ee x3t \| save e)"},
        {"zip64_extra_cut_short",
         [] { return Patched(Small64(), [](auto& A) { PutU16(A.bytes, Z64Extra(A) - 2, 8); }); },
         "noarchive: The Zip64 extra field of z.txt is cut short"},
        {"zip64_extra_runs_past_the_record",
         [] {
             return Patched(Small64(), [](auto& A) {
                 PutU16(A.bytes, Z64Extra(A) - 2, 0xFFFF);                     // the block claims 64 KiB
                 PutU16(A.bytes, A.centralOffset + 30, 4 + 16);                // the record holds 20 bytes
                 A.bytes.erase(Z64Extra(A) + 16, 8);                           // the offset is gone
                 // The erased bytes lie in front of the Zip64 end record, so it now starts 8 bytes
                 // earlier than zip64EndOffset says. Its directory offset is at +48.
                 PutU64(A.bytes, A.zip64EndOffset - 8 + 48, A.centralOffset);  // keep the end records whole
             });
         },
         "noarchive: .+"},
        {"zip64_locator_points_anywhere",
         [] { return Patched(Small64(), [](auto& A) { PutU64(A.bytes, A.endOffset - 12, 0x7FFFFFFFFFFFFFF0ull); }); },
         R"(open 2 \| x56t x3t \| save ok)"},
        {"zip64_locator_points_at_the_records",
         [] { return Patched(Small64(), [](auto& A) { PutU64(A.bytes, A.endOffset - 12, 0); }); },
         R"(open 2 \| x56t x3t \| save ok)"},
        {"zip64_end_record_missing",
         [] {
             return Patched(Small64(), [](auto& A) {
                 // Both ways to the record are cut: its signature is wiped, and the locator, whose
                 // offset field is 12 bytes before the end record, points elsewhere. With the
                 // signature intact a wrong locator alone does no harm, as the two locator cases
                 // above expect.
                 PutU32(A.bytes, A.zip64EndOffset, 0);
                 PutU64(A.bytes, A.endOffset - 12, 12345);
             });
         },
         "noarchive: The Zip64 end record is missing or damaged"},
        {"zip64_count_beyond_any_directory",
         [] { return Patched(Small64(), [](auto& A) { PutU64(A.bytes, A.zip64EndOffset + 24, 1ull << 60); }); },
         "noarchive: The central directory is damaged"},
        // An overstated size hides no record: the directory runs up to the end records.
        {"zip64_directory_size_beyond_the_file",
         [] { return Patched(Small64(), [](auto& A) { PutU64(A.bytes, A.zip64EndOffset + 40, 1ull << 62); }); },
         R"(open 2 \| x56t x3t \| save ok)"},
        {"zip64_directory_offset_at_its_end_record",
         [] { return Patched(Small64(), [](auto& A) { PutU64(A.bytes, A.zip64EndOffset + 48, A.zip64EndOffset); }); },
         "noarchive: The central directory is damaged"},
        {"zip64_many_disks", [] { return Patched(Small64(), [](auto& A) { PutU32(A.bytes, A.endOffset - 4, 7); }); },
         "noarchive: part 7 of a split archive; join the parts first"},
        {"zip64_descriptor_cut_off",
         [] {
             Entry Z{"z.txt", Text};
             Z.method = 8;
             Z.descriptor = zipbuilder::Descriptor::Unsigned;
             Z.zip64 = true;
             auto A = Build({Z});
             // A compressed size that puts the 20-byte descriptor 10 bytes before the end.
             PutU64(A.bytes, A.centralOffset + 46 + 5 + 4 + 8, A.bytes.size() - 10 - (30 + 5 + 20));
             return A.bytes;
         },
         R"(open 1 \| ee \| save e)"},
        {"central_signature_overwritten",
         [] { return Patched(Small(), [](auto& A) { PutU32(A.bytes, A.centralOffset + 46 + 5, 0x01024b50); }); },
         "noarchive: The central directory is damaged: record 2 has no signature"},
        {"signature_flood",
         [] {
             std::string Flood;
             // The first three bytes of the end signature, 40000 times over. The fourth byte never
             // follows, so a backward search meets near matches all the way and must still finish
             // in time.
             for (int I = 0; I < 40000; ++I) Flood += "PK\x05";
             return Flood;
         },
         "noarchive: Not a ZIP archive"},
        {"end_records_everywhere",
         [] {
             std::string Flood;
             for (int I = 0; I < 4000; ++I) Flood += zipbuilder::EmptyArchive();
             Flood.resize(Flood.size() - 1);  // the last one cut: the one before it counts
             return Flood;
         },
         R"(open 0 \| \| save ok)"},
        {"many_records_one_local",
         [] {
             auto A = Build({Entry{"x", "1"}});
             const std::string Record = A.bytes.substr(A.centralOffset, A.centralSize);
             std::string Directory;
             // Each of the 65535 records points at the same local record. The count is the largest
             // that 16 bits hold and also the Zip64 marker, but here it is the true number and
             // must be taken literally.
             for (int I = 0; I < 65535; ++I) Directory += Record;
             const std::string Local = A.bytes.substr(0, A.centralOffset);
             return Local + Directory +
                    zipbuilder::EndRecord(65535, 65535, static_cast<uint32_t>(Directory.size()), A.centralOffset, "");
         },
         R"(open 65535 \| ee ee ee \| save e)", 3},
    };
    return All;
}

class Malformed : public ::testing::TestWithParam<TCase> {};

TEST_P(Malformed, BoundedAndClear) {
    const TCase& C = GetParam();
    const std::string Bytes = C.Make();
    // The bytes were made in the parent, so only the engine's work counts against the default 20
    // seconds and 1024 MB. An exception that Exercise does not catch leaves the child unfinished.
    const auto R = hostile::RunBounded([&] { return Exercise(Bytes, C.MaxEntries); });
    ASSERT_TRUE(R.Finished) << C.Name << ": " << R.Describe();
    // The whole report has to match, not a part of it. A dot does not match a line break in this
    // regex grammar, so a message of several lines would fail "noarchive: .+".
    EXPECT_TRUE(std::regex_match(R.Report, std::regex(C.Expected))) << C.Name << ": " << R.Report;
    // The sanitizer's own bookkeeping adds to the resident size, so the figure would say little
    // about the engine there.
    if (!hostile::UnderAddressSanitizer()) {
        EXPECT_LT(R.PeakRssKb, 512 * 1024) << C.Name;
    }
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Malformed, ::testing::ValuesIn(Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Every prefix of a small archive, and every suffix: never a crash, and the whole archive
// (only) lists all of its entries.
TEST(MalformedCuts, EveryCutPoint) {
    const std::string Bytes = Small().bytes;
    // All cuts share one child and its time limit. A crash or hang at any length therefore fails
    // the whole test, without telling which cut caused it.
    const auto R = hostile::RunBounded([&] {
        std::string Summary;
        for (size_t N = 0; N <= Bytes.size(); ++N) {
            const std::string Head = Exercise(Bytes.substr(0, N));
            // The results of suffixes are not compared, since a suffix may still hold an intact
            // end record. It is enough that the call returns.
            const std::string Tail = Exercise(Bytes.substr(Bytes.size() - N));
            // An end record takes at least 22 bytes, so a shorter prefix cannot contain one and
            // must be refused. Longer prefixes short of the whole are only required not to crash.
            if (N < 22 && Head.rfind("noarchive: ", 0) != 0) Summary += "prefix " + std::to_string(N) + " opened; ";
            if (N == Bytes.size() && Head.rfind("open 3 |", 0) != 0) Summary += "whole archive: " + Head + "; ";
            (void)Tail;
        }
        return Summary.empty() ? std::string("ok") : Summary;
    });
    ASSERT_TRUE(R.Finished) << R.Describe();
    EXPECT_EQ(R.Report, "ok");
}

// Every byte of a small archive set to 0x00 and to 0xFF in turn.
TEST(MalformedCuts, EveryByteClobbered) {
    const std::string Bytes = Small().bytes;
    const auto R = hostile::RunBounded(
        [&] {
            for (size_t I = 0; I < Bytes.size(); ++I)
                for (char V : {'\x00', '\xff'}) {
                    // A fresh copy for each value keeps the damage to a single byte. Any outcome
                    // is accepted, which is why only the end of the child is checked below.
                    std::string Copy = Bytes;
                    Copy[I] = V;
                    (void)Exercise(Copy);
                }
            return std::string("ok");
        },
        60);
    ASSERT_TRUE(R.Finished) << R.Describe();
}

// Archives of archives: each level is an entry of the one above it; every level opens from
// the bytes extracted from its parent.
TEST(MalformedNesting, ArchivesOfArchives) {
    std::string Level = Build({Entry{"core.txt", Text}}).bytes;
    for (int Depth = 0; Depth < 6; ++Depth) {
        // The nested archive goes in first, because the reading loop descends through entry 0.
        // Even depths store it and odd ones deflate it, so both ways of unpacking take part.
        Entry E{"level" + std::to_string(Depth) + ".zip", Level};
        E.method = Depth % 2 ? 8 : 0;
        Level = Build({E, Entry{"pad.txt", "x"}}).bytes;
    }
    const auto R = hostile::RunBounded([&] {
        std::string Bytes = Level;
        int Depth = 0;
        // Ends at core.txt or at the first level that does not open. Six wrappers were built, so
        // the loop descends six times and finds core.txt with Depth at 6.
        for (;;) {
            TTorva Zip;
            Zip.OpenStream(std::make_unique<TMemoryStream>(Bytes));
            if (!Zip.IsZipFile()) return "level " + std::to_string(Depth) + " is no archive";
            TMemoryStream Out;
            Zip.Entries().Items(0).ExtractToStream(Out);
            if (Zip.Entries().Items(0).FileName() == "core.txt")
                return Out.Bytes() == Text ? "depth " + std::to_string(Depth) : std::string("core differs");
            Bytes = Out.Bytes();
            ++Depth;
        }
    });
    ASSERT_TRUE(R.Finished) << R.Describe();
    EXPECT_EQ(R.Report, "depth 6");
}

// Names that would be dangerous as paths are listed byte for byte; turning them into paths
// is the extractors' business (zipslip_test.cpp).
TEST(MalformedNames, KeptByteForByte) {
    // The name with a zero byte needs its length given: 3 + 1 + 8 is 12. Built from the literal
    // alone it would end at "nul".
    const std::vector<std::string> Names = {
        "../evil.txt",     "/etc/abs.txt", "C:\\win\\x.txt", "a\\..\\..\\b.txt", std::string("nul\0byte.txt", 12),
        "dir/../../up.txt"};
    std::vector<Entry> Entries;
    for (const auto& N : Names) Entries.push_back(Entry{N, "x"});
    TTorva Zip;
    Zip.OpenStream(std::make_unique<TMemoryStream>(Build(Entries).bytes));
    ASSERT_TRUE(Zip.IsZipFile());
    ASSERT_EQ(Zip.Entries().Count(), static_cast<int>(Names.size()));
    for (size_t I = 0; I < Names.size(); ++I) EXPECT_EQ(Zip.Entries().Items(static_cast<int>(I)).FileName(), Names[I]);
}

}  // namespace

namespace {

// The guards themselves: an oversized allocation and a hang never pass as a finished child.
TEST(MalformedSandbox, CatchesOversizedAllocationAndHang) {
    const auto Big = hostile::RunBounded([] {
        // size_t{3} keeps the shift out of int, where 3 << 30 would overflow. The 3 GiB asked for
        // are three times the default memory bound.
        std::string Huge(size_t{3} << 30, 'x');
        return std::to_string(Huge.size());
    });
    EXPECT_FALSE(Big.Finished) << Big.Describe();
    const auto Hang = hostile::RunBounded(
        [] {
            // The volatile read keeps the loop alive: a compiler may assume that a loop without
            // side effects ends, and remove it.
            volatile bool Forever = true;
            while (Forever) {}
            // Never reached, but it gives the lambda the std::string return type that RunBounded's
            // parameter needs.
            return std::string();
        },
        1);
    EXPECT_TRUE(Hang.TimedOut) << Hang.Describe();
}

}  // namespace
