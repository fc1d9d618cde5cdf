// POSIX file access shared by the checksum, the byte comparison and the comparators.
#include "engine/file_access.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xxhash.h>

#include "engine/open_files.h"

namespace dopplix {

namespace {
// Opens, reads, sizes and stamps regular files through plain POSIX calls. A path goes to the
// system whole first; when that answers ENAMETOOLONG, AtFolderOf reaches the folder piece by piece
// and repeats the call on the last name alone. The path and the folder-relative variants end in
// the same helpers, so a stamp taken one way equals a stamp taken the other way. Failures travel
// in errno, which the folder walks therefore save around close. The state shared by all callers is
// the test hook and the flag for no-wait reads.
std::function<bool(const std::string&)>& OpenFailureHook() {
    static std::function<bool(const std::string&)> hook;
    return hook;
}
}  // namespace

// An empty function takes the hook away again, since the openers test it before they call it.
// Nothing locks the hook, so set it while no other thread opens files.
void SetOpenFailureForTesting(std::function<bool(const std::string&)> failWhen) {
    OpenFailureHook() = std::move(failWhen);
}

bool OpenFailureHookSet() { return static_cast<bool>(OpenFailureHook()); }

namespace {
// Takes over the descriptor: it comes back only when it is a regular file and is closed here
// otherwise. The type is asked of the open descriptor, not of the path, so the answer holds for
// the very file that will be read.
int CheckedForReading(int fd) {
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // The open is non-blocking so that a FIFO that slipped in cannot hang it. A regular file's
    // reads ignore the flag; the read loops still take EAGAIN, so it is not cleared here.
    return fd;
}

// O_NONBLOCK keeps a FIFO that slipped in from blocking the open; O_NOFOLLOW refuses a link.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
}  // namespace

int OpenDirectoryByParts(const std::string& path) {
    auto openPart = [](int at, const char* part) {
        return OpenRetrying([&] { return ::openat(at, part, O_PATH | O_DIRECTORY | O_CLOEXEC); });
    };
    // PATH_MAX counts the terminating zero, so a path of PATH_MAX - 1 bytes still fits in one
    // call.
    if (path.size() < PATH_MAX) return openPart(AT_FDCWD, path.c_str());
    // The system takes at most PATH_MAX bytes per call: walk down in pieces below that, each
    // relative to the folder the last one reached.
    int at = AT_FDCWD;
    std::size_t from = 0;
    if (path.front() == '/') {
        at = openPart(AT_FDCWD, "/");
        from = 1;
    }
    while (at != -1 && from < path.size()) {
        std::size_t to = path.size();
        if (to - from >= PATH_MAX) {
            // The longest piece that fits: with PATH_MAX 4096 and from 1, the search runs back
            // from byte 4096, and a slash there gives bytes 1 to 4095, which with the terminating
            // zero fill the limit exactly.
            to = path.rfind('/', from + PATH_MAX - 1);
            // No slash after `from` within reach means a single name longer than any call takes.
            // Going on would cut an empty piece or step backwards.
            if (to == std::string::npos || to <= from) {
                if (at != AT_FDCWD) ::close(at);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        const std::string part = path.substr(from, to - from);
        const int next = openPart(at, part.c_str());
        // The close of the previous folder may overwrite errno, and the caller needs the reason
        // why openPart failed.
        const int err = errno;
        if (at != AT_FDCWD) ::close(at);
        errno = err;
        at = next;
        from = to + 1;
    }
    return at == AT_FDCWD ? openPart(AT_FDCWD, ".") : at;
}

namespace {
// Calls call(folderFd, name) with the folder of `path` opened by parts: for paths the system
// refused as too long. Fails with the folder's error when the folder cannot be reached.
template <class Call>
int AtFolderOf(const std::string& path, Call&& call) {
    const std::size_t slash = path.rfind('/');
    // Without a slash there is no folder to walk to, and after a final slash there is no name to
    // look up in it, so the original refusal is reported again.
    if (slash == std::string::npos || slash + 1 == path.size()) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int folder = OpenDirectoryByParts(slash == 0 ? std::string("/") : path.substr(0, slash));
    if (folder < 0) return -1;
    const int result = call(folder, path.c_str() + slash + 1);
    const int err = errno;
    ::close(folder);
    errno = err;
    return result;
}
}  // namespace

int OpenForReading(const std::string& path) {
    if (const auto& hook = OpenFailureHook(); hook && hook(path)) return -1;
    int fd = OpenRetrying([&] { return ::open(path.c_str(), kReadFlags); });
    // Other errors are final; only a refused length is worth a second attempt through the folder.
    if (fd < 0 && errno == ENAMETOOLONG)
        fd = AtFolderOf(path, [](int folder, const char* name) {
            return OpenRetrying([&] { return ::openat(folder, name, kReadFlags); });
        });
    return CheckedForReading(fd);
}

int OpenForReadingAt(int folderFd, const char* name, const std::string& path) {
    if (const auto& hook = OpenFailureHook(); hook && hook(path)) return -1;
    return CheckedForReading(OpenRetrying([&] { return ::openat(folderFd, name, kReadFlags); }));
}

namespace {
// A file system that does honour O_NONBLOCK on a regular file: read it blocking from now on.
bool ClearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    // True only when the flag was set and is now cleared. The read loops retry on true alone, so a
    // second EAGAIN on the same descriptor ends as a read error instead of spinning.
    return flags >= 0 && (flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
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
        // A short count thus means the end of the file, not a short read: 100 bytes left and a
        // 65536-byte request give one read of 100, one of 0, and 100 as the result. FileChecksum
        // ends its loop on that.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

std::int64_t PreadFull(int fd, void* buffer, std::size_t size, std::int64_t offset) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        // Advancing the offset by `got` continues a short read where it stopped, as pread does not
        // move the file position.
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
    // These errors mean the call or its flag is refused, and one of them turns no-wait reads off
    // for the whole process. EAGAIN, the answer for data not in memory, leaves the flag alone.
    if (n < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS))
        gNoWaitReads.store(false, std::memory_order_relaxed);
    // A part of the range counts as a miss too, so on false the buffer may already hold some new
    // bytes and must be filled again.
    return n == static_cast<ssize_t>(size);
}

void Prefetch(int fd, std::int64_t offset, std::int64_t size) {
    ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_WILLNEED);
}

int LstatAnyLength(const std::string& path, struct stat& st) {
    const int result = ::lstat(path.c_str(), &st);
    if (result == 0 || errno != ENAMETOOLONG) return result;
    return AtFolderOf(path, [&](int folder, const char* name) { return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW); });
}

std::int64_t FileSize(const std::string& path, int* error) {
    struct stat st;
    if (LstatAnyLength(path, st) != 0) {
        if (error) *error = errno;
        return -1;
    }
    if (S_ISREG(st.st_mode)) return static_cast<std::int64_t>(st.st_size);
    return 0;
}

namespace {
std::uint64_t StampOf(const struct stat& st, std::uint64_t* check = nullptr) {
    // Times become one count of nanoseconds, so 5 s and 7 ns give 5000000007. A caller of
    // FileStampOf must pass them in this form, or its stamps will not match.
    return FileStampOf(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                       static_cast<std::int64_t>(st.st_size),
                       static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                       static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec, check);
}
}  // namespace

std::uint64_t FileStampOf(std::uint64_t device, std::uint64_t inode, std::int64_t size, std::int64_t modifiedNs,
                          std::int64_t changedNs, std::uint64_t* check) {
    // Five fields of 64 bits leave no padding, so the hash covers just these 40 bytes. Another
    // order or width would change every stamp and part it from those taken earlier.
    const std::uint64_t fields[5] = {device, inode, static_cast<std::uint64_t>(size),
                                     static_cast<std::uint64_t>(modifiedNs), static_cast<std::uint64_t>(changedNs)};
    const XXH128_hash_t hash = XXH3_128bits(fields, sizeof fields);
    if (check) *check = hash.high64;
    // 0 is reserved for "nothing seen", so a hash that comes out as 0 is moved to 1. Otherwise
    // Verdict would skip the comparison for that file.
    return hash.low64 == 0 ? 1 : hash.low64;
}

namespace {
std::int64_t SizeAndStampOf(int result, const struct stat& st, std::uint64_t& stamp, int* error,
                            std::uint64_t* check) {
    // Cleared first, so that a failed lookup or an entry that is no regular file leaves 0 and not
    // the caller's old value.
    stamp = 0;
    if (check) *check = 0;
    if (result != 0) {
        // errno still belongs to the caller's lstat or fstatat; a call put between the two could
        // replace it.
        if (error) *error = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) return 0;
    stamp = StampOf(st, check);
    return static_cast<std::int64_t>(st.st_size);
}
}  // namespace

std::int64_t FileSizeAndStamp(const std::string& path, std::uint64_t& stamp, int* error, std::uint64_t* check) {
    struct stat st;
    const int result = LstatAnyLength(path, st);
    return SizeAndStampOf(result, st, stamp, error, check);
}

std::int64_t FileSizeAndStampAt(int folderFd, const char* name, std::uint64_t& stamp, int* error,
                                std::uint64_t* check) {
    struct stat st;
    const int result = ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW);
    return SizeAndStampOf(result, st, stamp, error, check);
}

namespace {
FileCheck Verdict(int result, const struct stat& st, std::uint64_t stamp) {
    // Only a refused length is told apart. Any other failed look, a permission error included,
    // counts as vanished.
    if (result != 0) return errno == ENAMETOOLONG ? FileCheck::PathTooLong : FileCheck::Vanished;
    if (!S_ISREG(st.st_mode)) return FileCheck::Vanished;
    if (stamp != 0 && StampOf(st) != stamp) return FileCheck::Changed;
    return FileCheck::Same;
}
}  // namespace

FileCheck CheckStillSame(const std::string& path, std::uint64_t stamp, struct stat* seen) {
    // Zeroed because `seen` is filled even when the look fails.
    struct stat st {};
    const int result = LstatAnyLength(path, st);
    if (seen) *seen = st;
    return Verdict(result, st, stamp);
}

FileCheck CheckStillSameAt(int folderFd, const char* name, std::uint64_t stamp) {
    struct stat st;
    const int result = ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW);
    return Verdict(result, st, stamp);
}

void RaiseOpenFileLimit(std::uint64_t atMost) {
    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
    // The smaller of the hard limit and `atMost`: a hard limit of 4096 and atMost 65536 give 4096.
    const rlim_t wanted = rl.rlim_max == RLIM_INFINITY || rl.rlim_max > atMost ? static_cast<rlim_t>(atMost) : rl.rlim_max;
    // A soft limit already at or above the target stays, so this never lowers it. A refused
    // setrlimit is ignored and the old limit goes on.
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < wanted) {
        rl.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &rl);
    }
}

}  // namespace dopplix
