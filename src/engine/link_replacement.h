// Replacing a copy by a hard link to, or a copy-on-write clone of, the file it is a copy of, so
// that its space is freed and its path stays: looked at and compared byte by byte just before,
// made under a temporary name beside the copy and renamed over it, so that the path holds one of
// the two equal contents at every moment.
#pragma once

#include <cstdint>
#include <string>

namespace dopplix {

enum class LinkKind {
    Hard,     // a second name of the kept file: the path takes its owner, mode and times
    Reflink,  // a clone sharing the kept file's blocks (ioctl FICLONE): keeps the copy's mode and times
};

enum class LinkOutcome {
    Replaced,          // the path holds the link or clone now
    AlreadyLinked,     // the copy is a name of the kept file already: left as it is
    Changed,           // either file is gone, no regular file, or not as the caller or the comparison saw it
    Different,         // the contents differ
    CrossDevice,       // the two lie on different file systems
    NoReflinkSupport,  // the copy's file system cannot clone
    Failed,            // `error` says why; nothing changed
    WouldReplace,      // LinkMode::CheckOnly: every check passed, nothing was made
};

enum class LinkMode {
    Act,
    // Every look and the comparison, but nothing made: what a dry run reports. Whether the copy's
    // file system can clone shows only when a clone is made.
    CheckOnly,
};

struct LinkResult {
    LinkOutcome outcome = LinkOutcome::Failed;
    int error = 0;                // the errno of a failure (ELOOP: a symbolic link on the way)
    std::int64_t bytesFreed = 0;  // the blocks of the copy that no name holds any longer (or would not)
    // The stamps (FileStampOf) as the act left them, for a caller that acts on the same files
    // again: linking changes the kept file's change time, and removing a name that of the other
    // names of the copy. 0 where the file is gone.
    std::uint64_t keptStampAfter = 0;
    std::uint64_t copyStampBefore = 0;
    std::uint64_t copyStampAfter = 0;
};

// Replaces the file at `copy` by a link or clone of the file at `kept`. Both are plain absolute
// paths, looked up folder by folder without following a link; `keptStamp` and `copyStamp` are the
// stamps the caller saw (FileStampOf), or 0 when it saw none. Nothing changes unless both are
// regular files as the caller saw them and equal byte for byte, and neither changed meanwhile.
// A clone keeps the copy's permission bits and times, and its owner where the process may give it.
LinkResult ReplaceByLink(const std::string& kept, std::uint64_t keptStamp, const std::string& copy,
                         std::uint64_t copyStamp, LinkKind kind, LinkMode mode = LinkMode::Act);

// Tests: the rename over the copy fails with `error` (0: it does not).
void SetLinkRenameFailureForTesting(int error);

}  // namespace dopplix
