// Torva engine: deflate of large data on several threads.
//
// The input is cut into blocks (256 KiB each by default). Every block is deflated on a worker
// thread with the 32 KiB of input in front of it as the dictionary, so matches reach across
// block boundaries as they would in one stream. Each block but the last ends with a sync
// flush (byte-aligned, not final), the last with a finish, so the pieces written one after
// the other form one valid raw deflate stream (no zlib header or trailer), a few bytes per
// block larger than single-threaded zlib's. The CRC-32 of the input is computed per block
// and joined with crc32_combine.
//
// With one thread (or input of at most one block) the data goes through one plain zlib
// stream on the caller's thread, and the output is exactly zlib's.
//
// Memory stays bounded whatever the input size: at most a few blocks per worker are in
// flight (input and output), read ahead and written out in order.
#pragma once

#include "TorvaClasses.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class TDeflatePool;

struct TParallelDeflateOptions {
    int Level = 9;         // zlib level: -1 (default, 6), 0 (none) .. 9 (best)
    unsigned Threads = 0;  // worker threads; 0: one per hardware thread
    // Workers shared with other calls (of the same Level; Threads is then the pool's): the
    // blocks of several inputs deflated at once, on threads made once. Without one, each
    // call starts and joins workers of its own.
    TDeflatePool* Pool = nullptr;
    // Input bytes per block (at least 1). Smaller blocks spread a file of a few hundred KiB
    // over more workers; each costs a few bytes and a dictionary load (at level 9, 256 KiB
    // blocks come out about 0.01% larger than one zlib stream).
    size_t BlockSize = 256u << 10;
    // Called on the caller's thread after each piece of output is written to Dest, with the
    // count of input bytes whose compressed form has been written so far.
    std::function<void(int64_t Consumed)> OnProgress;
};

struct TParallelDeflateResult {
    uint32_t Crc = 0;          // CRC-32 of the input (the ZIP format's)
    int64_t UnpackedSize = 0;  // input bytes consumed
    int64_t PackedSize = 0;    // raw deflate bytes written to Dest
};

// Deflate workers for a whole run of many inputs: any number of threads may call the
// ParallelDeflate functions with the same pool at once; their blocks share one queue, and
// a caller that waits for its own blocks deflates queued ones meanwhile. Raises
// ECompressionError "Error" for a Level out of range. The destructor joins the workers;
// no call may still be using the pool then.
class TDeflatePool {
public:
    TDeflatePool(unsigned Threads, int Level);  // Threads 0: one per hardware thread
    ~TDeflatePool();
    TDeflatePool(const TDeflatePool&) = delete;
    TDeflatePool& operator=(const TDeflatePool&) = delete;
    unsigned Threads() const { return FThreads; }
    int Level() const;

    class TWorkers;  // the threads and their queue, private to the deflate
    TWorkers& Workers() { return *FWorkers; }

private:
    unsigned FThreads;
    std::unique_ptr<TWorkers> FWorkers;
};

// Deflates Count bytes read from Source at its current position (Count < 0: everything up
// to the end of Source) and writes the raw deflate stream to Dest at its position.
// Raises EReadError "Stream read error" when Source ends before Count bytes,
// ECompressionError "Error" on a zlib failure, and whatever Dest raises while written.
// All worker threads have stopped when it returns or raises.
TParallelDeflateResult ParallelDeflate(TStream& Source, int64_t Count, TStream& Dest,
                                       const TParallelDeflateOptions& Options = {});

// The same for Count bytes of the open file Fd from Offset on (pread: the descriptor's
// position is not used or moved). Raises EReadError on a read error or a short file.
TParallelDeflateResult ParallelDeflateFile(int Fd, int64_t Offset, int64_t Count, TStream& Dest,
                                           const TParallelDeflateOptions& Options = {});

// The same for Size bytes in memory; the blocks are deflated in place, without a copy.
TParallelDeflateResult ParallelDeflateBuffer(const void* Data, size_t Size, TStream& Dest,
                                             const TParallelDeflateOptions& Options = {});
