// POSIX file access shared by the checksum, the byte comparison and the comparators.
#include "engine/file_access.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xxhash.h>

namespace dopplix {

namespace {
std::function<bool(const std::string&)>& OpenFailureHook() {
    static std::function<bool(const std::string&)> hook;
    return hook;
}
}  // namespace

void SetOpenFailureForTesting(std::function<bool(const std::string&)> failWhen) {
    OpenFailureHook() = std::move(failWhen);
}

int OpenForReading(const std::string& path) {
    if (const auto& hook = OpenFailureHook(); hook && hook(path)) return -1;
    // O_NONBLOCK keeps a FIFO that slipped in from blocking the open; O_NOFOLLOW refuses a link.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // The flag stays: a regular file's reads never block, and the read loops clear it should
    // one ever answer EAGAIN. A system call per open is worth saving on large trees.
    return fd;
}

namespace {
// After EAGAIN: the descriptor was opened without blocking; let it block from now on.
bool ClearNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}
}  // namespace

void CloseFile(int fd) {
    if (fd >= 0) ::close(fd);
}

std::int64_t ReadFull(int fd, void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0) {
            if (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && ClearNonBlocking(fd))) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

std::int64_t PreadFull(int fd, void* buffer, std::size_t size, std::int64_t offset) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, p + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && ClearNonBlocking(fd))) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

namespace {
// Cleared when the system does not know RWF_NOWAIT: then every read waits, as plain reads do.
std::atomic<bool> gNoWaitReads{true};
}  // namespace

bool PreadCached(int fd, void* buffer, std::size_t size, std::int64_t offset) {
    if (!gNoWaitReads.load(std::memory_order_relaxed)) return false;
    iovec io{buffer, size};
    ssize_t n;
    do {
        n = ::preadv2(fd, &io, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS))
        gNoWaitReads.store(false, std::memory_order_relaxed);
    return n == static_cast<ssize_t>(size);
}

void Prefetch(int fd, std::int64_t offset, std::int64_t size) {
    ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_WILLNEED);
}

std::int64_t FileSize(const std::string& path, int* error) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (error) *error = errno;
        return -1;
    }
    if (S_ISREG(st.st_mode)) return static_cast<std::int64_t>(st.st_size);
    return 0;
}

namespace {
std::uint64_t StampOf(const struct stat& st) {
    return FileStampOf(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                       static_cast<std::int64_t>(st.st_size),
                       static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}
}  // namespace

std::uint64_t FileStampOf(std::uint64_t device, std::uint64_t inode, std::int64_t size, std::int64_t modifiedNs) {
    const std::uint64_t fields[4] = {device, inode, static_cast<std::uint64_t>(size),
                                     static_cast<std::uint64_t>(modifiedNs)};
    const std::uint64_t stamp = XXH3_64bits(fields, sizeof fields);
    return stamp == 0 ? 1 : stamp;
}

std::int64_t FileSizeAndStamp(const std::string& path, std::uint64_t& stamp, int* error) {
    stamp = 0;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (error) *error = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) return 0;
    stamp = StampOf(st);
    return static_cast<std::int64_t>(st.st_size);
}

FileCheck CheckStillSame(const std::string& path, std::uint64_t stamp) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENAMETOOLONG ? FileCheck::PathTooLong : FileCheck::Vanished;
    if (!S_ISREG(st.st_mode)) return FileCheck::Vanished;
    if (stamp != 0 && StampOf(st) != stamp) return FileCheck::Changed;
    return FileCheck::Same;
}

}  // namespace dopplix
