// Torva engine: zlib stream wrappers.
//
// TCompressionStream deflates what is written to it into a destination stream;
// TDecompressionStream inflates data read from a source stream. Both speak the zlib format
// (header and Adler-32 trailer) or raw deflate, the form of entry data in an archive. Both
// work through 65536-byte buffers and call OnProgress at the moments the engine's progress
// events rely on; in raw form at the same moments as for the same data in zlib form.
#pragma once

#include "TorvaClasses.h"

#include <functional>
#include <memory>

struct z_stream_s;
namespace torva {
class TIsalInflater;
}

enum class TZlibFormat { Zlib, Raw };
// The two header bytes that the zlib format puts in front of deflate data.
constexpr int ZlibHeaderSize = 2;

class TCustomZlibStream : public TStream {
public:
    static constexpr int BufferSize = 65536;

    ~TCustomZlibStream() override;
    // Compressor: uncompressed bytes consumed so far. Decompressor: bytes produced so far.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;  // only (0, soCurrent) is valid
    void SetSize(int64_t NewSize) override;                     // not supported: raises

    std::function<void(TCustomZlibStream& Sender)> OnProgress;

protected:
    TCustomZlibStream();
    std::unique_ptr<z_stream_s> FZ;
    int64_t FTotal = 0;  // the count Position reports
    std::vector<unsigned char> FBuffer;
};

// Levels are zlib's: -1 default (6), 0 none, 1 fastest ... 9 best.
class TCompressionStream : public TCustomZlibStream {
public:
    // Raw: the output buffer that fills first is ZlibHeaderSize bytes short, the room the
    // zlib header takes, so progress fires after the same input as in zlib form, and level 0
    // (whose stored blocks follow the room in the buffer) gives the same bytes.
    TCompressionStream(int Level, TStream& Dest, TZlibFormat Format = TZlibFormat::Zlib);
    ~TCompressionStream() override;  // finishes the stream if Finish was not called

    int64_t Read(void* Buffer, int64_t Count) override;  // not supported: raises
    // Feeds Count bytes. Each time the 65536-byte output buffer fills it is written to Dest
    // and OnProgress fires. Raises ECompressionError "Error" on a negative zlib result.
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Flushes what is left to Dest without progress calls. Idempotent.
    void Finish();

private:
    TStream& FDest;
    bool FFinished = false;
    int FBufferStart = 0;  // where the output buffer's bytes begin
};

// The inflater behind raw data: the fastest the build has (ISA-L's igzip when it is there), or
// zlib, the reference. A whole stream gives the same bytes through both and the same progress
// calls (where an input block ends inside the last symbols ISA-L may hold them until the next
// block, so a position it reports may trail zlib's by a few bytes). Damaged data raises
// "Error" or comes back short or different through both; which of these may differ, as ISA-L
// checks some codes sooner than zlib and others not at all.
enum class TInflater { Fastest, Zlib };

class TDecompressionStream : public TCustomZlibStream {
public:
    // Raw: the first block read is ZlibHeaderSize bytes short, as the zlib header would take
    // that room, so the blocks end and progress fires where they would in zlib form.
    explicit TDecompressionStream(TStream& Source, TZlibFormat Format = TZlibFormat::Zlib,
                                  TInflater Inflater = TInflater::Fastest);
    ~TDecompressionStream() override;

    // Produces up to Count bytes. Input is read from Source in blocks of up to 65536 bytes;
    // after each block is read and before it is inflated, OnProgress fires. Returns fewer
    // bytes than asked when the data or the source ends first (no error then); raises
    // EDecompressionError "Error" on corrupt data.
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;  // not supported: raises

private:
    bool InputLeft() const;
    // One inflate call into Out[0, Size): the bytes produced. Raises on corrupt data.
    int64_t InflateInto(unsigned char* Out, int64_t Size);

    TStream& FSource;
    std::unique_ptr<torva::TIsalInflater> FIsal;  // set when ISA-L inflates instead of zlib
    bool FStreamEnd = false;
    bool FOutputPending = false;  // the last inflate filled the output: zlib may hold more
    int FFirstBlockShort = 0;     // bytes the first block read is short of BufferSize
};
