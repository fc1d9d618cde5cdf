// The empty-folder and empty-file searches, their display order, and removing an empty branch.
#include "tools/empty_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/scanner.h"

namespace dopplix {

namespace {

// Below the top a folder is opened by its name in the folder above it, never through a link.
constexpr int kBelowFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The descriptors of the folders above the one being walked are kept up to this depth; deeper
// folders are reached one name at a time from the deepest one kept, so a deep tree cannot use
// up the descriptors.
constexpr std::size_t kMaxHeldFolders = 64;
// "Too many open files" is waited out this many times before a folder counts as unreadable:
// the limit is shared with the rest of the program, whose files come and go.
constexpr int kOpenAttempts = 20;
constexpr auto kOpenRetryPause = std::chrono::milliseconds(5);

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string Child(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path.append(name);
    return path;
}

// A path the system takes: one this long cannot be named to any call.
bool TooLong(const std::string& path) { return path.size() >= PATH_MAX; }

EntryId IdOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int OpenRetrying(EmptySearchHost& host, int atFd, const char* name, int flags) {
    for (int attempt = 1;; ++attempt) {
        const int fd = ::openat(atFd, name, flags);
        if (fd >= 0) return fd;
        const int error = errno;
        if ((error != EMFILE && error != ENFILE) || attempt == kOpenAttempts) {
            errno = error;
            return -1;
        }
        host.checkpoint();
        std::this_thread::sleep_for(kOpenRetryPause);
    }
}

// The name of a collected folder in the folder above it: the end of its path.
const char* NameOf(const std::vector<CollectedFolder>& folders, std::size_t id) {
    const std::string& parent = folders[folders[id].parent].path;
    const std::size_t start = parent.size() + (parent.empty() || parent.back() != '/' ? 1 : 0);
    return folders[id].path.c_str() + start;
}

enum class Entry { RegularFile, Folder, PseudoFolder, Other };

// The folders of one walk over a collection, each opened by its name in the one above it. A
// folder that cannot be looked into is marked as holding something and named to the host; a
// folder met a second way (a bind mount) is marked on both ways, since neither way shows all of
// what the other holds.
class FolderWalk {
public:
    // `topFd`: the top folder, opened by the caller (this walk closes it), or -1 with `topError`.
    FolderWalk(EmptySearchHost& host, std::vector<CollectedFolder>& folders, int topFd, int topError)
        : host_(host), folders_(folders), topError_(topError) {
        if (topFd >= 0) held_.emplace_back(0, topFd);
    }
    ~FolderWalk() {
        closeHeldFrom(0);
        closeDeep();
    }
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // Folder `id` opened for listing, or nothing when it is not to be listed (it is then marked
    // and reported as the case asks). `parentDevice`: the device of the folder above.
    DIR* enter(std::size_t id, std::uint64_t parentDevice) {
        CollectedFolder& folder = folders_[id];
        if (TooLong(folder.path)) return notLookedInto(id, ENAMETOOLONG);
        const int fd = descriptor(id);
        if (fd < 0) return notLookedInto(id, errno);
        struct stat st;
        if (::fstat(fd, &st) != 0) return notLookedInto(id, errno);
        const EntryId self = IdOf(st);
        // A pseudo file system is a system entry: not entered. Below the top the listing already
        // left it out, unless it turned up since; either way it is no empty folder.
        if ((id == 0 || self.device != parentDevice) && IsPseudoFileSystem(fd, self.device, scan_)) {
            folder.hasOwnFiles = true;
            return nullptr;
        }
        const auto [first, fresh] = visited_.emplace(std::make_pair(self.device, self.inode), id);
        if (!fresh) {
            folder.hasOwnFiles = true;
            folders_[first->second].hasOwnFiles = true;
            return nullptr;
        }
        if (ids_.size() <= id) ids_.resize(folders_.size());
        ids_[id] = self;
        // A description of its own, so that listing leaves the held descriptor alone.
        const int listFd = OpenRetrying(host_, fd, ".", kBelowFlags);
        if (listFd < 0) return notLookedInto(id, errno);
        DIR* dir = ::fdopendir(listFd);
        if (!dir) {
            const int error = errno;
            ::close(listFd);
            return notLookedInto(id, error);
        }
        return dir;
    }

    // What an entry of the open folder `dirFd` (on `device`) is, looked at without following
    // links. A folder on another device is opened to see whether it is a pseudo file system. A
    // folder already walked is met a second way: its first way is marked, and it counts as
    // Other for the folder holding it.
    Entry classify(int dirFd, const dirent* entry, std::uint64_t device) {
        if (entry->d_type == DT_REG) return Entry::RegularFile;
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) return Entry::Other;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Entry::Other;
        if (S_ISREG(st.st_mode)) return Entry::RegularFile;
        if (!S_ISDIR(st.st_mode)) return Entry::Other;
        const EntryId id = IdOf(st);
        if (const auto first = visited_.find({id.device, id.inode}); first != visited_.end()) {
            folders_[first->second].hasOwnFiles = true;
            return Entry::Other;
        }
        if (id.device != device) {
            const int fd = OpenRetrying(host_, dirFd, entry->d_name, kBelowFlags);
            if (fd >= 0) {
                const bool pseudo = IsPseudoFileSystem(fd, id.device, scan_);
                ::close(fd);
                if (pseudo) return Entry::PseudoFolder;
            }
        }
        return Entry::Folder;
    }

    // A listing that stopped on an error missed what came after.
    void listingBroke(std::size_t id) {
        folders_[id].hasOwnFiles = true;
        host_.reportSkipped(SkipReason::Unreadable, folders_[id].path);
    }

    // Folder `id` as it was entered; zero when it was not.
    EntryId idOf(std::size_t id) const { return id < ids_.size() ? ids_[id] : EntryId{}; }

    // A descriptor for folder `id`, valid until the next call, or -1 with errno set. Folders on
    // the way that are held already are not opened again.
    int descriptor(std::size_t id) {
        closeDeep();
        if (held_.empty()) {
            errno = topError_;
            return -1;
        }
        way_.clear();
        for (std::size_t at = id; at != 0; at = folders_[at].parent) way_.push_back(at);
        std::reverse(way_.begin(), way_.end());
        // held_[k] is way_[k - 1] for as long as the two agree.
        std::size_t kept = 1;
        while (kept < held_.size() && kept - 1 < way_.size() && held_[kept].first == way_[kept - 1]) ++kept;
        closeHeldFrom(kept);
        int at = held_.back().second;
        std::size_t next = kept - 1;
        for (; next < way_.size() && held_.size() < kMaxHeldFolders; ++next) {
            const int fd = OpenRetrying(host_, at, NameOf(folders_, way_[next]), kBelowFlags);
            if (fd < 0) return -1;
            held_.emplace_back(way_[next], fd);
            at = fd;
        }
        for (; next < way_.size(); ++next) {
            const int fd = OpenRetrying(host_, at, NameOf(folders_, way_[next]), kBelowFlags);
            const int error = errno;
            closeDeep();
            if (fd < 0) {
                errno = error;
                return -1;
            }
            deep_ = at = fd;
        }
        return at;
    }

private:
    DIR* notLookedInto(std::size_t id, int error) {
        folders_[id].hasOwnFiles = true;
        const std::string& path = folders_[id].path;
        switch (error) {
            case ENAMETOOLONG: host_.reportSkipped(SkipReason::PathTooLong, path); break;
            case ENOENT:
            case ENOTDIR:
            case ELOOP:  // replaced by a link since it was listed
                if (id != 0) host_.reportSkipped(SkipReason::Vanished, path);
                break;
            default: host_.reportSkipped(SkipReason::Unreadable, path); break;
        }
        return nullptr;
    }
    void closeHeldFrom(std::size_t from) {
        while (held_.size() > from) {
            ::close(held_.back().second);
            held_.pop_back();
        }
    }
    void closeDeep() {
        if (deep_ >= 0) ::close(deep_);
        deep_ = -1;
    }

    EmptySearchHost& host_;
    std::vector<CollectedFolder>& folders_;
    int topError_;
    ScanState scan_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> visited_;  // folder -> its first way
    std::vector<std::pair<std::size_t, int>> held_;  // (folder, descriptor) from the top down
    int deep_ = -1;                                   // the folder last reached below the held ones
    std::vector<std::size_t> way_;
    std::vector<EntryId> ids_;  // by folder, as entered
};

// Opens the top folder by its path; -1 with errno set when it cannot be opened.
int OpenTop(EmptySearchHost& host, const std::string& top, bool followLink) {
    if (TooLong(top)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return OpenRetrying(host, AT_FDCWD, top.c_str(), followLink ? kBelowFlags & ~O_NOFOLLOW : kBelowFlags);
}

// The collection step over a walk whose top is `folders[0]`.
void CollectInto(EmptySearchHost& host, FolderWalk& walk, std::vector<CollectedFolder>& folders) {
    // Folders waiting to be walked, the next one on top: a walk in the collection's own order
    // without recursion, so a very deep tree cannot overflow the stack.
    std::vector<std::pair<std::size_t, std::uint64_t>> pending{{0, 0}};
    std::vector<std::size_t> children;
    while (!pending.empty()) {
        if (host.cancelled()) break;
        const auto [index, parentDevice] = pending.back();
        pending.pop_back();
        DIR* dir = walk.enter(index, parentDevice);
        if (!dir) continue;
        host.checkpoint();
        const std::uint64_t device = walk.idOf(index).device;
        const int fd = ::dirfd(dir);
        children.clear();
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0) walk.listingBroke(index);
                break;
            }
            if (IsDotOrDotDot(entry->d_name)) continue;
            switch (walk.classify(fd, entry, device)) {
                case Entry::Folder:
                    // A name with a line break cannot stand in a list; what it holds keeps its
                    // parent from counting as empty.
                    if (IsUnlistableName(entry->d_name)) {
                        folders[index].hasOwnFiles = true;
                        break;
                    }
                    children.push_back(folders.size());
                    folders.push_back({Child(folders[index].path, entry->d_name), index, false});
                    host.checkpoint();
                    break;
                case Entry::PseudoFolder: break;
                case Entry::RegularFile:
                case Entry::Other: folders[index].hasOwnFiles = true; break;
            }
            if (host.cancelled()) break;
        }
        ::closedir(dir);
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, device);
    }
}

// The host's checkpoints and status, but no cancel: a started removal finishes its entry.
class UncancellableHost : public EmptySearchHost {
public:
    explicit UncancellableHost(EmptySearchHost& host) : host_(host) {}
    void setStatus(const std::string& text) override { host_.setStatus(text); }
    void checkpoint() override { host_.checkpoint(); }
    bool cancelled() override { return false; }

private:
    EmptySearchHost& host_;
};

// The ordering step: no path may stand after a path that begins with it. For each position c
// from the last down to the second, the path carried from c is exchanged with every earlier path
// (from c-1 down) that begins with it, and the carried path becomes the one taken out. Only paths
// beginning with the one at c can take part, and those lie in one range of the sorted paths, so
// each c looks at that range instead of at every earlier position.
void OrderByPrefix(EmptySearchHost& host, const std::vector<CollectedFolder>& folders, std::vector<std::size_t>& order) {
    const std::size_t n = folders.size();
    std::vector<std::size_t> position(n);
    for (std::size_t p = 0; p < n; ++p) position[order[p]] = p;
    std::vector<std::size_t> sorted(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(),
              [&](std::size_t a, std::size_t b) { return folders[a].path < folders[b].path; });
    std::vector<std::size_t> rank(n);
    for (std::size_t r = 0; r < n; ++r) rank[sorted[r]] = r;

    auto beginsWith = [&](std::size_t id, std::size_t prefixId) {
        return std::string_view(folders[id].path).starts_with(folders[prefixId].path);
    };
    std::vector<std::pair<std::size_t, std::size_t>> earlier;  // (position, id)
    for (std::size_t c = n; c-- > 1;) {
        if (host.cancelled()) return;
        host.checkpoint();
        std::size_t carried = order[c];
        earlier.clear();
        // Paths beginning with the carried one follow it directly in sorted order.
        for (std::size_t r = rank[carried] + 1; r < n && beginsWith(sorted[r], carried); ++r)
            if (position[sorted[r]] < c) earlier.emplace_back(position[sorted[r]], sorted[r]);
        if (earlier.empty()) continue;
        std::sort(earlier.begin(), earlier.end(), std::greater<>());
        // An exchange only touches the position just passed, so the others keep their places.
        for (const auto& [p, id] : earlier) {
            if (!beginsWith(id, carried)) continue;
            order[p] = carried;
            position[carried] = p;
            carried = id;
        }
        order[c] = carried;
        position[carried] = c;
    }
}

// The ordering and test steps, as indices into the collection.
std::vector<std::size_t> TopMostEmptyFolderIds(EmptySearchHost& host, const std::vector<CollectedFolder>& folders) {
    const std::size_t n = folders.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    host.setStatus(kStatusOrdering);
    OrderByPrefix(host, folders, order);
    if (host.cancelled()) return {};

    host.setStatus(kStatusCheckingFolders);
    // Every folder above one with files of its own is not empty.
    std::vector<char> aboveFiles(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!folders[i].hasOwnFiles) continue;
        for (std::size_t p = folders[i].parent; p != kNoParent && !aboveFiles[p]; p = folders[p].parent) aboveFiles[p] = 1;
    }
    if (host.cancelled()) return {};
    // Of the empty ones, a folder goes when an empty folder above it stands earlier in the order.
    std::vector<char> seen(n, 0);
    std::vector<std::size_t> result;
    for (std::size_t id : order) {
        if (folders[id].hasOwnFiles || aboveFiles[id]) continue;
        seen[id] = 1;
        bool below = false;
        for (std::size_t p = folders[id].parent; p != kNoParent && !below; p = folders[p].parent) below = seen[p];
        if (!below) result.push_back(id);
    }
    if (host.cancelled()) return {};
    return result;
}

bool DisplayLess(const std::string& a, const std::string& b) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::vector<CollectedFolder> CollectFolders(EmptySearchHost& host, const std::string& top, bool followTopLink) {
    std::vector<CollectedFolder> folders{{top, kNoParent, false}};
    const int topFd = OpenTop(host, top, followTopLink);
    FolderWalk walk(host, folders, topFd, errno);
    CollectInto(host, walk, folders);
    return folders;
}

std::vector<std::string> TopMostEmptyFolders(EmptySearchHost& host, std::vector<CollectedFolder> folders) {
    std::vector<std::string> result;
    for (std::size_t id : TopMostEmptyFolderIds(host, folders)) result.push_back(std::move(folders[id].path));
    return result;
}

std::vector<EmptyEntry> FindEmptyFolders(EmptySearchHost& host, const std::string& directory) {
    std::vector<CollectedFolder> folders{{directory, kNoParent, false}};
    const int topFd = OpenTop(host, directory, true);
    FolderWalk walk(host, folders, topFd, errno);
    CollectInto(host, walk, folders);
    if (host.cancelled()) return {};
    std::vector<EmptyEntry> result;
    for (std::size_t id : TopMostEmptyFolderIds(host, folders))
        result.push_back({std::move(folders[id].path), walk.idOf(id), {}});
    return result;
}

std::vector<EmptyEntry> FindEmptyFiles(EmptySearchHost& host, const std::string& directory) {
    std::vector<EmptyEntry> files;
    // The folders walked, hidden ones left out; their files are the ones looked at.
    std::vector<CollectedFolder> folders{{directory, kNoParent, false}};
    const int topFd = OpenTop(host, directory, true);
    FolderWalk walk(host, folders, topFd, errno);
    std::vector<std::pair<std::size_t, std::uint64_t>> pending{{0, 0}};
    std::vector<std::size_t> subfolders;
    while (!pending.empty() && !host.cancelled()) {
        const auto [index, parentDevice] = pending.back();
        pending.pop_back();
        DIR* dir = walk.enter(index, parentDevice);
        if (!dir) continue;
        const std::uint64_t device = walk.idOf(index).device;
        const int fd = ::dirfd(dir);
        subfolders.clear();
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0) walk.listingBroke(index);
                break;
            }
            if (IsDotOrDotDot(entry->d_name) || IsUnlistableName(entry->d_name)) continue;
            const Entry kind = walk.classify(fd, entry, device);
            if (kind == Entry::RegularFile) {
                std::string path = Child(folders[index].path, entry->d_name);
                // A file that no call can name could neither be looked at again nor deleted.
                if (TooLong(path)) {
                    host.reportSkipped(SkipReason::PathTooLong, path);
                } else {
                    files.push_back({std::move(path), {}, walk.idOf(index)});
                    host.checkpoint();
                }
            } else if (kind == Entry::Folder && entry->d_name[0] != '.') {
                subfolders.push_back(folders.size());
                folders.push_back({Child(folders[index].path, entry->d_name), index, false});
            }
            if (host.cancelled()) break;
        }
        ::closedir(dir);
        if (host.cancelled()) return {};
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.emplace_back(*it, device);
    }
    if (host.cancelled()) return {};

    host.setStatus(kStatusCheckingFiles);
    // A file that cannot be found any more stays: only a size above 0 takes it out.
    std::vector<EmptyEntry> empty;
    for (auto& file : files) {
        if (host.cancelled()) return {};
        struct stat st;
        if (::lstat(file.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (st.st_size > 0) continue;
            file.id = IdOf(st);
        }
        empty.push_back(std::move(file));
    }
    return empty;
}

void SortForDisplay(std::vector<std::string>& paths) { std::sort(paths.begin(), paths.end(), DisplayLess); }

void SortForDisplay(std::vector<EmptyEntry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const EmptyEntry& a, const EmptyEntry& b) { return DisplayLess(a.path, b.path); });
}

std::optional<std::string> RemoveFolderBranch(EmptySearchHost& host, const std::string& entry, EntryId id) {
    const auto slash = entry.rfind('/');
    const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    // The root, or a path that does not end in a name, is no folder that rmdir takes.
    if (name.empty() || name == "." || name == ".." || TooLong(entry)) return entry;
    UncancellableHost uncancellable(host);
    const int parentFd =
        OpenRetrying(uncancellable, AT_FDCWD, FolderOf(entry).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return entry;
    std::optional<std::string> failed;
    const int topFd = OpenRetrying(uncancellable, parentFd, name.c_str(), kBelowFlags);
    struct stat st;
    // Only the folder the search listed: the path may lead elsewhere since (a folder above it
    // replaced by a link), and rmdir would take whatever empty folder is found there.
    if (topFd < 0 || ::fstat(topFd, &st) != 0 || IdOf(st) != id) {
        if (topFd >= 0) ::close(topFd);
        ::close(parentFd);
        return entry;
    }
    std::vector<CollectedFolder> folders{{entry, kNoParent, false}};
    FolderWalk walk(uncancellable, folders, topFd, 0);
    CollectInto(uncancellable, walk, folders);
    // Every sub-folder was collected after its parent, so the last collected goes first; each
    // is removed by its name in its parent, which was opened without following a link.
    for (std::size_t i = folders.size(); i-- > 1;) {
        const int at = walk.descriptor(folders[i].parent);
        if (at < 0 || ::unlinkat(at, NameOf(folders, i), AT_REMOVEDIR) != 0) {
            failed = folders[i].path;
            break;
        }
        host.checkpoint();
    }
    if (!failed && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) failed = entry;
    ::close(parentFd);
    return failed;
}

bool IsStillEmptyFile(const EmptyEntry& entry) {
    if (entry.path.find('\0') != std::string::npos) return false;
    struct stat file, folder;
    return ::lstat(entry.path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_size == 0 &&
           IdOf(file) == entry.id && ::stat(FolderOf(entry.path).c_str(), &folder) == 0 &&
           IdOf(folder) == entry.folder;
}

}  // namespace dopplix
