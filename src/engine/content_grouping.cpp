// The caller's side of the content comparison: jobs handed to the workers ahead of the calls that
// will take them, waiting with checkpoints and progress, and outcomes numbered by first member.
#include "engine/content_grouping.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "engine/content_job.h"
#include "engine/content_memo_bridge.h"
#include "engine/content_scheduler.h"
#include "engine/file_access.h"
#include "engine/worker_threads.h"

namespace dopplix {

namespace {
// How far the workers may run ahead of the caller: results wait in memory until taken.
constexpr std::size_t kMaxJobsAhead = 64;
constexpr std::size_t kMaxMembersAhead = 16384;
// Threads added to the default ones when the files come from disk.
constexpr int kSlowDiskWorkers = 4;
// The caller's thread reaches a checkpoint at least this often while it waits.
constexpr auto kBeatInterval = std::chrono::milliseconds(5);

bool SameJob(const ContentGrouper::Job& a, const ContentGrouper::Job& b) {
    // A checksum job's length only sizes its tasks.
    return a.byChecksum == b.byChecksum && (a.byChecksum || a.length == b.length) && a.members == b.members &&
           a.starts == b.starts;
}
}  // namespace

int PathMemberFiles::open(std::int32_t index) const { return OpenForReading(paths_[static_cast<std::size_t>(index)]); }

int DefaultContentWorkers() { return static_cast<int>(std::min(WorkerThreads(), 64u)); }

ContentGrouper::ContentGrouper(RunControl& control, const MemberFiles& files, bool mp3Comparison, MemberMemo* memo)
    : control_(control), mp3Comparison_(mp3Comparison),
      memo_(memo ? std::make_unique<MemoBridge>(*memo) : nullptr),
      scheduler_(control.contentWorkers > 0
                     ? std::make_unique<ContentScheduler>(files, control.contentWorkers, 0)
                     : std::make_unique<ContentScheduler>(files, DefaultContentWorkers(), kSlowDiskWorkers)) {}

ContentGrouper::~ContentGrouper() = default;

void ContentGrouper::lookAhead(JobSource source) { source_ = std::move(source); }

bool ContentGrouper::groupByBytes(const std::vector<std::int32_t>& members, const std::vector<std::int64_t>& starts,
                                  std::int64_t length, Outcome& out) {
    return take({members, starts, length, false}, out);
}

bool ContentGrouper::groupByChecksum(const std::vector<std::int32_t>& members, Outcome& out) {
    return take({members, {}, 0, true}, out);
}

bool ContentGrouper::take(Job job, Outcome& out) {
    if (control_.cancelled()) return false;
    readAhead();
    ContentJob* state = next(std::move(job));
    if (std::unique_ptr<ContentJob> answered = takeAnswered(state)) return finish(*answered, out);
    if (!waitShowingProgress(*state)) {
        scheduler_->stop();
        return false;
    }
    std::unique_ptr<ContentJob> done = scheduler_->release(state);
    if (done->error) std::rethrow_exception(done->error);
    return finish(*done, out);
}

// Hands the workers the jobs the caller will ask for next, within the limits of what may wait.
void ContentGrouper::readAhead() {
    while (source_ && (ahead_.empty() || (ahead_.size() < kMaxJobsAhead && aheadMembers_ < kMaxMembersAhead))) {
        Job next;
        if (!source_(next)) {
            source_ = nullptr;
            break;
        }
        aheadMembers_ += next.members.size();
        ahead_.push_back(answerOrSubmit(std::move(next), false));
    }
}

// The job read ahead for this call, or a job of its own when the call is not the one foreseen.
ContentJob* ContentGrouper::next(Job job) {
    if (ahead_.empty() || !SameJob(ahead_.front()->request, job)) return answerOrSubmit(std::move(job), true);
    ContentJob* state = ahead_.front();
    ahead_.pop_front();
    aheadMembers_ -= state->size();
    readAhead();
    return state;
}

// A job the memo answers whole is answered on the caller's thread and never reaches the workers:
// handing over and waking up would cost more than the answer. Others are submitted.
ContentJob* ContentGrouper::answerOrSubmit(Job job, bool first) {
    if (memo_) {
        if (std::unique_ptr<ContentJob> local = memo_->answer(job)) {
            answered_.push_back(std::move(local));
            return answered_.back().get();
        }
    }
    auto state = std::make_unique<ContentJob>(std::move(job));
    if (memo_) memo_->recall(*state);
    return scheduler_->submit(std::move(state), first);
}

// The job answered on the caller's thread, or nothing when the workers have it.
std::unique_ptr<ContentJob> ContentGrouper::takeAnswered(ContentJob* job) {
    auto it = std::find_if(answered_.begin(), answered_.end(), [&](const auto& j) { return j.get() == job; });
    if (it == answered_.end()) return nullptr;
    std::unique_ptr<ContentJob> out = std::move(*it);
    answered_.erase(it);
    return out;
}

// Waits for the workers to finish the job while the window breathes. A comparison that keeps the
// caller waiting shows how far it got, as reading one file would. False when cancelled.
bool ContentGrouper::waitShowingProgress(ContentJob& job) {
    const auto waitStart = std::chrono::steady_clock::now();
    bool shown = false;
    int shownPercent = -1;
    for (;;) {
        const bool ready = scheduler_->waitFor(&job, kBeatInterval);
        if (!ready && std::chrono::steady_clock::now() - waitStart >= control_.comparisonProgressAfter) {
            // Per member, of the file size the caller named (the job's length when it named none).
            const std::int64_t basis = control_.progressBasis > 0 ? control_.progressBasis : job.request.length;
            const auto members = static_cast<std::int64_t>(std::max<std::size_t>(1, job.size()));
            const std::int64_t done = std::min(basis, job.bytesRead.load(std::memory_order_relaxed) / members);
            const int percent = basis > 0 ? static_cast<int>(done * 100 / basis) : 0;
            if (!shown || percent != shownPercent) {
                const auto kind = job.request.byChecksum ? ReadProgress::Kind::Checksum : ReadProgress::Kind::Comparison;
                control_.host().showReadProgress({kind, done, basis});
                shown = true;
                shownPercent = percent;
            }
        }
        const bool goOn = beat();
        if (shown && (!goOn || ready)) control_.showStep(RunStep::None);
        if (!goOn) return false;
        if (ready) return true;
    }
}

// The outcome of a finished job, numbered by first member; what it established goes to the memo.
bool ContentGrouper::finish(ContentJob& job, Outcome& out) {
    const std::size_t n = job.size();
    out.classOf.assign(n, -1);
    out.openFailed.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) out.openFailed[k] = job.status[k] == kOpenFailed ? 1 : 0;
    MemoBridge::expandCollapsed(job);
    auto& classes = job.classes;
    // Numbered by first member, so that the outcome does not depend on which worker was first.
    for (auto& c : classes) std::sort(c.begin(), c.end());
    std::sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
    out.classCount = static_cast<std::int32_t>(classes.size());
    out.fromMemo = job.fromMemo;
    for (std::size_t id = 0; id < classes.size(); ++id)
        for (std::int32_t k : classes[id]) out.classOf[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(id);
    if (memo_) memo_->learn(job, out);
    return true;
}

bool ContentGrouper::beat() {
    control_.checkpoint();
    control_.pollCancel(mp3Comparison_);
    return !control_.cancelled();
}

}  // namespace dopplix
