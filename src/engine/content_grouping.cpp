// Content classes by a first-pass hash, then chunk-wise byte confirmation that refines the classes
// as it reads; both on worker threads, a job per call and slices of members inside a large one.
#include "engine/content_grouping.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <xxhash.h>

#include "engine/crc32.h"
#include "engine/file_access.h"
#include "engine/open_files.h"
#include "engine/worker_threads.h"

namespace dopplix {

namespace {
// Most files of equal size already differ in their first block, so only that much is read
// before the candidates are known; of those alike there, the last block is hashed too (files
// that share a header or a prefix mostly differ at their end) before any is read whole.
constexpr std::int64_t kBlockSize = 4096;
// Reads of this size keep the back-and-forth between the members of a class cheap, and each
// worker's two buffers small: the process's peak memory grows with every worker.
constexpr std::size_t kChunkSize = 128 * 1024;
constexpr std::size_t kChecksumReadSize = kChunkSize;
// Members kept open between reads, at most; fewer when the process may open fewer (SpareDescriptors).
// Members beyond these are reopened for every read.
constexpr int kMaxOpenFiles = 1024;
// How far the workers may run ahead of the caller: results wait in memory until taken.
constexpr std::size_t kMaxJobsAhead = 64;
constexpr std::size_t kMaxMembersAhead = 16384;
// Threads added to the default ones when the files come from disk.
constexpr int kSlowDiskWorkers = 4;
// First-pass members per task: a class this large is shared among the workers.
constexpr std::size_t kSliceMembers = 32;
// Reads from disk rather than memory, after which the workers for a slow disk join.
constexpr int kMissesForSlowDisk = 256;
// The caller's thread answers events at least this often while it waits.
constexpr auto kBeatInterval = std::chrono::milliseconds(5);

enum MemberStatus : char { kUnread = 0, kHashed, kOpenFailed, kLeft };

struct Candidates {
    std::vector<std::int32_t> members;  // positions in the job's member list, ascending
    std::int64_t from = 0;              // all are known equal before this offset
};

// A worker's: the first pass and the checksum use `lead` alone.
struct Buffers {
    std::vector<unsigned char> lead;
    std::vector<unsigned char> other;
    std::vector<std::pair<std::size_t, int>> waiting;  // members whose first block is on its way
};

unsigned char* Sized(std::vector<unsigned char>& buffer, std::size_t size) {
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
}

bool SameJob(const ContentGrouper::Job& a, const ContentGrouper::Job& b) {
    // A checksum job's length only sizes its tasks.
    return a.byChecksum == b.byChecksum && (a.byChecksum || a.length == b.length) && a.members == b.members &&
           a.starts == b.starts;
}
}  // namespace

int PathMemberFiles::open(std::int32_t index) const { return OpenForReading(paths_[static_cast<std::size_t>(index)]); }

int DefaultContentWorkers() { return static_cast<int>(std::min(WorkerThreads(), 64u)); }

// Jobs in the order the workers should favour them (the one the caller waits for first), each
// split into tasks: slices of the first pass, then candidate groups to confirm.
class ContentGrouper::Pool {
public:
    struct JobState {
        Job job;
        std::vector<std::uint64_t> hash;  // first-block hash, or the CRC-32
        std::vector<std::uint64_t> tail;  // last-block hash, for the members alike in their first
        std::vector<char> status;         // MemberStatus
        std::vector<int> fds;             // kept open between the passes, -1 when not
        // The pass the slices belong to: 1 over all members, 2 over `tailed` (positions).
        int pass = 1;
        std::vector<std::int32_t> tailed;
        std::size_t sliceSize = kSliceMembers;
        std::size_t slices = 0;
        std::size_t nextSlice = 0;
        std::size_t slicesDone = 0;
        bool grouped = false;                      // the first pass is over and its groups are known
        std::vector<Candidates> groups;            // waiting for a worker
        int active = 0;                            // tasks running
        std::vector<std::vector<std::int32_t>> classes;
        std::exception_ptr error;
        bool done = false;
        std::atomic<std::int64_t> bytesRead{0};  // by all workers, for the progress text
        // With a memo: per member, what earlier runs knew (recalled[k] says whether they did),
        // whether the last block was hashed, and whether the member reached a candidate group.
        std::vector<MemoFacts> known;
        std::vector<char> recalled;
        std::vector<char> tailKnown;
        std::vector<char> candidate;
        // Members of one earlier class that were read as one: its representative first.
        std::vector<std::vector<std::int32_t>> collapsed;
        // Answered by the memo alone: no member was opened.
        bool fromMemo = false;
    };

    // `slowDiskWorkers` more join once reads keep missing the page cache: threads waiting for a
    // disk cost no processor, and more reads in flight let it sort and merge them; on a warm
    // cache they would only cost memory.
    // Every worker may hold one descriptor beyond the quota at a time (a member opened for a
    // moment); the quota is what the process can spare besides, so that no open ever meets the
    // limit. Under a low limit fewer workers run.
    Pool(const MemberFiles& files, int workers, int slowDiskWorkers) : files_(files) {
        const int spare = SpareDescriptors();
        workers_ = std::clamp(workers, 1, std::max(1, spare / 2));
        slowDiskWorkers_ = std::clamp(slowDiskWorkers, 0, std::max(0, spare / 2 - workers_));
        quota_.reset(std::clamp(spare - workers_ - slowDiskWorkers_, 0, kMaxOpenFiles));
    }

    ~Pool() {
        stop();
        for (auto& t : threads_) t.join();
        for (auto& job : jobs_) closeAll(*job);
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        workCv_.notify_all();
    }

    JobState* submit(Job job, bool first, MemberMemo* memo) {
        auto state = std::make_unique<JobState>();
        const std::size_t n = job.members.size();
        state->job = std::move(job);
        state->hash.assign(n, 0);
        state->status.assign(n, kUnread);
        state->fds.assign(n, -1);
        if (memo && !state->job.byChecksum && state->job.starts.empty() && state->job.length > 0) {
            state->known.assign(n, MemoFacts{});
            state->recalled.assign(n, 0);
            state->tailKnown.assign(n, 0);
            state->candidate.assign(n, 0);
            for (std::size_t k = 0; k < n; ++k)
                state->recalled[k] = memo->recall(state->job.members[k], state->known[k]) ? 1 : 0;
        }
        if (state->job.byChecksum) {
            // Whole files are read: fewer of them per task when they are large.
            std::int64_t perSlice = std::max<std::int64_t>(1, (4 << 20) / std::max<std::int64_t>(state->job.length, 1));
            state->sliceSize = static_cast<std::size_t>(std::min<std::int64_t>(perSlice, kSliceMembers));
        }
        state->slices = (n + state->sliceSize - 1) / state->sliceSize;
        if (n == 0) state->grouped = state->done = true;
        JobState* raw = state.get();
        // Read before the workers can see the job: they change it.
        const bool severalTasks = state->slices > 1;
        {
            std::lock_guard lock(mutex_);
            if (first) {
                jobs_.push_front(std::move(state));
            } else {
                jobs_.push_back(std::move(state));
            }
            int wanted = workers_;
            if (misses_.load(std::memory_order_relaxed) >= kMissesForSlowDisk) wanted += slowDiskWorkers_;
            while (threads_.size() < static_cast<std::size_t>(wanted)) threads_.emplace_back([this] { work(); });
        }
        // Each wake-up costs a system call or two: only as many as there are tasks.
        if (severalTasks) {
            workCv_.notify_all();
        } else {
            workCv_.notify_one();
        }
        return raw;
    }

    // True once the job is done; waits at most `timeout` for that.
    bool waitFor(JobState* job, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        awaited_ = job;
        const bool done = doneCv_.wait_for(lock, timeout, [&] { return job->done; });
        awaited_ = nullptr;
        return done;
    }

    // Hands the finished job over and forgets it.
    std::unique_ptr<JobState> release(JobState* job) {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& j) { return j.get() == job; });
        std::unique_ptr<JobState> out = std::move(*it);
        jobs_.erase(it);
        closeAll(*out);
        return out;
    }

private:
    struct Task {
        JobState* job = nullptr;
        bool slice = true;
        std::size_t index = 0;
        Candidates group;
    };

    bool claim(Task& task) {
        for (auto& j : jobs_) {
            JobState& job = *j;
            if (job.done || job.error) continue;
            if (job.nextSlice < job.slices) {
                task.job = &job;
                task.slice = true;
                task.index = job.nextSlice++;
                ++job.active;
                return true;
            }
            if (!job.groups.empty()) {
                task.job = &job;
                task.slice = false;
                task.group = std::move(job.groups.back());
                job.groups.pop_back();
                ++job.active;
                return true;
            }
        }
        return false;
    }

    void work() {
        Buffers buffers;
        std::unique_lock lock(mutex_);
        for (;;) {
            Task task;
            workCv_.wait(lock, [&] { return stop_ || claim(task); });
            if (stop_) return;
            JobState& job = *task.job;
            lock.unlock();
            std::vector<std::vector<std::int32_t>> found;
            std::exception_ptr error;
            try {
                if (task.slice) {
                    runSlice(job, task.index, buffers);
                } else {
                    refine(job, std::move(task.group), buffers, found);
                }
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error && !job.error) job.error = error;
            for (auto& c : found) job.classes.push_back(std::move(c));
            if (task.slice && ++job.slicesDone == job.slices && !job.error && !stop_) {
                // The last slice of a pass in: every member is hashed, so the candidates can be
                // formed, or the members for the next pass chosen.
                lock.unlock();
                std::vector<Candidates> groups;
                std::vector<std::int32_t> tailed;
                try {
                    formGroups(job, groups, tailed);
                } catch (...) {
                    error = std::current_exception();
                }
                lock.lock();
                if (error && !job.error) job.error = error;
                if (!tailed.empty()) {
                    job.pass = 2;
                    job.tailed = std::move(tailed);
                    job.slices = (job.tailed.size() + job.sliceSize - 1) / job.sliceSize;
                    job.nextSlice = job.slicesDone = 0;
                } else {
                    for (auto& g : groups) job.groups.push_back(std::move(g));
                    job.grouped = true;
                }
                workCv_.notify_all();
            }
            if (job.error) {
                job.nextSlice = job.slices;
                job.groups.clear();
                job.grouped = true;
            }
            --job.active;
            if (job.grouped && job.active == 0 && job.groups.empty() && !job.done) {
                job.done = true;
                if (&job == awaited_) doneCv_.notify_one();
            }
        }
    }

    // Counts what a read brought in (a count, or -1 for a failed read) and passes it on.
    static std::int64_t counted(JobState& job, std::int64_t got) {
        if (got > 0) job.bytesRead.fetch_add(got, std::memory_order_relaxed);
        return got;
    }

    std::int64_t startOf(const JobState& job, std::size_t k) const {
        return job.job.starts.empty() ? 0 : job.job.starts[k];
    }

    void keepOpen(JobState& job, std::size_t k, int fd) {
        if (quota_.take()) {
            job.fds[k] = fd;
        } else {
            CloseFile(fd);
        }
    }

    void close(JobState& job, std::size_t k) {
        int& fd = job.fds[k];
        if (fd >= 0) {
            CloseFile(fd);
            fd = -1;
            quota_.give();
        }
    }

    void closeAll(JobState& job) {
        for (std::size_t k = 0; k < job.fds.size(); ++k) close(job, k);
    }

    // The first pass over one slice: opens every member (to know the unreadable ones) and hashes
    // its first block; for checksums, the CRC-32 of the file.
    void runSlice(JobState& job, std::size_t slice, Buffers& buffers) {
        if (job.pass == 2) {
            runTailSlice(job, slice, buffers);
            return;
        }
        const std::size_t n = job.job.members.size();
        const std::size_t end = std::min(n, (slice + 1) * job.sliceSize);
        const std::int64_t length = job.job.length;
        const std::int64_t firstSize = std::min(length, kBlockSize);
        for (std::size_t k = slice * job.sliceSize; k < end; ++k) {
            if (stop_.load(std::memory_order_relaxed)) break;
            if (!job.recalled.empty() && job.recalled[k] && firstSize > 0) {
                job.hash[k] = job.known[k].firstHash;
                job.status[k] = kHashed;
                continue;
            }
            int fd = files_.open(job.job.members[k]);
            if (fd < 0) {
                job.status[k] = kOpenFailed;
                continue;
            }
            if (job.job.byChecksum) {
                job.status[k] = checksum(job, fd, job.hash[k], buffers) ? kHashed : kLeft;
                CloseFile(fd);
                continue;
            }
            if (firstSize <= 0) {
                job.status[k] = kLeft;
                CloseFile(fd);
                continue;
            }
            // Blocks not in memory yet are asked for all at once and read after the rest: on a
            // cold disk the reads of the slice overlap instead of waiting one by one.
            const auto size = static_cast<std::size_t>(firstSize);
            unsigned char* data = Sized(buffers.lead, size);
            const bool cached = PreadCached(fd, data, size, startOf(job, k));
            if (cached) counted(job, firstSize);
            if (!cached) misses_.fetch_add(1, std::memory_order_relaxed);
            if (!cached && quota_.take()) {
                // As much as the confirmation's first read takes: one request on a cold disk
                // brings the whole of a small file, which the later passes then find in memory.
                Prefetch(fd, startOf(job, k), std::min<std::int64_t>(length, kChunkSize));
                buffers.waiting.emplace_back(k, fd);
                continue;
            }
            // In memory, or no descriptor to spare for a member that waits: read it now.
            if (cached || counted(job, PreadFull(fd, data, size, startOf(job, k))) == firstSize) {
                job.hash[k] = XXH3_64bits(data, size);
                job.status[k] = kHashed;
                keepOpen(job, k, fd);
            } else {
                job.status[k] = kLeft;
                CloseFile(fd);
            }
        }
        // The waiting members hold a unit of the quota each, which they keep while kept open.
        for (std::size_t w = 0; w < buffers.waiting.size(); ++w) {
            const auto [k, fd] = buffers.waiting[w];
            if (stop_.load(std::memory_order_relaxed)) {
                for (; w < buffers.waiting.size(); ++w) {
                    CloseFile(buffers.waiting[w].second);
                    quota_.give();
                }
                break;
            }
            const auto size = static_cast<std::size_t>(firstSize);
            unsigned char* data = Sized(buffers.lead, size);
            if (counted(job, PreadFull(fd, data, size, startOf(job, k))) == firstSize) {
                job.hash[k] = XXH3_64bits(data, size);
                job.status[k] = kHashed;
                job.fds[k] = fd;
            } else {
                job.status[k] = kLeft;
                CloseFile(fd);
                quota_.give();
            }
        }
        buffers.waiting.clear();
    }

    // The second pass: the last block (what lies past the first, up to a block) of the members
    // whose first blocks have a match.
    void runTailSlice(JobState& job, std::size_t slice, Buffers& buffers) {
        const std::size_t end = std::min(job.tailed.size(), (slice + 1) * job.sliceSize);
        const std::int64_t length = job.job.length;
        const std::int64_t size = std::min(length - kBlockSize, kBlockSize);
        unsigned char* data = Sized(buffers.lead, static_cast<std::size_t>(size));
        auto& waiting = buffers.waiting;
        waiting.clear();
        for (std::size_t t = slice * job.sliceSize; t < end; ++t) {
            const std::int32_t k = job.tailed[t];
            const auto pos = static_cast<std::size_t>(k);
            if (!job.recalled.empty()) job.tailKnown[pos] = 1;
            if (!job.recalled.empty() && job.recalled[pos] && job.known[pos].hasTail) {
                job.tail[pos] = job.known[pos].tailHash;
                continue;
            }
            const int fd = job.fds[pos];
            if (fd >= 0 && PreadCached(fd, data, static_cast<std::size_t>(size), startOf(job, pos) + length - size)) {
                counted(job, size);
                job.tail[pos] = XXH3_64bits(data, static_cast<std::size_t>(size));
            } else {
                if (fd >= 0) Prefetch(fd, startOf(job, pos) + length - size, size);
                waiting.emplace_back(pos, fd);
            }
        }
        for (const auto& [pos, fd] : waiting) {
            if (stop_.load(std::memory_order_relaxed)) break;
            if (readChunk(job, static_cast<std::int32_t>(pos), length - size, static_cast<std::size_t>(size), data)) {
                job.tail[pos] = XXH3_64bits(data, static_cast<std::size_t>(size));
            } else {
                job.status[pos] = kLeft;
                if (!job.tailKnown.empty()) job.tailKnown[pos] = 0;
                close(job, pos);
            }
        }
        waiting.clear();
    }

    bool checksum(JobState& job, int fd, std::uint64_t& sum, Buffers& buffers) {
        unsigned char* data = Sized(buffers.lead, kChecksumReadSize);
        std::uint32_t reg = kCrc32Initial;
        for (;;) {
            if (stop_.load(std::memory_order_relaxed)) return false;
            std::int64_t got = counted(job, ReadFull(fd, data, kChecksumReadSize));
            if (got < 0) return false;
            reg = Crc32Update(reg, data, static_cast<std::size_t>(got));
            if (got < static_cast<std::int64_t>(kChecksumReadSize)) break;
        }
        sum = ~reg;
        return true;
    }

    // Members of equal hash become candidates (equal checksums are classes outright); a member
    // alone with its hash equals nobody and is let go. After the first pass over ranges longer
    // than a block, the candidates are the members to hash the last block of (`tailed`).
    void formGroups(JobState& job, std::vector<Candidates>& groups, std::vector<std::int32_t>& tailed) {
        std::vector<std::pair<std::uint64_t, std::int32_t>> tagged;
        if (job.pass == 1) {
            for (std::size_t k = 0; k < job.status.size(); ++k)
                if (job.status[k] == kHashed) tagged.emplace_back(job.hash[k], static_cast<std::int32_t>(k));
        } else {
            for (std::int32_t k : job.tailed) {
                const auto pos = static_cast<std::size_t>(k);
                if (job.status[pos] != kHashed) continue;
                // Both hashes as one key: a mix-up of two pairs only costs a comparison that fails.
                tagged.emplace_back(XXH3_64bits_withSeed(&job.tail[pos], sizeof job.tail[pos], job.hash[pos]), k);
            }
        }
        std::vector<std::vector<std::int32_t>> classes;
        splitByHash(job, tagged, 0, job.job.byChecksum ? nullptr : &groups, &classes);
        if (!classes.empty()) {
            std::lock_guard lock(mutex_);
            for (auto& c : classes) job.classes.push_back(std::move(c));
        }
        if (job.pass == 1 && !job.job.byChecksum && job.job.length > kBlockSize && !groups.empty()) {
            for (const auto& g : groups) tailed.insert(tailed.end(), g.members.begin(), g.members.end());
            job.tail.assign(job.status.size(), 0);
            groups.clear();
        }
    }

    // Sorts `tagged` and passes each run of two or more equal hashes on as candidates from
    // `from` (or, without `groups`, as a class).
    void splitByHash(JobState& job, std::vector<std::pair<std::uint64_t, std::int32_t>>& tagged, std::int64_t from,
                     std::vector<Candidates>* groups, std::vector<std::vector<std::int32_t>>* classes) {
        std::sort(tagged.begin(), tagged.end());
        for (std::size_t a = 0; a < tagged.size();) {
            std::size_t b = a + 1;
            while (b < tagged.size() && tagged[b].first == tagged[a].first) ++b;
            if (b - a == 1) {
                close(job, static_cast<std::size_t>(tagged[a].second));
            } else {
                std::vector<std::int32_t> members;
                for (std::size_t t = a; t < b; ++t) members.push_back(tagged[t].second);
                if (groups) {
                    groups->push_back({std::move(members), from});
                } else {
                    classes->push_back(std::move(members));
                }
            }
            a = b;
        }
    }

    bool readChunk(JobState& job, std::int32_t k, std::int64_t offset, std::size_t size, unsigned char* buffer) {
        const auto pos = static_cast<std::size_t>(k);
        int fd = job.fds[pos];
        const bool transient = fd < 0;
        if (transient) fd = files_.open(job.job.members[pos]);
        if (fd < 0) return false;
        std::int64_t got = counted(job, PreadFull(fd, buffer, size, startOf(job, pos) + offset));
        if (transient) CloseFile(fd);
        return got == static_cast<std::int64_t>(size);
    }

    // Confirms one candidate group chunk by chunk against its first member. Those that differ
    // agree among each other up to that chunk when their hashes match, and go back to the job
    // as new candidates for any worker.
    // A fresh candidate group of a job with a memo: members of one earlier class (one group, one
    // class) were equal when they were compared and are unchanged since, so one of them stands
    // for all; members of one group and different classes were different. When every member was
    // sorted in one earlier comparison, its classes are the answer and nothing is read. False
    // when the group needs no reading; else `alive` keeps the representatives and the others.
    bool collapseRecalled(JobState& job, std::vector<std::int32_t>& alive,
                          std::vector<std::vector<std::int32_t>>& found) {
        std::vector<std::pair<std::pair<std::uint64_t, std::uint32_t>, std::int32_t>> tagged;
        std::vector<std::int32_t> others;
        for (std::int32_t k : alive) {
            const auto pos = static_cast<std::size_t>(k);
            if (job.recalled[pos] && job.known[pos].group != 0) {
                tagged.push_back({{job.known[pos].group, job.known[pos].cls}, k});
            } else {
                others.push_back(k);
            }
        }
        if (tagged.size() < 2) return true;
        std::sort(tagged.begin(), tagged.end());
        std::vector<std::vector<std::int32_t>> classes;
        for (std::size_t a = 0; a < tagged.size();) {
            std::size_t b = a;
            classes.emplace_back();
            for (; b < tagged.size() && tagged[b].first == tagged[a].first; ++b) classes.back().push_back(tagged[b].second);
            a = b;
        }
        if (others.empty() && tagged.front().first.first == tagged.back().first.first) {
            for (auto& c : classes)
                if (c.size() >= 2) found.push_back(std::move(c));
            return false;
        }
        alive = std::move(others);
        std::vector<std::vector<std::int32_t>> many;
        for (auto& c : classes) {
            alive.push_back(c.front());
            if (c.size() >= 2) many.push_back(std::move(c));
        }
        std::sort(alive.begin(), alive.end());
        if (!many.empty()) {
            std::lock_guard lock(mutex_);
            for (auto& c : many) job.collapsed.push_back(std::move(c));
        }
        return true;
    }

    void refine(JobState& job, Candidates item, Buffers& buffers, std::vector<std::vector<std::int32_t>>& found) {
        const std::int64_t length = job.job.length;
        std::vector<std::int32_t>& alive = item.members;
        if (!job.recalled.empty() && item.from == 0) {
            for (std::int32_t k : alive) job.candidate[static_cast<std::size_t>(k)] = 1;
            if (!collapseRecalled(job, alive, found)) return;
        }
        for (std::int32_t k : alive) {
            const auto pos = static_cast<std::size_t>(k);
            if (job.fds[pos] >= 0) continue;
            if (!quota_.take()) break;
            const int fd = files_.open(job.job.members[pos]);
            if (fd >= 0) {
                job.fds[pos] = fd;
            } else {
                quota_.give();
            }
        }
        std::vector<std::int32_t> kept;
        std::vector<std::pair<std::uint64_t, std::int32_t>> split;
        std::vector<Candidates> groups;
        for (std::int64_t offset = item.from; offset < length && alive.size() >= 2;
             offset += static_cast<std::int64_t>(kChunkSize)) {
            const auto size =
                static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kChunkSize), length - offset));
            unsigned char* lead = Sized(buffers.lead, size);
            unsigned char* other = Sized(buffers.other, size);
            // From memory while the chunks are there; at the first that is not, the chunk of every
            // member still to come is asked for at once, so that the disk reads overlap.
            bool prefetched = false;
            auto read = [&](std::size_t t, unsigned char* buffer) {
                const auto pos = static_cast<std::size_t>(alive[t]);
                if (!prefetched) {
                    const int fd = job.fds[pos];
                    if (fd >= 0 && PreadCached(fd, buffer, size, startOf(job, pos) + offset)) {
                        counted(job, static_cast<std::int64_t>(size));
                        return true;
                    }
                    for (std::size_t u = t; u < alive.size(); ++u) {
                        const auto next = static_cast<std::size_t>(alive[u]);
                        if (job.fds[next] >= 0)
                            Prefetch(job.fds[next], startOf(job, next) + offset, static_cast<std::int64_t>(size));
                    }
                    prefetched = true;
                }
                return readChunk(job, alive[t], offset, size, buffer);
            };
            // The leader is the group's first member; one that cannot be read any more leaves.
            while (alive.size() >= 2 && !read(0, lead)) {
                job.status[static_cast<std::size_t>(alive.front())] = kLeft;
                close(job, static_cast<std::size_t>(alive.front()));
                alive.erase(alive.begin());
            }
            if (alive.size() < 2) break;
            kept.assign(1, alive.front());
            split.clear();
            for (std::size_t t = 1; t < alive.size(); ++t) {
                if (stop_.load(std::memory_order_relaxed)) return;
                std::int32_t k = alive[t];
                if (!read(t, other)) {
                    job.status[static_cast<std::size_t>(k)] = kLeft;
                    close(job, static_cast<std::size_t>(k));
                } else if (std::memcmp(lead, other, size) == 0) {
                    kept.push_back(k);
                } else {
                    split.emplace_back(XXH3_64bits(other, size), k);
                }
            }
            alive.swap(kept);
            if (!split.empty()) {
                groups.clear();
                splitByHash(job, split, offset, &groups, nullptr);
                if (!groups.empty()) {
                    {
                        std::lock_guard lock(mutex_);
                        for (auto& g : groups) job.groups.push_back(std::move(g));
                    }
                    workCv_.notify_all();
                }
            }
        }
        if (alive.size() >= 2) found.push_back(alive);
        for (std::int32_t k : alive) close(job, static_cast<std::size_t>(k));
    }

public:
    // The members that were read as one of their earlier class join the class their
    // representative ended in; a class whose representative found no partner, or could not be
    // read, stays a class.
    static void expandCollapsed(JobState& job) {
        if (job.collapsed.empty()) return;
        std::vector<std::int32_t> classOfMember(job.job.members.size(), -1);
        for (std::size_t id = 0; id < job.classes.size(); ++id)
            for (std::int32_t k : job.classes[id]) classOfMember[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(id);
        for (auto& members : job.collapsed) {
            const std::int32_t rep = members.front();
            const std::int32_t id = classOfMember[static_cast<std::size_t>(rep)];
            if (id >= 0) {
                auto& c = job.classes[static_cast<std::size_t>(id)];
                c.insert(c.end(), members.begin() + 1, members.end());
                continue;
            }
            if (job.status[static_cast<std::size_t>(rep)] == kLeft) members.erase(members.begin());
            if (members.size() >= 2) job.classes.push_back(std::move(members));
        }
    }

    // What the job established goes to the memo: the block hashes of every member read or
    // recalled, and for the members of candidate groups the class they ended in (or one of their
    // own), under a new token: in this comparison, members of one class were equal and of
    // different classes different.
    static void learnFrom(const JobState& job, const Outcome& out, MemberMemo& memo) {
        const std::uint64_t group = memo.newGroup();
        std::uint32_t single = static_cast<std::uint32_t>(out.classCount);
        for (std::size_t k = 0; k < job.job.members.size(); ++k) {
            if (job.status[k] != kHashed) continue;
            MemoFacts facts;
            facts.firstHash = job.hash[k];
            facts.hasTail = job.tailKnown[k] != 0;
            if (facts.hasTail) facts.tailHash = job.tail[k];
            if (job.candidate[k]) {
                facts.group = group;
                facts.cls = out.classOf[k] >= 0 ? static_cast<std::uint32_t>(out.classOf[k]) : single++;
            }
            memo.learn(job.job.members[k], facts);
        }
    }

private:
    const MemberFiles& files_;
    int workers_ = 1;
    int slowDiskWorkers_ = 0;
    std::atomic<int> misses_{0};  // first blocks that were not in memory
    std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable doneCv_;
    const JobState* awaited_ = nullptr;  // the job the caller waits for, if it does
    std::deque<std::unique_ptr<JobState>> jobs_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    DescriptorQuota quota_;  // members kept open between reads, and members waiting for a read

public:
    // The caller's side of the look-ahead, touched by the caller's thread only: jobs handed to
    // the workers and not yet taken, in the caller's order.
    JobSource source;
    std::deque<JobState*> ahead;
    std::size_t aheadMembers = 0;

    // A job the memo answers whole is answered on the caller's thread and never reaches the
    // workers: handing over and waking up would cost more than the answer. Others are submitted.
    JobState* answerOrSubmit(Job job, bool first, MemberMemo* memo) {
        if (std::unique_ptr<JobState> local = answerFromMemo(job, memo)) {
            JobState* raw = local.get();
            answered_.push_back(std::move(local));
            return raw;
        }
        return submit(std::move(job), first, memo);
    }
    // The job answered on the caller's thread, or nothing when the workers have it.
    std::unique_ptr<JobState> takeAnswered(JobState* state) {
        auto it = std::find_if(answered_.begin(), answered_.end(), [&](const auto& j) { return j.get() == state; });
        if (it == answered_.end()) return nullptr;
        std::unique_ptr<JobState> out = std::move(*it);
        answered_.erase(it);
        return out;
    }

private:
    // Every member recalled, and every group of members alike in their block hashes sorted in one
    // earlier comparison: then the classes are known without reading anything.
    static std::unique_ptr<JobState> answerFromMemo(Job& job, MemberMemo* memo) {
        if (!memo || job.byChecksum || !job.starts.empty() || job.length <= 0) return nullptr;
        const std::size_t n = job.members.size();
        std::vector<MemoFacts> known(n);
        for (std::size_t k = 0; k < n; ++k)
            if (!memo->recall(job.members[k], known[k])) return nullptr;
        const bool withTail = job.length > kBlockSize;
        std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, std::int32_t>> tagged(n);
        for (std::size_t k = 0; k < n; ++k)
            tagged[k] = {{known[k].firstHash, withTail ? known[k].tailHash : 0}, static_cast<std::int32_t>(k)};
        std::sort(tagged.begin(), tagged.end());
        auto state = std::make_unique<JobState>();
        state->candidate.assign(n, 0);
        state->tailKnown.assign(n, 0);
        for (std::size_t a = 0; a < n;) {
            std::size_t b = a + 1;
            while (b < n && tagged[b].first.first == tagged[a].first.first) ++b;
            // Members alike in their first block: their last blocks decide, and must be known.
            if (b - a >= 2 && withTail) {
                for (std::size_t t = a; t < b; ++t) {
                    const auto k = static_cast<std::size_t>(tagged[t].second);
                    if (!known[k].hasTail) return nullptr;
                    state->tailKnown[k] = 1;
                }
            }
            for (std::size_t c = a; c < b;) {
                std::size_t d = c + 1;
                while (d < b && tagged[d].first == tagged[c].first) ++d;
                if (d - c >= 2) {
                    std::vector<std::pair<std::uint32_t, std::int32_t>> byClass;
                    const std::uint64_t group = known[static_cast<std::size_t>(tagged[c].second)].group;
                    for (std::size_t t = c; t < d; ++t) {
                        const auto k = static_cast<std::size_t>(tagged[t].second);
                        if (group == 0 || known[k].group != group) return nullptr;
                        state->candidate[k] = 1;
                        byClass.emplace_back(known[k].cls, tagged[t].second);
                    }
                    std::sort(byClass.begin(), byClass.end());
                    for (std::size_t e = 0; e < byClass.size();) {
                        std::size_t f = e + 1;
                        while (f < byClass.size() && byClass[f].first == byClass[e].first) ++f;
                        if (f - e >= 2) {
                            state->classes.emplace_back();
                            for (std::size_t g = e; g < f; ++g) state->classes.back().push_back(byClass[g].second);
                        }
                        e = f;
                    }
                }
                c = d;
            }
            a = b;
        }
        state->hash.resize(n);
        state->tail.assign(n, 0);
        for (std::size_t k = 0; k < n; ++k) {
            state->hash[k] = known[k].firstHash;
            if (state->tailKnown[k]) state->tail[k] = known[k].tailHash;
        }
        state->status.assign(n, kHashed);
        state->fds.assign(n, -1);
        state->recalled.assign(n, 1);
        state->known = std::move(known);
        state->grouped = state->done = true;
        state->fromMemo = true;
        state->job = std::move(job);
        return state;
    }

    std::vector<std::unique_ptr<JobState>> answered_;
};

ContentGrouper::ContentGrouper(RunContext& ctx, const MemberFiles& files, bool mp3Comparison, MemberMemo* memo)
    : ctx_(ctx), mp3Comparison_(mp3Comparison), memo_(memo),
      pool_(ctx.contentWorkers > 0 ? std::make_unique<Pool>(files, ctx.contentWorkers, 0)
                                   : std::make_unique<Pool>(files, DefaultContentWorkers(), kSlowDiskWorkers)) {}

ContentGrouper::~ContentGrouper() = default;

void ContentGrouper::lookAhead(JobSource source) {
    pool_->source = std::move(source);
}

bool ContentGrouper::groupByBytes(const std::vector<std::int32_t>& members, const std::vector<std::int64_t>& starts,
                                  std::int64_t length, Outcome& out) {
    return take({members, starts, length, false}, out);
}

bool ContentGrouper::groupByChecksum(const std::vector<std::int32_t>& members, Outcome& out) {
    return take({members, {}, 0, true}, out);
}

bool ContentGrouper::take(Job job, Outcome& out) {
    Pool& pool = *pool_;
    if (ctx_.cancelled()) return false;
    auto refill = [&] {
        while (pool.source && (pool.ahead.empty() || (pool.ahead.size() < kMaxJobsAhead &&
                                                       pool.aheadMembers < kMaxMembersAhead))) {
            Job next;
            if (!pool.source(next)) {
                pool.source = nullptr;
                break;
            }
            pool.aheadMembers += next.members.size();
            pool.ahead.push_back(pool.answerOrSubmit(std::move(next), false, memo_));
        }
    };
    refill();
    Pool::JobState* state = nullptr;
    if (!pool.ahead.empty() && SameJob(pool.ahead.front()->job, job)) {
        state = pool.ahead.front();
        pool.ahead.pop_front();
        pool.aheadMembers -= state->job.members.size();
        refill();
    } else {
        state = pool.answerOrSubmit(std::move(job), true, memo_);
    }
    std::unique_ptr<Pool::JobState> done = pool.takeAnswered(state);
    if (done) return finish(*done, out);
    // A comparison that keeps the caller waiting shows how far it got, as reading one file would.
    const auto waitStart = std::chrono::steady_clock::now();
    bool shown = false;
    int shownPercent = -1;
    for (;;) {
        const bool ready = pool.waitFor(state, kBeatInterval);
        if (!ready && std::chrono::steady_clock::now() - waitStart >= ctx_.comparisonProgressAfter) {
            // Per member, of the file size the caller named (the job's length when it named none).
            const std::int64_t basis = ctx_.progressBasis > 0 ? ctx_.progressBasis : state->job.length;
            const auto members = static_cast<std::int64_t>(std::max<std::size_t>(1, state->job.members.size()));
            const std::int64_t done = std::min(basis, state->bytesRead.load(std::memory_order_relaxed) / members);
            const int percent = basis > 0 ? static_cast<int>(done * 100 / basis) : 0;
            if (!shown || percent != shownPercent) {
                ctx_.host().showReadProgress({state->job.byChecksum ? ReadProgress::Kind::Checksum
                                                                     : ReadProgress::Kind::Comparison,
                                              done, basis});
                shown = true;
                shownPercent = percent;
            }
        }
        if (!beat()) {
            if (shown) ctx_.showStep(RunStep::None);
            pool.stop();
            return false;
        }
        if (ready) break;
    }
    if (shown) ctx_.showStep(RunStep::None);
    done = pool.release(state);
    if (done->error) std::rethrow_exception(done->error);
    return finish(*done, out);
}

// The outcome of a finished job, numbered by first member; what it established goes to the memo.
template <class State>
bool ContentGrouper::finish(State& finished, Outcome& out) {
    State* done = &finished;
    const std::size_t n = done->job.members.size();
    out.classOf.assign(n, -1);
    out.openFailed.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) out.openFailed[k] = done->status[k] == kOpenFailed ? 1 : 0;
    auto& classes = done->classes;
    Pool::expandCollapsed(*done);
    // Numbered by first member, so that the outcome does not depend on which worker was first.
    for (auto& c : classes) std::sort(c.begin(), c.end());
    std::sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
    out.classCount = static_cast<std::int32_t>(classes.size());
    out.fromMemo = done->fromMemo;
    for (std::size_t id = 0; id < classes.size(); ++id)
        for (std::int32_t k : classes[id]) out.classOf[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(id);
    if (memo_ && !done->recalled.empty()) Pool::learnFrom(*done, out, *memo_);
    return true;
}

bool ContentGrouper::beat() {
    ctx_.processEvents();
    ctx_.pollCancel(mp3Comparison_);
    return !ctx_.cancelled();
}

}  // namespace dopplix
