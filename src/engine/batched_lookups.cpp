// Size lookups through io_uring's statx, with FileSizeAndStampAt wherever the ring cannot help.
#include "engine/batched_lookups.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <liburing.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "engine/file_access.h"

#if defined(__SANITIZE_THREAD__)
#define DOPPLIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DOPPLIX_THREAD_SANITIZER 1
#endif
#endif
#if DOPPLIX_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace dopplix {

namespace {

// Lookups in flight per thread. More keep more of the kernel's workers busy than a couple of
// cores can serve; fewer leave the thread waiting.
constexpr unsigned kDepth = 32;
// Kernel threads that work on one ring's lookups.
constexpr unsigned kKernelWorkers = 4;
constexpr unsigned kWanted = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_CTIME;

std::atomic<bool> gEnabled{true};
// Set once the kernel refused a ring (no io_uring, or forbidden here): no thread asks again.
std::atomic<bool> gRefused{false};

void LookUpOne(SizeLookup& l) {
    l.error = 0;
    l.size = FileSizeAndStampAt(l.folderFd, l.name, l.stamp, &l.error, &l.check);
}

// What statx answered, by FileSizeAndStampAt's rules; false when it lacks a field those need.
bool TakeAnswer(const struct statx& sx, SizeLookup& l) {
    if ((sx.stx_mask & kWanted) != kWanted) return false;
    l.error = 0;
    l.stamp = 0;
    l.check = 0;
    if (!S_ISREG(sx.stx_mode)) {
        l.size = 0;
        return true;
    }
    l.size = static_cast<std::int64_t>(sx.stx_size);
    l.stamp = FileStampOf(static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino,
                          l.size, static_cast<std::int64_t>(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec,
                          static_cast<std::int64_t>(sx.stx_ctime.tv_sec) * 1000000000 + sx.stx_ctime.tv_nsec,
                          &l.check);
    return true;
}

// liburing maps and unmaps a ring's memory with system calls of its own, which ThreadSanitizer
// does not see: a ring mapped where a finished thread's ring was would look to it like memory that
// both threads wrote. The kernel hands an address out again only once it was unmapped, so every
// ring's end comes before the start of any ring mapped after it; these two calls tell it so.
#if DOPPLIX_THREAD_SANITIZER
char gRingMemory;
void RingMapped() { __tsan_acquire(&gRingMemory); }
void RingUnmapping() { __tsan_release(&gRingMemory); }
#else
void RingMapped() {}
void RingUnmapping() {}
#endif

class Ring {
public:
    Ring() : error_(io_uring_queue_init(kDepth, &ring_, 0)) {
        // The kernel would start a worker thread per lookup in flight, on every thread that has
        // a ring: a few per ring keep the cores and a cold disk busy. (Older kernels keep their
        // own limit.)
        unsigned workers[2] = {kKernelWorkers, 0};
        if (error_ == 0) io_uring_register_iowq_max_workers(&ring_, workers);
        RingMapped();
    }
    ~Ring() {
        if (!ready()) return;
        RingUnmapping();
        io_uring_queue_exit(&ring_);
    }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    bool ready() const { return error_ == 0; }
    // Whether the kernel will never give this process a ring (none built in, or forbidden), as
    // against a passing want of descriptors or memory.
    bool refusedForGood() const { return error_ == -ENOSYS || error_ == -EPERM || error_ == -EACCES; }

    // Looks up all of `lookups`. False when the ring failed on the way: every entry has then
    // been looked up one by one, and the ring must not be used or freed again (the kernel may
    // still write into its buffers).
    bool run(std::span<SizeLookup> lookups) {
        std::array<unsigned, kDepth> freeSlots;
        for (unsigned s = 0; s < kDepth; ++s) freeSlots[s] = s;
        unsigned freeCount = kDepth;
        unsigned inFlight = 0;
        std::size_t next = 0;
        while (next < lookups.size() || inFlight > 0) {
            while (next < lookups.size() && freeCount > 0) {
                SizeLookup& l = lookups[next];
                if (l.folderFd < 0) {
                    LookUpOne(l);
                    ++next;
                    continue;
                }
                io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
                if (!sqe) break;
                const unsigned slot = freeSlots[--freeCount];
                io_uring_prep_statx(sqe, l.folderFd, l.name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kWanted,
                                    &answers_[slot]);
                io_uring_sqe_set_data64(sqe, (static_cast<std::uint64_t>(next) << 8) | slot);
                ++next;
                ++inFlight;
            }
            if (inFlight == 0) continue;
            const int result = io_uring_submit_and_wait(&ring_, 1);
            if (result < 0 && result != -EINTR && result != -EAGAIN && result != -EBUSY) {
                // Which entries the kernel took is unknown: all are asked again the plain way.
                for (SizeLookup& l : lookups) LookUpOne(l);
                return false;
            }
            unsigned head;
            unsigned seen = 0;
            io_uring_cqe* cqe;
            io_uring_for_each_cqe(&ring_, head, cqe) {
                ++seen;
                const std::uint64_t data = io_uring_cqe_get_data64(cqe);
                const unsigned slot = static_cast<unsigned>(data & 0xff);
                SizeLookup& l = lookups[static_cast<std::size_t>(data >> 8)];
                if (cqe->res == 0) {
                    if (!TakeAnswer(answers_[slot], l)) LookUpOne(l);
                } else if (cqe->res == -ENOENT || cqe->res == -ENOTDIR || cqe->res == -ENAMETOOLONG ||
                           cqe->res == -EACCES || cqe->res == -ELOOP) {
                    l.size = -1;
                    l.stamp = 0;
                    l.error = -cqe->res;
                } else {
                    // Anything else (a kernel without statx in the ring, an interrupted call, no
                    // memory) is asked again the plain way, which gives the real answer.
                    LookUpOne(l);
                }
                freeSlots[freeCount++] = slot;
                --inFlight;
            }
            io_uring_cq_advance(&ring_, seen);
        }
        return true;
    }

private:
    io_uring ring_{};
    int error_ = 0;
    std::array<struct statx, kDepth> answers_{};
};

thread_local std::unique_ptr<Ring> tRing;

}  // namespace

void LookUpSizesAt(std::span<SizeLookup> lookups) {
    if (!gEnabled.load(std::memory_order_relaxed) || gRefused.load(std::memory_order_relaxed) || lookups.size() < 2) {
        for (SizeLookup& l : lookups) LookUpOne(l);
        return;
    }
    if (!tRing) {
        tRing = std::make_unique<Ring>();
        if (!tRing->ready()) {
            if (tRing->refusedForGood()) gRefused.store(true, std::memory_order_relaxed);
            tRing.reset();
            for (SizeLookup& l : lookups) LookUpOne(l);
            return;
        }
    }
    if (!tRing->run(lookups)) {
        // A broken ring may still be written to by the kernel: it is never freed.
        (void)tRing.release();
        gRefused.store(true, std::memory_order_relaxed);
    }
}

void ReleaseBatchedLookups() { tRing.reset(); }

void SetBatchedLookupsForTesting(bool enabled) {
    gEnabled.store(enabled);
    if (enabled) gRefused.store(false);
}

}  // namespace dopplix
