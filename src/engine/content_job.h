// One call of the content grouper as its workers share it: the members, what reading them
// established, what earlier runs knew of them, and where the job's tasks stand.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "engine/comparison_memo.h"
#include "engine/content_grouping.h"

namespace dopplix {

// Most files of equal size already differ in their first block, so only that much is read
// before the candidates are known; of those alike there, the last block is hashed too (files
// that share a header or a prefix mostly differ at their end) before any is read whole.
inline constexpr std::int64_t kBlockSize = 4096;
// Reads of this size keep the back-and-forth between the members of a class cheap, and each
// worker's two buffers small: the process's peak memory grows with every worker.
inline constexpr std::size_t kChunkSize = 128 * 1024;
// First-pass members per task: a class this large is shared among the workers.
inline constexpr std::size_t kSliceMembers = 32;

enum MemberStatus : char { kUnread = 0, kHashed, kOpenFailed, kLeft };

// Members by their positions in the job's member list.
using MemberClasses = std::vector<std::vector<std::int32_t>>;

struct Candidates {
    std::vector<std::int32_t> members;  // positions in the job's member list, ascending
    std::int64_t from = 0;              // all are known equal before this offset
};

// What earlier runs knew of the members (MemoBridge), in a job that may use the memo: whole files
// compared byte by byte. Empty in any other job.
struct RecalledMembers {
    std::vector<MemoFacts> known;
    std::vector<char> recalled;   // whether known[k] holds what an earlier run learnt
    std::vector<char> tailKnown;  // whether the last block was hashed or recalled
    std::vector<char> candidate;  // whether the member reached a candidate group
    // Members of one earlier class that were read as one: its representative first.
    MemberClasses collapsed;

    bool used() const { return !recalled.empty(); }
    bool has(std::size_t k) const { return used() && recalled[k] != 0; }
};

// Where the tasks of a job stand: the scheduler's, changed under its lock. A worker reads what it
// needs of it after it claimed a task under that lock.
struct JobTasks {
    // The pass the slices belong to: 1 over all members, 2 over `tailed` (positions).
    int pass = 1;
    std::vector<std::int32_t> tailed;
    std::size_t sliceSize = kSliceMembers;
    std::size_t slices = 0;
    std::size_t nextSlice = 0;
    std::size_t slicesDone = 0;
    bool grouped = false;            // the first pass is over and its groups are known
    std::vector<Candidates> groups;  // waiting for a worker
    int active = 0;                  // tasks running
};

struct ContentJob {
    explicit ContentJob(ContentGrouper::Job asked) : request(std::move(asked)) {
        const std::size_t n = request.members.size();
        hash.assign(n, 0);
        status.assign(n, kUnread);
        fds.assign(n, -1);
    }

    ContentGrouper::Job request;
    // Per member: each is written by the one worker that has the member's slice or group.
    std::vector<std::uint64_t> hash;  // first-block hash, or the CRC-32
    std::vector<std::uint64_t> tail;  // last-block hash, for the members alike in their first
    std::vector<char> status;         // MemberStatus
    std::vector<int> fds;             // kept open between the passes, -1 when not
    RecalledMembers memo;
    JobTasks tasks;
    MemberClasses classes;
    std::exception_ptr error;
    bool done = false;
    // Answered by the memo alone: no member was opened.
    bool fromMemo = false;
    std::atomic<std::int64_t> bytesRead{0};  // by all workers, for the progress text

    std::size_t size() const { return request.members.size(); }
    std::int64_t startOf(std::size_t k) const { return request.starts.empty() ? 0 : request.starts[k]; }
    // Counts what a read brought in (a count, or -1 for a failed read) and passes it on.
    std::int64_t counted(std::int64_t got) {
        if (got > 0) bytesRead.fetch_add(got, std::memory_order_relaxed);
        return got;
    }
};

}  // namespace dopplix
