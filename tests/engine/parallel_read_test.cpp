// Reading entries through a caller's own stream (ExtractEntryToStream, TestEntry): the same
// results as the component's ExtractToStream and Test, from several threads at once, with
// the component left alone.
#include "EngineTestSupport.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <stdexcept>
#include <string_view>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace enginetest;

namespace {

// What one way of reading produced for one entry: the bytes (or the error) of an extraction
// into a fresh stream, of one into a stream that does not end at its position (the spool
// path), and the verdict (or the error) of the test.
struct TOutcome {
    // Each string comes from Capture and starts with "ok:" or "error ", so a comparison also tells
    // a result from a failure with similar text.
    std::string Direct, Spooled, Test;
    bool operator==(const TOutcome&) const = default;
};

// Turns a result or an exception into one comparable string. The dynamic type is part of the error
// text, so the same message from another exception class counts as a difference. The 3-character
// "ok:" prefix is relied on by the thread test, which subtracts it to get the data length.
template <typename F>
std::string Capture(F&& Work) {
    try {
        return "ok:" + Work();
    } catch (const Exception& E) {
        return std::string("error ") + typeid(E).name() + ": " + E.what();
    }
}

// Runs both extractions and the test separately, so an error in one still leaves the other two to
// compare.
template <typename Extract, typename Test>
TOutcome Read(Extract&& ExtractInto, Test&& TestIt) {
    TOutcome R;
    R.Direct = Capture([&] {
        TMemoryStream Out;
        ExtractInto(Out);
        return Out.Bytes();
    });
    R.Spooled = Capture([&] {
        TMemoryStream Out(std::string("0123456789"));
        // Position 4 of 10 leaves six old bytes behind the write position. The result holds the
        // whole stream and its final position, so lost old bytes, partial output or a misplaced
        // position all show up.
        Out.SetPosition(4);
        ExtractInto(Out);
        return Out.Bytes() + "@" + std::to_string(Out.Position());
    });
    R.Test = Capture([&] { return std::string(TestIt() ? "true" : "false"); });
    return R;
}

std::string Text(size_t Size, unsigned Seed) {
    std::string S;
    S.reserve(Size);
    for (size_t I = 0; S.size() < Size; ++I) S += "line " + std::to_string(I * Seed % 9973) + " of the entry\n";
    S.resize(Size);
    return S;
}

// Repeatable bytes that hardly compress. The unsigned arithmetic wraps at 32 bits by definition,
// and the top byte is taken because the low bits of such a generator repeat quickly. Seed 3
// becomes 3310558080, whose top byte is 197.
std::string Noise(size_t Size, uint32_t Seed) {
    std::string S(Size, '\0');
    for (char& C : S) {
        Seed = Seed * 1103515245u + 12345u;
        C = static_cast<char>(Seed >> 24);
    }
    return S;
}

// Every kind of entry the reading paths tell apart.
std::vector<zipbuilder::Entry> MixedEntries() {
    using zipbuilder::Entry;
    std::vector<Entry> E;
    E.push_back({"stored.txt", "hello stored"});
    Entry Deflated{"deflated.txt", Text(300000, 7)};  // several 64 KiB blocks
    Deflated.method = 8;
    E.push_back(Deflated);
    Entry Max{"max.bin", Noise(150000, 3)};
    Max.method = 8;
    Max.flags = 2;  // maximum: the 78 DA header
    Max.deflateLevel = 9;
    E.push_back(Max);
    E.push_back({"empty.txt", ""});
    // Unlike the stored empty entry above, this one goes through the inflating path although
    // nothing comes out.
    Entry EmptyDeflated{"empty.gz", ""};
    EmptyDeflated.method = 8;
    E.push_back(EmptyDeflated);
    Entry Folder{"folder/", ""};
    Folder.externalAttributes = 0x10;
    E.push_back(Folder);
    Entry Secret{"secret.txt", "secret data"};
    // Only the flag says encrypted; no password or encryption header goes with it. Extraction is
    // refused, yet Test gives true, and both ways of reading must agree on that.
    Secret.flags = 1;
    E.push_back(Secret);
    Entry Bzip{"bzip.txt", "pretend bzip2"};
    Bzip.method = 12;
    E.push_back(Bzip);
    Entry Short{"short.txt", Text(5000, 5)};  // inflates to fewer bytes than stated
    Short.method = 8;
    Short.unpackedSize = 6000;
    E.push_back(Short);
    Entry Corrupt{"corrupt.txt", Text(4000, 11)};
    Corrupt.method = 8;
    // The first byte already stops inflation: its low bit marks a final block and the next two
    // bits, both set, are the block type that deflate reserves.
    Corrupt.packed = std::string("\xff\xff\xff\xff") + Noise(200, 9);
    E.push_back(Corrupt);
    Entry BadCrc{"badcrc.txt", "the stored CRC-32 is wrong"};
    BadCrc.crc = 0x12345678;
    E.push_back(BadCrc);
    Entry NoLocal{"nolocal.txt", "no local signature"};
    NoLocal.omitLocalSignature = true;
    E.push_back(NoLocal);
    Entry Sizes{"sizes.txt", "stored sizes that differ"};
    // The stored data is 24 bytes long, so the packed and unpacked sizes of an uncompressed entry
    // contradict each other.
    Sizes.unpackedSize = 3;
    E.push_back(Sizes);
    Entry Descriptor{"descriptor.txt", Text(20000, 13)};
    Descriptor.method = 8;
    Descriptor.descriptor = zipbuilder::Descriptor::Signed;
    E.push_back(Descriptor);
    Entry PastEnd{"pastend.txt", Text(3000, 17)};  // data said to run past the archive's end
    PastEnd.method = 8;
    PastEnd.packedSize = 1000000;
    E.push_back(PastEnd);
    return E;
}

class ParallelRead : public ::testing::Test {
protected:
    void SetUp() override {
        Path = Dir.File("mixed.zip");
        WriteFile(Path, zipbuilder::Build(MixedEntries()).bytes);
        Zip.OpenFile(Path);
        ASSERT_TRUE(Zip.IsZipFile());
        // Both events feed one counter and are attached after opening, so what opening raises is
        // not counted.
        Zip.OnDecompressFile = [this](TTorva&, int32_t, int32_t) { ++Events; };
        Zip.OnZipChange = [this](TTorva&, int) { ++Events; };
    }

    ScratchDir Dir;
    std::string Path;
    TTorva Zip;
    // Atomic because an event raised by mistake from a reader thread would arrive on that thread.
    std::atomic<int> Events{0};
};

TEST_F(ParallelRead, GivesWhatTheComponentGivesForEveryKindOfEntry) {
    TTorvaEntries& Entries = Zip.Entries();
    std::vector<TOutcome> Expected;
    for (int I = 0; I < Entries.Count(); ++I) {
        TTorvaEntriesEntry& E = Entries.Items(I);
        // The component's own methods set the standard, errors included; no result is written down
        // here by hand.
        Expected.push_back(Read([&](TStream& Out) { E.ExtractToStream(Out); }, [&] { return E.Test(); }));
    }
    const int32_t SizeAfter = Zip.CurrentDataSize();
    // The baseline run may have raised events itself, so counting starts afresh for the
    // stream-based reads.
    Events = 0;

    TFileStream Source(Path, fmOpenRead);
    for (int I = 0; I < Entries.Count(); ++I) {
        const TTorvaEntriesEntry& E = Entries.Items(I);
        SCOPED_TRACE(E.FileName());
        const TOutcome Got =
            Read([&](TStream& Out) { ExtractEntryToStream(Source, E, Out); }, [&] { return TestEntry(Source, E); });
        EXPECT_EQ(Got.Direct, Expected[I].Direct);
        EXPECT_EQ(Got.Spooled, Expected[I].Spooled);
        EXPECT_EQ(Got.Test, Expected[I].Test);
    }
    EXPECT_EQ(Events, 0);
    // CurrentDataSize must still hold what the baseline run left there, which shows that these
    // reads do not store their progress in the component.
    EXPECT_EQ(Zip.CurrentDataSize(), SizeAfter);

    // The cases the table must hold, so that a change of the builder cannot empty it.
    auto Of = [&](const char* Name) { return Expected[Entries.IndexOf(Name)]; };
    EXPECT_EQ(Of("deflated.txt").Direct, "ok:" + Text(300000, 7));
    EXPECT_EQ(Of("deflated.txt").Test, "ok:true");
    // A size mismatch ends quietly with no output, and only the test reports it. In corrupt.txt
    // the inflater itself fails, which does raise an error.
    EXPECT_EQ(Of("short.txt").Direct, "ok:");
    EXPECT_EQ(Of("short.txt").Test, "ok:false");
    EXPECT_NE(Of("corrupt.txt").Direct.find(": Error"), std::string::npos);
    EXPECT_NE(Of("secret.txt").Direct.find("Cannot process this file: secret.txt "), std::string::npos);
    EXPECT_EQ(Of("secret.txt").Test, "ok:true");
    EXPECT_EQ(Of("badcrc.txt").Test, "ok:false");
    EXPECT_NE(Of("nolocal.txt").Test.find("is missing"), std::string::npos);
    EXPECT_NE(Of("pastend.txt").Test.find("ends inside the data"), std::string::npos);
}

TEST_F(ParallelRead, ManyThreadsAtOnceAgreeAndReportTheirData) {
    TTorvaEntries& Entries = Zip.Entries();
    // Filled before the threads start and only read afterwards, so they need no lock.
    std::vector<std::string> Data(Entries.Count()), Verdict(Entries.Count());
    for (int I = 0; I < Entries.Count(); ++I) {
        TTorvaEntriesEntry& E = Entries.Items(I);
        Data[I] = Capture([&] { return Extract(E); });
        Verdict[I] = Capture([&] { return std::string(E.Test() ? "true" : "false"); });
    }
    Events = 0;

    constexpr int Threads = 8, Rounds = 4;
    // The threads only count differences; the expectations are checked on the main thread after
    // the join.
    std::atomic<int> Mismatches{0}, HookMismatches{0};
    std::vector<std::thread> Pool;
    for (int T = 0; T < Threads; ++T) {
        // T is copied because the loop goes on changing it. The rest is captured by reference,
        // which holds since all threads are joined before these locals end.
        Pool.emplace_back([&, T] {
            // One stream per thread, since the read position belongs to the stream and sharing it
            // would mix up the reads.
            TFileStream Source(Path, fmOpenRead);
            for (int Round = 0; Round < Rounds; ++Round) {
                for (int K = 0; K < Entries.Count(); ++K) {
                    // With 15 entries, thread 1 starts at entry 3 and thread 4 at 12, while thread
                    // 5 wraps round to 0 again.
                    const int I = (K + T * 3) % Entries.Count();  // threads on different entries
                    const TTorvaEntriesEntry& E = Entries.Items(I);
                    int64_t Reported = 0;
                    // The hook gets the size of each piece, not a running total, so the pieces are
                    // added up.
                    auto Count = [&Reported](int64_t Bytes) { Reported += Bytes; };
                    const std::string Got = Capture([&] {
                        TMemoryStream Out;
                        ExtractEntryToStream(Source, E, Out, Count);
                        return Out.Bytes();
                    });
                    if (Got != Data[I]) ++Mismatches;
                    // A complete extraction reports every byte it produced.
                    const bool Complete = Got.rfind("ok:", 0) == 0 && Got.size() - 3 == E.UnpackedSize();
                    // Failed or withheld extractions are left out: short.txt gives "ok:" with 0
                    // bytes against a stated 6000, so its reported count proves nothing.
                    if (Complete && static_cast<uint64_t>(Reported) != E.UnpackedSize()) ++HookMismatches;
                    if (Capture([&] { return std::string(TestEntry(Source, E) ? "true" : "false"); }) != Verdict[I])
                        ++Mismatches;
                }
            }
        });
    }
    for (auto& T : Pool) T.join();
    EXPECT_EQ(Mismatches, 0);
    EXPECT_EQ(HookMismatches, 0);
    EXPECT_EQ(Events, 0);
}

// Raw deflate data of Data that does not end: a sync flush leaves it at a block boundary,
// so whatever follows is read as the next block's header.
std::string UnfinishedDeflate(std::string_view Data) {
    z_stream Z{};
    if (deflateInit2(&Z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    std::string Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 64, '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    Z.avail_in = static_cast<uInt>(Data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = static_cast<uInt>(Out.size());
    const int Result = deflate(&Z, Z_SYNC_FLUSH);
    Out.resize(Z.total_out);
    deflateEnd(&Z);
    if (Result != Z_OK) throw std::runtime_error("deflate");
    return Out;
}

// A stream that fails once it holds more than Limit bytes, as a full disk does.
class TFillingStream : public TMemoryStream {
public:
    explicit TFillingStream(int64_t Limit) : FLimit(Limit) {}
    int64_t Write(const void* Buffer, int64_t Count) override {
        if (Size() + Count > FLimit) throw EWriteError("Stream write error");
        return TMemoryStream::Write(Buffer, Count);
    }

private:
    int64_t FLimit;
};

// Entries large enough to be decoded ahead on a thread of their own when no progress hook
// is asked for: the same bytes, verdicts and errors as the component's reading (which calls
// its hooks, so decodes on the caller's thread), and a failing sink stops the decoding.
TEST(ParallelReadLarge, DataDecodedAheadGivesWhatTheComponentGives) {
    using zipbuilder::Entry;
    constexpr size_t Large = (17u << 20) + 12345;  // more than 16 MiB, not a whole block
    const std::string Content = Text(Large, 3);
    std::vector<Entry> Entries;
    Entry Whole{"whole.txt", Content};
    Whole.method = 8;
    Entries.push_back(Whole);
    Entry Short = Whole;  // inflates to fewer bytes than stated
    Short.name = "short.txt";
    Short.unpackedSize = Large + (1u << 20);
    Entries.push_back(Short);
    Entry Longer = Whole;  // more data than stated
    Longer.name = "longer.txt";
    Longer.unpackedSize = Large - 100;
    Entries.push_back(Longer);
    Entry Broken = Whole;  // a reserved block type after 17 MiB of good data
    Broken.name = "broken.txt";
    Broken.packed = UnfinishedDeflate(Content) + std::string("\xff\xff\xff\xff", 4);
    Entries.push_back(Broken);

    ScratchDir Dir;
    const std::string Path = Dir.File("large.zip");
    WriteFile(Path, zipbuilder::Build(Entries).bytes);
    TTorva Zip;
    Zip.OpenFile(Path);
    ASSERT_TRUE(Zip.IsZipFile());
    Zip.OnDecompressFile = [](TTorva&, int32_t, int32_t) {};
    TFileStream Source(Path, fmOpenRead);
    std::vector<TOutcome> Got;
    for (int I = 0; I < Zip.Entries().Count(); ++I) {
        TTorvaEntriesEntry& E = Zip.Entries().Items(I);
        SCOPED_TRACE(E.FileName());
        const TOutcome Expected = Read([&](TStream& Out) { E.ExtractToStream(Out); }, [&] { return E.Test(); });
        Got.push_back(
            Read([&](TStream& Out) { ExtractEntryToStream(Source, E, Out); }, [&] { return TestEntry(Source, E); }));
        EXPECT_TRUE(Got.back() == Expected);

        // A sink that fails after a few blocks: its error, nothing kept, and no thread left.
        TFillingStream Full(3 << 20);
        EXPECT_THROW(ExtractEntryToStream(Source, E, Full), EWriteError);
        EXPECT_EQ(Full.Size(), 0);
    }
    // The cases show what they claim.
    EXPECT_EQ(Got[0].Direct, "ok:" + Content);
    EXPECT_EQ(Got[0].Test, "ok:true");
    EXPECT_EQ(Got[1].Direct, "ok:");
    EXPECT_EQ(Got[1].Test, "ok:false");
    EXPECT_NE(Got[2].Direct.find("The data of longer.txt is longer than its stated size"), std::string::npos);
    EXPECT_NE(Got[3].Direct.find(": Error"), std::string::npos);
}

}  // namespace
