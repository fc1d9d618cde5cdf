// Empty folders and empty files below one folder: the searches of the clean-up tool, the order
// its window shows them in, and the removal of an empty folder branch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_host.h"

namespace dopplix {

// What the search says when its folder is not there.
inline constexpr const char* kDirectoryNotFoundText = "Verzeichnis nicht gefunden";

// How a search reaches whoever drives it: the status of the current step, a checkpoint between
// steps (as RunHost::checkpoint), the cancel flag, which every loop asks, and what it could not
// look into.
class EmptySearchHost {
public:
    virtual ~EmptySearchHost() = default;
    virtual void setStatus(const std::string& text) = 0;
    virtual void checkpoint() = 0;
    virtual bool cancelled() = 0;
    // A folder or file passed over. The window says nothing of these; dopplix-cli names them.
    virtual void reportSkipped(SkipReason /*reason*/, const std::string& /*path*/) {}
};

// A file or folder by device and inode; zero when it was not seen.
struct EntryId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const EntryId&) const = default;
};

// An entry of a result, with what the search saw there: a deletion acts only on that entry.
struct EmptyEntry {
    std::string path;
    EntryId id;      // the file or folder itself
    EntryId folder;  // the folder holding a file (not set for folders)
};

inline constexpr std::size_t kNoParent = SIZE_MAX;

// A folder as the collection found it.
struct CollectedFolder {
    std::string path;
    std::size_t parent = kNoParent;  // index in the collection; kNoParent for the top folder
    // Holds, directly, something that makes it not empty: a file of any kind, a symbolic link,
    // a device. A folder that could not be listed completely holds something too, since what is
    // in it is unknown: one that could not be opened or read, one beyond the path length limit,
    // one reached a second way (a bind mount; both ways then hold something), a name with a
    // line break. Sub-folders that were listed do not count, nor do the mount points of kernel
    // pseudo file systems (but a top folder that is one holds something).
    bool hasOwnFiles = false;
};

// The top folder itself, then every folder below it: for a folder, all of its direct
// sub-folders in the order the directory lists them, then each of them walked in that order.
// Symbolic links, devices and pseudo file systems are neither listed nor entered; hidden folders
// are. `followTopLink`: whether the top folder may be reached through a symbolic link. Each
// folder below the top is opened by its name in the folder above it, never through a link. A
// folder that cannot be looked into is listed as holding something and reported to the host.
// Stops early when cancelled.
std::vector<CollectedFolder> CollectFolders(EmptySearchHost& host, const std::string& top, bool followTopLink);

// The ordering and test steps over a collection: the top-most folder of every empty branch, in
// the order the ordering step leaves them. About linear in the collection's total path length.
std::vector<std::string> TopMostEmptyFolders(EmptySearchHost& host, std::vector<CollectedFolder> folders);

// `FindEmptyFolders`: the top-most empty folders below (and including) `directory`.
std::vector<EmptyEntry> FindEmptyFolders(EmptySearchHost& host, const std::string& directory);

// `FindEmptyFiles`: the regular files of 0 bytes directly in `directory` and in its sub-folders,
// except hidden and system folders, which are not searched. Folders that cannot be looked into
// and files beyond the path length limit are reported to the host.
std::vector<EmptyEntry> FindEmptyFiles(EmptySearchHost& host, const std::string& directory);

// The one-time order of the result list: letter case ignored (ASCII only), bytes deciding ties.
void SortForDisplay(std::vector<std::string>& paths);
void SortForDisplay(std::vector<EmptyEntry>& entries);

// Removes `entry` and every folder below it, from the last collected to the first (so every
// sub-folder before its parent), each with rmdir, which only ever removes an empty folder;
// folders removed before a failure stay removed. Each folder is reached by its name in the one
// above, never through a link, and `entry` must still be the folder `id` names. The folder that
// could not be removed, or nothing when the whole branch is gone. An entry that is not that
// folder (a symbolic link, something else, gone) is the folder that fails.
std::optional<std::string> RemoveFolderBranch(EmptySearchHost& host, const std::string& entry, EntryId id);

// Whether `entry` still names the regular file of 0 bytes the search found, in the same folder,
// not through a symbolic link: asked just before the file is deleted, so a file that got content
// or was replaced since is kept.
bool IsStillEmptyFile(const EmptyEntry& entry);

// The status texts of the steps.
inline constexpr const char* kStatusWait = "Bitte Warten...";
inline constexpr const char* kStatusOrdering = "Liste aktualisieren...";
inline constexpr const char* kStatusCheckingFolders = "Überprüfe Verzeichisse...";
inline constexpr const char* kStatusCheckingFiles = "Überprüfe Dateien...";

}  // namespace dopplix
