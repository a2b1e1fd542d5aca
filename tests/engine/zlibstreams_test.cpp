// The zlib stream wrappers: framing, positions and when progress is reported.
#include "Torva.h"
#include "TorvaZlib.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

std::string Noise(size_t Size) {
    std::string S;
    uint32_t X = 7;
    for (size_t i = 0; i < Size; ++i) {
        X = X * 1664525u + 1013904223u;
        S.push_back(static_cast<char>(X >> 24));
    }
    return S;
}

TEST(ZlibStreams, CompressorReportsEachFullOutputBufferWhileFed) {
    const std::string Data = Noise(300000);
    TMemoryStream Out;
    std::vector<int64_t> Positions;
    {
        TCompressionStream Z(0, Out);
        Z.OnProgress = [&](TCustomZlibStream& S) {
            Positions.push_back(S.Position());
            EXPECT_EQ(Out.Size() % 65536, 0);  // called right after a full buffer went out
        };
        Z.Write(Data.data(), static_cast<int64_t>(Data.size()));
        EXPECT_EQ(Z.Position(), 300000);
        const size_t Fed = Positions.size();
        Z.Finish();
        EXPECT_EQ(Positions.size(), Fed);  // the final flush reports nothing
    }
    // Level 0 output is a little larger than the input: about four full buffers while fed.
    EXPECT_GE(Positions.size(), 3u);
    EXPECT_LE(Positions.size(), static_cast<size_t>(Out.Size() / 65536));
    for (size_t i = 1; i < Positions.size(); ++i) EXPECT_GE(Positions[i], Positions[i - 1]);
    EXPECT_LE(Positions.back(), 300000);
    EXPECT_EQ(static_cast<uint8_t>(Out.Bytes()[0]), 0x78);

    Out.SetPosition(0);
    TDecompressionStream In(Out);
    std::string Back(300000, '\0');
    EXPECT_EQ(In.Read(Back.data(), 300000), 300000);
    EXPECT_EQ(Back, Data);
    EXPECT_EQ(In.Position(), 300000);
}

TEST(ZlibStreams, SmallDataReportsNothing) {
    TMemoryStream Out;
    int Calls = 0;
    TCompressionStream Z(9, Out);
    Z.OnProgress = [&](TCustomZlibStream&) { ++Calls; };
    const std::string Data(100000, 'a');
    Z.Write(Data.data(), static_cast<int64_t>(Data.size()));
    Z.Finish();
    EXPECT_EQ(Calls, 0);
    EXPECT_LT(Out.Size(), 65536);
}

TEST(ZlibStreams, DecompressorReturnsShortWhenTheSourceEnds) {
    TMemoryStream Full;
    {
        TCompressionStream Z(6, Full);
        const std::string Data = Noise(1000);
        Z.Write(Data.data(), 1000);
    }
    TMemoryStream Cut(Full.Bytes().substr(0, Full.Bytes().size() / 2));
    TDecompressionStream In(Cut);
    int Calls = 0;
    In.OnProgress = [&](TCustomZlibStream& S) {
        EXPECT_EQ(S.Position(), 0);
        ++Calls;
    };
    std::string Back(1000, '\0');
    EXPECT_LT(In.Read(Back.data(), 1000), 1000);
    EXPECT_EQ(Calls, 1);

    TMemoryStream Garbage(std::string("\x78\x9c\xff\xff\xff\xff", 6));
    TDecompressionStream Bad(Garbage);
    try {
        Bad.Read(Back.data(), 10);
        ADD_FAILURE() << "corrupt data inflated";
    } catch (const EDecompressionError& E) {
        EXPECT_STREQ(E.what(), "Error");
    }
}

// Raw deflate is the zlib stream less its header and trailer, and progress comes after the
// same input as in zlib form: the archive's entry data is raw, the reported cadence is the
// one of the zlib-framed data.
TEST(ZlibStreams, RawFormIsTheZlibStreamWithoutItsFrameAndReportsAlike) {
    for (const size_t Size : {size_t{65530}, size_t{131067}, size_t{300000}}) {
        SCOPED_TRACE(Size);
        const std::string Data = Noise(Size);
        TMemoryStream Framed, Raw;
        std::vector<int64_t> FramedCalls, RawCalls;
        for (auto [Out, Calls, Format] :
             {std::tuple{&Framed, &FramedCalls, TZlibFormat::Zlib}, std::tuple{&Raw, &RawCalls, TZlibFormat::Raw}}) {
            TCompressionStream Z(0, *Out, Format);
            Z.OnProgress = [Calls](TCustomZlibStream& S) { Calls->push_back(S.Position()); };
            Z.Write(Data.data(), static_cast<int64_t>(Data.size()));
            Z.Finish();
        }
        // Level 0 sizes its stored blocks by the room left in the output buffer, so equal bytes
        // need the same buffer layout too.
        EXPECT_TRUE(Raw.Bytes() == Framed.Bytes().substr(2, Framed.Bytes().size() - 6));
        EXPECT_FALSE(RawCalls.empty());
        EXPECT_EQ(RawCalls, FramedCalls);

        FramedCalls.clear();
        RawCalls.clear();
        for (auto [In, Calls, Format] :
             {std::tuple{&Framed, &FramedCalls, TZlibFormat::Zlib}, std::tuple{&Raw, &RawCalls, TZlibFormat::Raw}}) {
            In->SetPosition(0);
            TDecompressionStream Z(*In, Format);
            Z.OnProgress = [Calls](TCustomZlibStream& S) { Calls->push_back(S.Position()); };
            std::string Back(Size, '\0');
            EXPECT_EQ(Z.Read(Back.data(), static_cast<int64_t>(Size)), static_cast<int64_t>(Size));
            EXPECT_EQ(Back, Data);
        }
        EXPECT_EQ(RawCalls.size(), (Framed.Bytes().size() - 4 + 65535) / 65536);
        EXPECT_EQ(RawCalls, FramedCalls);
    }
}

// Every size class around the 65536-byte block: reads of one block each must hand over all
// the output, also what zlib still holds after the compressed input has run out. Entries
// are inflated without the check value at the end (a ZIP entry has none), so there the
// input runs out before the stream's end is seen.
TEST(ZlibStreams, DecompressorHandsOverEverythingZlibHolds) {
    const std::string Text = [] {
        std::string T;
        for (int i = 0; T.size() < 200000; ++i) T += "line " + std::to_string(i) + " of some ordinary text\n";
        return T;
    }();
    const std::string Sources[] = {std::string(200000, '\0'), Text, Noise(200000)};
    for (const std::string& Source : Sources) {
        for (const size_t Size : {65535u, 65536u, 65537u, 65636u, 131072u, 131172u, 196608u}) {
            const std::string Data = Source.substr(0, Size);
            TMemoryStream Packed;
            {
                TCompressionStream Z(9, Packed);
                Z.Write(Data.data(), static_cast<int64_t>(Data.size()));
            }
            for (const bool WithCheck : {true, false}) {
                const std::string& All = Packed.Bytes();
                TMemoryStream Source(WithCheck ? All : All.substr(0, All.size() - 4));
                TDecompressionStream In(Source);
                std::string Back;
                std::string Block(TCustomZlibStream::BufferSize, '\0');
                for (int64_t Got; (Got = In.Read(Block.data(), static_cast<int64_t>(Block.size()))) > 0;)
                    Back.append(Block, 0, static_cast<size_t>(Got));
                EXPECT_EQ(Back.size(), Data.size()) << "size " << Size << " check " << WithCheck;
                EXPECT_TRUE(Back == Data) << "size " << Size << " check " << WithCheck;
            }
        }
    }
}

}  // namespace
