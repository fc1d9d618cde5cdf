// Reading files for comparison: regular files only, never through a symbolic link.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace dopplix {

// Opens a regular file read-only and returns its descriptor, or -1 when it cannot be opened
// (missing, no permission, a link, a directory, a device, a FIFO: none of these may be read
// as a file's content; a FIFO would block and a link would let a file match itself). Out of
// descriptors, it waits for one and throws when none comes back (OpenRetrying).
int OpenForReading(const std::string& path);
void CloseFile(int fd);
// Opens a folder as a path walk reaches it (links on the way followed), for use as the base of
// *at calls only (O_PATH); a path of any length. -1 with errno set when it cannot be reached.
int OpenDirectoryByParts(const std::string& path);
// The same for `name` in the open folder `folderFd`; `path` is the whole path (for the test hook).
// OpenForReading, FileSize, FileSizeAndStamp and CheckStillSame take paths of any length: one
// longer than the system takes in one call is walked to in pieces.
int OpenForReadingAt(int folderFd, const char* name, const std::string& path);
// Whether a test hook is set at all: callers that open by folder build the whole path only then.
bool OpenFailureHookSet();

// Reads until `size` bytes are in or the file ends. Returns the count, or -1 on a read error.
std::int64_t ReadFull(int fd, void* buffer, std::size_t size);
// The same at an offset, leaving the file position alone.
std::int64_t PreadFull(int fd, void* buffer, std::size_t size, std::int64_t offset);
// The same, but only from memory: true when all `size` bytes were in the page cache and are in
// `buffer` now; false (at once, without waiting for the disk) otherwise, also at the file's end.
bool PreadCached(int fd, void* buffer, std::size_t size, std::int64_t offset);
// Asks the system to start reading the range from disk, so that reads of several files overlap.
void Prefetch(int fd, std::int64_t offset, std::int64_t size);

// Size lookup of a path without opening it: a regular file's size, 0 for a directory or any
// other entry (as a directory listing reports them), -1 when nothing is found. `error`, when
// given, receives the system's reason for a -1.
std::int64_t FileSize(const std::string& path, int* error = nullptr);

// What a run saw of a file (device, inode, size, modification and change time), folded into one
// number. A file whose stamp differs later is no longer the file that was compared: the change
// time catches a rewrite whose old modification time was set back, which no user can do to it.
// 0 stands for "nothing seen": such a file is only required to be a regular file still.
// `check`, when given, receives 64 more bits of the same fields: the stamp and its check together
// tell two files apart as surely as a 128-bit hash (the memo of earlier comparisons keys by both).
std::uint64_t FileStampOf(std::uint64_t device, std::uint64_t inode, std::int64_t size, std::int64_t modifiedNs,
                          std::int64_t changedNs, std::uint64_t* check = nullptr);
// The size lookup that also takes the stamp (0 unless a regular file).
std::int64_t FileSizeAndStamp(const std::string& path, std::uint64_t& stamp, int* error = nullptr,
                              std::uint64_t* check = nullptr);
// The same for `name` in the open folder `folderFd`.
std::int64_t FileSizeAndStampAt(int folderFd, const char* name, std::uint64_t& stamp, int* error = nullptr,
                                std::uint64_t* check = nullptr);

// lstat (a link is looked at, not followed), also of a path longer than the system takes in one
// call. 0, or -1 with errno set.
int LstatAnyLength(const std::string& path, struct stat& st);

enum class FileCheck { Same, Vanished, Changed, PathTooLong };
// Whether `path` is still the regular file a run saw (`stamp` as taken then, or 0). `seen`, when
// given, receives what the look found, for a caller that keeps it.
FileCheck CheckStillSame(const std::string& path, std::uint64_t stamp, struct stat* seen = nullptr);
// The same for `name` in the open folder `folderFd`.
FileCheck CheckStillSameAt(int folderFd, const char* name, std::uint64_t stamp);

// Tests make chosen opens fail, since as root no permission stops a read.
void SetOpenFailureForTesting(std::function<bool(const std::string&)> failWhen);

// Reads are this large; the specified cadences count 2048-byte reads and are scaled to it.
inline constexpr std::size_t kReadBufferSize = 64 * 1024;

// Raises the soft limit on open files towards the hard one (to at most `atMost`): a comparison
// keeps up to a thousand files of a class open, and the folders of the run besides.
void RaiseOpenFileLimit(std::uint64_t atMost);

}  // namespace dopplix
