// The host a run on a thread of its own talks to: it carries every call over to the host of
// another thread, the window's. What only shows how far the run has come (the folder being read,
// the progress bar, rows added to the list) is queued without waiting, the latest value of a kind
// standing for those before it; steps, questions and boxes wait for the window. The run
// fills a list of its own; the lines it adds reach the list the window shows, in order, before
// the next question or box and before the run's end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/duplicate_block.h"
#include "engine/result_list.h"
#include "engine/run_host.h"

namespace dopplix {

// How calls reach the thread of the host a relay carries them to.
class ThreadHop {
public:
    virtual ~ThreadHop() = default;
    // Queues `call` for that thread and returns at once; calls run in the order queued.
    virtual void post(std::function<void()> call) = 0;
    // Runs `call` on that thread and returns once it returned.
    virtual void call(const std::function<void()>& call) = 0;
};

class RunHostRelay : public RunHost {
public:
    // `runList` is the list the run fills, read here on the run's thread only; `shownList` is the
    // window's, written on the window's thread only. `afterUpdates` runs on the window's thread
    // after each batch of queued calls reached `windowHost`.
    RunHostRelay(ThreadHop& hop, RunHost& windowHost, const ResultList& runList, ResultList& shownList,
                 std::function<void()> afterUpdates = {});

    void showStep(RunStep step) override;
    void showReadProgress(const ReadProgress& progress) override;
    void showScanPath(const std::string& path) override;
    void setProgress(std::int64_t position, std::int64_t maximum) override;
    bool ask(const RunQuestion& question) override;
    void tell(const RunNotice& notice) override;
    void resultListChanged() override;
    void reportSkipped(SkipReason reason, const std::string& path) override;
    void runStarted() override;
    void comparisonFinished(std::int64_t elapsedMs) override;
    void resultHeldAside(ResultList result) override;
    bool takesBlocks() const override { return takesBlocks_; }
    bool takesLineFacts() const override { return takesLineFacts_; }

    // On the window's thread once the run is over: what the run queued last and no delivery
    // carried yet reaches the window's host.
    void deliverPending();

    // How often queued updates reach the window at most while nothing waits for it.
    static constexpr std::chrono::milliseconds kDeliveryInterval{15};
    void blockFound(const DuplicateBlock& block) override;

private:
    struct Update {
        enum class Kind { ReadProgress, ScanPath, Progress, ListChanged, Skipped, Block };
        Kind kind = Kind::ReadProgress;
        ReadProgress readProgress;
        std::string path;
        std::int64_t position = 0;
        std::int64_t maximum = 0;
        SkipReason reason = SkipReason::Unreadable;
        DuplicateBlock block;
    };
    // Queues `update`; one that only shows a newer value replaces the last queued one of its kind
    // when nothing came between them.
    void queue(Update update);
    // On the window's thread: hands every queued update to the window's host.
    void deliver();
    // On the run's thread: what the run appended (or the whole list, when it was rebuilt) into
    // the pending lines.
    void collectListChange();
    void waitForWindow(const std::function<void()>& call);
    // With mutex_ held.
    void postDelivery(std::chrono::steady_clock::time_point now);

    ThreadHop& hop_;
    RunHost& windowHost_;
    const ResultList& runList_;
    ResultList& shownList_;
    std::function<void()> afterUpdates_;
    bool takesBlocks_ = false;
    bool takesLineFacts_ = true;

    // The run's side of the list: how much of it the window has been sent.
    std::uint64_t sentRebuilds_ = 0;
    std::size_t sentLines_ = 0;

    std::mutex mutex_;  // guards what follows
    std::vector<Update> pending_;
    bool listRebuilt_ = false;  // the pending lines replace the shown list rather than extend it
    ResultList pendingLines_;
    bool deliveryPosted_ = false;
    std::chrono::steady_clock::time_point lastPosted_{};
};

}  // namespace dopplix
