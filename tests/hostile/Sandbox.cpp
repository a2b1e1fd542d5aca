/*
 * Forks a child to run one piece of work and turns its end into a result the parent can compare.
 * The child sets its own limits, runs the work, and sends its peak memory and report through a
 * pipe. The parent drains the pipe, reaps the child, then combines the text received with the wait
 * status.
 */
#include "Sandbox.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_ASAN 1
#endif
#endif

#ifdef HOSTILE_ASAN
// No single allocation of this test program may exceed 512 MiB: a bigger one is what an
// engine fooled by a lying size field would ask for, and the sanitizer then reports it.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=512:allocator_may_return_null=0"; }
#endif

namespace hostile {

bool UnderAddressSanitizer() {
#ifdef HOSTILE_ASAN
    return true;
#else
    return false;
#endif
}

std::string TChildResult::Describe() const {
    // Tested first because a timeout also sets Signal, to SIGALRM.
    if (TimedOut) return "timed out";
    if (Signal) return "killed by signal " + std::to_string(Signal);
    if (!Finished) return "exited with code " + std::to_string(ExitCode) + ": " + Report;
    return "finished: " + Report;
}

TChildResult RunBounded(const std::function<std::string()>& Work, unsigned Seconds, unsigned MemoryMb) {
    int Pipe[2];
    if (::pipe(Pipe) != 0) std::abort();
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    if (Child < 0) std::abort();
    if (Child == 0) {
        ::close(Pipe[0]);
        ::alarm(Seconds);
        if (!UnderAddressSanitizer()) {
            // Widened before the shift: 4096 MiB << 20 would wrap to 0 in 32 bits.
            rlimit Limit{rlim_t(MemoryMb) << 20, rlim_t(MemoryMb) << 20};
            ::setrlimit(RLIMIT_AS, &Limit);
        }
        std::string Report;
        int Code = 0;
        try {
            Report = Work();
        } catch (const std::bad_alloc&) {
            Report = "out of memory";
            Code = 3;
        } catch (const std::exception& E) {
            Report = std::string("escaped exception: ") + E.what();
            Code = 4;
        } catch (...) {
            Report = "escaped unknown exception";
            Code = 5;
        }
        rusage Usage{};
        ::getrusage(RUSAGE_SELF, &Usage);
        // The number goes first, so the parent can split at the first newline and the report may
        // hold newlines itself.
        Report = std::to_string(Usage.ru_maxrss) + "\n" + Report;
        size_t Done = 0;
        while (Done < Report.size()) {
            const ssize_t N = ::write(Pipe[1], Report.data() + Done, Report.size() - Done);
            if (N <= 0) break;
            Done += static_cast<size_t>(N);
        }
        ::close(Pipe[1]);
        // Skips the exit handlers and static destructors inherited from the test program.
        std::_Exit(Code);
    }
    ::close(Pipe[1]);
    // Read to the end before waiting: a child blocked on a full pipe would never exit.
    std::string Raw;
    char Buffer[4096];
    for (;;) {
        const ssize_t N = ::read(Pipe[0], Buffer, sizeof Buffer);
        if (N <= 0) break;
        Raw.append(Buffer, static_cast<size_t>(N));
    }
    ::close(Pipe[0]);
    int Status = 0;
    ::waitpid(Child, &Status, 0);

    TChildResult R;
    const size_t Line = Raw.find('\n');
    if (Line != std::string::npos) {
        R.PeakRssKb = std::atol(Raw.substr(0, Line).c_str());
        R.Report = Raw.substr(Line + 1);
    }
    if (WIFSIGNALED(Status)) {
        R.Signal = WTERMSIG(Status);
        R.TimedOut = R.Signal == SIGALRM;
    } else if (WIFEXITED(Status)) {
        R.ExitCode = WEXITSTATUS(Status);
        // Status 0 alone is not enough: work that calls exit(0) itself sends no first line.
        R.Finished = R.ExitCode == 0 && Line != std::string::npos;
    }
    return R;
}

}  // namespace hostile
