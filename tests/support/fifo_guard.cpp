// Opening the FIFO read-write never blocks on Linux and counts as both a reader and a writer, so
// it releases an open waiting on either side; closing it again leaves a reader at end of file.
#include "support/fifo_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace dopplix::test_support {

FifoGuard::FifoGuard(std::string path, std::chrono::milliseconds patience)
    : path_(std::move(path)), patience_(patience) {
    if (::mkfifo(path_.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + path_);
    watcher_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        auto wait = patience_;
        while (!stop_.wait_for(lock, wait, [this] { return stopping_; })) {
            fired_ = true;
            const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            wait = std::chrono::milliseconds(50);  // the code may open it again
        }
    });
}

FifoGuard::~FifoGuard() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    watcher_.join();
}

bool FifoGuard::stillFifo() const {
    struct stat st;
    return ::lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace dopplix::test_support
