// A FIFO that nobody else opens. Code that blocks on it (an open waiting for the other end, a
// read waiting for data) would hang the test; after a while the guard opens the FIFO itself, which
// lets the blocked call return, and records that it had to, so the test fails instead.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace dopplix::test_support {

class FifoGuard {
public:
    // The patience is generous: a test that runs long on a loaded machine must not count as blocked.
    explicit FifoGuard(std::string path, std::chrono::milliseconds patience = std::chrono::seconds(20));
    ~FifoGuard();
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    const std::string& path() const { return path_; }
    // Whether something blocked on the FIFO long enough for the guard to step in.
    bool fired() const { return fired_; }
    // Whether the path is still a FIFO (and not, say, a regular file renamed over it).
    bool stillFifo() const;

private:
    std::string path_;
    std::chrono::milliseconds patience_;
    std::atomic<bool> fired_{false};
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread watcher_;
};

}  // namespace dopplix::test_support
