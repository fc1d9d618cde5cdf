// Hash passes over slices of a job, candidate groups from the hashes, and chunk-wise byte
// confirmation that splits a group as it reads.
#include "engine/content_refinement.h"

#include <algorithm>
#include <cstring>
#include <xxhash.h>

#include "engine/crc32.h"
#include "engine/file_access.h"

namespace dopplix {

namespace {
constexpr std::size_t kChecksumReadSize = kChunkSize;

unsigned char* Sized(std::vector<unsigned char>& buffer, std::size_t size) {
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
}
}  // namespace

void ContentRefinement::hashSlice(ContentJob& job, std::size_t slice, Buffers& buffers) {
    if (job.tasks.pass == 2) {
        hashLastBlocks(job, slice, buffers);
        return;
    }
    const std::size_t end = std::min(job.size(), (slice + 1) * job.tasks.sliceSize);
    for (std::size_t k = slice * job.tasks.sliceSize; k < end; ++k) {
        if (stopped()) break;
        hashFirstBlock(job, k, buffers);
    }
    readWaitingFirstBlocks(job, buffers);
}

void ContentRefinement::hashFirstBlock(ContentJob& job, std::size_t k, Buffers& buffers) {
    const std::int64_t length = job.request.length;
    const std::int64_t firstSize = std::min(length, kBlockSize);
    if (firstSize > 0 && MemoBridge::recallFirstBlock(job, k)) return;
    const int fd = files_.open(job.request.members[k]);
    if (fd < 0) {
        job.status[k] = kOpenFailed;
        return;
    }
    if (job.request.byChecksum) {
        job.status[k] = checksum(job, fd, job.hash[k], buffers) ? kHashed : kLeft;
        CloseFile(fd);
        return;
    }
    if (firstSize <= 0) {
        job.status[k] = kLeft;
        CloseFile(fd);
        return;
    }
    // Blocks not in memory yet are asked for all at once and read after the rest: on a cold disk
    // the reads of the slice overlap instead of waiting one by one.
    const auto size = static_cast<std::size_t>(firstSize);
    unsigned char* data = Sized(buffers.lead, size);
    const bool cached = PreadCached(fd, data, size, job.startOf(k));
    if (cached) job.counted(firstSize);
    if (!cached) misses_.fetch_add(1, std::memory_order_relaxed);
    if (!cached && quota_.take()) {
        // As much as the confirmation's first read takes: one request on a cold disk brings the
        // whole of a small file, which the later passes then find in memory.
        Prefetch(fd, job.startOf(k), std::min<std::int64_t>(length, kChunkSize));
        buffers.waiting.emplace_back(k, fd);
        return;
    }
    // In memory, or no descriptor to spare for a member that waits: read it now.
    if (cached || job.counted(PreadFull(fd, data, size, job.startOf(k))) == firstSize) {
        job.hash[k] = XXH3_64bits(data, size);
        job.status[k] = kHashed;
        keepOpen(job, k, fd);
    } else {
        job.status[k] = kLeft;
        CloseFile(fd);
    }
}

// The waiting members hold a unit of the quota each, which they keep while kept open.
void ContentRefinement::readWaitingFirstBlocks(ContentJob& job, Buffers& buffers) {
    const std::int64_t firstSize = std::min(job.request.length, kBlockSize);
    for (std::size_t w = 0; w < buffers.waiting.size(); ++w) {
        const auto [k, fd] = buffers.waiting[w];
        if (stopped()) {
            for (; w < buffers.waiting.size(); ++w) {
                CloseFile(buffers.waiting[w].second);
                quota_.give();
            }
            break;
        }
        const auto size = static_cast<std::size_t>(firstSize);
        unsigned char* data = Sized(buffers.lead, size);
        if (job.counted(PreadFull(fd, data, size, job.startOf(k))) == firstSize) {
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

// The second pass: the last block (what lies past the first, up to a block) of the members whose
// first blocks have a match.
void ContentRefinement::hashLastBlocks(ContentJob& job, std::size_t slice, Buffers& buffers) {
    const std::size_t end = std::min(job.tasks.tailed.size(), (slice + 1) * job.tasks.sliceSize);
    const std::int64_t length = job.request.length;
    const std::int64_t size = std::min(length - kBlockSize, kBlockSize);
    unsigned char* data = Sized(buffers.lead, static_cast<std::size_t>(size));
    auto& waiting = buffers.waiting;
    waiting.clear();
    for (std::size_t t = slice * job.tasks.sliceSize; t < end; ++t) {
        const auto pos = static_cast<std::size_t>(job.tasks.tailed[t]);
        if (MemoBridge::recallLastBlock(job, pos)) continue;
        const int fd = job.fds[pos];
        if (fd >= 0 && PreadCached(fd, data, static_cast<std::size_t>(size), job.startOf(pos) + length - size)) {
            job.counted(size);
            job.tail[pos] = XXH3_64bits(data, static_cast<std::size_t>(size));
        } else {
            if (fd >= 0) Prefetch(fd, job.startOf(pos) + length - size, size);
            waiting.emplace_back(pos, fd);
        }
    }
    for (const auto& [pos, fd] : waiting) {
        if (stopped()) break;
        if (readChunk(job, static_cast<std::int32_t>(pos), length - size, static_cast<std::size_t>(size), data)) {
            job.tail[pos] = XXH3_64bits(data, static_cast<std::size_t>(size));
        } else {
            if (job.memo.used()) job.memo.tailKnown[pos] = 0;
            leave(job, pos);
        }
    }
    waiting.clear();
}

bool ContentRefinement::checksum(ContentJob& job, int fd, std::uint64_t& sum, Buffers& buffers) {
    unsigned char* data = Sized(buffers.lead, kChecksumReadSize);
    std::uint32_t reg = kCrc32Initial;
    for (;;) {
        if (stopped()) return false;
        std::int64_t got = job.counted(ReadFull(fd, data, kChecksumReadSize));
        if (got < 0) return false;
        reg = Crc32Update(reg, data, static_cast<std::size_t>(got));
        if (got < static_cast<std::int64_t>(kChecksumReadSize)) break;
    }
    sum = ~reg;
    return true;
}

// After the first pass over ranges longer than a block, the candidates are the members to hash
// the last block of (`tailed`).
FormedGroups ContentRefinement::formGroups(ContentJob& job) {
    TaggedHashes tagged;
    if (job.tasks.pass == 1) {
        for (std::size_t k = 0; k < job.status.size(); ++k)
            if (job.status[k] == kHashed) tagged.emplace_back(job.hash[k], static_cast<std::int32_t>(k));
    } else {
        for (std::int32_t k : job.tasks.tailed) {
            const auto pos = static_cast<std::size_t>(k);
            if (job.status[pos] != kHashed) continue;
            // Both hashes as one key: a mix-up of two pairs only costs a comparison that fails.
            tagged.emplace_back(XXH3_64bits_withSeed(&job.tail[pos], sizeof job.tail[pos], job.hash[pos]), k);
        }
    }
    MemberClasses alike = splitByHash(job, tagged);
    FormedGroups formed;
    if (job.request.byChecksum) {
        formed.classes = std::move(alike);
    } else if (job.tasks.pass == 1 && job.request.length > kBlockSize && !alike.empty()) {
        for (const auto& members : alike) formed.tailed.insert(formed.tailed.end(), members.begin(), members.end());
        job.tail.assign(job.status.size(), 0);
    } else {
        for (auto& members : alike) formed.groups.push_back({std::move(members), 0});
    }
    return formed;
}

// Sorts `tagged` and returns each run of two or more equal hashes; a member alone with its hash
// is let go.
MemberClasses ContentRefinement::splitByHash(ContentJob& job, TaggedHashes& tagged) {
    MemberClasses alike;
    std::sort(tagged.begin(), tagged.end());
    for (std::size_t a = 0; a < tagged.size();) {
        std::size_t b = a + 1;
        while (b < tagged.size() && tagged[b].first == tagged[a].first) ++b;
        if (b - a == 1) {
            close(job, static_cast<std::size_t>(tagged[a].second));
        } else {
            alike.emplace_back();
            for (std::size_t t = a; t < b; ++t) alike.back().push_back(tagged[t].second);
        }
        a = b;
    }
    return alike;
}

void ContentRefinement::confirm(ContentJob& job, Candidates group, Buffers& buffers, Confirmed& out) {
    std::vector<std::int32_t>& alive = group.members;
    if (job.memo.used() && group.from == 0 && !MemoBridge::collapse(job, alive, out)) return;
    openForConfirmation(job, alive);
    TaggedHashes split;
    for (std::int64_t offset = group.from; offset < job.request.length && alive.size() >= 2;
         offset += static_cast<std::int64_t>(kChunkSize)) {
        // Stopped: what is open is closed when the job is let go.
        if (!compareChunk(job, alive, offset, buffers, split)) return;
    }
    if (alive.size() >= 2) out.classes.push_back(alive);
    for (std::int32_t k : alive) close(job, static_cast<std::size_t>(k));
}

// Members not kept open since their first block are opened for the confirmation, as far as the
// quota goes; the others are opened for every read.
void ContentRefinement::openForConfirmation(ContentJob& job, const std::vector<std::int32_t>& alive) {
    for (std::int32_t k : alive) {
        const auto pos = static_cast<std::size_t>(k);
        if (job.fds[pos] >= 0) continue;
        if (!quota_.take()) break;
        const int fd = files_.open(job.request.members[pos]);
        if (fd >= 0) {
            job.fds[pos] = fd;
        } else {
            quota_.give();
        }
    }
}

// Reads one chunk of the members of a group: from memory while the chunks are there; at the first
// that is not, the chunk of every member still to come is asked for at once, so that the disk
// reads overlap.
struct ContentRefinement::ChunkReader {
    ContentRefinement& steps;
    ContentJob& job;
    const std::vector<std::int32_t>& alive;
    std::int64_t offset;
    std::size_t size;
    bool prefetched = false;

    bool read(std::size_t t, unsigned char* buffer) {
        const auto pos = static_cast<std::size_t>(alive[t]);
        if (!prefetched) {
            const int fd = job.fds[pos];
            if (fd >= 0 && PreadCached(fd, buffer, size, job.startOf(pos) + offset)) {
                job.counted(static_cast<std::int64_t>(size));
                return true;
            }
            for (std::size_t u = t; u < alive.size(); ++u) {
                const auto next = static_cast<std::size_t>(alive[u]);
                if (job.fds[next] >= 0) Prefetch(job.fds[next], job.startOf(next) + offset, static_cast<std::int64_t>(size));
            }
            prefetched = true;
        }
        return steps.readChunk(job, alive[t], offset, size, buffer);
    }
};

// The chunk at `offset` of every member against the leader's: equal ones stay, unreadable ones
// leave, the others go to the queue grouped by their hashes. False when stopped.
bool ContentRefinement::compareChunk(ContentJob& job, std::vector<std::int32_t>& alive, std::int64_t offset,
                                     Buffers& buffers, TaggedHashes& split) {
    const auto size =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kChunkSize), job.request.length - offset));
    unsigned char* lead = Sized(buffers.lead, size);
    unsigned char* other = Sized(buffers.other, size);
    ChunkReader reader{*this, job, alive, offset, size};
    // The leader is the group's first member; one that cannot be read any more leaves.
    while (alive.size() >= 2 && !reader.read(0, lead)) {
        leave(job, static_cast<std::size_t>(alive.front()));
        alive.erase(alive.begin());
    }
    if (alive.size() < 2) return true;
    std::vector<std::int32_t> kept(1, alive.front());
    split.clear();
    for (std::size_t t = 1; t < alive.size(); ++t) {
        if (stopped()) return false;
        const std::int32_t k = alive[t];
        if (!reader.read(t, other)) {
            leave(job, static_cast<std::size_t>(k));
        } else if (std::memcmp(lead, other, size) == 0) {
            kept.push_back(k);
        } else {
            split.emplace_back(XXH3_64bits(other, size), k);
        }
    }
    alive.swap(kept);
    if (split.empty()) return true;
    std::vector<Candidates> groups;
    for (auto& members : splitByHash(job, split)) groups.push_back({std::move(members), offset});
    if (!groups.empty()) queue_.offer(job, groups);
    return true;
}

bool ContentRefinement::readChunk(ContentJob& job, std::int32_t k, std::int64_t offset, std::size_t size,
                                  unsigned char* buffer) {
    const auto pos = static_cast<std::size_t>(k);
    int fd = job.fds[pos];
    const bool transient = fd < 0;
    if (transient) fd = files_.open(job.request.members[pos]);
    if (fd < 0) return false;
    std::int64_t got = job.counted(PreadFull(fd, buffer, size, job.startOf(pos) + offset));
    if (transient) CloseFile(fd);
    return got == static_cast<std::int64_t>(size);
}

void ContentRefinement::keepOpen(ContentJob& job, std::size_t k, int fd) {
    if (quota_.take()) {
        job.fds[k] = fd;
    } else {
        CloseFile(fd);
    }
}

// A member that could not be read any more equals nobody.
void ContentRefinement::leave(ContentJob& job, std::size_t k) {
    job.status[k] = kLeft;
    close(job, k);
}

void ContentRefinement::close(ContentJob& job, std::size_t k) {
    int& fd = job.fds[k];
    if (fd >= 0) {
        CloseFile(fd);
        fd = -1;
        quota_.give();
    }
}

void ContentRefinement::closeAll(ContentJob& job) {
    for (std::size_t k = 0; k < job.fds.size(); ++k) close(job, k);
}

}  // namespace dopplix
