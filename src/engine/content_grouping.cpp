// Content classes by first-block hash, then chunk-wise byte confirmation that refines the classes as it reads.
#include "engine/content_grouping.h"

#include <algorithm>
#include <cstring>
#include <xxhash.h>

#include "engine/crc32.h"
#include "engine/file_access.h"

namespace dopplix {

namespace {
// Most files of equal size already differ in their first block, so only that much is read
// before the candidates are known.
constexpr std::size_t kFirstBlockSize = 4096;
// Large reads keep the back-and-forth between the members of a class cheap on disks.
constexpr std::size_t kChunkSize = 1 << 20;
constexpr std::size_t kChecksumReadSize = 256 * 1024;
// The descriptor limit is far higher, but the window and the rest of the process need some;
// members beyond this are reopened for every chunk.
constexpr int kMaxOpenFiles = 1024;
}  // namespace

int PathFiles::open(std::int32_t index) const { return OpenForReading(paths_[static_cast<std::size_t>(index)]); }

ContentGrouper::ContentGrouper(RunContext& ctx, const MemberFiles& files, bool uncheckShutdownOnCancel)
    : ctx_(ctx), files_(files), uncheckShutdownOnCancel_(uncheckShutdownOnCancel) {}

ContentGrouper::~ContentGrouper() { closeAll(); }

bool ContentGrouper::beat() {
    ctx_.processEvents();
    ctx_.pollCancel(uncheckShutdownOnCancel_);
    return !ctx_.cancelled();
}

int ContentGrouper::openMember(std::int32_t k) const { return files_.open((*members_)[static_cast<std::size_t>(k)]); }

std::int64_t ContentGrouper::startOf(std::int32_t k) const {
    return starts_ && !starts_->empty() ? (*starts_)[static_cast<std::size_t>(k)] : 0;
}

void ContentGrouper::keepOpen(std::int32_t k, int fd) {
    if (openCount_ < kMaxOpenFiles) {
        fds_[static_cast<std::size_t>(k)] = fd;
        ++openCount_;
    } else {
        CloseFile(fd);
    }
}

void ContentGrouper::close(std::int32_t k) {
    int& fd = fds_[static_cast<std::size_t>(k)];
    if (fd >= 0) {
        CloseFile(fd);
        fd = -1;
        --openCount_;
    }
}

void ContentGrouper::closeAll() {
    for (std::size_t k = 0; k < fds_.size(); ++k) close(static_cast<std::int32_t>(k));
    fds_.clear();
}

bool ContentGrouper::readChunk(std::int32_t k, std::int64_t offset, std::size_t size,
                               std::vector<unsigned char>& buffer) {
    if (buffer.size() < size) buffer.resize(size);
    int fd = fds_[static_cast<std::size_t>(k)];
    bool transient = fd < 0;
    if (transient) fd = openMember(k);
    if (fd < 0) return false;
    std::int64_t got = PreadFull(fd, buffer.data(), size, startOf(k) + offset);
    if (transient) CloseFile(fd);
    return got == static_cast<std::int64_t>(size);
}

// Members whose chunks hash alike become new candidate classes; a member alone with its hash
// equals nobody and is let go.
void ContentGrouper::splitByHash(std::vector<std::pair<std::uint64_t, std::int32_t>>& tagged, std::int64_t from,
                                 std::vector<Candidates>& work) {
    std::sort(tagged.begin(), tagged.end());
    for (std::size_t a = 0; a < tagged.size();) {
        std::size_t b = a + 1;
        while (b < tagged.size() && tagged[b].first == tagged[a].first) ++b;
        if (b - a == 1) {
            close(tagged[a].second);
        } else {
            Candidates c;
            c.from = from;
            for (std::size_t t = a; t < b; ++t) c.members.push_back(tagged[t].second);
            work.push_back(std::move(c));
        }
        a = b;
    }
}

bool ContentGrouper::refine(Candidates item, std::int64_t length, std::vector<Candidates>& work, Outcome& out) {
    std::vector<std::int32_t>& alive = item.members;
    for (std::int32_t k : alive) {
        if (fds_[static_cast<std::size_t>(k)] >= 0 || openCount_ >= kMaxOpenFiles) continue;
        int fd = openMember(k);
        if (fd >= 0) keepOpen(k, fd);
    }
    std::vector<std::int32_t> kept;
    std::vector<std::pair<std::uint64_t, std::int32_t>> split;
    for (std::int64_t offset = item.from; offset < length && alive.size() >= 2;
         offset += static_cast<std::int64_t>(kChunkSize)) {
        auto size = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kChunkSize), length - offset));
        // The leader is the class's first member; one that cannot be read any more leaves.
        while (alive.size() >= 2 && !readChunk(alive.front(), offset, size, first_)) {
            close(alive.front());
            alive.erase(alive.begin());
        }
        if (alive.size() < 2) break;
        if (!beat()) return false;
        kept.assign(1, alive.front());
        split.clear();
        for (std::size_t t = 1; t < alive.size(); ++t) {
            std::int32_t k = alive[t];
            if (!readChunk(k, offset, size, second_)) {
                close(k);
            } else if (std::memcmp(first_.data(), second_.data(), size) == 0) {
                kept.push_back(k);
            } else {
                split.emplace_back(XXH3_64bits(second_.data(), size), k);
            }
            if (!beat()) return false;
        }
        alive.swap(kept);
        // Those that left agree with each other up to this chunk; they are compared from here on.
        if (!split.empty()) splitByHash(split, offset, work);
    }
    if (alive.size() >= 2) {
        std::int32_t id = out.classCount++;
        for (std::int32_t k : alive) out.classOf[static_cast<std::size_t>(k)] = id;
    }
    for (std::int32_t k : alive) close(k);
    return true;
}

bool ContentGrouper::groupByBytes(const std::vector<std::int32_t>& members, const std::vector<std::int64_t>& starts,
                                  std::int64_t length, Outcome& out) {
    members_ = &members;
    starts_ = &starts;
    const std::size_t n = members.size();
    out.classOf.assign(n, -1);
    out.openFailed.assign(n, 0);
    out.classCount = 0;
    closeAll();
    fds_.assign(n, -1);

    auto firstSize = static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, kFirstBlockSize));
    std::vector<std::pair<std::uint64_t, std::int32_t>> tagged;
    tagged.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        auto pos = static_cast<std::int32_t>(k);
        int fd = openMember(pos);
        if (fd < 0) {
            out.openFailed[k] = 1;
        } else if (firstSize == 0) {
            CloseFile(fd);
        } else {
            if (first_.size() < firstSize) first_.resize(firstSize);
            if (PreadFull(fd, first_.data(), firstSize, startOf(pos)) == static_cast<std::int64_t>(firstSize)) {
                tagged.emplace_back(XXH3_64bits(first_.data(), firstSize), pos);
                keepOpen(pos, fd);
            } else {
                CloseFile(fd);
            }
        }
        if (!beat()) {
            closeAll();
            return false;
        }
    }
    if (firstSize == 0) return true;

    std::vector<Candidates> work;
    splitByHash(tagged, 0, work);
    while (!work.empty()) {
        Candidates item = std::move(work.back());
        work.pop_back();
        if (!refine(std::move(item), length, work, out)) {
            closeAll();
            return false;
        }
    }
    closeAll();
    return true;
}

bool ContentGrouper::groupByChecksum(const std::vector<std::int32_t>& members, Outcome& out) {
    members_ = &members;
    starts_ = nullptr;
    const std::size_t n = members.size();
    out.classOf.assign(n, -1);
    out.openFailed.assign(n, 0);
    out.classCount = 0;
    if (first_.size() < kChecksumReadSize) first_.resize(kChecksumReadSize);

    std::vector<std::pair<std::uint32_t, std::int32_t>> sums;
    sums.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        auto pos = static_cast<std::int32_t>(k);
        int fd = openMember(pos);
        if (fd < 0) {
            out.openFailed[k] = 1;
            if (!beat()) return false;
            continue;
        }
        std::uint32_t reg = kCrc32Initial;
        bool ok = true;
        for (;;) {
            std::int64_t got = ReadFull(fd, first_.data(), kChecksumReadSize);
            if (got < 0) {
                ok = false;
                break;
            }
            reg = Crc32Update(reg, first_.data(), static_cast<std::size_t>(got));
            if (!beat()) {
                CloseFile(fd);
                return false;
            }
            if (got < static_cast<std::int64_t>(kChecksumReadSize)) break;
        }
        CloseFile(fd);
        if (ok) sums.emplace_back(~reg, pos);
    }

    std::sort(sums.begin(), sums.end());
    for (std::size_t a = 0; a < sums.size();) {
        std::size_t b = a + 1;
        while (b < sums.size() && sums[b].first == sums[a].first) ++b;
        if (b - a >= 2) {
            std::int32_t id = out.classCount++;
            for (std::size_t t = a; t < b; ++t) out.classOf[static_cast<std::size_t>(sums[t].second)] = id;
        }
        a = b;
    }
    return true;
}

}  // namespace dopplix
