// Deflate64 (method 9): deflate with a 64 KiB window, the length code 285 carrying 16 extra
// bits on a base of 3, and the distance codes 30 and 31 (14 extra bits each) reaching back
// up to 65536 bytes. zlib does not read it, so the inflater is ours: canonical Huffman codes
// decoded through one lookup table per code, the window as a ring of 65536 bytes.
#include "internal/decoders.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace torva {
namespace {

// Inflates Deflate64 as a state machine that can pause at any output byte. Read calls Step until
// the caller's buffer is full or the data ends; Step first finishes a pending match copy, then
// acts on FState: parse a block header, pass on a stored byte or decode a symbol. Input bytes
// enter FBits above the bits already there and leave from the low end, while Put sends each output
// byte to both the window and the caller's buffer. Input that runs out is signalled by throwing
// TInputEnded, which Read turns into a short result.
constexpr int MaxCodeBits = 15;
constexpr uint32_t WindowSize = 65536;

// Indexed by symbol - 257. Symbol 266 has index 9: base 13 plus 1 extra bit, so length 13 or 14.
constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The last entry reaches 49153 + 16383 = 65536, exactly WindowSize, so the ring holds every
// distance that can be coded.
constexpr uint16_t DistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                       49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                       2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t DistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                       7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The source ran out in the middle of the data.
struct TInputEnded {};

// A canonical Huffman code as a table indexed by the next Bits input bits (least significant
// first): each slot holds symbol << 4 | code length, 0 for a bit pattern no code begins.
struct THuffman {
    std::vector<uint32_t> Table;
    // The longest code length in use; Table has 1 << Bits slots.
    int Bits = 0;

    // False when the lengths over-subscribe the code space.
    bool Build(const uint8_t* Lengths, int Count) {
        int PerLength[MaxCodeBits + 1] = {};
        for (int I = 0; I < Count; ++I) ++PerLength[Lengths[I]];
        PerLength[0] = 0;
        // Counts the codes still free at each length. Three codes of length 1 give 2 - 3 = -1 and
        // are refused; an incomplete code passes, and its unused slots stay 0 for Decode to catch.
        int Left = 1;
        Bits = 0;
        for (int Len = 1; Len <= MaxCodeBits; ++Len) {
            Left = (Left << 1) - PerLength[Len];
            if (Left < 0) return false;
            if (PerLength[Len]) Bits = Len;
        }
        // A code without symbols still gets a table of empty slots, so a block of literals alone
        // can carry an unused distance code.
        Bits = std::max(Bits, 1);
        Table.assign(size_t{1} << Bits, 0);
        uint32_t Next[MaxCodeBits + 2] = {};
        // Finds the first code of each length. Lengths {2, 1, 2} give Next[1] = 0 and Next[2] = 2,
        // so the symbols get the codes 10, 0 and 11. The loop writes up to Next[16], hence the
        // array's size.
        for (int Len = 1; Len <= MaxCodeBits; ++Len) Next[Len + 1] = (Next[Len] + PerLength[Len]) << 1;
        for (int Symbol = 0; Symbol < Count; ++Symbol) {
            const int Len = Lengths[Symbol];
            if (!Len) continue;
            const uint32_t Code = Next[Len]++;
            uint32_t Reversed = 0;
            // Codes arrive with their top bit first but input is taken from the low end, so the
            // index needs the bits mirrored: 110 becomes 011, slot 3.
            for (int B = 0; B < Len; ++B) Reversed |= ((Code >> B) & 1u) << (Len - 1 - B);
            // Fills each slot whose low Len bits match, whatever follows the code. With Bits = 5,
            // the 3-bit code at 3 also takes slots 11, 19 and 27.
            for (size_t Slot = Reversed; Slot < Table.size(); Slot += size_t{1} << Len)
                Table[Slot] = static_cast<uint32_t>(Symbol) << 4 | static_cast<uint32_t>(Len);
        }
        return true;
    }
};

class TDeflate64Decoder : public TDecoder {
public:
    explicit TDeflate64Decoder(TStream& Source) : TDecoder(Source), FWindow(WindowSize) {}

    int64_t Read(void* Buffer, int64_t Count) override {
        FOut = static_cast<uint8_t*>(Buffer);
        FDone = 0;
        try {
            while (FDone < Count && !FEnded) Step(Count);
        } catch (const TInputEnded&) {
            FEnded = true;  // the data ends early: return what came out
        }
        FProduced += FDone;
        return FDone;
    }

private:
    // Done follows the last block; the next Step turns it into FEnded.
    enum class TState { Header, Stored, Huffman, Done };

    void Put(uint8_t Byte) {
        FWindow[FWinPos] = Byte;
        FWinPos = (FWinPos + 1) & (WindowSize - 1);
        FOut[FDone++] = Byte;
        ++FTotalOut;
    }

    // Makes at least Count bits available (at most 32); TInputEnded when the input ends first.
    void Need(int Count) {
        while (FBitCount < Count) {
            if (!Refill()) throw TInputEnded();
            FBits |= uint64_t{FInput[FInPos++]} << FBitCount;
            FBitCount += 8;
        }
    }
    uint32_t Take(int Count) {
        if (Count == 0) return 0;
        Need(Count);
        const auto Value = static_cast<uint32_t>(FBits & ((uint64_t{1} << Count) - 1));
        FBits >>= Count;
        FBitCount -= Count;
        return Value;
    }
    uint32_t Decode(const THuffman& Code) {
        // Fill up to the longest code, but the last code of the data may be shorter than that.
        while (FBitCount < Code.Bits && Refill()) {
            FBits |= uint64_t{FInput[FInPos++]} << FBitCount;
            FBitCount += 8;
        }
        // Bits not yet read are zero in FBits, so the lookup works with fewer than Code.Bits bits;
        // the checks below tell whether the result can be relied on.
        const uint32_t Entry = Code.Table[FBits & ((uint64_t{1} << Code.Bits) - 1)];
        const int Len = static_cast<int>(Entry & 15);
        // An empty slot proves corruption only when all Code.Bits bits were real; otherwise the
        // code was cut off by the end of the input.
        if (Len == 0) {
            if (FBitCount < Code.Bits) throw TInputEnded();
            Corrupt("The Deflate64 data is corrupt (an invalid code)");
        }
        // The match used padding zeros beyond the real input, so the code is incomplete.
        if (Len > FBitCount) throw TInputEnded();
        FBits >>= Len;
        FBitCount -= Len;
        return Entry >> 4;
    }

    void Step(int64_t Count) {
        // A match left over from a full buffer must finish before the next symbol, because the
        // window position moves with each byte.
        if (FCopyLeft > 0) {
            while (FCopyLeft > 0 && FDone < Count) {
                // Byte by byte, so a match may overlap its own output: distance 1 with length 5
                // repeats the last byte five times. At distance 65536 the index equals FWinPos,
                // and the oldest byte is read before Put overwrites it.
                Put(FWindow[(FWinPos - FCopyDistance) & (WindowSize - 1)]);
                --FCopyLeft;
            }
            return;
        }
        switch (FState) {
            case TState::Header:
                ReadBlockHeader();
                return;
            case TState::Stored:
                if (FStoredLeft == 0) {
                    FState = FLastBlock ? TState::Done : TState::Header;
                    return;
                }
                // Goes through Take because FBits may already hold bytes of the stored data.
                Put(static_cast<uint8_t>(Take(8)));
                --FStoredLeft;
                return;
            case TState::Huffman:
                DecodeSymbol();
                return;
            case TState::Done:
                FEnded = true;
                return;
        }
    }

    void DecodeSymbol() {
        const uint32_t Symbol = Decode(FLiterals);
        if (Symbol < 256) {
            Put(static_cast<uint8_t>(Symbol));
            return;
        }
        if (Symbol == 256) {
            FState = FLastBlock ? TState::Done : TState::Header;
            return;
        }
        // The fixed code also defines 286 and 287, which would index past the 29 length entries.
        if (Symbol > 285) Corrupt("The Deflate64 data is corrupt (an invalid length code)");
        const uint32_t Length = LengthBase[Symbol - 257] + Take(LengthExtra[Symbol - 257]);
        const uint32_t DistanceSymbol = Decode(FDistances);
        // Needs no range check: FDistances is built from at most 32 symbols, the size of both
        // distance tables.
        const uint32_t Distance = DistanceBase[DistanceSymbol] + Take(DistanceExtra[DistanceSymbol]);
        // FTotalOut counts from the start of the stream, not of this Read, so a match may reach
        // into output of earlier calls but not before the first byte.
        if (Distance > FTotalOut) Corrupt("The Deflate64 data is corrupt (a distance too far back)");
        // Only records the match; Step copies it, over several Read calls if the buffer fills.
        FCopyLeft = Length;
        FCopyDistance = Distance;
    }

    void ReadBlockHeader() {
        FLastBlock = Take(1) != 0;
        switch (Take(2)) {
            case 0: {
                // Drops the rest of the current byte, since stored data starts on a byte boundary.
                // Input is loaded in whole bytes, so with 13 bits held, 13 % 8 = 5 are skipped.
                Take(FBitCount % 8);
                const uint32_t Length = Take(16);
                if ((Take(16) ^ 0xFFFF) != Length) Corrupt("The Deflate64 data is corrupt (a stored block length)");
                FStoredLeft = Length;
                FState = TState::Stored;
                return;
            }
            case 1:
                FixedCodes();
                break;
            case 2:
                DynamicCodes();
                break;
            default:
                Corrupt("The Deflate64 data is corrupt (an invalid block type)");
        }
        FState = TState::Huffman;
    }

    void FixedCodes() {
        uint8_t Lengths[288 + 32];
        std::memset(Lengths, 8, 144);
        std::memset(Lengths + 144, 9, 112);
        std::memset(Lengths + 256, 7, 24);
        std::memset(Lengths + 280, 8, 8);
        std::memset(Lengths + 288, 5, 32);
        // The results need no check: both fixed sets fill their code space exactly.
        FLiterals.Build(Lengths, 288);
        FDistances.Build(Lengths + 288, 32);
    }

    void DynamicCodes() {
        const int LiteralCount = static_cast<int>(Take(5)) + 257;
        const int DistanceCount = static_cast<int>(Take(5)) + 1;
        const int CodeLengthCount = static_cast<int>(Take(4)) + 4;
        uint8_t CodeLengths[19] = {};
        for (int I = 0; I < CodeLengthCount; ++I) CodeLengths[CodeLengthOrder[I]] = static_cast<uint8_t>(Take(3));
        THuffman LengthCode;
        if (!LengthCode.Build(CodeLengths, 19)) Corrupt("The Deflate64 data is corrupt (the code length code)");

        uint8_t Lengths[288 + 32] = {};
        const int Total = LiteralCount + DistanceCount;
        // Literal and distance lengths form one sequence, so a repeat may run across the border
        // between them.
        for (int I = 0; I < Total;) {
            const uint32_t Symbol = Decode(LengthCode);
            if (Symbol < 16) {
                Lengths[I++] = static_cast<uint8_t>(Symbol);
                continue;
            }
            uint8_t Value = 0;
            uint32_t Repeat;
            // 16 repeats the previous length 3 to 6 times; 17 writes 3 to 10 zeros and 18 writes
            // 11 to 138.
            if (Symbol == 16) {
                if (I == 0) Corrupt("The Deflate64 data is corrupt (a repeat with nothing before it)");
                Value = Lengths[I - 1];
                Repeat = 3 + Take(2);
            } else if (Symbol == 17) {
                Repeat = 3 + Take(3);
            } else {
                Repeat = 11 + Take(7);
            }
            // Checked before writing; Total is at most 288 + 32, which is the size of Lengths.
            if (I + static_cast<int>(Repeat) > Total) Corrupt("The Deflate64 data is corrupt (too many code lengths)");
            while (Repeat--) Lengths[I++] = Value;
        }
        if (!FLiterals.Build(Lengths, LiteralCount) || !FDistances.Build(Lengths + LiteralCount, DistanceCount))
            Corrupt("The Deflate64 data is corrupt (over-subscribed codes)");
    }

    std::vector<uint8_t> FWindow;
    uint32_t FWinPos = 0;
    uint64_t FTotalOut = 0;
    // The low FBitCount bits are unread input; the bits above them must stay zero, as new bytes
    // are ORed in.
    uint64_t FBits = 0;
    int FBitCount = 0;
    TState FState = TState::Header;
    bool FLastBlock = false;
    bool FEnded = false;
    uint32_t FStoredLeft = 0;
    uint32_t FCopyLeft = 0, FCopyDistance = 0;
    THuffman FLiterals, FDistances;
    // FOut and FDone belong to the current Read and are set anew by each call.
    uint8_t* FOut = nullptr;
    int64_t FDone = 0;
};

}  // namespace

std::unique_ptr<TDecoder> NewDeflate64Decoder(TStream& Source) { return std::make_unique<TDeflate64Decoder>(Source); }

}  // namespace torva
