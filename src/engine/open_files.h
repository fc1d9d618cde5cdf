// How many descriptors the engine may keep open, and opening when the process has none left.
#pragma once

#include <atomic>
#include <cerrno>

namespace dopplix {

// Descriptors kept back for the rest of the program whenever a pool sizes itself: the standard
// streams are counted as open already; this covers a result file being written, the mount table
// read by the scanner, a ring of the size lookups and what the window opens meanwhile.
inline constexpr int kReservedDescriptors = 8;

// The soft limit on open files (RLIMIT_NOFILE), at most 1 << 20.
int OpenFileLimit();
// Descriptors the process may still open while keeping `reserve` back: the soft limit less those
// open now and `reserve`, never below 0. Pools that hold descriptors at will (folders kept open,
// files kept open between reads) size themselves from it when they start.
int SpareDescriptors(int reserve = kReservedDescriptors);

// A number of descriptors that the threads of one pool may hold at once, taken one at a time.
class DescriptorQuota {
public:
    explicit DescriptorQuota(int total = 0) : left_(total) {}
    void reset(int total) { left_.store(total, std::memory_order_relaxed); }
    // False when none is left: the caller then opens, uses and closes at once.
    bool take() {
        if (left_.fetch_sub(1, std::memory_order_relaxed) > 0) return true;
        left_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    void give() { left_.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int> left_;
};

// Called after an open failed with EMFILE or ENFILE: waits a little longer at every try, so that
// a descriptor another thread holds for a moment comes back. After about two seconds it throws
// std::system_error: a file that could not be opened for want of descriptors is not unreadable,
// and must never be reported or grouped as if it were.
void WaitForDescriptor(int& tries);

// Calls open() (which returns a descriptor or -1 with errno set) until it succeeds or fails for
// another reason than the process's or the system's descriptor limit.
template <class Open>
int OpenRetrying(Open&& open) {
    int tries = 0;
    for (;;) {
        const int fd = open();
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
        WaitForDescriptor(tries);
    }
}

}  // namespace dopplix
