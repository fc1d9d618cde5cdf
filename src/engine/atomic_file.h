// Whole small files the program keeps (the settings file, result list files): replacing one so
// that a crash or a full disk leaves either the old file or the new one, never a truncated one,
// and reading one without ever waiting on something that is not a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dopplix {

// What a write does when the target exists but is no regular file. Renaming over it would turn
// a device or FIFO (/dev/null, a named pipe) into a plain file, so that never happens.
enum class NonRegularTarget {
    Refuse,        // fail with a reason; the entry stays as it was
    WriteThrough,  // a character device, FIFO or terminal is opened and written into directly
};

// Writes `data` to a temporary file beside `path`, syncs it and renames it over `path`. Through a
// symbolic link the link's target is replaced, but only where the kernel's protected-symlinks
// rule would let a plain write follow the link (the link is the writer's own, or its folder is not
// sticky and writable by all, or the link's owner owns the folder); otherwise nothing is written
// and `error` says why. A replaced file keeps its permissions, a new one gets those of any new
// file. An existing target that is no regular file (after following links)
// is handled as `nonRegular` says; a folder, socket or block device is always an error. A FIFO
// without a reader fails after a short wait instead of blocking. On failure `error` holds the
// reason and the old file is untouched.
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string& error,
                         NonRegularTarget nonRegular = NonRegularTarget::Refuse);

// The reason given for a target or source that is no regular file (a FIFO, device or socket).
inline constexpr std::string_view kNotRegularFileReason = "Not a regular file";
// The reason given for a link that another user put in a shared folder.
inline constexpr std::string_view kForeignLinkReason =
    "Symbolic link of another user in a shared folder, not followed";

// Reads the whole of a regular file (following links). It is opened without blocking and only a
// regular file is read: a FIFO, device, socket or folder counts as unreadable, so a named pipe
// cannot hang the caller. On failure returns nothing, with the reason in `error` and the errno in
// `errnoValue` (EISDIR for a folder, EINVAL for the other kinds that are no regular file).
std::optional<std::string> ReadRegularFile(const std::string& path, std::string& error, int* errnoValue = nullptr);

}  // namespace dopplix
