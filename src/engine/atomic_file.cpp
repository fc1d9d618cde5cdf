// Temporary file, fsync, rename, fsync of the folder; and the entries that must not be renamed over
// or read as files.
#include "engine/atomic_file.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dopplix {

namespace {

// How long a write waits for a FIFO's reader to turn up ("cat fifo &" may still be starting).
constexpr auto kFifoReaderWait = std::chrono::seconds(1);

bool WriteAll(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

mode_t ModeFor(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A reader that leaves a FIFO or pipe early must show up as EPIPE, not end the program with
// SIGPIPE; the signal is held back for this thread only and a pending one is taken away again.
bool WriteAllWithoutSigpipe(int fd, std::string_view data) {
    sigset_t pipeOnly, previous;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    const bool wasBlocked = sigismember(&previous, SIGPIPE) == 1;
    const bool ok = WriteAll(fd, data);
    const int writeErrno = errno;
    if (!ok && writeErrno == EPIPE && !wasBlocked) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeErrno;
    return ok;
}

bool WriteThrough(const std::string& path, std::string_view data, std::string& error) {
    // Without O_NONBLOCK the open of a FIFO nobody reads would never return; with it the open
    // fails with ENXIO, so it is tried again for a moment.
    const auto deadline = std::chrono::steady_clock::now() + kFifoReaderWait;
    int fd;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0) {
        if (errno == EINTR) continue;
        if (errno != ENXIO || std::chrono::steady_clock::now() >= deadline) {
            error = std::strerror(errno);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // What was opened is what gets written: a regular file put there meanwhile would be
    // overwritten in place, without truncation, so only a device or FIFO is taken.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        ::close(fd);
        error = kNotRegularFileReason;
        return false;
    }
    // The reader is there now; from here on a full pipe is waited out, not reported as EAGAIN.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    bool ok = WriteAllWithoutSigpipe(fd, data);
    if (!ok) error = std::strerror(errno);
    if (::close(fd) != 0 && ok && errno != EINTR) {
        ok = false;
        error = std::strerror(errno);
    }
    return ok;
}

// The kernel's protected-symlinks rule for a link met on the way to a file to be written: it is
// followed when it is the writer's own, when its folder is not both sticky and writable by all,
// or when the link's owner owns that folder. Anything else is a link another user planted in a
// shared folder such as /tmp, and following it would let them choose which file gets replaced.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    if (link.st_uid == ::geteuid()) return true;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return folder.st_uid == link.st_uid;
}

// `path` with every link on the way resolved as a write would follow it, by the rule above; the
// result names the entry that a rename replaces. False with the reason when a link may not be
// followed or does not resolve.
bool ResolveForWriting(const std::string& path, std::string& resolved, std::string& error) {
    std::string rest = path;
    std::string done;  // resolved so far: "" for the working folder's, or an absolute path
    if (!rest.empty() && rest.front() == '/') done.assign(1, '/');
    int links = 0;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        std::string name = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        if (name.empty() || name == ".") continue;
        const std::string folder = done.empty() ? "." : done;
        std::string next = done.empty() ? name : (done == "/" ? "/" + name : done + "/" + name);
        if (name == "..") {
            next = folder + "/..";
        }
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            done = next;
            continue;
        }
        struct stat folderSt;
        if (::stat(folder.c_str(), &folderSt) != 0) {
            error = std::strerror(errno);
            return false;
        }
        if (!MayFollow(st, folderSt)) {
            error = kForeignLinkReason;
            return false;
        }
        if (++links > 40) {
            error = std::strerror(ELOOP);
            return false;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        target.resize(static_cast<std::size_t>(n));
        if (!target.empty() && target.front() == '/') done.assign(1, '/');
        if (!rest.empty()) {
            target += '/';
            target += rest;
        }
        rest = std::move(target);
    }
    resolved = done.empty() ? "." : done;
    return true;
}

// Whether an existing entry may be replaced by the rename: a regular file, or a link, which the
// rename replaces itself rather than what it points to.
bool ReplaceableOrMissing(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data, std::string& error,
                         NonRegularTarget nonRegular) {
    std::string target;
    if (!ResolveForWriting(path, target, error)) return false;
    // Following links, as an open would: /dev/stdout leads through /proc to a pipe or terminal
    // that no path resolution can name.
    if (struct stat st; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            error = std::strerror(EISDIR);
            return false;
        }
        if (nonRegular == NonRegularTarget::WriteThrough && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))
            return WriteThrough(path, data, error);
        error = kNotRegularFileReason;
        return false;
    }
    std::string temp = target + ".XXXXXX";  // same folder, so the rename cannot cross file systems
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, data) && ::fchmod(fd, ModeFor(target)) == 0 && ::fsync(fd) == 0;
    if (!ok) error = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    // Looked at again just before the rename: whatever took the file's place meanwhile is kept.
    if (ok && !ReplaceableOrMissing(target)) {
        ok = false;
        error = kNotRegularFileReason;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself must reach the disk too, or a crash could bring back the old file.
    const int dirFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::string& error, int* errnoValue) {
    const auto fail = [&](int e, std::string reason) -> std::optional<std::string> {
        if (errnoValue) *errnoValue = e;
        error = std::move(reason);
        return std::nullopt;
    };
    if (errnoValue) *errnoValue = 0;
    // O_NONBLOCK: a FIFO's open would otherwise wait for a writer. Opening a device can act on
    // the hardware, so the kind is looked at first, and again on what was opened.
    const auto kindError = [&](mode_t mode) {
        return S_ISDIR(mode) ? fail(EISDIR, std::strerror(EISDIR)) : fail(EINVAL, std::string(kNotRegularFileReason));
    };
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail(errno, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return kindError(st.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(errno, std::strerror(errno));
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(e, std::strerror(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return kindError(st.st_mode);
    }
    std::string data;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return fail(e, std::strerror(e));
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

}  // namespace dopplix
