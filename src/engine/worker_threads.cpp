// Chunked parallel loops whose cancel poll stays on the run's own thread.
#include "engine/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace dopplix {

namespace {
std::atomic<unsigned> gTestingThreads{0};
}  // namespace

unsigned WorkerThreads() {
    if (const unsigned n = gTestingThreads.load()) return n;
    return std::max(1u, std::thread::hardware_concurrency());
}

void SetWorkerThreadsForTesting(unsigned count) { gTestingThreads.store(count); }

bool ParallelRanges(RunControl& control, std::size_t count, std::size_t chunk,
                    const std::function<void(std::size_t, std::size_t)>& work) {
    if (chunk == 0) chunk = 1;
    const std::size_t ranges = (count + chunk - 1) / chunk;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    // The first exception of any thread; it ends the loop and is thrown again on the run's own
    // thread once every helper is joined (a thread left unjoined would end the program).
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto fail = [&] {
        std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
        stop.store(true);
    };
    auto takeRange = [&]() -> bool {
        if (stop.load(std::memory_order_relaxed)) return false;
        const std::size_t r = next.fetch_add(1);
        if (r >= ranges) return false;
        work(r * chunk, std::min(count, (r + 1) * chunk));
        return true;
    };
    const unsigned threads = control.contentWorkers > 0 ? static_cast<unsigned>(control.contentWorkers) : WorkerThreads();
    const auto helpers = static_cast<unsigned>(std::min<std::size_t>(threads - 1, ranges > 0 ? ranges - 1 : 0));
    std::vector<std::thread> workers;
    workers.reserve(helpers);
    for (unsigned t = 0; t < helpers; ++t) {
        try {
            workers.emplace_back([&] {
                try {
                    while (takeRange()) {
                    }
                } catch (...) {
                    fail();
                }
            });
        } catch (const std::system_error&) {
            break;  // no thread to be had: the ones there are, the run's own included, do the work
        }
    }
    try {
        while (takeRange()) {
            control.checkpoint();
            control.pollCancel();
            if (control.cancelled()) stop.store(true);
        }
    } catch (...) {
        fail();
    }
    for (auto& t : workers) t.join();
    if (failure) std::rethrow_exception(failure);
    return !control.cancelled();
}

}  // namespace dopplix
