// Carrying a run's calls from its own thread to the window's.
#include "engine/run_host_relay.h"

#include <utility>


namespace dopplix {

RunHostRelay::RunHostRelay(ThreadHop& hop, RunHost& windowHost, const ResultList& runList, ResultList& shownList,
                           std::function<void()> afterUpdates)
    : hop_(hop),
      windowHost_(windowHost),
      runList_(runList),
      shownList_(shownList),
      afterUpdates_(std::move(afterUpdates)),
      takesBlocks_(windowHost.takesBlocks()),
      takesLineFacts_(windowHost.takesLineFacts()),
      sentRebuilds_(runList.rebuildCount()),
      sentLines_(runList.size()) {}

void RunHostRelay::showStep(RunStep step) {
    // A step is a moment the window may act at ("Abbrechen" while the folders are read): the run
    // goes on once the window has shown it. Steps come a few times per run.
    waitForWindow([&] { windowHost_.showStep(step); });
}

void RunHostRelay::showReadProgress(const ReadProgress& progress) {
    Update update;
    update.kind = Update::Kind::ReadProgress;
    update.readProgress = progress;
    queue(std::move(update));
}

void RunHostRelay::showScanPath(const std::string& path) {
    Update update;
    update.kind = Update::Kind::ScanPath;
    update.path = path;
    queue(std::move(update));
}

void RunHostRelay::setProgress(std::int64_t position, std::int64_t maximum) {
    Update update;
    update.kind = Update::Kind::Progress;
    update.position = position;
    update.maximum = maximum;
    queue(std::move(update));
}

void RunHostRelay::resultListChanged() {
    collectListChange();
    Update update;
    update.kind = Update::Kind::ListChanged;
    queue(std::move(update));
}

void RunHostRelay::reportSkipped(SkipReason reason, const std::string& path) {
    Update update;
    update.kind = Update::Kind::Skipped;
    update.reason = reason;
    update.path = path;
    queue(std::move(update));
}

void RunHostRelay::blockFound(const DuplicateBlock& block) {
    Update update;
    update.kind = Update::Kind::Block;
    update.block = block;
    queue(std::move(update));
}

bool RunHostRelay::ask(const RunQuestion& question) {
    bool answer = false;
    waitForWindow([&] { answer = windowHost_.ask(question); });
    return answer;
}

void RunHostRelay::tell(const RunNotice& notice) {
    waitForWindow([&] { windowHost_.tell(notice); });
}

void RunHostRelay::runStarted() {
    waitForWindow([&] { windowHost_.runStarted(); });
}

void RunHostRelay::comparisonFinished(std::int64_t elapsedMs) {
    waitForWindow([&] { windowHost_.comparisonFinished(elapsedMs); });
}

void RunHostRelay::resultHeldAside(ResultList result) {
    waitForWindow([&] { windowHost_.resultHeldAside(std::move(result)); });
}

void RunHostRelay::waitForWindow(const std::function<void()>& call) {
    // Whatever was queued before reaches the window first: the box stands over the list as the
    // run has it.
    {
        const std::lock_guard lock(mutex_);
        if (!pending_.empty() && !deliveryPosted_) postDelivery(std::chrono::steady_clock::now());
    }
    hop_.call(call);
}

void RunHostRelay::collectListChange() {
    const std::lock_guard lock(mutex_);
    if (runList_.rebuildCount() != sentRebuilds_ || runList_.size() < sentLines_) {
        listRebuilt_ = true;
        pendingLines_ = ResultList();
        pendingLines_.appendFrom(runList_, 0, runList_.size());
    } else {
        pendingLines_.appendFrom(runList_, sentLines_, runList_.size());
    }
    sentRebuilds_ = runList_.rebuildCount();
    sentLines_ = runList_.size();
}

void RunHostRelay::queue(Update update) {
    const std::lock_guard lock(mutex_);
    const bool replaces = update.kind == Update::Kind::ReadProgress || update.kind == Update::Kind::ScanPath ||
                          update.kind == Update::Kind::Progress || update.kind == Update::Kind::ListChanged;
    if (replaces && !pending_.empty() && pending_.back().kind == update.kind)
        pending_.back() = std::move(update);
    else
        pending_.push_back(std::move(update));
    // A delivery at most every kDeliveryInterval: each one costs the window's thread a turn, and
    // on a machine of few cores that turn is taken from the run. What waits meanwhile goes with
    // the next one, before any step, question or box, or at the end (deliverPending).
    const auto now = std::chrono::steady_clock::now();
    if (!deliveryPosted_ && now - lastPosted_ >= kDeliveryInterval) postDelivery(now);
}

void RunHostRelay::postDelivery(std::chrono::steady_clock::time_point now) {
    deliveryPosted_ = true;
    lastPosted_ = now;
    hop_.post([this] { deliver(); });
}

void RunHostRelay::deliverPending() { deliver(); }

void RunHostRelay::deliver() {
    std::vector<Update> updates;
    bool rebuilt = false;
    ResultList lines;
    {
        const std::lock_guard lock(mutex_);
        updates.swap(pending_);
        rebuilt = std::exchange(listRebuilt_, false);
        lines = std::move(pendingLines_);
        pendingLines_ = ResultList();
        deliveryPosted_ = false;
    }
    bool linesShown = false;
    for (Update& update : updates) {
        switch (update.kind) {
        case Update::Kind::ReadProgress: windowHost_.showReadProgress(update.readProgress); break;
        case Update::Kind::ScanPath: windowHost_.showScanPath(update.path); break;
        case Update::Kind::Progress: windowHost_.setProgress(update.position, update.maximum); break;
        case Update::Kind::Skipped: windowHost_.reportSkipped(update.reason, update.path); break;
        case Update::Kind::Block: windowHost_.blockFound(update.block); break;
        case Update::Kind::ListChanged:
            if (!linesShown) {
                if (rebuilt) shownList_.clear();
                shownList_.appendFrom(lines, 0, lines.size());
                linesShown = true;
            }
            windowHost_.resultListChanged();
            break;
        }
    }
    if (afterUpdates_) afterUpdates_();
}

}  // namespace dopplix
