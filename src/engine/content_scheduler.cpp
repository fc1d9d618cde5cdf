// Worker threads that take the slices and candidate groups of content jobs, favouring the job
// the caller waits for, within the descriptors the process can spare.
#include "engine/content_scheduler.h"

#include <algorithm>

namespace dopplix {

namespace {
// Members kept open between reads, at most; fewer when the process may open fewer (SpareDescriptors).
// Members beyond these are reopened for every read.
constexpr int kMaxOpenFiles = 1024;
// Reads from disk rather than memory, after which the workers for a slow disk join.
constexpr int kMissesForSlowDisk = 256;

// Splits the first pass into slices of members, one task each.
void SliceUp(ContentJob& job) {
    JobTasks& tasks = job.tasks;
    if (job.request.byChecksum) {
        // Whole files are read: fewer of them per task when they are large.
        std::int64_t perSlice = std::max<std::int64_t>(1, (4 << 20) / std::max<std::int64_t>(job.request.length, 1));
        tasks.sliceSize = static_cast<std::size_t>(std::min<std::int64_t>(perSlice, kSliceMembers));
    }
    tasks.slices = (job.size() + tasks.sliceSize - 1) / tasks.sliceSize;
    if (job.size() == 0) tasks.grouped = job.done = true;
}
}  // namespace

ContentScheduler::ContentScheduler(const MemberFiles& files, int workers, int slowDiskWorkers)
    : steps_(files, quota_, stop_, *this) {
    const int spare = SpareDescriptors();
    workers_ = std::clamp(workers, 1, std::max(1, spare / 2));
    slowDiskWorkers_ = std::clamp(slowDiskWorkers, 0, std::max(0, spare / 2 - workers_));
    quota_.reset(std::clamp(spare - workers_ - slowDiskWorkers_, 0, kMaxOpenFiles));
}

ContentScheduler::~ContentScheduler() {
    stop();
    for (auto& t : threads_) t.join();
    for (auto& job : jobs_) steps_.closeAll(*job);
}

void ContentScheduler::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    workCv_.notify_all();
}

ContentJob* ContentScheduler::submit(std::unique_ptr<ContentJob> job, bool first) {
    SliceUp(*job);
    ContentJob* raw = job.get();
    // Read before the workers can see the job: they change it.
    const bool severalTasks = job->tasks.slices > 1;
    {
        std::lock_guard lock(mutex_);
        if (first) {
            jobs_.push_front(std::move(job));
        } else {
            jobs_.push_back(std::move(job));
        }
        startWorkers();
    }
    // Each wake-up costs a system call or two: only as many as there are tasks.
    if (severalTasks) {
        workCv_.notify_all();
    } else {
        workCv_.notify_one();
    }
    return raw;
}

bool ContentScheduler::waitFor(ContentJob* job, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    awaited_ = job;
    const bool done = doneCv_.wait_for(lock, timeout, [&] { return job->done; });
    awaited_ = nullptr;
    return done;
}

std::unique_ptr<ContentJob> ContentScheduler::release(ContentJob* job) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& j) { return j.get() == job; });
    std::unique_ptr<ContentJob> out = std::move(*it);
    jobs_.erase(it);
    steps_.closeAll(*out);
    return out;
}

void ContentScheduler::offer(ContentJob& job, std::vector<Candidates>& groups) {
    {
        std::lock_guard lock(mutex_);
        for (auto& g : groups) job.tasks.groups.push_back(std::move(g));
    }
    workCv_.notify_all();
}

// Under the lock.
void ContentScheduler::startWorkers() {
    int wanted = workers_;
    if (steps_.misses() >= kMissesForSlowDisk) wanted += slowDiskWorkers_;
    while (threads_.size() < static_cast<std::size_t>(wanted)) threads_.emplace_back([this] { work(); });
}

// Under the lock: the first task of the first job that has one, slices before groups.
bool ContentScheduler::claim(Task& task) {
    for (auto& j : jobs_) {
        ContentJob& job = *j;
        JobTasks& tasks = job.tasks;
        if (job.done || job.error) continue;
        if (tasks.nextSlice < tasks.slices) {
            task.job = &job;
            task.slice = true;
            task.index = tasks.nextSlice++;
            ++tasks.active;
            return true;
        }
        if (!tasks.groups.empty()) {
            task.job = &job;
            task.slice = false;
            task.group = std::move(tasks.groups.back());
            tasks.groups.pop_back();
            ++tasks.active;
            return true;
        }
    }
    return false;
}

void ContentScheduler::work() {
    Buffers buffers;
    std::unique_lock lock(mutex_);
    for (;;) {
        Task task;
        workCv_.wait(lock, [&] { return stop_ || claim(task); });
        if (stop_) return;
        lock.unlock();
        Confirmed found;
        std::exception_ptr error = run(task, buffers, found);
        lock.lock();
        taskDone(task, error, found, lock);
    }
}

// Outside the lock; what the task threw is handed back.
std::exception_ptr ContentScheduler::run(Task& task, Buffers& buffers, Confirmed& found) {
    try {
        if (task.slice) {
            steps_.hashSlice(*task.job, task.index, buffers);
        } else {
            steps_.confirm(*task.job, std::move(task.group), buffers, found);
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Under the lock. A failed job takes no further task and is done once its running tasks are.
void ContentScheduler::taskDone(const Task& task, std::exception_ptr error, Confirmed& found,
                                std::unique_lock<std::mutex>& lock) {
    ContentJob& job = *task.job;
    JobTasks& tasks = job.tasks;
    if (error && !job.error) job.error = error;
    for (auto& c : found.classes) job.classes.push_back(std::move(c));
    for (auto& c : found.collapsed) job.memo.collapsed.push_back(std::move(c));
    if (task.slice && ++tasks.slicesDone == tasks.slices && !job.error && !stop_) endPass(job, lock);
    if (job.error) {
        tasks.nextSlice = tasks.slices;
        tasks.groups.clear();
        tasks.grouped = true;
    }
    --tasks.active;
    if (tasks.grouped && tasks.active == 0 && tasks.groups.empty() && !job.done) {
        job.done = true;
        if (&job == awaited_) doneCv_.notify_one();
    }
}

// The last slice of a pass is in: every member is hashed, so the candidates can be formed, or
// the members for the next pass chosen. Forming them takes the lock's time from no other worker.
void ContentScheduler::endPass(ContentJob& job, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    FormedGroups formed;
    std::exception_ptr error;
    try {
        formed = steps_.formGroups(job);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    JobTasks& tasks = job.tasks;
    if (error && !job.error) job.error = error;
    for (auto& c : formed.classes) job.classes.push_back(std::move(c));
    if (!formed.tailed.empty()) {
        tasks.pass = 2;
        tasks.tailed = std::move(formed.tailed);
        tasks.slices = (tasks.tailed.size() + tasks.sliceSize - 1) / tasks.sliceSize;
        tasks.nextSlice = tasks.slicesDone = 0;
    } else {
        for (auto& g : formed.groups) tasks.groups.push_back(std::move(g));
        tasks.grouped = true;
    }
    workCv_.notify_all();
}

}  // namespace dopplix
