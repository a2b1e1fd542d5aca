// Parallel deflate: the joined blocks form one raw deflate stream that inflates to the
// input, stays within 0.5% of zlib's size, and is read by the peer tools inside a ZIP.

#include "internal/parallel_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Words drawn from a small vocabulary with a skewed choice: compresses like prose or code.
std::string TextLike(size_t Size, uint32_t Seed) {
    // Words near the front are picked far more often than those at the back, which gives the text
    // its skew.
    static const char* const Words[] = {"the",     "archive", "entry",  "central", "directory", "record",
                                        "deflate", "stream",  "offset", "size",    "name",      "void",
                                        "return",  "int",     "const",  "for",     "if",        "while",
                                        "{",       "}",       "(",      ");",      "=",         "\n"};
    // The standard fixes the output sequence of mt19937, so a given Size and Seed make the same
    // text on each run.
    std::mt19937 Rng(Seed);
    std::string Out;
    // The last pass starts below Size and adds at most a nine-letter word and five digits, so 16
    // spare bytes keep the string from reallocating.
    Out.reserve(Size + 16);
    while (Out.size() < Size) {
        const unsigned Pick = Rng() % 1000;
        // Squaring Pick bends an even draw towards low indexes. With 24 words, Pick 499 gives 249
        // * 24 / 1000 = 5 and Pick 999 gives 998 * 24 / 1000 = 23, so half the draws fall on the
        // first six words and the index stays in range.
        const size_t Index = (Pick * Pick / 1000) * (sizeof Words / sizeof *Words) / 1000;
        Out += Words[Index];
        Out += (Rng() % 7 == 0) ? std::to_string(Rng() % 100000) : " ";
    }
    Out.resize(Size);
    return Out;
}

std::string RandomBytes(size_t Size, uint32_t Seed) {
    std::mt19937 Rng(Seed);
    std::string Out(Size, '\0');
    for (auto& C : Out) C = static_cast<char>(Rng());
    return Out;
}

// Decodes Raw in a single call and checks that it is one complete stream with nothing behind it.
// Expected sizes the buffer only; the caller compares the content.
std::string Inflate(const std::string& Raw, size_t Expected) {
    z_stream Z{};
    // Negative window bits select raw deflate, with no zlib header or checksum around the data.
    EXPECT_EQ(inflateInit2(&Z, -MAX_WBITS), Z_OK);
    std::string Out(Expected + 1, '\0');  // one spare byte: no output past the stream's end
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Raw.data()));
    Z.avail_in = static_cast<uInt>(Raw.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = static_cast<uInt>(Out.size());
    // Z_FINISH reports Z_STREAM_END only once a block marked as final has been decoded, so joined
    // blocks without a proper end fail here even if all their bytes came out.
    const int Rc = inflate(&Z, Z_FINISH);
    EXPECT_EQ(Rc, Z_STREAM_END) << "the stream does not end where it should";
    EXPECT_EQ(Z.avail_in, 0u) << "bytes after the end of the deflate stream";
    // Cutting to the bytes really produced lets the caller's comparison catch output that is too
    // short or one byte too long.
    Out.resize(Z.total_out);
    inflateEnd(&Z);
    return Out;
}

// The reference size: one zlib stream over the whole input, raw like the output under test, so no
// header or trailer bytes distort the comparison.
size_t ZlibRawSize(const std::string& Data, int Level) {
    z_stream Z{};
    deflateInit2(&Z, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound depends on the parameters set by deflateInit2, so it comes after it. A buffer
    // of that size lets the one Z_FINISH call below complete.
    std::string Out(deflateBound(&Z, Data.size()), '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    Z.avail_in = static_cast<uInt>(Data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = static_cast<uInt>(Out.size());
    EXPECT_EQ(deflate(&Z, Z_FINISH), Z_STREAM_END);
    const size_t Size = Z.total_out;
    deflateEnd(&Z);
    return Size;
}

uint32_t Crc(const std::string& Data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(Data.data()), static_cast<uInt>(Data.size())));
}

// A fresh directory that lives as long as the object and is then removed with everything in it,
// also when an ASSERT leaves the test early.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so it needs a writable string of its own.
        std::string Pattern = (fs::temp_directory_path() / "torva-pdeflate-XXXXXX").string();
        Path = mkdtemp(Pattern.data());
    }
    ~TempDir() { fs::remove_all(Path); }
    fs::path Path;
};

enum class Source { Stream, File, Buffer };

// Feeds the same Data through one of the three entry points, so that a test can loop over them and
// expect equal results.
TParallelDeflateResult DeflateFrom(Source Kind, const std::string& Data, TStream& Dest,
                                   const TParallelDeflateOptions& Options) {
    switch (Kind) {
        case Source::Stream: {
            TMemoryStream In(Data);
            return ParallelDeflate(In, static_cast<int64_t>(Data.size()), Dest, Options);
        }
        case Source::File: {
            TempDir Dir;
            const fs::path Path = Dir.Path / "input";
            // The stream is a temporary: it is closed, and its data flushed, at the end of this
            // statement, before the file is opened for reading.
            std::ofstream(Path, std::ios::binary) << "0123456789" << Data;  // 10 bytes in front
            const int Fd = open(Path.c_str(), O_RDONLY);
            EXPECT_GE(Fd, 0);
            // The start offset of 10 skips the digits. Were it ignored, the digits would be packed
            // in place of the last ten bytes of Data and the CRC-32 would differ.
            TParallelDeflateResult Result =
                ParallelDeflateFile(Fd, 10, static_cast<int64_t>(Data.size()), Dest, Options);
            close(Fd);
            return Result;
        }
        case Source::Buffer:
            return ParallelDeflateBuffer(Data.data(), Data.size(), Dest, Options);
    }
    return {};
}

struct SizeCase {
    const char* Name;
    size_t Size;
};

}  // namespace

// Sizes around the block boundaries, from every kind of source, on one thread and on four.
TEST(ParallelDeflate, RoundTripsAtBlockBoundaries) {
    constexpr size_t Block = 40000;  // above the 32 KiB dictionary, so it is primed in full
    // The last case is 280123 bytes: seven full blocks and a short eighth one of 123 bytes. The
    // empty case must still yield a terminated stream, because Inflate insists on Z_STREAM_END.
    const SizeCase Cases[] = {{"empty", 0},
                              {"one byte", 1},
                              {"one block", Block},
                              {"block + 1", Block + 1},
                              {"two blocks", 2 * Block},
                              {"many blocks", 7 * Block + 123}};
    for (Source Kind : {Source::Stream, Source::File, Source::Buffer}) {
        for (unsigned Threads : {1u, 4u}) {
            for (const SizeCase& Case : Cases) {
                SCOPED_TRACE(std::string(Case.Name) + ", source " + std::to_string(int(Kind)) + ", threads " +
                             std::to_string(Threads));
                const std::string Data = TextLike(Case.Size, 7);
                TMemoryStream Out;
                TParallelDeflateOptions Options;
                Options.Level = 6;
                Options.Threads = Threads;
                Options.BlockSize = Block;
                const TParallelDeflateResult R = DeflateFrom(Kind, Data, Out, Options);
                EXPECT_EQ(R.UnpackedSize, static_cast<int64_t>(Data.size()));
                // Out starts empty for each case, so its size is exactly what this call wrote.
                EXPECT_EQ(R.PackedSize, Out.Size());
                EXPECT_EQ(R.Crc, Crc(Data));
                EXPECT_EQ(Inflate(Out.Bytes(), Data.size()), Data);
            }
        }
    }
}

// One thread, or input of one block, gives exactly zlib's bytes.
TEST(ParallelDeflate, SingleStreamMatchesZlibExactly) {
    const std::string Data = TextLike(300000, 3);
    for (unsigned Threads : {1u, 8u}) {
        TParallelDeflateOptions Options;
        Options.Threads = Threads;
        // On one thread the block size of 50000 would cut the input into six, yet one stream is
        // expected. On eight threads the block is the whole input, which leaves nothing to join.
        Options.BlockSize = Threads == 1 ? 50000 : Data.size();
        TMemoryStream Out;
        ParallelDeflateBuffer(Data.data(), Data.size(), Out, Options);
        // Level is left at its default above while the reference uses level 9, so the check
        // depends on that default.
        EXPECT_EQ(Out.Size(), static_cast<int64_t>(ZlibRawSize(Data, 9))) << Threads << " threads";
    }
}

// Level 9 over many blocks stays within 0.5% of one zlib stream, for text and for noise.
TEST(ParallelDeflate, SizeWithinHalfAPercentOfZlib) {
    struct Kind {
        const char* Name;
        std::string Data;
    } Kinds[] = {{"text", TextLike(4 << 20, 11)}, {"random", RandomBytes(3 << 20, 12)}};
    for (const Kind& K : Kinds) {
        TParallelDeflateOptions Options;
        Options.Level = 9;
        Options.Threads = 6;
        // Gives 16 blocks for the 4 MiB text and 12 for the 3 MiB of noise, so the cost of joining
        // is really measured.
        Options.BlockSize = 256 << 10;
        TMemoryStream Out;
        const TParallelDeflateResult R = ParallelDeflateBuffer(K.Data.data(), K.Data.size(), Out, Options);
        const size_t Reference = ZlibRawSize(K.Data, 9);
        EXPECT_LE(static_cast<double>(R.PackedSize), Reference * 1.005) << K.Name << ": zlib gives " << Reference;
        EXPECT_EQ(Inflate(Out.Bytes(), K.Data.size()), K.Data) << K.Name;
    }
}

// The same bytes come out whatever the number of workers (two or more), and progress
// reports rise to the input size.
TEST(ParallelDeflate, OutputIndependentOfThreadCountAndProgressRises) {
    const std::string Data = TextLike(1 << 20, 5);
    std::string First;
    // One thread is left out because it makes a single stream with different bytes. Sixteen is
    // more than the eleven blocks, so some workers can find nothing to do.
    for (unsigned Threads : {2u, 3u, 16u}) {
        TParallelDeflateOptions Options;
        Options.Threads = Threads;
        Options.BlockSize = 100000;
        std::vector<int64_t> Progress;
        // The vector has no lock, so the test relies on progress calls not overlapping.
        Options.OnProgress = [&](int64_t Consumed) { Progress.push_back(Consumed); };
        TMemoryStream Out;
        ParallelDeflateBuffer(Data.data(), Data.size(), Out, Options);
        if (First.empty()) First = Out.Bytes();
        EXPECT_EQ(Out.Bytes(), First) << Threads << " threads";
        // One report per block: 1048576 bytes make ten blocks of 100000 and one of 48576. The
        // ASSERT also guards the back() call below against an empty vector.
        ASSERT_EQ(Progress.size(), 11u);
        EXPECT_TRUE(std::is_sorted(Progress.begin(), Progress.end()));
        EXPECT_EQ(Progress.back(), static_cast<int64_t>(Data.size()));
    }
}

namespace {
// Accepts a given number of bytes, then fails every write.
class FailingStream : public TMemoryStream {
public:
    explicit FailingStream(int64_t Room) : FRoom(Room) {}
    int64_t Write(const void* Buffer, int64_t Count) override {
        // A write that does not fit is refused whole and leaves FRoom as it was. The refusal is a
        // count of 0, not an exception, so the EWriteError the tests expect has to come from the
        // deflater.
        if (Count > FRoom) return 0;
        FRoom -= Count;
        return TMemoryStream::Write(Buffer, Count);
    }

private:
    int64_t FRoom;
};
}  // namespace

TEST(ParallelDeflate, ErrorsPropagateAndStopTheWorkers) {
    // Noise hardly shrinks, so the 300000 bytes of room hold the output of about four of the 32
    // blocks and the failure comes with most of the work still ahead.
    const std::string Data = RandomBytes(2 << 20, 9);
    TParallelDeflateOptions Options;
    Options.Threads = 4;
    Options.BlockSize = 64 << 10;

    FailingStream Full(300000);
    EXPECT_THROW(ParallelDeflateBuffer(Data.data(), Data.size(), Full, Options), EWriteError);

    // The source holds 1000 bytes but 5000 are asked for: an explicit count that cannot be met is
    // an error, not a shorter result.
    TMemoryStream Short(Data.substr(0, 1000)), Out;
    EXPECT_THROW(ParallelDeflate(Short, 5000, Out, Options), EReadError);

    // Count < 0 reads up to the end of the stream.
    TMemoryStream Whole(Data);
    // Out may already hold data from the call before, so only the reported size is checked.
    EXPECT_EQ(ParallelDeflate(Whole, -1, Out, Options).UnpackedSize, static_cast<int64_t>(Data.size()));

    const int Fd = open("/dev/null", O_RDONLY);
    EXPECT_THROW(ParallelDeflateFile(Fd, 0, 10, Out, Options), EReadError);  // the file is shorter
    close(Fd);

    // zlib's levels end at 9. Options stays changed from here on, so this check comes last.
    Options.Level = 10;
    EXPECT_THROW(ParallelDeflateBuffer(Data.data(), Data.size(), Out, Options), ECompressionError);
}

// One pool shared by several callers at once: each gets the same bytes as with workers of
// its own, a caller whose destination fails leaves the pool to the others, and a level
// other than the pool's is refused.
TEST(ParallelDeflate, OnePoolServesSeveralCallersAtOnce) {
    // The level belongs to the pool, so Options.Level must also be 6. Pool is declared before the
    // callers and outlives their joined threads.
    TDeflatePool Pool(3, 6);
    std::vector<std::string> Inputs;
    for (uint32_t i = 0; i < 6; ++i)
        Inputs.push_back(i % 2 ? RandomBytes(300000 + i * 70000, i) : TextLike(500000 + i * 90000, i));
    // Shared gets its full length up front: each caller writes only its own element, which needs
    // no lock.
    std::vector<std::string> Own(Inputs.size()), Shared(Inputs.size());
    TParallelDeflateOptions Options;
    Options.Level = 6;
    Options.Threads = 3;
    Options.BlockSize = 64 << 10;
    // The reference bytes are made before Options.Pool is set, while each call still has workers
    // of its own.
    for (size_t i = 0; i < Inputs.size(); ++i) {
        TMemoryStream Out;
        ParallelDeflateBuffer(Inputs[i].data(), Inputs[i].size(), Out, Options);
        Own[i] = Out.Bytes();
    }
    // Set before any caller starts; the threads then share Options by reference and only read it.
    Options.Pool = &Pool;
    std::vector<std::thread> Callers;
    std::atomic<int> Failures{0};
    for (size_t i = 0; i < Inputs.size(); ++i)
        Callers.emplace_back([&, i] {
            TMemoryStream Out;
            ParallelDeflateBuffer(Inputs[i].data(), Inputs[i].size(), Out, Options);
            Shared[i] = Out.Bytes();
            // Each input must pack to more than 100000 bytes for this to overflow, so smaller
            // inputs could break the failure count below.
            FailingStream Full(100000);
            try {
                ParallelDeflateBuffer(Inputs[i].data(), Inputs[i].size(), Full, Options);
            } catch (const EWriteError&) {
                // An exception leaving a thread's function would end the process, so it is counted
                // here and checked after the join.
                ++Failures;
            }
        });
    for (auto& T : Callers) T.join();
    EXPECT_EQ(Failures, static_cast<int>(Inputs.size()));
    for (size_t i = 0; i < Inputs.size(); ++i) {
        EXPECT_EQ(Shared[i], Own[i]) << i;
        EXPECT_EQ(Inflate(Shared[i], Inputs[i].size()), Inputs[i]) << i;
    }
    // The pool is still set and works at level 6, so asking for 9 must be refused.
    Options.Level = 9;
    TMemoryStream Out;
    EXPECT_THROW(ParallelDeflateBuffer(Inputs[0].data(), Inputs[0].size(), Out, Options), ECompressionError);
}

namespace {
// ZIP fields are little-endian: through Put32, 0x04034b50 is written as the bytes 50 4B 03 04.
void Put16(std::string& S, uint32_t V) {
    S += static_cast<char>(V & 0xFF);
    S += static_cast<char>((V >> 8) & 0xFF);
}
void Put32(std::string& S, uint32_t V) {
    Put16(S, V & 0xFFFF);
    Put16(S, V >> 16);
}

struct ZipEntry {
    std::string Name;
    std::string Data;
};

// A minimal archive writer: each entry deflated by ParallelDeflate into its local record.
std::string BuildZip(const std::vector<ZipEntry>& Entries, const TParallelDeflateOptions& Options) {
    // The central directory grows beside the local records and is appended once all their offsets
    // are known.
    std::string Zip, Central;
    for (const ZipEntry& E : Entries) {
        TMemoryStream Packed;
        // Packing comes before the header is written, so the CRC-32 and both sizes can stand in
        // the local record and no data descriptor is needed.
        const TParallelDeflateResult R = ParallelDeflateBuffer(E.Data.data(), E.Data.size(), Packed, Options);
        // Taken before the header is added, so it points at the local signature, as the central
        // record requires.
        const uint32_t Offset = static_cast<uint32_t>(Zip.size());
        // DOS date and time in one value: years since 1980 from bit 25, then month, day, hour and
        // minute. Written low half first, the time precedes the date as the format demands.
        const uint32_t DosTime = (44u << 25) | (5u << 21) | (17u << 16) | (13u << 11) | (45u << 5);
        Put32(Zip, 0x04034b50);
        Put16(Zip, 20);
        Put16(Zip, 0);
        Put16(Zip, 8);
        Put32(Zip, DosTime);
        Put32(Zip, R.Crc);
        Put32(Zip, static_cast<uint32_t>(R.PackedSize));
        Put32(Zip, static_cast<uint32_t>(R.UnpackedSize));
        Put16(Zip, static_cast<uint32_t>(E.Name.size()));
        Put16(Zip, 0);
        Zip += E.Name;
        Zip += Packed.Bytes();

        Put32(Central, 0x02014b50);
        Put16(Central, 20);
        Put16(Central, 20);
        Put16(Central, 0);
        Put16(Central, 8);
        Put32(Central, DosTime);
        Put32(Central, R.Crc);
        Put32(Central, static_cast<uint32_t>(R.PackedSize));
        Put32(Central, static_cast<uint32_t>(R.UnpackedSize));
        Put16(Central, static_cast<uint32_t>(E.Name.size()));
        Put32(Central, 0);  // extra and comment lengths
        Put32(Central, 0);  // disk start, internal attributes
        Put32(Central, 0x20);
        Put32(Central, Offset);
        Central += E.Name;
    }
    const uint32_t CentralOffset = static_cast<uint32_t>(Zip.size());
    Zip += Central;
    Put32(Zip, 0x06054b50);
    // Two 16-bit disk numbers, both zero, written as one value.
    Put32(Zip, 0);
    // The count is stored twice: entries on this disk and entries in total.
    Put16(Zip, static_cast<uint32_t>(Entries.size()));
    Put16(Zip, static_cast<uint32_t>(Entries.size()));
    Put32(Zip, static_cast<uint32_t>(Central.size()));
    Put32(Zip, CentralOffset);
    Put16(Zip, 0);
    return Zip;
}

// Returns 0 only if the command succeeds. A tool that is not installed also gives a nonzero
// status, so the test fails rather than skips.
int RunQuiet(const std::string& Command) { return std::system((Command + " >/dev/null 2>&1").c_str()); }
}  // namespace

TEST(ParallelDeflate, ArchiveOfJoinedBlocksPassesThePeerTools) {
    TParallelDeflateOptions Options;
    Options.Level = 9;
    Options.Threads = 4;
    Options.BlockSize = 128 << 10;
    // With blocks of 131072 bytes these make twelve blocks, six blocks, a single byte and exactly
    // one full block, so joined and single streams lie in the same archive.
    const std::vector<ZipEntry> Entries = {{"text.txt", TextLike(1500000, 21)},
                                           {"noise.bin", RandomBytes(700000, 22)},
                                           {"one.txt", "x"},
                                           {"block.txt", TextLike(128 << 10, 23)}};
    TempDir Dir;
    const fs::path Zip = Dir.Path / "parallel.zip";
    std::ofstream(Zip, std::ios::binary) << BuildZip(Entries, Options);

    const std::string Quoted = "'" + Zip.string() + "'";
    EXPECT_EQ(RunQuiet("unzip -tq " + Quoted), 0) << "unzip -t";
    EXPECT_EQ(RunQuiet("7z t " + Quoted), 0) << "7z t";
    EXPECT_EQ(
        RunQuiet("python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' " +
                 Quoted),
        0)
        << "python3 zipfile";
    // And the bytes that come out are the bytes that went in.
    const fs::path Out = Dir.Path / "out";
    // The files read below exist only if this succeeds, hence ASSERT.
    ASSERT_EQ(RunQuiet("unzip -q " + Quoted + " -d '" + Out.string() + "'"), 0);
    for (const ZipEntry& E : Entries) {
        std::ifstream In(Out / E.Name, std::ios::binary);
        const std::string Got((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        // Comparing to a bool keeps a mismatch from printing megabytes of data.
        EXPECT_EQ(Got == E.Data, true) << E.Name;
    }
}
