// Adding with the other compression methods and with WinZip AES encryption.
#include "internal/add_methods.h"
#include "internal/crypto_library.h"

#include "internal/engine_internal.h"
#include "internal/method_libraries.h"
#include "internal/payload.h"
#include "internal/winzip_aes.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace torva {
namespace {

// Packs data for an archive entry into a scratch stream and, on request, encrypts the packed
// result. EncodeWithMethod chooses the encoder and wraps it as a step function; RunEncoder reads
// the source block by block, takes the checksum and hands each block to that step. EncryptPrepared
// must run afterwards, because it reads the scratch stream, packed size and method left in
// TPreparedData, then puts an encrypted scratch stream in place of the plain one.
constexpr int64_t BlockSize = 65536;
constexpr int AesStrength = 3;  // AES-256

// Feeds input blocks to an encoder and collects its output: Encode(In, InSize, Finish)
// appends to Out what it produced.
using TEncodeStep = std::function<void(const uint8_t* In, size_t Size, bool Finish, TStream& Out)>;

// Reads exactly Count bytes and leaves in Crc the checksum of the uncompressed data. A Count of
// 150000 goes through as blocks of 65536, 65536 and 18928 bytes.
void RunEncoder(TTorva& Archive, TStream& Source, int64_t Count, TStream& Out, uint32_t& Crc, const TEncodeStep& Step) {
    std::vector<uint8_t> Buffer(static_cast<size_t>(std::min(Count, BlockSize)));
    Crc = 0;
    for (int64_t Done = 0; Done < Count;) {
        const int64_t Chunk = std::min(Count - Done, BlockSize);
        Source.ReadBuffer(Buffer.data(), Chunk);
        Crc = UpdateCrc32(Crc, Buffer.data(), static_cast<size_t>(Chunk));
        Step(Buffer.data(), static_cast<size_t>(Chunk), false, Out);
        Done += Chunk;
        if (Archive.OnCompressFile) {
            int32_t Current, Total;
            ScaleProgress(Done, Archive.CurrentDataSize(), Current, Total);
            Archive.OnCompressFile(Archive, Current, Total);
        }
    }
    // The closing call carries no input and drains what the encoder still holds. It also runs when
    // Count is 0, so an empty source still yields a complete compressed stream.
    Step(nullptr, 0, true, Out);
}

// Presets by the component's compression type: a stronger one for ctMaximum, the fastest for
// the fast kinds. XZ and LZMA stop at preset 6 (an 8 MiB dictionary) to bound memory.
int PresetFor(TZipCompressionType Type, int Fast, int Normal, int Maximum) {
    switch (Type) {
        case ctMaximum:
            return Maximum;
        case ctFast:
        case ctSuperFast:
            return Fast;
        default:
            return Normal;
    }
}

// Keep owns the encoder while the returned step holds only a raw pointer, so the caller's Keep
// must outlive the step. The deleter ends the encoder on success and on exceptions alike.
TEncodeStep BZip2Step(int Level, std::shared_ptr<bz_stream>& Keep) {
    const TBZip2Library& Lib = BZip2Library();
    Keep = std::shared_ptr<bz_stream>(new bz_stream{}, [&Lib](bz_stream* S) {
        Lib.BZ2_bzCompressEnd(S);
        delete S;
    });
    if (Lib.BZ2_bzCompressInit(Keep.get(), Level, 0, 0) != BZ_OK)
        throw ECompressionError("Cannot start the BZip2 encoder");
    return [Bz = Keep.get(), &Lib](const uint8_t* In, size_t Size, bool Finish, TStream& Out) {
        char Buffer[BlockSize];
        Bz->next_in = const_cast<char*>(reinterpret_cast<const char*>(In));
        Bz->avail_in = static_cast<unsigned>(Size);
        for (;;) {
            Bz->next_out = Buffer;
            Bz->avail_out = sizeof Buffer;
            const int Result = Lib.BZ2_bzCompress(Bz, Finish ? BZ_FINISH : BZ_RUN);
            // BZip2 reports progress with positive codes, so only negative results are failures.
            if (Result < 0) throw ECompressionError("Error");
            Out.WriteBuffer(Buffer, static_cast<int64_t>(sizeof Buffer - Bz->avail_out));
            // While running, the loop ends once the input is used up, even if the encoder has kept
            // bytes back. Another BZ_RUN call without input would be reported as an error. When
            // finishing, one buffer may not hold all the remaining output, so only BZ_STREAM_END
            // ends it.
            if (Finish ? Result == BZ_STREAM_END : Bz->avail_in == 0) break;
        }
    };
}

// Serves both XZ and raw LZMA, since the caller has already set up the stream for one or the
// other. The caller also ends the stream.
TEncodeStep LzmaStep(lzma_stream* Lzma) {
    return [Lzma, &Lib = LzmaLibrary()](const uint8_t* In, size_t Size, bool Finish, TStream& Out) {
        uint8_t Buffer[BlockSize];
        Lzma->next_in = In;
        Lzma->avail_in = Size;
        for (;;) {
            Lzma->next_out = Buffer;
            Lzma->avail_out = sizeof Buffer;
            const lzma_ret Result = Lib.lzma_code(Lzma, Finish ? LZMA_FINISH : LZMA_RUN);
            if (Result != LZMA_OK && Result != LZMA_STREAM_END) throw ECompressionError("Error");
            Out.WriteBuffer(Buffer, static_cast<int64_t>(sizeof Buffer - Lzma->avail_out));
            if (Finish ? Result == LZMA_STREAM_END : Lzma->avail_in == 0) break;
        }
    };
}

TEncodeStep ZstdStep(ZSTD_CCtx* Zstd) {
    return [Zstd, &Lib = ZstdLibrary()](const uint8_t* In, size_t Size, bool Finish, TStream& Out) {
        uint8_t Buffer[BlockSize];
        // Input keeps its read position across the rounds of the loop, whereas Output starts
        // afresh each time.
        ZSTD_inBuffer Input{In, Size, 0};
        for (;;) {
            ZSTD_outBuffer Output{Buffer, sizeof Buffer, 0};
            const size_t Left = Lib.ZSTD_compressStream2(Zstd, &Output, &Input, Finish ? ZSTD_e_end : ZSTD_e_continue);
            if (Lib.ZSTD_isError(Left)) throw ECompressionError("Error");
            Out.WriteBuffer(Buffer, static_cast<int64_t>(Output.pos));
            // When finishing, Left counts the bytes still to be flushed, and 0 means the frame is
            // complete. Otherwise it is only a hint, so the input position decides.
            if (Finish ? Left == 0 : Input.pos == Input.size) break;
        }
    };
}

}  // namespace

// Method 8 is accepted here, but EncodeWithMethod has no branch for it and throws, so a caller has
// to route it elsewhere.
bool AddableMethod(uint16_t Method) {
    return Method == 0 || Method == 8 || Method == 12 || Method == 14 || Method == 93 || Method == 95;
}

void EncodeWithMethod(TTorva& Archive, uint16_t Method, TStream& Source, int64_t Count, TPreparedData& Data) {
    Data.Method = Method;
    Data.Scratch = std::make_unique<TScratch>(Count + Count / 100 + 1024);
    TStream& Out = Data.Scratch->Stream();
    const TZipCompressionType Type = Archive.CompressionType();
    if (Method == 0) {
        RunEncoder(Archive, Source, Count, Out, Data.Crc, [](const uint8_t* In, size_t Size, bool, TStream& Dest) {
            // The closing call passes a null pointer and size 0, and there is nothing to flush for
            // stored data.
            if (Size) Dest.WriteBuffer(In, static_cast<int64_t>(Size));
        });
    } else if (Method == 12) {
        std::shared_ptr<bz_stream> Keep;
        RunEncoder(Archive, Source, Count, Out, Data.Crc, BZip2Step(PresetFor(Type, 1, 9, 9), Keep));
    } else if (Method == 14 || Method == 95) {
        const TLzmaLibrary& Lib = LzmaLibrary();
        lzma_stream Lzma = LZMA_STREAM_INIT;
        const uint32_t Preset = static_cast<uint32_t>(PresetFor(Type, 1, 3, 6));
        lzma_ret Started;
        if (Method == 95) {
            Started = Lib.lzma_easy_encoder(&Lzma, Preset, LZMA_CHECK_CRC32);
        } else {
            // The ZIP form: the encoder's version, the property length and the properties,
            // then raw LZMA data with an end marker (flag bit 1 says so).
            lzma_options_lzma Options;
            Lib.lzma_lzma_preset(&Options, Preset);
            lzma_filter Filters[] = {{LZMA_FILTER_LZMA1, &Options}, {LZMA_VLI_UNKNOWN, nullptr}};
            // Four fixed bytes and five property bytes, which go in at offset 4, make up the nine.
            // The raw encoder writes no header itself, so this must reach Out first; it counts
            // towards PackedSize.
            uint8_t Header[9] = {9, 20, 5, 0};
            if (Lib.lzma_properties_encode(Filters, Header + 4) != LZMA_OK) throw ECompressionError("Error");
            Out.WriteBuffer(Header, sizeof Header);
            Started = Lib.lzma_raw_encoder(&Lzma, Filters);
            Data.Flags |= 2;
        }
        if (Started != LZMA_OK) throw ECompressionError("Cannot start the LZMA encoder");
        try {
            RunEncoder(Archive, Source, Count, Out, Data.Crc, LzmaStep(&Lzma));
        } catch (...) {
            // lzma_stream is a plain struct with no destructor, so its memory has to be released
            // on this path as well as after success.
            Lib.lzma_end(&Lzma);
            throw;
        }
        Lib.lzma_end(&Lzma);
    } else if (Method == 93) {
        const TZstdLibrary& Lib = ZstdLibrary();
        std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> Zstd(Lib.ZSTD_createCCtx(), Lib.ZSTD_freeCCtx);
        if (!Zstd) throw ECompressionError("Cannot start the Zstandard encoder");
        Lib.ZSTD_CCtx_setParameter(Zstd.get(), ZSTD_c_compressionLevel, PresetFor(Type, 1, 3, 12));
        Lib.ZSTD_CCtx_setParameter(Zstd.get(), ZSTD_c_checksumFlag, 0);
        // Zstandard fails the frame if the input differs from the pledged size; RunEncoder feeds
        // exactly Count bytes.
        Lib.ZSTD_CCtx_setPledgedSrcSize(Zstd.get(), static_cast<unsigned long long>(Count));
        RunEncoder(Archive, Source, Count, Out, Data.Crc, ZstdStep(Zstd.get()));
    } else {
        throw EZipError("Compression method " + std::to_string(Method) + " cannot be written");
    }
    Data.PackedSize = static_cast<uint64_t>(Out.Size());
}

// Writes the salt, password verifier, encrypted data and authentication code, in that order. Data
// is replaced only at the end, so an exception before then leaves the unencrypted result in place.
void EncryptPrepared(const std::string& Password, TPreparedData& Data) {
    uint8_t Salt[16];
    if (Crypto().RAND_bytes(Salt, static_cast<int>(AesSaltSize(AesStrength))) != 1)
        throw EZipError("No random numbers for the salt");
    const TAesKeys Keys = DeriveAesKeys(Password, Salt, AesStrength);
    TAesCtr Cipher(Keys.Encryption);
    THmacSha1 Mac(Keys.Authentication);

    const auto Packed = static_cast<int64_t>(Data.PackedSize);
    auto Scratch = std::make_unique<TScratch>(Packed + 64);
    TStream& Out = Scratch->Stream();
    Out.WriteBuffer(Salt, static_cast<int64_t>(AesSaltSize(AesStrength)));
    Out.WriteBuffer(Keys.Verifier, AesVerifierSize);
    std::vector<uint8_t> Block(static_cast<size_t>(BlockSize));
    for (int64_t Done = 0; Done < Packed;) {
        const int64_t Chunk = std::min(Packed - Done, BlockSize);
        ReadExactAt(Data.Scratch->Stream(), Done, Block.data(), Chunk);
        Cipher.Apply(Block.data(), static_cast<size_t>(Chunk));
        // The code authenticates the encrypted bytes, so Update must follow Apply. Both carry
        // state from block to block, which requires reading front to back.
        Mac.Update(Block.data(), static_cast<size_t>(Chunk));
        Out.WriteBuffer(Block.data(), Chunk);
        Done += Chunk;
    }
    uint8_t Code[AesMacSize];
    Mac.Final(Code);
    Out.WriteBuffer(Code, AesMacSize);

    Data.Scratch = std::move(Scratch);
    // Out still refers to the same scratch object, as only its ownership moved.
    Data.PackedSize = static_cast<uint64_t>(Out.Size());
    // Data.Method still names the real compression method, which the extra field records for the
    // reader.
    Data.Extra = AesExtraField({2, AesStrength, Data.Method});
    Data.Encrypted = true;
}

}  // namespace torva
