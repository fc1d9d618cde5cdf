// The worker threads of a content grouper, the descriptors they may keep open, and the order in
// which they take the tasks of the jobs handed to them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/content_grouping.h"
#include "engine/content_job.h"
#include "engine/content_refinement.h"
#include "engine/open_files.h"

namespace dopplix {

// Jobs in the order the workers should favour them (the one the caller waits for first), each
// split into tasks: slices of the hash passes, then candidate groups to confirm.
class ContentScheduler final : private CandidateQueue {
public:
    // `slowDiskWorkers` more join once reads keep missing the page cache: threads waiting for a
    // disk cost no processor, and more reads in flight let it sort and merge them; on a warm
    // cache they would only cost memory.
    // Every worker may hold one descriptor beyond the quota at a time (a member opened for a
    // moment); the quota is what the process can spare besides, so that no open ever meets the
    // limit. Under a low limit fewer workers run.
    ContentScheduler(const MemberFiles& files, int workers, int slowDiskWorkers);
    ~ContentScheduler();
    ContentScheduler(const ContentScheduler&) = delete;
    ContentScheduler& operator=(const ContentScheduler&) = delete;

    // Hands the job to the workers, `first` ahead of every other.
    ContentJob* submit(std::unique_ptr<ContentJob> job, bool first);
    // True once the job is done; waits at most `timeout` for that.
    bool waitFor(ContentJob* job, std::chrono::milliseconds timeout);
    // Hands the finished job over and forgets it.
    std::unique_ptr<ContentJob> release(ContentJob* job);
    // The workers take no further task, and the steps they run end early.
    void stop();

private:
    struct Task {
        ContentJob* job = nullptr;
        bool slice = true;
        std::size_t index = 0;
        Candidates group;
    };

    void offer(ContentJob& job, std::vector<Candidates>& groups) override;
    void startWorkers();
    bool claim(Task& task);
    void work();
    std::exception_ptr run(Task& task, Buffers& buffers, Confirmed& found);
    void taskDone(const Task& task, std::exception_ptr error, Confirmed& found, std::unique_lock<std::mutex>& lock);
    void endPass(ContentJob& job, std::unique_lock<std::mutex>& lock);

    int workers_ = 1;
    int slowDiskWorkers_ = 0;
    std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable doneCv_;
    const ContentJob* awaited_ = nullptr;  // the job the caller waits for, if it does
    std::deque<std::unique_ptr<ContentJob>> jobs_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    DescriptorQuota quota_;  // members kept open between reads, and members waiting for a read
    ContentRefinement steps_;
};

}  // namespace dopplix
