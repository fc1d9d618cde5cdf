// Whole writes, temporary files, fsync, renames and the folder's fsync; the replacing write of a
// small file on top of them, and the entries that must not be renamed over or read as files.
#include "engine/file_writing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "engine/no_follow_path.h"

namespace dopplix {

namespace {

// How long a write waits for a FIFO's reader to turn up ("cat fifo &" may still be starting).
constexpr auto kFifoReaderWait = std::chrono::seconds(1);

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
// Returns 0 or the errno.
int WriteAllWithoutSigpipe(int fd, std::string_view data) {
    sigset_t pipeOnly, previous;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    const bool wasBlocked = sigismember(&previous, SIGPIPE) == 1;
    const int writeErrno = WriteAll(fd, data);
    if (writeErrno == EPIPE && !wasBlocked) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return writeErrno;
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
    const int writeErrno = WriteAllWithoutSigpipe(fd, data);
    bool ok = writeErrno == 0;
    if (!ok) error = std::strerror(writeErrno);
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

// The folder `folder`, opened (O_PATH) at the place a write reaches it by the rule above, with
// the folders that are missing made on the way for the writer alone (0700). Once the links are
// resolved, the walk follows none: a link put on the way meanwhile makes it fail instead of
// leading it, and nothing is made through one. An invalid descriptor with the reason else.
UniqueFd OpenOwnFolderCreating(const std::string& folder, std::string& error) {
    std::string resolved;
    if (!ResolveForWriting(folder, resolved, error)) return UniqueFd();
    // With every link resolved, ".." is the folder the text names.
    std::error_code ec;
    std::string plain = std::filesystem::absolute(resolved, ec).lexically_normal().string();
    if (ec) {
        error = ec.message();
        return UniqueFd();
    }
    while (!plain.empty() && plain.back() == '/') plain.pop_back();
    UniqueFd out;
    int failure = 0;
    switch (OpenFolderNoFollow(plain, true, out, failure, 0700)) {
        case Lookup::Found: return out;
        case Lookup::LinkOnTheWay: error = kLinkAtTargetReason; break;
        default: error = std::strerror(failure); break;
    }
    return UniqueFd();
}

// Whether an existing entry may be replaced by the rename: a regular file, or a link, which the
// rename replaces itself rather than what it points to.
bool ReplaceableOrMissing(int folder, const std::string& name) {
    struct stat st;
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

// The temporary file a signal handler may remove: plain storage, published by the flag only once
// it is complete. One at a time.
volatile std::sig_atomic_t gUnfinishedSet = 0;
int gUnfinishedFolder = -1;
char gUnfinishedName[NAME_MAX + 1];

// Notes `name` in `folder` for the signal handler. Signals must be blocked: one that came between
// the making of the entry and this would leave it behind. False when the name does not fit.
bool NoteUnfinished(int folder, const std::string& name) {
    if (name.size() >= sizeof gUnfinishedName) return false;
    gUnfinishedFolder = folder;
    std::memcpy(gUnfinishedName, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gUnfinishedSet = 1;
    return true;
}

void ForgetUnfinished() {
    gUnfinishedSet = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Holds every signal back for its life, and lets them through again when it goes.
class SignalsHeld {
public:
    explicit SignalsHeld(bool hold) : held_(hold) {
        if (!held_) return;
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() {
        if (held_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    bool held_;
    sigset_t previous_;
};

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// `text` starts with `prefix` and six letters or digits follow, then `suffix` and nothing more.
bool IsTemporaryName(std::string_view text, std::string_view prefix, std::string_view suffix) {
    if (text.size() != prefix.size() + 6 + suffix.size() || !text.starts_with(prefix) || !text.ends_with(suffix))
        return false;
    const std::string_view token = text.substr(prefix.size(), 6);
    return std::all_of(token.begin(), token.end(), IsLetterOrDigit);
}

// Six letters or digits, as mkstemp would choose them.
std::string RandomToken(std::mt19937_64& random) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t bits = random();
    std::string token(6, '\0');
    for (char& c : token) {
        c = kChars[bits % 62];
        bits /= 62;
    }
    return token;
}

}  // namespace

int WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

namespace {
int SyncOpenedFolder(int fd) {
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}
}  // namespace

// A descriptor opened with O_PATH cannot be synced itself: the folder is opened again through it.
int SyncFolder(int folder) { return SyncOpenedFolder(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

int SyncFolder(const std::string& folder) {
    return SyncOpenedFolder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

int RenameReplacing(int fromFolder, const char* from, int toFolder, const char* to) {
    return ::renameat(fromFolder, from, toFolder, to) == 0 ? 0 : errno;
}

int RenameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0) return errno;
    ::unlinkat(fromFolder, from, 0);
    return 0;
}

TemporaryFile::TemporaryFile(int folder, std::string_view prefix, std::string_view suffix, Removal removal)
    : folder_(folder) {
    create(prefix, suffix, removal);
}

TemporaryFile::TemporaryFile(const std::string& folder, std::string_view prefix, std::string_view suffix)
    : folder_(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), ownsFolder_(true) {
    if (folder_ < 0) {
        error_ = errno;
        return;
    }
    create(prefix, suffix, Removal::OnDestruction);
}

void TemporaryFile::create(std::string_view prefix, std::string_view suffix, Removal removal) {
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    // A signal that ends the program between making the file and noting it down would leave it
    // behind: signals wait until it is noted.
    const bool noted = removal == Removal::AlsoFromSignalHandler;
    const SignalsHeld held(noted);
    error_ = EEXIST;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        name_.assign(prefix).append(RandomToken(random)).append(suffix);
        fd_ = ::openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) error_ = errno;
        if (fd_ < 0 && error_ != EEXIST && error_ != EINTR) break;
    }
    if (fd_ >= 0) {
        error_ = 0;
        made_ = true;
        noted_ = noted && NoteUnfinished(folder_, name_);
    }
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (made_ && !renamed_) ::unlinkat(folder_, name_.c_str(), 0);
    if (noted_) ForgetUnfinished();
    if (ownsFolder_ && folder_ >= 0) ::close(folder_);
}

int TemporaryFile::sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

int TemporaryFile::close() {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return EBADF;
    return ::close(fd) == 0 ? 0 : errno;
}

int TemporaryFile::renamed(int error) {
    if (error != 0) return error;
    renamed_ = true;
    if (noted_) ForgetUnfinished();
    noted_ = false;
    return 0;
}

int TemporaryFile::replace(const std::string& target) {
    if (!made_) return error_;
    return renamed(RenameReplacing(folder_, name_.c_str(), folder_, target.c_str()));
}

int TemporaryFile::publish(const std::string& target) {
    if (!made_) return error_;
    return renamed(RenameWithoutReplacing(folder_, name_.c_str(), folder_, target.c_str()));
}

int LinkUnderTemporaryName(int fromFolder, const char* from, int toFolder, std::string_view prefix, std::string& name) {
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        name.assign(prefix).append(RandomToken(random));
        error = ::linkat(fromFolder, from, toFolder, name.c_str(), 0) == 0 ? 0 : errno;
    }
    if (error != 0) name.clear();
    return error;
}

TemporaryLink::~TemporaryLink() {
    if (!name_.empty() && !renamed_) ::unlinkat(folder_, name_.c_str(), 0);
    if (noted_) ForgetUnfinished();
}

int TemporaryLink::make(int fromFolder, const char* from, std::string_view prefix) {
    const bool noted = removal_ == TemporaryFile::Removal::AlsoFromSignalHandler;
    const SignalsHeld held(noted);
    const int error = LinkUnderTemporaryName(fromFolder, from, folder_, prefix, name_);
    if (error == 0) noted_ = noted && NoteUnfinished(folder_, name_);
    return error;
}

int TemporaryLink::replace(const std::string& target) {
    if (name_.empty()) return EINVAL;
    const int error = RenameReplacing(folder_, name_.c_str(), folder_, target.c_str());
    if (error != 0) return error;
    renamed_ = true;
    if (noted_) ForgetUnfinished();
    noted_ = false;
    return 0;
}

bool IsOwnTemporaryName(std::string_view name) {
    return IsTemporaryName(name, kLinkTemporaryPrefix, {}) ||
           IsTemporaryName(name, kRestoreTemporaryPrefix, kRestoreTemporarySuffix);
}

void RemoveUnfinishedTemporaryFile() noexcept {
    if (!gUnfinishedSet) return;
    gUnfinishedSet = 0;
    ::unlinkat(gUnfinishedFolder, gUnfinishedName, 0);
}

namespace {

// The replacing write of `pieces`, one after the other; `durable`: the file and the rename are
// synced before it returns.
bool ReplaceWhole(const std::string& path, std::span<const std::string_view> pieces, std::string& error,
                  NonRegularTarget nonRegular, bool durable) {
    std::string target;
    if (!ResolveForWriting(path, target, error)) return false;
    // Following links, as an open would: /dev/stdout leads through /proc to a pipe or terminal
    // that no path resolution can name.
    if (struct stat st; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            error = std::strerror(EISDIR);
            return false;
        }
        if (nonRegular == NonRegularTarget::WriteThrough && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
            std::string data;
            for (std::string_view piece : pieces) data += piece;
            return WriteThrough(path, data, error);
        }
        error = kNotRegularFileReason;
        return false;
    }
    // In the target's folder, so that the rename cannot cross file systems.
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    TemporaryFile temp(FolderOf(target), name + ".");
    if (!temp.valid()) {
        error = std::strerror(temp.error());
        return false;
    }
    int failure = 0;
    for (std::size_t i = 0; i < pieces.size() && failure == 0; ++i) failure = temp.write(pieces[i]);
    if (failure == 0 && ::fchmod(temp.fd(), ModeFor(target)) != 0) failure = errno;
    if (failure == 0 && durable) failure = temp.sync();
    if (const int closeFailure = temp.close(); failure == 0) failure = closeFailure;
    // Looked at again just before the rename: whatever took the file's place meanwhile is kept.
    if (failure == 0 && !ReplaceableOrMissing(temp.folder(), name)) {
        error = kNotRegularFileReason;
        return false;
    }
    if (failure == 0) failure = temp.replace(name);
    if (failure != 0) {
        error = std::strerror(failure);
        return false;
    }
    // The rename itself must reach the disk too, or a crash could bring back the old file.
    if (durable) SyncFolder(temp.folder());
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data, std::string& error,
                         NonRegularTarget nonRegular) {
    const std::string_view pieces[] = {data};
    return ReplaceWhole(path, pieces, error, nonRegular, true);
}

namespace {

// Whether the entry `name` in `folder` may be replaced by a cache file: nothing there, or a regular
// file (never a link) that `mayReplace` takes for one of its kind. False with the reason else.
bool CacheTargetReplaceable(int folder, const std::string& name, const CacheFileCheck& mayReplace,
                            std::string& error) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        error = std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        error = kLinkAtTargetReason;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? std::string(std::strerror(EISDIR)) : std::string(kNotRegularFileReason);
        return false;
    }
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? std::string(kLinkAtTargetReason) : std::string(std::strerror(errno));
        return false;
    }
    const bool replaceable = mayReplace(fd, error);
    ::close(fd);
    return replaceable;
}

}  // namespace

bool WriteCacheFileAtomically(const std::string& path, std::span<const std::string_view> pieces, std::string& error,
                              const CacheFileCheck& mayReplace) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        error = std::strerror(EISDIR);
        return false;
    }
    const UniqueFd folderFd = OpenOwnFolderCreating(FolderOf(path), error);
    if (!folderFd) return false;
    const int folder = folderFd.get();
    if (!CacheTargetReplaceable(folder, name, mayReplace, error)) return false;
    // Made 0600 and left so: a cache is its user's alone whatever the umask, and a file that others
    // could write would be one its reader cannot trust.
    TemporaryFile temp(folder, name + ".");
    if (!temp.valid()) {
        error = std::strerror(temp.error());
        return false;
    }
    int failure = 0;
    for (std::size_t i = 0; i < pieces.size() && failure == 0; ++i) failure = temp.write(pieces[i]);
    if (const int closeFailure = temp.close(); failure == 0) failure = closeFailure;
    if (failure != 0) {
        error = std::strerror(failure);
        return false;
    }
    // Looked at again just before the rename: whatever took the old file's place meanwhile is kept.
    if (!CacheTargetReplaceable(folder, name, mayReplace, error)) return false;
    if ((failure = temp.replace(name)) != 0) {
        error = std::strerror(failure);
        return false;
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
