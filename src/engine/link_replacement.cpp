// The safe replacement of one copy by a hard link or a clone of the file it copies.
#include "engine/link_replacement.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/file_access.h"
#include "engine/file_writing.h"
#include "engine/no_follow_path.h"

namespace dopplix {

namespace {

std::atomic<int> gRenameFailure{0};

// The temporary names start with a dot, so that a file manager looking meanwhile hides them.
constexpr std::string_view kTemporaryPrefix = ".dopplix-link-";

std::int64_t Nanoseconds(const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::uint64_t StampOf(const struct stat& st) {
    return FileStampOf(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                       static_cast<std::int64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The content and the identity of a file, without its change time: a hard link to the kept file
// changes that time (the link count is part of the inode) and nothing else.
bool SameContentState(const struct stat& a, const struct stat& b) {
    return SameInode(a, b) && a.st_size == b.st_size && Nanoseconds(a.st_mtim) == Nanoseconds(b.st_mtim);
}

LinkResult Outcome(LinkOutcome outcome, int error = 0) {
    LinkResult result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

// One side of the act: the folder, the name in it and the file opened for reading.
struct OpenedFile {
    UniqueFd folder;
    std::string name;
    int fd = -1;
    struct stat st {};
    ~OpenedFile() { CloseFile(fd); }
};

// Opens `path` for reading without following a link anywhere on it. Nothing (and `result` set)
// when it is no regular file there now or cannot be opened.
bool OpenSide(const std::string& path, OpenedFile& side, LinkResult& result) {
    if (!IsPlainAbsolutePath(path)) {
        result = Outcome(LinkOutcome::Failed, EINVAL);
        return false;
    }
    auto [folder, name] = SplitPath(path);
    int error = 0;
    switch (OpenFolderNoFollow(folder, false, side.folder, error)) {
        case Lookup::Found: break;
        case Lookup::Missing:
        case Lookup::NotAFolder: result = Outcome(LinkOutcome::Changed); return false;
        case Lookup::LinkOnTheWay: result = Outcome(LinkOutcome::Failed, ELOOP); return false;
        case Lookup::Failed: result = Outcome(LinkOutcome::Failed, error); return false;
    }
    side.name = std::move(name);
    side.fd = OpenForReadingAt(side.folder.get(), side.name.c_str(), path);
    if (side.fd < 0) {
        const int openError = errno;
        struct stat st;
        if (::fstatat(side.folder.get(), side.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            // Gone, or something else in its place: a link there is the caller's file no longer.
            result = Outcome(LinkOutcome::Changed);
        } else {
            result = Outcome(LinkOutcome::Failed, openError ? openError : EACCES);
        }
        return false;
    }
    if (::fstat(side.fd, &side.st) != 0) {
        result = Outcome(LinkOutcome::Failed, errno);
        return false;
    }
    return true;
}

// Whether the two open files hold the same bytes. -1 with errno on a read error.
int SameBytes(int a, int b) {
    std::vector<char> bufferA(kReadBufferSize), bufferB(kReadBufferSize);
    for (std::int64_t offset = 0;; offset += static_cast<std::int64_t>(kReadBufferSize)) {
        const std::int64_t na = PreadFull(a, bufferA.data(), bufferA.size(), offset);
        const std::int64_t nb = PreadFull(b, bufferB.data(), bufferB.size(), offset);
        if (na < 0 || nb < 0) return -1;
        if (na != nb || std::memcmp(bufferA.data(), bufferB.data(), static_cast<std::size_t>(na)) != 0) return 0;
        if (na < static_cast<std::int64_t>(kReadBufferSize)) return 1;
    }
}

// A hard link of the kept file under a temporary name in the copy's folder, removed again unless
// it was renamed over the copy.
class TemporaryLink {
public:
    explicit TemporaryLink(int folder) : folder_(folder) {}
    ~TemporaryLink() {
        if (!name_.empty() && !renamed_) ::unlinkat(folder_, name_.c_str(), 0);
    }
    TemporaryLink(const TemporaryLink&) = delete;
    TemporaryLink& operator=(const TemporaryLink&) = delete;
    int make(int fromFolder, const std::string& from) {
        return LinkUnderTemporaryName(fromFolder, from.c_str(), folder_, kTemporaryPrefix, name_);
    }
    const std::string& name() const { return name_; }
    int replace(const std::string& target) {
        const int error = RenameReplacing(folder_, name_.c_str(), folder_, target.c_str());
        renamed_ = error == 0;
        return error;
    }

private:
    int folder_;
    std::string name_;
    bool renamed_ = false;
};

bool NoCloneSupport(int error) { return error == EOPNOTSUPP || error == ENOTTY || error == EINVAL || error == ENOSYS; }

// The clone gets what the copy had: owner (where the process may give it), permission bits and
// times. The owner first, since a change of owner clears the set-user-ID bits.
void TakeOverAttributes(int fd, const struct stat& copy) {
    // Not allowed to give the owner: at least the group, where the process is one of its members;
    // failing that too, the clone stays the process's own.
    [[maybe_unused]] const bool given =
        ::fchown(fd, copy.st_uid, copy.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), copy.st_gid) == 0;
    (void)::fchmod(fd, copy.st_mode & 07777);
    const struct timespec times[2] = {copy.st_atim, copy.st_mtim};
    (void)::futimens(fd, times);
}

}  // namespace

void SetLinkRenameFailureForTesting(int error) { gRenameFailure = error; }

LinkResult ReplaceByLink(const std::string& kept, std::uint64_t keptStamp, const std::string& copy,
                         std::uint64_t copyStamp, LinkKind kind, LinkMode mode) {
    LinkResult result;
    OpenedFile keptSide, copySide;
    if (!OpenSide(kept, keptSide, result) || !OpenSide(copy, copySide, result)) return result;
    const std::uint64_t keptSeen = StampOf(keptSide.st), copySeen = StampOf(copySide.st);
    result.keptStampAfter = keptSeen;
    result.copyStampBefore = result.copyStampAfter = copySeen;
    if (SameInode(keptSide.st, copySide.st)) {
        result.outcome = LinkOutcome::AlreadyLinked;
        return result;
    }
    if ((keptStamp != 0 && keptStamp != keptSeen) || (copyStamp != 0 && copyStamp != copySeen)) {
        result.outcome = LinkOutcome::Changed;
        return result;
    }
    if (keptSide.st.st_size != copySide.st.st_size) {
        result.outcome = LinkOutcome::Different;
        return result;
    }
    // A hard link cannot cross file systems; a clone may, between subvolumes of one Btrfs, and
    // is left to the kernel to refuse.
    if (kind == LinkKind::Hard && keptSide.st.st_dev != copySide.st.st_dev) {
        result.outcome = LinkOutcome::CrossDevice;
        return result;
    }
    const int same = SameBytes(keptSide.fd, copySide.fd);
    if (same < 0) return Outcome(LinkOutcome::Failed, errno ? errno : EIO);
    if (same == 0) {
        result.outcome = LinkOutcome::Different;
        return result;
    }
    // Whatever wrote to either file while it was read makes the comparison worthless.
    struct stat keptNow, copyNow;
    if (::fstat(keptSide.fd, &keptNow) != 0 || ::fstat(copySide.fd, &copyNow) != 0)
        return Outcome(LinkOutcome::Failed, errno);
    if (StampOf(keptNow) != keptSeen || StampOf(copyNow) != copySeen) {
        result.outcome = LinkOutcome::Changed;
        return result;
    }

    if (mode == LinkMode::CheckOnly) {
        result.outcome = LinkOutcome::WouldReplace;
        if (copyNow.st_nlink == 1) result.bytesFreed = static_cast<std::int64_t>(copyNow.st_blocks) * 512;
        return result;
    }

    const int folder = copySide.folder.get();
    // Just before the rename: the copy's name still names the file compared, unchanged, and the
    // kept file is as it was compared.
    auto stillAsCompared = [&] {
        struct stat atName, copyAgain, keptAgain;
        return ::fstatat(folder, copySide.name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
               SameInode(atName, copySide.st) && ::fstat(copySide.fd, &copyAgain) == 0 &&
               StampOf(copyAgain) == copySeen && ::fstat(keptSide.fd, &keptAgain) == 0 &&
               SameContentState(keptAgain, keptSide.st);
    };
    auto renameFailure = [] { return gRenameFailure.load(); };

    int error = 0;
    if (kind == LinkKind::Hard) {
        TemporaryLink link(folder);
        error = link.make(keptSide.folder.get(), keptSide.name);
        if (error == EXDEV) return Outcome(LinkOutcome::CrossDevice);
        if (error != 0) return Outcome(LinkOutcome::Failed, error);
        // The link was made by name: it must be the file compared, not one put there meanwhile.
        struct stat linked;
        if (::fstatat(folder, link.name().c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameContentState(linked, keptSide.st) || !stillAsCompared()) {
            result.outcome = LinkOutcome::Changed;
            return result;
        }
        error = renameFailure();
        if (error == 0) error = link.replace(copySide.name);
    } else {
        TemporaryFile clone(folder, kTemporaryPrefix);
        if (!clone.valid()) return Outcome(LinkOutcome::Failed, clone.error());
        if (::ioctl(clone.fd(), FICLONE, keptSide.fd) != 0) {
            error = errno;
            if (error == EXDEV) return Outcome(LinkOutcome::CrossDevice);
            if (NoCloneSupport(error)) return Outcome(LinkOutcome::NoReflinkSupport);
            return Outcome(LinkOutcome::Failed, error);
        }
        TakeOverAttributes(clone.fd(), copySide.st);
        if ((error = clone.sync()) != 0 || (error = clone.close()) != 0) return Outcome(LinkOutcome::Failed, error);
        if (!stillAsCompared()) {
            result.outcome = LinkOutcome::Changed;
            return result;
        }
        error = renameFailure();
        if (error == 0) error = clone.replace(copySide.name);
    }
    if (error != 0) return Outcome(LinkOutcome::Failed, error);
    // The new name must reach the disk, or a crash could bring the copy back.
    SyncFolder(folder);

    result.outcome = LinkOutcome::Replaced;
    struct stat after;
    if (::fstat(keptSide.fd, &after) == 0) result.keptStampAfter = StampOf(after);
    if (::fstat(copySide.fd, &after) == 0) {
        // The copy's blocks are free once no name holds it; other names of it keep them.
        if (after.st_nlink == 0) result.bytesFreed = static_cast<std::int64_t>(after.st_blocks) * 512;
        result.copyStampAfter = after.st_nlink == 0 ? 0 : StampOf(after);
    }
    return result;
}

}  // namespace dopplix
