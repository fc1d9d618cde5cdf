// The directory scanner, the new-files walk and the protected-directory list.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/file_list.h"
#include "engine/run_control.h"
#include "engine/search_settings.h"

namespace dopplix {

// Directories already scanned in this run, by device and inode: an overlap of the directory
// list, or a bind mount, must not list a file twice (it would be reported as its own copy).
struct ScanState {
    std::set<std::pair<std::uint64_t, std::uint64_t>> visitedDirectories;
    // devtmpfs reports the tmpfs magic number, so its mounts are told apart by the mount table,
    // read once per run when a tmpfs mount point is first met.
    bool devtmpfsDevicesRead = false;
    std::vector<std::uint64_t> devtmpfsDevices;
    // Folder levels kept open during the walk, from the descriptor limit at its start (0: not yet).
    int heldDepth = 0;
};

// "*" + the extension from the last "." with ASCII letters lowered; "*" without a dot.
std::string FileSuffix(std::string_view name);

// Appends the files of `path` (and, when recursive, of its subdirectories: files first, then
// each subdirectory depth first) that pass the suffix filters and excluded directories.
void ScanDirectory(RunControl& control, const SearchSettings& settings, ScanState& state, const std::string& path,
                   bool recursive, FileList& fileList);
void ScanDirectory(RunControl& control, const SearchSettings& settings, ScanState& state, const std::string& path,
                   bool recursive, std::vector<std::string>& fileList);

// Appends every entry below `directory` (files and subdirectories, then the subdirectories'
// contents) to `out`; `mask` "*.*" takes every name.
void CollectNewFiles(RunHost& host, const std::string& directory, const std::string& mask, bool recursive,
                     std::vector<std::string>& out);

// Fills `list` with the default excluded directories: the temporary-files directory, /usr and
// /usr/lib as real paths, shortest first, without entries that lie inside an earlier one.
void BuildProtectedDirList(std::vector<std::string>& list);

// The ordering and nesting step of the protected-directory list: shortest first (stable), then,
// from the last entry down to the second, drops each entry that contains an earlier one's text.
void OrderProtectedDirs(std::vector<std::string>& list);

// A name the line-based lists could not hold: it would split into two lines.
bool IsUnlistableName(std::string_view name);

// Whether the open directory `fd` on `device` is a kernel pseudo file system (proc, sysfs,
// devtmpfs, ...): such folders are system entries, neither listed nor entered.
bool IsPseudoFileSystem(int fd, std::uint64_t device, ScanState& state);

}  // namespace dopplix
