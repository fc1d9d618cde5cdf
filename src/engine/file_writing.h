// The one place that writes files: a write that takes everything or says why not, a temporary
// file beside its target, sync, rename with or without replacing, and the folder's sync; on top of
// these, replacing a whole small file the program keeps (the settings file, result list files) so
// that a crash or a full disk leaves either the old file or the new one, never a truncated one, and
// reading one without ever waiting on something that is not a file.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dopplix {

// Writes all of `size` bytes to `fd`, going on after a short or interrupted write. Returns 0, or
// the errno of the write that failed; a write that takes nothing at all counts as a full disk
// (ENOSPC), since asking again would never end.
int WriteAll(int fd, const void* data, std::size_t size);
inline int WriteAll(int fd, std::string_view data) { return WriteAll(fd, data.data(), data.size()); }

// fsync of a folder, so that a name made, renamed or removed in it survives a crash. `folder` may
// be a descriptor opened with O_PATH. Returns 0 or the errno.
int SyncFolder(int folder);
int SyncFolder(const std::string& folder);

// Renames `from` in the folder `fromFolder` to `to` in `toFolder` (descriptors, or AT_FDCWD for
// paths), replacing what is at `to`. Returns 0 or the errno.
int RenameReplacing(int fromFolder, const char* from, int toFolder, const char* to);
// The same, but whatever is at `to` stays and the result is EEXIST. Where the file system does not
// know the flag for that, a hard link under the new name, which cannot replace anything either,
// and the removal of the old name do the same. Returns 0 or the errno.
int RenameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to);

// A new file under a name no one else uses, in the folder of the file it is to become: the rename
// that gives it its name then cannot cross file systems. It is removed when it goes out of scope
// unless it was renamed, so that no failure leaves it behind.
class TemporaryFile {
public:
    // Whether a signal handler may remove the file (RemoveUnfinishedTemporaryFile) while it exists;
    // one such file at a time.
    enum class Removal { OnDestruction, AlsoFromSignalHandler };

    // Made in the folder at the descriptor `folder`, which must stay open as long as this file, or
    // in the folder at the path `folder`; named `prefix`, six random letters or digits, `suffix`.
    // Readable and writable by its owner alone (0600); a link is never followed. valid() is false
    // and error() says why when no file could be made.
    TemporaryFile(int folder, std::string_view prefix, std::string_view suffix = {},
                  Removal removal = Removal::OnDestruction);
    TemporaryFile(const std::string& folder, std::string_view prefix, std::string_view suffix = {});
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return fd_ >= 0; }
    int error() const { return error_; }
    int fd() const { return fd_; }
    int folder() const { return folder_; }
    const std::string& name() const { return name_; }

    int write(std::string_view data) { return WriteAll(fd_, data); }
    // fsync of the file. Returns 0 or the errno.
    int sync();
    // Closes the file; an error here means that what was written may not all have reached it.
    // Returns 0 or the errno.
    int close();
    // Gives the file the name `target` in its folder; from then on it is no longer removed.
    // Returns 0 or the errno. replace() puts it in place of what is there; publish() never does
    // and gives EEXIST when `target` is taken.
    int replace(const std::string& target);
    int publish(const std::string& target);

private:
    void create(std::string_view prefix, std::string_view suffix, Removal removal);
    int renamed(int error);

    int folder_ = -1;
    bool ownsFolder_ = false;
    int fd_ = -1;
    bool made_ = false;
    bool renamed_ = false;
    bool noted_ = false;
    int error_ = 0;
    std::string name_;
};

// A second name for the file `from` in `fromFolder`: a hard link under a name no one else uses in
// `toFolder`, named `prefix` and six random letters or digits, which `name` receives. The link
// itself never follows one: a symbolic link at `from` gets the new name, not what it points to.
// Returns 0 or the errno of the link that failed (EXDEV across file systems).
int LinkUnderTemporaryName(int fromFolder, const char* from, int toFolder, std::string_view prefix, std::string& name);

// Such a second name, removed again unless it is renamed: when it goes out of scope, and with
// Removal::AlsoFromSignalHandler also by RemoveUnfinishedTemporaryFile (one such name or file at a
// time), so that a program ended at once leaves no hidden name of another file behind.
class TemporaryLink {
public:
    // In the folder at the descriptor `folder`, which must stay open as long as this link.
    explicit TemporaryLink(int folder, TemporaryFile::Removal removal = TemporaryFile::Removal::OnDestruction)
        : folder_(folder), removal_(removal) {}
    ~TemporaryLink();
    TemporaryLink(const TemporaryLink&) = delete;
    TemporaryLink& operator=(const TemporaryLink&) = delete;

    // Links `from` in `fromFolder` under `prefix` and six random letters or digits. Returns 0 or
    // the errno (EXDEV across file systems).
    int make(int fromFolder, const char* from, std::string_view prefix);
    const std::string& name() const { return name_; }
    // Renames the link over `target` in its folder; from then on it is no longer removed.
    // Returns 0 or the errno.
    int replace(const std::string& target);

private:
    int folder_;
    TemporaryFile::Removal removal_;
    std::string name_;
    bool renamed_ = false;
    bool noted_ = false;
};

// The temporary names this program makes beside a file it writes or replaces: a clone or link
// that replaces a copy, and a file that the recovery restores.
inline constexpr std::string_view kLinkTemporaryPrefix = ".dopplix-link-";
inline constexpr std::string_view kRestoreTemporaryPrefix = ".dopplix-restore-";
inline constexpr std::string_view kRestoreTemporarySuffix = ".tmp";

// Whether `name` is one of those temporary names: left behind only by a run that was killed or
// cut short by a crash, and never a file of the user's.
bool IsOwnTemporaryName(std::string_view name);

// Removes the temporary file made with Removal::AlsoFromSignalHandler that is still under its
// temporary name, if any. Safe to call from a signal handler, so that a program ended at once
// leaves no half-written hidden file behind.
void RemoveUnfinishedTemporaryFile() noexcept;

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

// Whether the regular file at a cache file's place, open for reading at `fd`, is one that the
// cache may replace (one it wrote itself); false with the reason else.
using CacheFileCheck = std::function<bool(int fd, std::string& reason)>;

// The same for a file that only spares work, which its reader checks whole (a checksum over all
// of it) and rebuilds when damaged: `pieces` are written one after the other, and neither the
// file nor the rename is synced, so that the writer never waits for the disk (a sync can wait for
// everything else the file system has to write). Other processes see the old file or the new one
// whole; after a crash it may be either, or cut short or damaged, which its reader finds out.
// A cache is its user's alone and replaces nothing else: the file is made 0600 whatever the
// umask, missing folders 0700; a link at its place is never followed (links on the way are, as
// by WriteFileAtomically, and nothing is made through one that may not be); an existing file is
// replaced only when it is a regular file that `mayReplace` accepts, as it is just before the
// rename.
bool WriteCacheFileAtomically(const std::string& path, std::span<const std::string_view> pieces, std::string& error,
                              const CacheFileCheck& mayReplace);

// The reason given for a target or source that is no regular file (a FIFO, device or socket).
inline constexpr std::string_view kNotRegularFileReason = "Not a regular file";
// The reason given for a link that another user put in a shared folder.
inline constexpr std::string_view kForeignLinkReason =
    "Symbolic link of another user in a shared folder, not followed";

// The reason given for a link at the place of a file that is never written through one.
inline constexpr std::string_view kLinkAtTargetReason = "Symbolic link, not followed";

// Reads the whole of a regular file (following links). It is opened without blocking and only a
// regular file is read: a FIFO, device, socket or folder counts as unreadable, so a named pipe
// cannot hang the caller. On failure returns nothing, with the reason in `error` and the errno in
// `errnoValue` (EISDIR for a folder, EINVAL for the other kinds that are no regular file).
std::optional<std::string> ReadRegularFile(const std::string& path, std::string& error, int* errnoValue = nullptr);

}  // namespace dopplix
