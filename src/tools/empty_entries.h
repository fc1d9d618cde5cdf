// Empty folders and empty files below one folder: the searches of the clean-up tool, the order
// its window shows them in, and the removal of an empty folder branch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dopplix {

// How a search reaches whoever drives it: the status of the current step, pending window
// events, and the cancel flag, which every loop asks.
class EmptySearchHost {
public:
    virtual ~EmptySearchHost() = default;
    virtual void setStatus(const std::string& text) = 0;
    virtual void processEvents() = 0;
    virtual bool cancelled() = 0;
};

inline constexpr std::size_t kNoParent = SIZE_MAX;

// A folder as the collection found it.
struct CollectedFolder {
    std::string path;
    std::size_t parent = kNoParent;  // index in the collection; kNoParent for the top folder
    // Holds, directly, something that makes it not empty: a file of any kind, a symbolic link,
    // a device, or a folder that could not be listed safely (a name with a line break, a second
    // way into a folder already walked). Sub-folders that were listed do not count, nor do the
    // mount points of kernel pseudo file systems.
    bool hasOwnFiles = false;
};

// The top folder itself, then every folder below it: for a folder, all of its direct
// sub-folders in the order the directory lists them, then each of them walked in that order.
// Symbolic links, devices and pseudo file systems are neither listed nor entered; hidden folders
// are. `followTopLink`: whether the top folder may be reached through a symbolic link. A folder
// that cannot be opened is listed but contributes nothing. Stops early when cancelled.
std::vector<CollectedFolder> CollectFolders(EmptySearchHost& host, const std::string& top, bool followTopLink);

// The ordering and test steps over a collection: the top-most folder of every empty branch, in
// the order the ordering step leaves them. About linear in the collection's total path length.
std::vector<std::string> TopMostEmptyFolders(EmptySearchHost& host, std::vector<CollectedFolder> folders);

// `FindEmptyFolders`: the top-most empty folders below (and including) `directory`.
std::vector<std::string> FindEmptyFolders(EmptySearchHost& host, const std::string& directory);

// `FindEmptyFiles`: the regular files of 0 bytes directly in `directory` and in its sub-folders,
// except hidden and system folders, which are not searched.
std::vector<std::string> FindEmptyFiles(EmptySearchHost& host, const std::string& directory);

// The one-time order of the result list: letter case ignored (ASCII only), bytes deciding ties.
void SortForDisplay(std::vector<std::string>& paths);

// Removes `entry` and every folder below it, deepest first, each with rmdir, which only ever
// removes an empty folder; folders removed before a failure stay removed. The folder that could
// not be removed, or nothing when the whole branch is gone. An entry that is not a folder (or is
// a symbolic link) is the folder that fails.
std::optional<std::string> RemoveFolderBranch(EmptySearchHost& host, const std::string& entry);

// Whether `path` still names a regular file of 0 bytes, not through a symbolic link: only such a
// file is passed on for deletion, so a file that got content since the search is kept.
bool IsStillEmptyFile(const std::string& path);

// The status texts of the steps.
inline constexpr const char* kStatusWait = "Bitte Warten...";
inline constexpr const char* kStatusOrdering = "Liste aktualisieren...";
inline constexpr const char* kStatusCheckingFolders = "Überprüfe Verzeichisse...";
inline constexpr const char* kStatusCheckingFiles = "Überprüfe Dateien...";

}  // namespace dopplix
