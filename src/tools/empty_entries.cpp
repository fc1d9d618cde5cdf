// The empty-folder and empty-file searches, their display order, and removing an empty branch.
#include "tools/empty_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>
#include <utility>

#include "engine/scanner.h"

namespace dopplix {

namespace {

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string Child(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path.append(name);
    return path;
}

// One directory opened for listing, never through a link unless `followLink`, and refused when
// it is a pseudo file system or a folder this walk has entered already (a bind mount would let
// the walk run in circles).
class OpenFolder {
public:
    OpenFolder(const std::string& path, bool followLink, std::uint64_t parentDevice, bool top, ScanState& scan,
               std::set<std::pair<std::uint64_t, std::uint64_t>>& visited) {
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        if (!followLink) flags |= O_NOFOLLOW;
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0) return;
        struct stat st;
        if (::fstat(fd, &st) != 0 || ((top || static_cast<std::uint64_t>(st.st_dev) != parentDevice) &&
                                      IsPseudoFileSystem(fd, static_cast<std::uint64_t>(st.st_dev), scan))) {
            ::close(fd);
            return;
        }
        if (!visited.emplace(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)).second) {
            ::close(fd);
            return;
        }
        device_ = static_cast<std::uint64_t>(st.st_dev);
        dir_ = ::fdopendir(fd);
        if (!dir_) ::close(fd);
    }
    ~OpenFolder() {
        if (dir_) ::closedir(dir_);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    DIR* dir() const { return dir_; }
    int fd() const { return ::dirfd(dir_); }
    std::uint64_t device() const { return device_; }

private:
    DIR* dir_ = nullptr;
    std::uint64_t device_ = 0;
};

enum class Entry { RegularFile, Folder, PseudoFolder, Other };

// What a directory entry is, looked at without following links. A folder on another device is
// opened to see whether it is a pseudo file system; a folder already walked counts as Other.
Entry Classify(int dirFd, const dirent* entry, std::uint64_t device, ScanState& scan,
               const std::set<std::pair<std::uint64_t, std::uint64_t>>& visited) {
    if (entry->d_type == DT_REG) return Entry::RegularFile;
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) return Entry::Other;
    struct stat st;
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Entry::Other;
    if (S_ISREG(st.st_mode)) return Entry::RegularFile;
    if (!S_ISDIR(st.st_mode)) return Entry::Other;
    if (visited.count({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)})) return Entry::Other;
    if (static_cast<std::uint64_t>(st.st_dev) != device) {
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            const bool pseudo = IsPseudoFileSystem(fd, static_cast<std::uint64_t>(st.st_dev), scan);
            ::close(fd);
            if (pseudo) return Entry::PseudoFolder;
        }
    }
    return Entry::Folder;
}

// The host's events and status, but no cancel: a started removal finishes its entry.
class UncancellableHost : public EmptySearchHost {
public:
    explicit UncancellableHost(EmptySearchHost& host) : host_(host) {}
    void setStatus(const std::string& text) override { host_.setStatus(text); }
    void processEvents() override { host_.processEvents(); }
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
        host.processEvents();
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

}  // namespace

std::vector<CollectedFolder> CollectFolders(EmptySearchHost& host, const std::string& top, bool followTopLink) {
    std::vector<CollectedFolder> folders;
    folders.push_back({top, kNoParent, false});
    ScanState scan;
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited;
    // Folders waiting to be walked, the next one on top: a walk in the collection's own order
    // without recursion, so a very deep tree cannot overflow the stack.
    std::vector<std::pair<std::size_t, std::uint64_t>> pending{{0, 0}};
    std::vector<std::size_t> children;
    while (!pending.empty()) {
        if (host.cancelled()) break;
        const auto [index, parentDevice] = pending.back();
        pending.pop_back();
        const std::string path = folders[index].path;
        OpenFolder folder(path, index == 0 && followTopLink, parentDevice, index == 0, scan, visited);
        if (!folder.dir()) continue;
        host.processEvents();
        children.clear();
        while (const dirent* entry = ::readdir(folder.dir())) {
            if (IsDotOrDotDot(entry->d_name)) continue;
            switch (Classify(folder.fd(), entry, folder.device(), scan, visited)) {
                case Entry::Folder:
                    // A name with a line break cannot stand in a list; what it holds keeps its
                    // parent from counting as empty.
                    if (IsUnlistableName(entry->d_name)) {
                        folders[index].hasOwnFiles = true;
                        break;
                    }
                    children.push_back(folders.size());
                    folders.push_back({Child(path, entry->d_name), index, false});
                    host.processEvents();
                    break;
                case Entry::PseudoFolder: break;
                case Entry::RegularFile:
                case Entry::Other: folders[index].hasOwnFiles = true; break;
            }
            if (host.cancelled()) break;
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, folder.device());
    }
    return folders;
}

std::vector<std::string> TopMostEmptyFolders(EmptySearchHost& host, std::vector<CollectedFolder> folders) {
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
    std::vector<std::string> result;
    for (std::size_t id : order) {
        if (folders[id].hasOwnFiles || aboveFiles[id]) continue;
        seen[id] = 1;
        bool below = false;
        for (std::size_t p = folders[id].parent; p != kNoParent && !below; p = folders[p].parent) below = seen[p];
        if (!below) result.push_back(std::move(folders[id].path));
    }
    if (host.cancelled()) return {};
    return result;
}

std::vector<std::string> FindEmptyFolders(EmptySearchHost& host, const std::string& directory) {
    auto folders = CollectFolders(host, directory, true);
    if (host.cancelled()) return {};
    return TopMostEmptyFolders(host, std::move(folders));
}

std::vector<std::string> FindEmptyFiles(EmptySearchHost& host, const std::string& directory) {
    std::vector<std::string> files;
    ScanState scan;
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited;
    struct Pending {
        std::string path;
        std::uint64_t parentDevice;
    };
    std::vector<Pending> pending{{directory, 0}};
    std::vector<std::string> subfolders;
    bool top = true;
    while (!pending.empty() && !host.cancelled()) {
        const Pending current = std::move(pending.back());
        pending.pop_back();
        OpenFolder folder(current.path, top, current.parentDevice, top, scan, visited);
        top = false;
        if (!folder.dir()) continue;
        subfolders.clear();
        while (const dirent* entry = ::readdir(folder.dir())) {
            if (IsDotOrDotDot(entry->d_name) || IsUnlistableName(entry->d_name)) continue;
            const Entry kind = Classify(folder.fd(), entry, folder.device(), scan, visited);
            if (kind == Entry::RegularFile) {
                files.push_back(Child(current.path, entry->d_name));
                host.processEvents();
            } else if (kind == Entry::Folder && entry->d_name[0] != '.') {
                subfolders.push_back(Child(current.path, entry->d_name));
            }
            if (host.cancelled()) return {};
        }
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            pending.push_back({std::move(*it), folder.device()});
    }
    if (host.cancelled()) return {};

    host.setStatus(kStatusCheckingFiles);
    // A file that cannot be found any more stays: only a size above 0 takes it out.
    std::vector<std::string> empty;
    for (auto& path : files) {
        if (host.cancelled()) return {};
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) continue;
        empty.push_back(std::move(path));
    }
    return empty;
}

void SortForDisplay(std::vector<std::string>& paths) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    std::sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) {
            const unsigned char x = fold(static_cast<unsigned char>(a[i]));
            const unsigned char y = fold(static_cast<unsigned char>(b[i]));
            if (x != y) return x < y;
        }
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
}

std::optional<std::string> RemoveFolderBranch(EmptySearchHost& host, const std::string& entry) {
    UncancellableHost uncancellable(host);
    const auto folders = CollectFolders(uncancellable, entry, false);
    // Every sub-folder was collected after its parent, so the last collected goes first.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (::rmdir(it->path.c_str()) != 0) return it->path;
        host.processEvents();
    }
    return std::nullopt;
}

bool IsStillEmptyFile(const std::string& path) {
    struct stat st;
    return path.find('\0') == std::string::npos && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size == 0;
}

}  // namespace dopplix
