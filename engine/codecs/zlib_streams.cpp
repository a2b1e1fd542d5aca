// zlib stream wrappers: a compressor writing into a stream, a decompressor reading from one.
#include "TorvaZlib.h"

#include "internal/isal_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

// Compresses into a stream and decompresses from one with zlib, or with ISA-L for some raw input.
// Both directions share a zlib state, one block buffer and FTotal, which counts uncompressed bytes
// and is what Seek reports. Write feeds deflate and passes each full block to FDest; Finish drains
// the rest and must come last. Read refills the buffer from FSource and inflates straight into the
// caller's memory.
TCustomZlibStream::TCustomZlibStream() : FZ(std::make_unique<z_stream_s>()), FBuffer(BufferSize) {}

TCustomZlibStream::~TCustomZlibStream() = default;

int64_t TCustomZlibStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    // Only the position query works: an offset of 0 from the current place. Any real move throws,
    // since neither direction can jump within its data.
    if (Offset == 0 && Origin == TSeekOrigin::soCurrent) return FTotal;
    throw EStreamError("Invalid stream operation");
}

void TCustomZlibStream::SetSize(int64_t) { throw EStreamError("Invalid stream operation"); }

// ---------------------------------------------------------------------------------------
// TCompressionStream
// ---------------------------------------------------------------------------------------

TCompressionStream::TCompressionStream(int Level, TStream& Dest, TZlibFormat Format) : FDest(Dest) {
    // Negative window bits make zlib leave out its header and trailer.
    const int WindowBits = Format == TZlibFormat::Raw ? -MAX_WBITS : MAX_WBITS;
    if (deflateInit2(FZ.get(), Level, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ECompressionError("Error");
    // The first raw block is ZlibHeaderSize bytes shorter than the later ones, which use the whole
    // buffer.
    if (Format == TZlibFormat::Raw) FBufferStart = ZlibHeaderSize;
    FZ->next_out = FBuffer.data() + FBufferStart;
    FZ->avail_out = BufferSize - FBufferStart;
}

TCompressionStream::~TCompressionStream() {
    // FDest must still be alive here, because this may write the remaining output. A Finish that
    // threw is not repeated, as it sets FFinished first.
    if (!FFinished) {
        try {
            Finish();
        } catch (...) {
            // A destructor must not throw; the caller that wanted the data calls Finish.
        }
    }
    deflateEnd(FZ.get());
}

int64_t TCompressionStream::Read(void*, int64_t) { throw EStreamError("Invalid stream operation"); }

int64_t TCompressionStream::Write(const void* Buffer, int64_t Count) {
    if (FFinished) throw EStreamError("Invalid stream operation");
    const auto* In = static_cast<const Bytef*>(Buffer);
    int64_t Left = Count;
    while (Left > 0) {
        // avail_in is a 32-bit field, so large buffers go in pieces of at most 1 GiB: 2.5 GiB
        // takes three rounds.
        const auto Chunk = static_cast<uInt>(std::min<int64_t>(Left, 1 << 30));
        FZ->next_in = const_cast<Bytef*>(In);
        FZ->avail_in = Chunk;
        while (FZ->avail_in > 0) {
            if (deflate(FZ.get(), Z_NO_FLUSH) < 0) throw ECompressionError("Error");
            // Only a full buffer is written out. A partly filled one waits for a later Write or
            // for Finish, so FDest lags behind the input.
            if (FZ->avail_out == 0) {
                FDest.WriteBuffer(FBuffer.data() + FBufferStart, BufferSize - FBufferStart);
                FBufferStart = 0;
                FZ->next_out = FBuffer.data();
                FZ->avail_out = BufferSize;
                FTotal = static_cast<int64_t>(FZ->total_in);
                if (OnProgress) OnProgress(*this);
            }
        }
        In += Chunk;
        Left -= Chunk;
    }
    FTotal = static_cast<int64_t>(FZ->total_in);
    return Count;
}

void TCompressionStream::Finish() {
    if (FFinished) return;
    FFinished = true;
    FZ->next_in = nullptr;
    FZ->avail_in = 0;
    // Z_FINISH returns before the end when the output space runs out. Each round empties the
    // buffer and calls again until Z_STREAM_END; Z_BUF_ERROR only means no progress was possible.
    for (;;) {
        const int Result = deflate(FZ.get(), Z_FINISH);
        if (Result < 0 && Result != Z_BUF_ERROR) throw ECompressionError("Error");
        const auto Produced = static_cast<int64_t>(BufferSize - FBufferStart - FZ->avail_out);
        if (Produced > 0) FDest.WriteBuffer(FBuffer.data() + FBufferStart, Produced);
        FBufferStart = 0;
        FZ->next_out = FBuffer.data();
        FZ->avail_out = BufferSize;
        if (Result == Z_STREAM_END) break;
    }
}

// ---------------------------------------------------------------------------------------
// TDecompressionStream
// ---------------------------------------------------------------------------------------

TDecompressionStream::TDecompressionStream(TStream& Source, TZlibFormat Format, TInflater Inflater) : FSource(Source) {
    if (Format == TZlibFormat::Raw) FFirstBlockShort = ZlibHeaderSize;
    // Either FIsal or the zlib state is set up, not both. A null FIsal is how the other methods
    // know to use FZ.
    if (Format == TZlibFormat::Raw && Inflater == TInflater::Fastest && torva::IsalAvailable())
        FIsal = std::make_unique<torva::TIsalInflater>();
    else if (inflateInit2(FZ.get(), Format == TZlibFormat::Raw ? -MAX_WBITS : MAX_WBITS) != Z_OK)
        throw EDecompressionError("Error");
}

TDecompressionStream::~TDecompressionStream() {
    if (!FIsal) inflateEnd(FZ.get());
}

int64_t TDecompressionStream::Write(const void*, int64_t) { throw EStreamError("Invalid stream operation"); }

bool TDecompressionStream::InputLeft() const { return FIsal ? FIsal->InputLeft() > 0 : FZ->avail_in > 0; }

// Returns the bytes produced, which may be 0, and sets FStreamEnd at the end of the data. Size
// must fit zlib's 32-bit avail_out; Read caps it at 1 GiB.
int64_t TDecompressionStream::InflateInto(unsigned char* Out, int64_t Size) {
    if (FIsal) {
        bool End = false;
        const auto Produced = static_cast<int64_t>(FIsal->Inflate(Out, static_cast<size_t>(Size), End));
        FStreamEnd = End;
        return Produced;
    }
    FZ->next_out = Out;
    FZ->avail_out = static_cast<uInt>(Size);
    const int Result = inflate(FZ.get(), Z_NO_FLUSH);
    // Z_BUF_ERROR passes as zero bytes produced: it arises when pending output was expected but
    // none was left, and Read then fetches more input.
    if (Result == Z_STREAM_END)
        FStreamEnd = true;
    else if (Result == Z_NEED_DICT || (Result < 0 && Result != Z_BUF_ERROR))
        throw EDecompressionError("Error");
    return Size - FZ->avail_out;
}

int64_t TDecompressionStream::Read(void* Buffer, int64_t Count) {
    auto* Out = static_cast<unsigned char*>(Buffer);
    int64_t Done = 0;
    while (Done < Count && !FStreamEnd) {
        // The inflater may still hold output of input it has already taken (the last call
        // filled the caller's buffer): that is handed over first, without asking the source
        // for more.
        if (!InputLeft() && !FOutputPending) {
            // The exchange shortens the first read only; later ones ask for a full BufferSize.
            const int64_t Got = FSource.Read(FBuffer.data(), BufferSize - std::exchange(FFirstBlockShort, 0));
            if (Got <= 0) break;  // the source ran out and the inflater holds nothing more
            if (FIsal) {
                FIsal->SetInput(FBuffer.data(), static_cast<size_t>(Got));
            } else {
                FZ->next_in = FBuffer.data();
                FZ->avail_in = static_cast<uInt>(Got);
            }
            if (OnProgress) OnProgress(*this);
        }
        const int64_t Want = std::min<int64_t>(Count - Done, 1 << 30);
        const int64_t Produced = InflateInto(Out + Done, Want);
        Done += Produced;
        FTotal += Produced;
        // A completely filled request may have left output behind. With Want 100, producing 100
        // sets the flag and the next pass inflates before reading; producing 60 clears it.
        FOutputPending = Produced == Want;
    }
    return Done;
}
