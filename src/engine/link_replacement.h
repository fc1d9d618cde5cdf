// Replacing a copy by a hard link to, or a copy-on-write clone of, the file it is a copy of, so
// that its space is freed and its path stays: looked at and compared byte by byte just before,
// made under a temporary name beside the copy and renamed over it, so that the path holds one of
// the two equal contents at every moment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dopplix {

enum class LinkKind {
    // A second name of the kept file: the path takes its times, and so it is made only where the
    // copy has the kept file's owner, group, mode and extended attributes already.
    Hard,
    // A clone sharing the kept file's blocks (ioctl FICLONE): keeps the copy's owner, mode, times
    // and extended attributes.
    Reflink,
};

enum class LinkOutcome {
    Replaced,          // the path holds the link or clone now
    AlreadyLinked,     // the copy is a name of the kept file already: left as it is
    Changed,           // either file is gone, no regular file, or not as the caller or the comparison saw it
    Different,         // the contents differ
    CrossDevice,       // the two lie on different file systems
    NoReflinkSupport,  // the copy's file system cannot clone
    // Hard: the copy's owner, group, permission bits or extended attributes (ACLs among them)
    // are not the kept file's, and one file has one set of them.
    DifferentRights,
    // Reflink: the copy has names that the caller did not hand over; a clone under some of them
    // would split one file into two.
    OtherNames,
    // Reflink: an extended attribute of the copy, or its owner where several names share it,
    // could not be given to the clone (`error` says why).
    AttributesNotCarried,
    Failed,            // `error` says why; nothing changed
    WouldReplace,      // LinkMode::CheckOnly: every check passed, nothing was made
};

enum class LinkMode {
    Act,
    // Every look and the comparison, but nothing made: what a dry run reports. Whether the copy's
    // file system can clone shows only when a clone is made.
    CheckOnly,
};

// Which of the two files an outcome is about, where it is one of them.
enum class LinkSide { Copy, Kept };

struct LinkResult {
    LinkOutcome outcome = LinkOutcome::Failed;
    int error = 0;                // the errno of a failure (ELOOP: a symbolic link on the way)
    LinkSide side = LinkSide::Copy;  // whose path holds the link of an ELOOP
    std::int64_t bytesFreed = 0;  // the blocks of the copy that no name holds any longer (or would not)
    // The stamps (FileStampOf) as the act left them, for a caller that acts on the same files
    // again: linking changes the kept file's change time, and removing a name that of the other
    // names of the copy. 0 where the file is gone.
    std::uint64_t keptStampAfter = 0;
    std::uint64_t copyStampBefore = 0;
    std::uint64_t copyStampAfter = 0;
    // The stamp of what the copy's path holds after a replacement (the clone, or the kept file).
    std::uint64_t replacementStamp = 0;
    // The copy as it was looked at: its identity, its names and the bytes its blocks take, for a
    // caller that counts what replacing all of its names frees.
    std::uint64_t copyDevice = 0;
    std::uint64_t copyInode = 0;
    std::uint64_t copyLinks = 0;
    std::int64_t copyBytes = 0;
};

// Replaces the file at `copy` by a link or clone of the file at `kept`. Both are plain absolute
// paths, looked up folder by folder without following a link; `keptStamp` and `copyStamp` are the
// stamps the caller saw (FileStampOf), or 0 when it saw none. Nothing changes unless both are
// regular files as the caller saw them and equal byte for byte, and neither changed meanwhile.
// A clone keeps the copy's permission bits, times and extended attributes, and its owner where
// the process may give it.
// `otherNames` (Reflink) are the copy's further names that the caller replaces by names of the
// clone afterwards: a clone is made only when they and `copy` are all of the copy's names.
LinkResult ReplaceByLink(const std::string& kept, std::uint64_t keptStamp, const std::string& copy,
                         std::uint64_t copyStamp, LinkKind kind, LinkMode mode = LinkMode::Act,
                         const std::vector<std::string>& otherNames = {});

// Tests: the rename over the copy fails with `error` (0: it does not).
void SetLinkRenameFailureForTesting(int error);

}  // namespace dopplix
