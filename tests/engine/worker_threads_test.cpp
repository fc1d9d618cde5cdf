// The parallel loop: every range once, over several threads; the cancel poll on the run's own
// thread; and an exception on any thread handed back to the caller.
#include "engine/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/result_list.h"
#include "engine/run_context.h"
#include "engine/search_settings.h"
#include "support/fake_host.h"
#include "support/hook_guards.h"

namespace dopplix {
namespace {

using test_support::FakeHost;
using test_support::WorkerThreadsGuard;

constexpr std::size_t kCount = 10000;
constexpr std::size_t kChunk = 100;
constexpr std::size_t kRanges = kCount / kChunk;
constexpr auto kPatience = std::chrono::seconds(20);  // generous: only a broken loop waits this long

struct LoopRun {
    FakeHost host;
    SearchSettings settings;
    ResultList results;
    RunFlags flags;
    RunContext ctx{host, settings, results, flags};
};

// Lets each of `parties` threads through only once all of them have arrived (or the patience ran
// out), so that a test knows the loop's threads ran side by side.
class Meeting {
public:
    explicit Meeting(std::size_t parties) : parties_(parties) {}
    bool arrive() {
        std::unique_lock lock(mutex_);
        if (++arrived_ >= parties_) cv_.notify_all();
        return cv_.wait_for(lock, kPatience, [&] { return arrived_ >= parties_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t parties_;
    std::size_t arrived_ = 0;
};

// Waits up to the patience for `flag`; true when it came.
bool WaitFor(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!flag.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return flag.load();
}

// Three threads share the ranges; each index is worked on exactly once, and the host is asked
// only from the run's own thread.
TEST(ParallelRanges, EveryIndexOnceOnTheThreadsAsked) {
    const WorkerThreadsGuard threads(3);
    LoopRun run;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> hostOnOtherThread{false};
    run.host.onCheckpoint = [&] { hostOnOtherThread = hostOnOtherThread || std::this_thread::get_id() != caller; };
    std::vector<std::atomic<int>> visits(kCount);
    std::atomic<bool> wrongRange{false};
    std::mutex idsMutex;
    std::set<std::thread::id> ids;
    Meeting allThree(3);
    std::atomic<int> met{0};
    const bool done = ParallelRanges(run.ctx, kCount, kChunk, [&](std::size_t begin, std::size_t end) {
        if (begin % kChunk != 0 || end != std::min(kCount, begin + kChunk)) wrongRange = true;
        for (std::size_t i = begin; i < end; ++i) ++visits[i];
        bool first;
        {
            std::lock_guard lock(idsMutex);
            first = ids.insert(std::this_thread::get_id()).second;
        }
        // Each thread's first range waits for the other two: proof that they ran side by side.
        if (first && allThree.arrive()) ++met;
    });
    EXPECT_TRUE(done);
    EXPECT_FALSE(wrongRange);
    EXPECT_EQ(met, 3) << "the three threads never worked side by side";
    for (std::size_t i = 0; i < kCount; ++i) ASSERT_EQ(visits[i], 1) << "index " << i;
    EXPECT_FALSE(hostOnOtherThread);
    EXPECT_GE(run.host.checkpoints, 1);
}

// "Abbrechen" in the middle: the run's own thread asks between its ranges, and after a Yes no
// thread goes on to the end.
TEST(ParallelRanges, ACancelInTheMiddleLeavesTheRestOut) {
    const WorkerThreadsGuard threads(2);
    LoopRun run;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> answered{false};
    run.host.answers = {true};
    run.host.onCheckpoint = [&] {
        if (run.host.checkpoints == 3) run.flags.cancelRequested = true;
        if (run.ctx.cancelled()) answered = true;
    };
    std::atomic<std::size_t> ranges{0};
    const bool done = ParallelRanges(run.ctx, kCount, kChunk, [&](std::size_t, std::size_t) {
        ++ranges;
        // The helper waits for the answer, so that it cannot finish the loop before the question.
        if (std::this_thread::get_id() != caller) {
            WaitFor(answered);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_FALSE(done);
    EXPECT_TRUE(run.ctx.cancelled());
    EXPECT_TRUE(answered);
    EXPECT_LT(ranges, kRanges / 2);
    ASSERT_EQ(run.host.boxes.size(), 1u);
    EXPECT_EQ(run.host.boxes[0].text, "Vergleich abbrechen?");
}

// An exception on a helper, or on the run's own thread while helpers work, stops the loop and is
// thrown again to the caller, after every helper was joined.
TEST(ParallelRanges, AnExceptionOnAnyThreadReachesTheCaller) {
    for (const bool onHelper : {true, false}) {
        SCOPED_TRACE(onHelper ? "thrown on a helper" : "thrown on the run's own thread");
        const WorkerThreadsGuard threads(3);
        LoopRun run;
        const auto caller = std::this_thread::get_id();
        std::atomic<bool> thrown{false};
        std::atomic<std::size_t> rangesAfter{0};
        auto work = [&](std::size_t begin, std::size_t) {
            const bool thrower = (std::this_thread::get_id() != caller) == onHelper;
            if (thrower && !thrown.exchange(true)) throw std::runtime_error("range at " + std::to_string(begin));
            // The others wait for the throw, so that they cannot finish the loop before it.
            if (!thrown) WaitFor(thrown);
            ++rangesAfter;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        std::string caught;
        try {
            ParallelRanges(run.ctx, kCount, kChunk, work);
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        EXPECT_TRUE(caught.starts_with("range at ")) << caught;
        EXPECT_LT(rangesAfter, kRanges / 2);
    }
}

}  // namespace
}  // namespace dopplix
