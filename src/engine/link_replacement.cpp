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
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/extended_attributes.h"
#include "engine/file_access.h"
#include "engine/file_writing.h"
#include "engine/no_follow_path.h"

namespace dopplix {

namespace {

std::atomic<int> gRenameFailure{0};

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

std::int64_t BytesOf(const struct stat& st) { return static_cast<std::int64_t>(st.st_blocks) * 512; }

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

// Whether the two open files have one owner, group, set of permission bits and set of extended
// attributes (access control lists and file capabilities among them): what one file made of
// both would have to keep for each. 1 or 0, or -1 with errno when they cannot be read.
int SameRights(int a, const struct stat& stA, int b, const struct stat& stB) {
    if (stA.st_uid != stB.st_uid || stA.st_gid != stB.st_gid || (stA.st_mode & 07777) != (stB.st_mode & 07777))
        return 0;
    std::vector<ExtendedAttribute> attributesA, attributesB;
    int error = ReadExtendedAttributes(a, attributesA);
    if (error == 0) error = ReadExtendedAttributes(b, attributesB);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return attributesA == attributesB ? 1 : 0;
}

// The same for the files as they are now.
int SameRightsNow(int a, int b) {
    struct stat stA, stB;
    if (::fstat(a, &stA) != 0 || ::fstat(b, &stB) != 0) return -1;
    return SameRights(a, stA, b, stB);
}

// Whether `copy` and `otherNames` are every name of the open copy: each other name looked up
// without following a link, and each directory entry counted once, however its path is spelt.
bool AllNamesGiven(const OpenedFile& copy, const std::vector<std::string>& otherNames) {
    if (copy.st.st_nlink <= 1) return true;
    using Entry = std::tuple<dev_t, ino_t, std::string>;
    std::set<Entry> entries;
    struct stat folder, st;
    if (::fstat(copy.folder.get(), &folder) != 0) return false;
    entries.emplace(folder.st_dev, folder.st_ino, copy.name);
    for (const std::string& path : otherNames) {
        if (!IsPlainAbsolutePath(path)) continue;
        auto [folderPath, name] = SplitPath(path);
        UniqueFd at;
        int error = 0;
        if (OpenFolderNoFollow(folderPath, false, at, error) != Lookup::Found || ::fstat(at.get(), &folder) != 0) continue;
        if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            !SameInode(st, copy.st))
            continue;
        entries.emplace(folder.st_dev, folder.st_ino, std::move(name));
    }
    return entries.size() >= copy.st.st_nlink;
}

bool NoCloneSupport(int error) { return error == EOPNOTSUPP || error == ENOTTY || error == EINVAL || error == ENOSYS; }

// The clone gets what the copy had: owner (where the process may give it), extended attributes,
// permission bits and times. The owner first, since a change of owner clears the set-user-ID
// bits and file capabilities; the attributes before the mode, since an access control list sets
// the group bits. Returns 0 or the errno of an attribute that could not be given.
int TakeOverAttributes(int fd, int copyFd, const struct stat& copy) {
    // Not allowed to give the owner: at least the group, where the process is one of its members;
    // failing that too, the clone stays the process's own.
    [[maybe_unused]] const bool given =
        ::fchown(fd, copy.st_uid, copy.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), copy.st_gid) == 0;
    std::vector<ExtendedAttribute> attributes;
    int error = ReadExtendedAttributes(copyFd, attributes);
    if (error == 0) error = WriteExtendedAttributes(fd, attributes);
    if (error != 0) return error;
    (void)::fchmod(fd, copy.st_mode & 07777);
    const struct timespec times[2] = {copy.st_atim, copy.st_mtim};
    (void)::futimens(fd, times);
    return 0;
}

// Both files opened and looked at, and what the act needs of them.
struct Sides {
    OpenedFile kept, copy;
    std::uint64_t keptSeen = 0, copySeen = 0;
};

// The act itself, once every check before it passed: a hard link or a clone under a temporary
// name in the copy's folder, looked at again, and renamed over the copy. The temporary name is
// gone again on every way out, also when a signal ends the program meanwhile.
LinkResult Act(Sides& s, LinkKind kind, bool withOtherNames) {
    const int folder = s.copy.folder.get();
    // Just before the rename: the copy's name still names the file compared, unchanged, and the
    // kept file is as it was compared.
    auto stillAsCompared = [&] {
        struct stat atName, copyAgain, keptAgain;
        return ::fstatat(folder, s.copy.name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
               SameInode(atName, s.copy.st) && ::fstat(s.copy.fd, &copyAgain) == 0 &&
               StampOf(copyAgain) == s.copySeen && ::fstat(s.kept.fd, &keptAgain) == 0 &&
               SameContentState(keptAgain, s.kept.st);
    };
    constexpr auto kRemoval = TemporaryFile::Removal::AlsoFromSignalHandler;
    int error = 0;
    if (kind == LinkKind::Hard) {
        TemporaryLink link(folder, kRemoval);
        error = link.make(s.kept.folder.get(), s.kept.name.c_str(), kLinkTemporaryPrefix);
        if (error == EXDEV) return Outcome(LinkOutcome::CrossDevice);
        if (error != 0) return Outcome(LinkOutcome::Failed, error);
        // The link was made by name: it must be the file compared, not one put there meanwhile.
        struct stat linked;
        if (::fstatat(folder, link.name().c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameContentState(linked, s.kept.st) || !stillAsCompared())
            return Outcome(LinkOutcome::Changed);
        // A chmod, chown or attribute set on either file since the comparison.
        const int same = SameRightsNow(s.kept.fd, s.copy.fd);
        if (same < 0) return Outcome(LinkOutcome::Failed, errno ? errno : EIO);
        if (same == 0) return Outcome(LinkOutcome::DifferentRights);
        error = gRenameFailure.load();
        if (error == 0) error = link.replace(s.copy.name);
    } else {
        TemporaryFile clone(folder, kLinkTemporaryPrefix, {}, kRemoval);
        if (!clone.valid()) return Outcome(LinkOutcome::Failed, clone.error());
        if (::ioctl(clone.fd(), FICLONE, s.kept.fd) != 0) {
            error = errno;
            if (error == EXDEV) return Outcome(LinkOutcome::CrossDevice);
            if (NoCloneSupport(error)) return Outcome(LinkOutcome::NoReflinkSupport);
            return Outcome(LinkOutcome::Failed, error);
        }
        if ((error = TakeOverAttributes(clone.fd(), s.copy.fd, s.copy.st)) != 0)
            return Outcome(LinkOutcome::AttributesNotCarried, error);
        // The copy's other names become names of the clone: it must have all that they share.
        if (withOtherNames) {
            const int same = SameRightsNow(clone.fd(), s.copy.fd);
            if (same < 0) return Outcome(LinkOutcome::Failed, errno ? errno : EIO);
            if (same == 0) return Outcome(LinkOutcome::AttributesNotCarried, EPERM);
        }
        if ((error = clone.sync()) != 0 || (error = clone.close()) != 0) return Outcome(LinkOutcome::Failed, error);
        if (!stillAsCompared()) return Outcome(LinkOutcome::Changed);
        error = gRenameFailure.load();
        if (error == 0) error = clone.replace(s.copy.name);
    }
    if (error != 0) return Outcome(LinkOutcome::Failed, error);
    // The new name must reach the disk, or a crash could bring the copy back.
    SyncFolder(folder);

    LinkResult result = Outcome(LinkOutcome::Replaced);
    struct stat after;
    if (::fstatat(folder, s.copy.name.c_str(), &after, AT_SYMLINK_NOFOLLOW) == 0) result.replacementStamp = StampOf(after);
    if (::fstat(s.copy.fd, &after) == 0) {
        // The copy's blocks are free once no name holds it; other names of it keep them.
        if (after.st_nlink == 0) result.bytesFreed = BytesOf(after);
        result.copyStampAfter = after.st_nlink == 0 ? 0 : StampOf(after);
    }
    return result;
}

}  // namespace

void SetLinkRenameFailureForTesting(int error) { gRenameFailure = error; }

LinkResult ReplaceByLink(const std::string& kept, std::uint64_t keptStamp, const std::string& copy,
                         std::uint64_t copyStamp, LinkKind kind, LinkMode mode,
                         const std::vector<std::string>& otherNames) {
    LinkResult result;
    Sides s;
    if (!OpenSide(kept, s.kept, result)) {
        result.side = LinkSide::Kept;
        return result;
    }
    if (!OpenSide(copy, s.copy, result)) return result;
    s.keptSeen = StampOf(s.kept.st);
    s.copySeen = StampOf(s.copy.st);
    auto outcome = [&](LinkOutcome o) {
        result.outcome = o;
        result.keptStampAfter = s.keptSeen;
        result.copyStampBefore = result.copyStampAfter = s.copySeen;
        result.copyDevice = static_cast<std::uint64_t>(s.copy.st.st_dev);
        result.copyInode = static_cast<std::uint64_t>(s.copy.st.st_ino);
        result.copyLinks = static_cast<std::uint64_t>(s.copy.st.st_nlink);
        result.copyBytes = BytesOf(s.copy.st);
        return result;
    };
    auto failed = [&](int error) {
        outcome(LinkOutcome::Failed);
        result.error = error;
        return result;
    };
    if (SameInode(s.kept.st, s.copy.st)) return outcome(LinkOutcome::AlreadyLinked);
    if ((keptStamp != 0 && keptStamp != s.keptSeen) || (copyStamp != 0 && copyStamp != s.copySeen))
        return outcome(LinkOutcome::Changed);
    if (s.kept.st.st_size != s.copy.st.st_size) return outcome(LinkOutcome::Different);
    if (kind == LinkKind::Hard) {
        // A hard link cannot cross file systems; a clone may, between subvolumes of one Btrfs, and
        // is left to the kernel to refuse.
        if (s.kept.st.st_dev != s.copy.st.st_dev) return outcome(LinkOutcome::CrossDevice);
        // A root's run may link anything: owner and mode must not change by it all the same.
        const int same = SameRights(s.kept.fd, s.kept.st, s.copy.fd, s.copy.st);
        if (same < 0) return failed(errno ? errno : EIO);
        if (same == 0) return outcome(LinkOutcome::DifferentRights);
    } else if (!AllNamesGiven(s.copy, otherNames)) {
        return outcome(LinkOutcome::OtherNames);
    }
    const int same = SameBytes(s.kept.fd, s.copy.fd);
    if (same < 0) return failed(errno ? errno : EIO);
    if (same == 0) return outcome(LinkOutcome::Different);
    // Whatever wrote to either file while it was read makes the comparison worthless.
    struct stat keptNow, copyNow;
    if (::fstat(s.kept.fd, &keptNow) != 0 || ::fstat(s.copy.fd, &copyNow) != 0) return failed(errno);
    if (StampOf(keptNow) != s.keptSeen || StampOf(copyNow) != s.copySeen) return outcome(LinkOutcome::Changed);

    if (mode == LinkMode::CheckOnly) {
        outcome(LinkOutcome::WouldReplace);
        if (copyNow.st_nlink == 1) result.bytesFreed = BytesOf(copyNow);
        return result;
    }

    const LinkResult acted = Act(s, kind, !otherNames.empty());
    outcome(acted.outcome);
    result.error = acted.error;
    result.bytesFreed = acted.bytesFreed;
    result.replacementStamp = acted.replacementStamp;
    if (acted.outcome == LinkOutcome::Replaced) result.copyStampAfter = acted.copyStampAfter;
    // A temporary link moved the kept file's change time, also when it went again unused: the
    // caller follows the stamp as the act left it, unless the content moved under the act.
    if (struct stat after; ::fstat(s.kept.fd, &after) == 0 && SameContentState(after, s.kept.st))
        result.keptStampAfter = StampOf(after);
    return result;
}

}  // namespace dopplix
