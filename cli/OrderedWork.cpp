#include "OrderedWork.h"

#include "CliCommon.h"
#include "TorvaClasses.h"
#include "TorvaJoined.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

namespace cli {

namespace {

// Every worker holds a few descriptors at once (its archive stream, its folder, the file it
// writes and one while it opens folders); more threads than the descriptor limit allows
// would only fail.
unsigned DescriptorBudget() {
    constexpr unsigned PerWorker = 4, Reserve = 32;
    struct rlimit Limit {};
    if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return 1024;
    if (Limit.rlim_cur <= Reserve + PerWorker) return 1;
    return static_cast<unsigned>(std::min<rlim_t>((Limit.rlim_cur - Reserve) / PerWorker, 1024));
}

}  // namespace

unsigned JobCount(const std::string* Value) {
    unsigned Jobs;
    if (!Value) {
        // The processors this process may run on (as nproc counts them), else all of them.
        cpu_set_t Set;
        CPU_ZERO(&Set);
        const int Allowed = ::sched_getaffinity(0, sizeof Set, &Set) == 0 ? CPU_COUNT(&Set) : 0;
        const unsigned Hardware = Allowed > 0 ? static_cast<unsigned>(Allowed) : std::thread::hardware_concurrency();
        Jobs = Hardware == 0 ? 1 : Hardware;
    } else {
        constexpr unsigned Most = 1024;
        char* End = nullptr;
        const unsigned long N = Value->empty() || (*Value)[0] == '-' ? 0 : std::strtoul(Value->c_str(), &End, 10);
        if (N < 1 || N > Most || !End || *End != '\0')
            throw UsageError("the number of jobs must be a whole number from 1 to " + std::to_string(Most) + ", not '" +
                             *Value + "'");
        Jobs = static_cast<unsigned>(N);
    }
    // The output is the same with fewer threads, so the limit applies without a word.
    return std::min(Jobs, DescriptorBudget());
}

std::vector<std::shared_ptr<TStream>> OpenSources(const std::string& Path, unsigned Count) {
    std::vector<std::shared_ptr<TStream>> Sources;
    try {
        // The joined parts of a split archive serve every worker (positioned reads).
        const torva::TSplitParts Split = torva::FindSplitParts(Path);
        if (Split.Scheme != torva::TSplitScheme::None) {
            const std::shared_ptr<TStream> Joined = torva::OpenSplitArchive(Split);
            Sources.assign(Count, Joined);
            return Sources;
        }
        for (unsigned I = 0; I < Count; ++I) Sources.push_back(std::make_unique<TFileStream>(Path, fmOpenRead));
    } catch (const Exception& E) {
        // The path as the user gave it, and the reason.
        throw CliError(E.SysError() != 0 ? Path + ": " + SystemError(E.SysError()) : std::string(E.what()));
    }
    return Sources;
}

void RunOrdered(const TOrderedWork& W) {
    if (W.Jobs <= 1 || W.Count <= 1) {
        for (size_t I = 0; I < W.Count; ++I) {
            W.Work(0, I);
            W.Report(I);
        }
        return;
    }

    const unsigned Jobs = static_cast<unsigned>(std::min<size_t>(W.Jobs, W.Count));
    // Done[i] turns true once item i is finished; Waiting is the item the reporter waits for.
    std::unique_ptr<std::atomic<bool>[]> Done(new std::atomic<bool>[W.Count]);
    for (size_t I = 0; I < W.Count; ++I) Done[I].store(false, std::memory_order_relaxed);
    // Workers take runs of neighbouring items: neighbours usually share a folder, and
    // threads in different folders do not queue for the same folder's lock in the kernel.
    // Every worker still gets at least 16 runs, so the load stays balanced.
    const size_t Grain = std::clamp<size_t>(W.Count / (size_t{Jobs} * 16), 1, 64);
    std::atomic<size_t> Next{0};
    std::atomic<size_t> Waiting{0};
    std::mutex Lock;
    std::condition_variable Finished;

    std::vector<std::thread> Threads;
    Threads.reserve(Jobs);
    for (unsigned T = 0; T < Jobs; ++T) {
        Threads.emplace_back([&, T] {
            for (size_t First; (First = Next.fetch_add(Grain)) < W.Count;) {
                const size_t Last = std::min(First + Grain, W.Count);
                for (size_t I = First; I < Last; ++I) {
                    W.Work(T, I);
                    Done[I].store(true);
                    if (Waiting.load() == I) {
                        std::lock_guard<std::mutex> Guard(Lock);
                        Finished.notify_one();
                    }
                }
            }
        });
    }

    using Clock = std::chrono::steady_clock;
    constexpr auto TickEvery = std::chrono::milliseconds(100);
    auto LastTick = Clock::now();
    auto MaybeTick = [&](size_t I) {
        if (!W.Tick || Clock::now() - LastTick < TickEvery) return;
        W.Tick(I);
        LastTick = Clock::now();
    };
    try {
        for (size_t I = 0; I < W.Count; ++I) {
            Waiting.store(I);
            while (!Done[I].load()) {
                {
                    std::unique_lock<std::mutex> Guard(Lock);
                    if (!Done[I].load()) Finished.wait_for(Guard, TickEvery);
                }
                MaybeTick(I);
            }
            W.Report(I);
            MaybeTick(I + 1);
        }
    } catch (...) {
        // Stop handing out work, let the workers finish what they hold, then pass the error on.
        Next.store(W.Count);
        for (auto& T : Threads) T.join();
        throw;
    }
    for (auto& T : Threads) T.join();
}

}  // namespace cli
