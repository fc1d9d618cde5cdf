// The steps that read a content job's members, on whichever worker takes them: hashing a slice,
// forming candidate groups from the hashes, and confirming a group chunk by chunk, byte by byte.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/content_grouping.h"
#include "engine/content_job.h"
#include "engine/content_memo_bridge.h"
#include "engine/open_files.h"

namespace dopplix {

// Where a confirmation puts the candidates it splits off, for any worker to take.
class CandidateQueue {
public:
    virtual void offer(ContentJob& job, std::vector<Candidates>& groups) = 0;

protected:
    ~CandidateQueue() = default;
};

// A worker's: the hash passes and the checksum use `lead` alone.
struct Buffers {
    std::vector<unsigned char> lead;
    std::vector<unsigned char> other;
    std::vector<std::pair<std::size_t, int>> waiting;  // members whose block is on its way
};

// What the end of a hash pass found: candidate groups to confirm, or the members whose last block
// is to be hashed next, or (checksums) classes outright.
struct FormedGroups {
    std::vector<Candidates> groups;
    std::vector<std::int32_t> tailed;
    MemberClasses classes;
};

class ContentRefinement {
public:
    // Members kept open between reads take a unit of `quota` each; `stop` ends every step early.
    ContentRefinement(const MemberFiles& files, DescriptorQuota& quota, const std::atomic<bool>& stop,
                      CandidateQueue& queue)
        : files_(files), quota_(quota), stop_(stop), queue_(queue) {}

    // One slice of the job's current pass: opens every member (to know the unreadable ones) and
    // hashes its first block, or its last block in the second pass; for checksums, the CRC-32.
    void hashSlice(ContentJob& job, std::size_t slice, Buffers& buffers);
    // Once every slice of a pass is in: members of equal hash become candidates (equal checksums
    // are classes outright); a member alone with its hash equals nobody and is let go.
    FormedGroups formGroups(ContentJob& job);
    // Confirms one candidate group chunk by chunk against its first member. Those that differ
    // agree among each other up to that chunk when their hashes match, and go to the queue as new
    // candidates.
    void confirm(ContentJob& job, Candidates group, Buffers& buffers, Confirmed& out);
    void closeAll(ContentJob& job);

    // First blocks that were not in memory: the files come from disk.
    int misses() const { return misses_.load(std::memory_order_relaxed); }

private:
    using TaggedHashes = std::vector<std::pair<std::uint64_t, std::int32_t>>;
    struct ChunkReader;

    bool stopped() const { return stop_.load(std::memory_order_relaxed); }
    void hashFirstBlock(ContentJob& job, std::size_t k, Buffers& buffers);
    void readWaitingFirstBlocks(ContentJob& job, Buffers& buffers);
    void hashLastBlocks(ContentJob& job, std::size_t slice, Buffers& buffers);
    bool checksum(ContentJob& job, int fd, std::uint64_t& sum, Buffers& buffers);
    MemberClasses splitByHash(ContentJob& job, TaggedHashes& tagged);
    void openForConfirmation(ContentJob& job, const std::vector<std::int32_t>& alive);
    bool compareChunk(ContentJob& job, std::vector<std::int32_t>& alive, std::int64_t offset, Buffers& buffers,
                      TaggedHashes& split);
    bool readChunk(ContentJob& job, std::int32_t k, std::int64_t offset, std::size_t size, unsigned char* buffer);
    void keepOpen(ContentJob& job, std::size_t k, int fd);
    void leave(ContentJob& job, std::size_t k);
    void close(ContentJob& job, std::size_t k);

    const MemberFiles& files_;
    DescriptorQuota& quota_;
    const std::atomic<bool>& stop_;
    CandidateQueue& queue_;
    std::atomic<int> misses_{0};
};

}  // namespace dopplix
