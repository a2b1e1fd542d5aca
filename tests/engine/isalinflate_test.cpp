// ISA-L's raw inflater against zlib's, the reference: the same bytes, progress calls and
// CRC-32 over stored blocks, fixed and dynamic Huffman codes and reads of every size; damaged
// and cut data is damage through both, and nothing crashes.
#include "Torva.h"
#include "TorvaZlib.h"
#include "internal/isal_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

namespace {

std::string Noise(size_t Size, uint32_t Seed) {
    std::string S;
    for (size_t i = 0; i < Size; ++i) {
        Seed = Seed * 1664525u + 1013904223u;
        S.push_back(static_cast<char>(Seed >> 24));
    }
    return S;
}

// Text with repeats near and far, runs and stretches of noise: every kind of deflate symbol.
std::string Mixed(size_t Size) {
    std::string S;
    for (int i = 0; S.size() < Size; ++i) {
        S += "entry " + std::to_string(i % 977) + " of a longer ordinary text line\n";
        if (i % 50 == 0) S += std::string(static_cast<size_t>(i % 300), 'x');
        if (i % 70 == 0) S += Noise(static_cast<size_t>(i % 2000), static_cast<uint32_t>(i));
    }
    S.resize(Size);
    return S;
}

std::string RawDeflate(const std::string& Data, int Level, int Strategy) {
    z_stream Z{};
    EXPECT_EQ(deflateInit2(&Z, Level, Z_DEFLATED, -MAX_WBITS, 8, Strategy), Z_OK);
    std::string Out(deflateBound(&Z, Data.size()) + 16, '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    Z.avail_in = static_cast<uInt>(Data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = static_cast<uInt>(Out.size());
    EXPECT_EQ(deflate(&Z, Z_FINISH), Z_STREAM_END);
    Out.resize(Z.total_out);
    deflateEnd(&Z);
    return Out;
}

struct TOutcome {
    std::string Bytes;
    std::vector<int64_t> Progress;  // the positions the progress hook saw
    std::optional<std::string> Error;
    bool operator==(const TOutcome&) const = default;
};

// Inflates Packed in reads of ReadSize bytes until a read comes back short or raises.
TOutcome Inflate(const std::string& Packed, TInflater Which, int64_t ReadSize, int64_t Limit) {
    TMemoryStream Source(Packed);
    TOutcome R;
    try {
        TDecompressionStream In(Source, TZlibFormat::Raw, Which);
        In.OnProgress = [&R](TCustomZlibStream& S) { R.Progress.push_back(S.Position()); };
        std::string Block(static_cast<size_t>(ReadSize), '\0');
        while (static_cast<int64_t>(R.Bytes.size()) < Limit) {
            const int64_t Got = In.Read(Block.data(), ReadSize);
            R.Bytes.append(Block, 0, static_cast<size_t>(Got));
            EXPECT_EQ(In.Position(), static_cast<int64_t>(R.Bytes.size()));
            if (Got < ReadSize) break;
        }
    } catch (const EDecompressionError& E) {
        R.Error = E.what();
    }
    return R;
}

// The same calls at the same moments (one per block of input, before it is inflated). The
// position each reports is what came out so far; where an input block ends inside the last
// symbols ISA-L may hold them until the next block, so its count may trail zlib's by a few
// bytes there, never lead it.
void ExpectSameProgressCalls(const std::vector<int64_t>& Isal, const std::vector<int64_t>& Zlib) {
    ASSERT_EQ(Isal.size(), Zlib.size());
    for (size_t i = 0; i < Isal.size(); ++i) {
        EXPECT_LE(Isal[i], Zlib[i]) << "call " << i;
        EXPECT_GE(Isal[i], Zlib[i] - 1024) << "call " << i;
    }
    if (!Isal.empty()) EXPECT_EQ(Isal[0], 0);
}

class IsalInflate : public ::testing::Test {
protected:
    void SetUp() override {
        if (!torva::IsalAvailable()) GTEST_SKIP() << "built without ISA-L";
    }
};

TEST_F(IsalInflate, SameBytesProgressAndCrcAsZlib) {
    const std::string Sources[] = {std::string(300000, '\0'), Mixed(700000), Noise(200000, 3), std::string(), "a"};
    struct TCoding {
        int Level, Strategy;
    };
    // Stored blocks, fixed codes, dynamic codes at several levels, Huffman only, runs.
    const TCoding Codings[] = {{0, Z_DEFAULT_STRATEGY},
                               {6, Z_FIXED},
                               {1, Z_DEFAULT_STRATEGY},
                               {6, Z_DEFAULT_STRATEGY},
                               {9, Z_DEFAULT_STRATEGY},
                               {6, Z_HUFFMAN_ONLY},
                               {6, Z_RLE}};
    for (const std::string& Data : Sources) {
        for (const TCoding& C : Codings) {
            const std::string Packed = RawDeflate(Data, C.Level, C.Strategy);
            for (const int64_t ReadSize : {int64_t{1}, int64_t{4093}, int64_t{65536}, int64_t{1} << 20}) {
                // Reads of one byte are slow over the large data: the first 20000 bytes show them.
                const auto Limit =
                    static_cast<int64_t>(ReadSize == 1 ? std::min<size_t>(Data.size(), 20000) : Data.size() + 1);
                SCOPED_TRACE(testing::Message() << "size " << Data.size() << " level " << C.Level << " strategy "
                                                << C.Strategy << " reads of " << ReadSize);
                const TOutcome Zlib = Inflate(Packed, TInflater::Zlib, ReadSize, Limit);
                const TOutcome Isal = Inflate(Packed, TInflater::Fastest, ReadSize, Limit);
                EXPECT_FALSE(Zlib.Error);
                EXPECT_TRUE(Zlib.Bytes == Data.substr(0, Zlib.Bytes.size()));
                EXPECT_TRUE(Isal.Bytes == Zlib.Bytes);
                ExpectSameProgressCalls(Isal.Progress, Zlib.Progress);
                EXPECT_EQ(Isal.Error, Zlib.Error);
            }
            EXPECT_EQ(torva::UpdateCrc32(0, Data.data(), Data.size()), torva::ZlibCrc32(0, Data.data(), Data.size()));
        }
    }
    // Running CRC-32 in pieces of odd sizes, from any start value.
    const std::string Data = Mixed(100000);
    uint32_t Fast = 0x12345678, Reference = 0x12345678;
    for (size_t Pos = 0, Step = 1; Pos < Data.size(); Pos += Step, Step = Step * 3 + 1) {
        const size_t N = std::min(Step, Data.size() - Pos);
        Fast = torva::UpdateCrc32(Fast, Data.data() + Pos, N);
        Reference = torva::ZlibCrc32(Reference, Data.data() + Pos, N);
    }
    EXPECT_EQ(Fast, Reference);
}

// Whether zlib inflates Packed to its end without an error.
bool WholeStream(const std::string& Packed) {
    TMemoryStream Source(Packed);
    TDecompressionStream In(Source, TZlibFormat::Raw, TInflater::Zlib);
    std::string Block(1 << 16, '\0');
    try {
        while (In.Read(Block.data(), static_cast<int64_t>(Block.size())) == static_cast<int64_t>(Block.size())) {}
    } catch (const EDecompressionError&) {
        return false;
    }
    z_stream Z{};  // the wrapper does not tell a stream end from input that ran out: zlib does
    inflateInit2(&Z, -MAX_WBITS);
    std::string Out(In.Position() + 1, '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Packed.data()));
    Z.avail_in = static_cast<uInt>(Packed.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = static_cast<uInt>(Out.size());
    const bool End = inflate(&Z, Z_FINISH) == Z_STREAM_END;
    inflateEnd(&Z);
    return End;
}

// Cut short or with bytes changed, the data is damage through both inflaters and nothing
// crashes. Where zlib still inflates a changed stream to its end, ISA-L gives the same bytes;
// otherwise each raises "Error", comes back short or gives other bytes than the original
// (which the entry's size and CRC-32 show). ISA-L checks some codes sooner than zlib and
// others not at all (it decodes with an over-subscribed code-length code that zlib refuses),
// so which of the three comes out may differ.
TEST_F(IsalInflate, DamagedDataIsDamageThroughBoth) {
    const std::string Data = Mixed(150000);
    const auto Damage = [&Data](const TOutcome& R) { return R.Error || R.Bytes != Data; };
    int Verdicts[2][2] = {};  // [zlib raised][ISA-L raised]
    for (const int Level : {0, 1, 9}) {
        for (const int Strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            const std::string Packed = RawDeflate(Data, Level, Strategy);
            std::vector<std::string> Damaged;
            for (size_t Cut = 0; Cut < Packed.size(); Cut += 1 + Cut / 3) Damaged.push_back(Packed.substr(0, Cut));
            uint32_t Seed = 11;
            for (int i = 0; i < 300; ++i) {
                std::string Bad = Packed;
                Seed = Seed * 1664525u + 1013904223u;
                // Most changes near the start, where the block headers and the codes are.
                const size_t Pos = i % 2 ? Seed % std::min<size_t>(Bad.size(), 64) : Seed % Bad.size();
                Bad[Pos] = static_cast<char>(Bad[Pos] ^ (1 << (Seed >> 29)));
                Damaged.push_back(Bad);
            }
            for (const std::string& Bad : Damaged) {
                const auto Limit = static_cast<int64_t>(Data.size()) + 1;
                const TOutcome Zlib = Inflate(Bad, TInflater::Zlib, 65536, Limit);
                const TOutcome Isal = Inflate(Bad, TInflater::Fastest, 65536, Limit);
                if (Zlib.Error) EXPECT_EQ(*Zlib.Error, "Error");
                if (Isal.Error) EXPECT_EQ(*Isal.Error, "Error");
                if (!Zlib.Error && WholeStream(Bad)) {
                    ASSERT_FALSE(Isal.Error);
                    ASSERT_TRUE(Isal.Bytes == Zlib.Bytes) << "changed stream of " << Bad.size() << " bytes";
                    ExpectSameProgressCalls(Isal.Progress, Zlib.Progress);
                } else {
                    ASSERT_TRUE(Damage(Zlib) && Damage(Isal)) << "damaged stream of " << Bad.size() << " bytes";
                }
                ++Verdicts[Zlib.Error.has_value()][Isal.Error.has_value()];
            }
        }
    }
    EXPECT_GT(Verdicts[1][1], 0);  // both raise
    EXPECT_GT(Verdicts[0][0], 0);  // both come back short or give other bytes
}

// Two streams where the inflaters part: a dynamic block whose code-length code is
// over-subscribed (zlib raises, ISA-L decodes on and runs out of input), and one whose
// code-length code is empty, cut short (ISA-L raises, zlib waits for more input). Both are
// damage either way.
TEST_F(IsalInflate, MalformedCodesAreDamageThroughBoth) {
    const std::string Streams[] = {std::string("\xac\xf6\x2f\xb1\x14\x7e\xc0\x00\x00\x00\x00\x80\xbb\x00", 14),
                                   std::string("\xed\xc1\x00\x00\x00\x00\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\xd2"
                                               "\xcd\xcd\xcd\xcd\xcd\xcd\xcd\x32\x32\xbb\x00",
                                               28)};
    for (const std::string& Bad : Streams) {
        const TOutcome Zlib = Inflate(Bad, TInflater::Zlib, 65536, 1 << 20);
        const TOutcome Isal = Inflate(Bad, TInflater::Fastest, 65536, 1 << 20);
        EXPECT_FALSE(WholeStream(Bad));
        EXPECT_NE(Zlib.Error.has_value(), Isal.Error.has_value());
        EXPECT_TRUE(Zlib.Error || Zlib.Bytes.empty());
        EXPECT_TRUE(Isal.Error || Isal.Bytes.empty());
    }
}

}  // namespace
