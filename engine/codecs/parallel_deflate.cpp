// Deflate of large data on several threads: blocks primed with the preceding 32 KiB,
// joined by sync flushes into one raw deflate stream (see internal/parallel_deflate.h).

#include "internal/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr size_t DictionarySize = 32768;          // deflate's window
constexpr size_t MaxBlockSize = size_t(1) << 28;  // keeps every zlib count within 32 bits
constexpr size_t StreamChunk = size_t(1) << 18;   // single-stream path: bytes per deflate call
constexpr unsigned MaxThreads = 256;

[[noreturn]] void RaiseZlibError() { throw ECompressionError("Error"); }

// One raw deflate stream (window 15, zlib's default memory level), reused block after block.
class TRawDeflater {
public:
    explicit TRawDeflater(int Level) {
        if (Level < -1 || Level > 9) RaiseZlibError();
        std::memset(&FZ, 0, sizeof FZ);
        if (deflateInit2(&FZ, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) RaiseZlibError();
    }
    ~TRawDeflater() { deflateEnd(&FZ); }
    TRawDeflater(const TRawDeflater&) = delete;
    TRawDeflater& operator=(const TRawDeflater&) = delete;

    // Deflates one block into Out (replacing its content): primed with Dict, ended with a
    // sync flush, or with the final block when Last.
    void CompressBlock(const uint8_t* Dict, size_t DictSize, const uint8_t* In, size_t InSize, bool Last,
                       std::string& Out) {
        if (deflateReset(&FZ) != Z_OK) RaiseZlibError();
        if (DictSize > 0 && deflateSetDictionary(&FZ, Dict, static_cast<uInt>(DictSize)) != Z_OK) RaiseZlibError();
        Out.resize(deflateBound(&FZ, static_cast<uLong>(InSize)) + 16);
        FZ.next_in = const_cast<Bytef*>(In);
        FZ.avail_in = static_cast<uInt>(InSize);
        size_t Produced = 0;
        const int Flush = Last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            if (Produced == Out.size()) Out.resize(Out.size() * 2);
            FZ.next_out = reinterpret_cast<Bytef*>(Out.data() + Produced);
            FZ.avail_out = static_cast<uInt>(std::min<size_t>(Out.size() - Produced, MaxBlockSize));
            const uInt Room = FZ.avail_out;
            const int Rc = deflate(&FZ, Flush);
            if (Rc == Z_STREAM_ERROR) RaiseZlibError();
            Produced += Room - FZ.avail_out;
            if (Last ? Rc == Z_STREAM_END : (FZ.avail_in == 0 && FZ.avail_out != 0)) break;
            if (Rc != Z_OK && Rc != Z_BUF_ERROR) RaiseZlibError();
        }
        Out.resize(Produced);
    }

    // Continuous stream: feeds In (Z_NO_FLUSH, or Z_FINISH when Last) and appends what comes
    // out to Out.
    void Feed(const uint8_t* In, size_t InSize, bool Last, std::string& Out) {
        FZ.next_in = const_cast<Bytef*>(In);
        FZ.avail_in = static_cast<uInt>(InSize);
        const int Flush = Last ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            const size_t Old = Out.size();
            Out.resize(Old + StreamChunk);
            FZ.next_out = reinterpret_cast<Bytef*>(Out.data() + Old);
            FZ.avail_out = static_cast<uInt>(StreamChunk);
            const int Rc = deflate(&FZ, Flush);
            if (Rc == Z_STREAM_ERROR) RaiseZlibError();
            Out.resize(Old + StreamChunk - FZ.avail_out);
            if (Last ? Rc == Z_STREAM_END : (FZ.avail_in == 0 && FZ.avail_out != 0)) break;
            if (Rc != Z_OK && Rc != Z_BUF_ERROR) RaiseZlibError();
        }
    }

private:
    z_stream FZ;
};

// One block of input and, once a worker is done with it, its deflated form.
struct TJob {
    std::vector<uint8_t> Buffer;  // owned input, for sources that are read
    const uint8_t* In = nullptr;  // the block's bytes (into Buffer or the caller's memory)
    size_t InSize = 0;
    std::vector<uint8_t> Dict;  // the input in front of the block, at most 32 KiB
    bool Last = false;
    std::string Out;
    uint32_t Crc = 0;
    bool Done = false;
    std::exception_ptr Error;
};

// Fills a job with the next block of at most Max bytes; InSize 0 at the end of the input.
class TBlockSource {
public:
    virtual ~TBlockSource() = default;
    virtual void Next(TJob& Job, size_t Max) = 0;
    // Bytes still to come, or -1 when only the end of the source tells.
    virtual int64_t Remaining() const = 0;
};

class TStreamSource : public TBlockSource {
public:
    TStreamSource(TStream& Source, int64_t Count) : FSource(Source), FLeft(Count) {}
    void Next(TJob& Job, size_t Max) override {
        size_t Want = Max;
        if (FLeft >= 0) Want = static_cast<size_t>(std::min<int64_t>(FLeft, static_cast<int64_t>(Max)));
        Job.Buffer.resize(Max);
        size_t Got = 0;
        while (Got < Want) {
            const int64_t N = FSource.Read(Job.Buffer.data() + Got, static_cast<int64_t>(Want - Got));
            if (N <= 0) break;
            Got += static_cast<size_t>(N);
        }
        if (FLeft >= 0) {
            if (Got < Want) throw EReadError("Stream read error");
            FLeft -= static_cast<int64_t>(Got);
        }
        Job.In = Job.Buffer.data();
        Job.InSize = Got;
    }
    int64_t Remaining() const override { return FLeft; }

private:
    TStream& FSource;
    int64_t FLeft;  // < 0: up to the end of the stream
};

class TFileSource : public TBlockSource {
public:
    TFileSource(int Fd, int64_t Offset, int64_t Count) : FFd(Fd), FOffset(Offset), FLeft(Count) {}
    void Next(TJob& Job, size_t Max) override {
        const size_t Want = static_cast<size_t>(std::min<int64_t>(FLeft, static_cast<int64_t>(Max)));
        Job.Buffer.resize(Max);
        size_t Got = 0;
        while (Got < Want) {
            const ssize_t N = pread(FFd, Job.Buffer.data() + Got, Want - Got, static_cast<off_t>(FOffset));
            if (N < 0 && errno == EINTR) continue;
            if (N < 0) throw EReadError("Stream read error", errno);
            if (N == 0) throw EReadError("Stream read error");
            Got += static_cast<size_t>(N);
            FOffset += N;
        }
        FLeft -= static_cast<int64_t>(Got);
        Job.In = Job.Buffer.data();
        Job.InSize = Got;
    }
    int64_t Remaining() const override { return FLeft; }

private:
    int FFd;
    int64_t FOffset;
    int64_t FLeft;
};

class TBufferSource : public TBlockSource {
public:
    TBufferSource(const void* Data, size_t Size) : FData(static_cast<const uint8_t*>(Data)), FLeft(Size) {}
    void Next(TJob& Job, size_t Max) override {
        Job.In = FData;
        Job.InSize = std::min(FLeft, Max);
        FData += Job.InSize;
        FLeft -= Job.InSize;
    }
    int64_t Remaining() const override { return static_cast<int64_t>(FLeft); }

private:
    const uint8_t* FData;
    size_t FLeft;
};

// Runs one job on the calling thread with that thread's own deflater at Level.
void RunJob(TJob& Job, TRawDeflater& Deflater) {
    Job.Crc = static_cast<uint32_t>(crc32(0, Job.In, static_cast<uInt>(Job.InSize)));
    Deflater.CompressBlock(Job.Dict.data(), Job.Dict.size(), Job.In, Job.InSize, Job.Last, Job.Out);
}

// The deflater of a thread that helps while it waits, kept for the thread's next wait.
TRawDeflater& HelperDeflater(int Level) {
    thread_local std::unique_ptr<TRawDeflater> Deflater;
    thread_local int DeflaterLevel = 0;
    if (!Deflater || DeflaterLevel != Level) {
        Deflater.reset();
        Deflater = std::make_unique<TRawDeflater>(Level);
        DeflaterLevel = Level;
    }
    return *Deflater;
}

}  // namespace

// Workers that take jobs in order from one queue and mark them done. A thread that waits
// for a job of its own deflates queued jobs meanwhile, so several callers can share the
// workers (the files of a batch) without any of them sitting idle. The destructor stops and
// joins the workers (also when the owner leaves by an exception).
class TDeflatePool::TWorkers {
public:
    TWorkers(unsigned Count, int Level) : FLevel(Level) {
        FThreads.reserve(Count);
        for (unsigned i = 0; i < Count; ++i) FThreads.emplace_back([this] { Run(); });
    }
    ~TWorkers() {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FStop = true;
        }
        FWork.notify_all();
        for (auto& T : FThreads) T.join();
    }
    TWorkers(const TWorkers&) = delete;
    TWorkers& operator=(const TWorkers&) = delete;

    void Submit(TJob* Job) {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FQueue.push_back(Job);
        }
        FWork.notify_one();
    }

    // Returns once Job is done; deflates queued jobs (its own or others') while it waits.
    void Wait(TJob& Job) {
        std::unique_lock<std::mutex> Lock(FMutex);
        while (!Job.Done) {
            if (FQueue.empty()) {
                FDone.wait(Lock, [&] { return Job.Done || !FQueue.empty(); });
                continue;
            }
            TJob* Other = FQueue.front();
            FQueue.pop_front();
            Lock.unlock();
            try {
                RunJob(*Other, HelperDeflater(FLevel));
            } catch (...) {
                Other->Error = std::current_exception();
            }
            Lock.lock();
            Other->Done = true;
            FDone.notify_all();
        }
    }

    // For a caller that leaves early: Job is taken out of the queue, or, when a thread has
    // it already, waited for, so that it can be freed.
    void Settle(TJob& Job) {
        std::unique_lock<std::mutex> Lock(FMutex);
        if (const auto It = std::find(FQueue.begin(), FQueue.end(), &Job); It != FQueue.end()) {
            FQueue.erase(It);
            return;
        }
        FDone.wait(Lock, [&] { return Job.Done; });
    }

    int Level() const { return FLevel; }

private:
    void Run() {
        std::unique_ptr<TRawDeflater> Deflater;
        std::exception_ptr InitError;
        try {
            Deflater = std::make_unique<TRawDeflater>(FLevel);
        } catch (...) {
            InitError = std::current_exception();
        }
        for (;;) {
            TJob* Job;
            {
                std::unique_lock<std::mutex> Lock(FMutex);
                FWork.wait(Lock, [&] { return FStop || !FQueue.empty(); });
                if (FStop) return;
                Job = FQueue.front();
                FQueue.pop_front();
            }
            try {
                if (InitError) std::rethrow_exception(InitError);
                RunJob(*Job, *Deflater);
            } catch (...) {
                Job->Error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> Lock(FMutex);
                Job->Done = true;
            }
            FDone.notify_all();
        }
    }

    int FLevel;
    std::mutex FMutex;
    std::condition_variable FWork, FDone;
    std::deque<TJob*> FQueue;
    bool FStop = false;
    std::vector<std::thread> FThreads;
};

TDeflatePool::TDeflatePool(unsigned Threads, int Level)
    : FThreads(std::clamp(Threads ? Threads : std::thread::hardware_concurrency(), 1u, MaxThreads)) {
    if (Level < -1 || Level > 9) RaiseZlibError();
    FWorkers = std::make_unique<TWorkers>(FThreads, Level);
}

TDeflatePool::~TDeflatePool() = default;

int TDeflatePool::Level() const { return FWorkers->Level(); }

namespace {

struct TOutput {
    TStream& Dest;
    const TParallelDeflateOptions& Options;
    TParallelDeflateResult Result;

    void Write(const std::string& Bytes, size_t Consumed, uint32_t BlockCrc) {
        if (!Bytes.empty()) Dest.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        Result.PackedSize += static_cast<int64_t>(Bytes.size());
        Result.Crc = static_cast<uint32_t>(crc32_combine(Result.Crc, BlockCrc, static_cast<z_off_t>(Consumed)));
        Result.UnpackedSize += static_cast<int64_t>(Consumed);
        if (Options.OnProgress) Options.OnProgress(Result.UnpackedSize);
    }
};

// One zlib stream on the caller's thread: exactly zlib's output. First and Second are the
// two blocks already read (Second may be empty).
void DeflateSingleStream(TBlockSource& Source, size_t BlockSize, std::unique_ptr<TJob> First,
                         std::unique_ptr<TJob> Second, TOutput& Output) {
    TRawDeflater Deflater(Output.Options.Level);
    std::string Out;
    std::unique_ptr<TJob> Current = std::move(First), Next = std::move(Second);
    for (;;) {
        const bool Last = Next->InSize == 0;
        Out.clear();
        size_t Done = 0;
        do {  // zlib counts in 32 bits: feed a block in bounded pieces
            const size_t Piece = std::min(Current->InSize - Done, MaxBlockSize);
            Deflater.Feed(Current->In + Done, Piece, Last && Done + Piece == Current->InSize, Out);
            Done += Piece;
        } while (Done < Current->InSize);
        Output.Write(Out, Current->InSize,
                     static_cast<uint32_t>(crc32(0, Current->In, static_cast<uInt>(Current->InSize))));
        if (Last) return;
        std::swap(Current, Next);
        Source.Next(*Next, BlockSize);
    }
}

// The jobs a call has handed to the workers, settled before they are freed whichever way
// the call ends (a shared pool outlives the call and may still hold one).
class TInFlight {
public:
    explicit TInFlight(TDeflatePool::TWorkers& Workers) : FWorkers(Workers) {}
    ~TInFlight() {
        for (auto& Job : FJobs) FWorkers.Settle(*Job);
    }
    TInFlight(const TInFlight&) = delete;
    TInFlight& operator=(const TInFlight&) = delete;
    size_t size() const { return FJobs.size(); }
    bool empty() const { return FJobs.empty(); }
    void Add(std::unique_ptr<TJob> Job) {
        TJob* Submitted = Job.get();
        FJobs.push_back(std::move(Job));
        FWorkers.Submit(Submitted);
    }
    // The oldest job, done.
    std::unique_ptr<TJob> TakeOldest() {
        FWorkers.Wait(*FJobs.front());
        std::unique_ptr<TJob> Job = std::move(FJobs.front());
        FJobs.pop_front();
        return Job;
    }

private:
    TDeflatePool::TWorkers& FWorkers;
    std::deque<std::unique_ptr<TJob>> FJobs;
};

TParallelDeflateResult Run(TBlockSource& Source, TStream& Dest, const TParallelDeflateOptions& Options) {
    if (Options.Level < -1 || Options.Level > 9) RaiseZlibError();
    if (Options.Pool && Options.Pool->Level() != Options.Level) RaiseZlibError();
    const size_t BlockSize = std::clamp<size_t>(Options.BlockSize, 1, MaxBlockSize);
    unsigned Threads = Options.Pool      ? Options.Pool->Threads()
                       : Options.Threads ? Options.Threads
                                         : std::thread::hardware_concurrency();
    Threads = std::clamp(Threads, 1u, MaxThreads);

    TOutput Output{Dest, Options, {}};
    // Read two blocks ahead: a block is the last one when the read after it finds nothing.
    auto Pending = std::make_unique<TJob>();
    auto Next = std::make_unique<TJob>();
    Source.Next(*Pending, BlockSize);
    if (Pending->InSize > 0) Source.Next(*Next, BlockSize);
    if (Threads == 1 || Next->InSize == 0) {
        DeflateSingleStream(Source, BlockSize, std::move(Pending), std::move(Next), Output);
        return Output.Result;
    }

    // No more workers than blocks left to deflate (the two read ahead included).
    if (const int64_t Left = Source.Remaining(); Left >= 0) {
        const int64_t Blocks = 2 + (Left + static_cast<int64_t>(BlockSize) - 1) / static_cast<int64_t>(BlockSize);
        Threads = static_cast<unsigned>(std::min<int64_t>(Threads, Blocks));
    }
    // In flight: enough for every worker to have a block while the oldest one is written.
    const size_t MaxInFlight = Threads + std::max<unsigned>(2, Threads / 4);
    // A pool of the call's own unless the caller shares one; the jobs outlive it either way
    // (its destructor joins workers that may still hold one).
    std::optional<TDeflatePool::TWorkers> Own;
    TDeflatePool::TWorkers& Workers = Options.Pool ? Options.Pool->Workers() : Own.emplace(Threads, Options.Level);
    std::vector<std::unique_ptr<TJob>> Free;
    TInFlight InFlight(Workers);
    std::vector<uint8_t> Tail;  // the last (at most) 32 KiB of input before Pending
    Tail.reserve(2 * DictionarySize);

    auto Drain = [&] {
        std::unique_ptr<TJob> Job = InFlight.TakeOldest();
        if (Job->Error) std::rethrow_exception(Job->Error);
        Output.Write(Job->Out, Job->InSize, Job->Crc);
        Job->Done = false;
        Job->Last = false;
        Free.push_back(std::move(Job));
    };

    while (Pending) {
        while (InFlight.size() >= MaxInFlight) Drain();
        Pending->Last = Next->InSize == 0;
        Pending->Dict.assign(Tail.begin(), Tail.end());
        Tail.insert(Tail.end(), Pending->In + (Pending->InSize > DictionarySize ? Pending->InSize - DictionarySize : 0),
                    Pending->In + Pending->InSize);
        if (Tail.size() > DictionarySize) Tail.erase(Tail.begin(), Tail.end() - DictionarySize);

        InFlight.Add(std::move(Pending));

        if (Next->InSize == 0) break;
        Pending = std::move(Next);
        if (Free.empty()) {
            Next = std::make_unique<TJob>();
        } else {
            Next = std::move(Free.back());
            Free.pop_back();
        }
        Source.Next(*Next, BlockSize);
    }
    while (!InFlight.empty()) Drain();
    return Output.Result;
}

}  // namespace

TParallelDeflateResult ParallelDeflate(TStream& Source, int64_t Count, TStream& Dest,
                                       const TParallelDeflateOptions& Options) {
    TStreamSource In(Source, Count);
    return Run(In, Dest, Options);
}

TParallelDeflateResult ParallelDeflateFile(int Fd, int64_t Offset, int64_t Count, TStream& Dest,
                                           const TParallelDeflateOptions& Options) {
    if (Offset < 0 || Count < 0) throw EReadError("Stream read error");
    TFileSource In(Fd, Offset, Count);
    return Run(In, Dest, Options);
}

TParallelDeflateResult ParallelDeflateBuffer(const void* Data, size_t Size, TStream& Dest,
                                             const TParallelDeflateOptions& Options) {
    TBufferSource In(Data, Size);
    return Run(In, Dest, Options);
}
