// Directory walks: the search run's scanner, the new-files collection, the protected-directory list.
#include "engine/scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "engine/file_writing.h"
#include "engine/open_files.h"

namespace dopplix {

namespace {

// Kernel pseudo file systems: reading them can block or act on hardware, so they are not entered.
constexpr unsigned long kPseudoFsMagics[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x1cd1,      // devpts
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x6165676c,  // pstore
    0xcafe4a11,  // bpf
    0x62656570,  // configfs
    0x65735543,  // fusectl
    0x19800202,  // mqueue
    0x958458f6,  // hugetlbfs
    0x42494e4d,  // binfmt_misc
    0x0187,      // autofs
};
constexpr unsigned long kTmpfsMagic = 0x01021994;
constexpr unsigned long kRamfsMagic = 0x858458f6;

// Beyond this depth (or less, as the descriptor limit allows) a directory is closed before its
// subdirectories are walked, so a deep tree cannot use up the descriptors; deeper directories are
// then reached from the deepest one still open, one name at a time.
constexpr int kMaxHeldDepth = 128;

int HeldDepth(ScanState& state) {
    if (state.heldDepth == 0) state.heldDepth = std::clamp(SpareDescriptors() / 2, 1, kMaxHeldDepth);
    return state.heldDepth;
}

// Opens `relative` (names separated by '/') below the open folder `atFd` one name at a time,
// never following a link: a folder that was replaced by a link since it was listed is not entered.
int OpenEachNameNoFollow(int atFd, const char* relative, int flags) {
    int at = atFd;
    const char* name = relative;
    for (;;) {
        const char* slash = std::strchr(name, '/');
        const std::string part = slash ? std::string(name, slash) : std::string(name);
        const int next = OpenRetrying([&] { return ::openat(at, part.c_str(), slash ? (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : flags); });
        const int err = errno;
        if (at != atFd) ::close(at);
        errno = err;
        if (next < 0 || !slash) return next;
        at = next;
        name = slash + 1;
    }
}

void ReadDevtmpfsDevices(ScanState& state) {
    state.devtmpfsDevicesRead = true;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // "id parent major:minor root mountpoint options [optional...] - fstype source superopts"
        auto sep = line.find(" - ");
        if (sep == std::string::npos) continue;
        if (line.compare(sep + 3, 9, "devtmpfs ") != 0) continue;
        unsigned major = 0, minor = 0;
        int id = 0, parent = 0;
        if (std::sscanf(line.c_str(), "%d %d %u:%u", &id, &parent, &major, &minor) != 4) continue;
        state.devtmpfsDevices.push_back(static_cast<std::uint64_t>(makedev(major, minor)));
    }
}

bool IsPseudoFs(int fd, std::uint64_t dev, ScanState& state) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    const auto type = static_cast<unsigned long>(fs.f_type);
    for (unsigned long magic : kPseudoFsMagics) {
        if (type == magic) return true;
    }
    if (type == kTmpfsMagic || type == kRamfsMagic) {
        if (!state.devtmpfsDevicesRead) ReadDevtmpfsDevices(state);
        return std::find(state.devtmpfsDevices.begin(), state.devtmpfsDevices.end(), dev) !=
               state.devtmpfsDevices.end();
    }
    return false;
}

// A folder that could not be opened is named to the host (the window says nothing of it). A
// missing top-level folder is the caller's to report.
void ReportUnopened(RunHost& host, int error, bool topLevel, const std::string& path) {
    switch (error) {
        case ENAMETOOLONG: host.reportSkipped(SkipReason::PathTooLong, path); break;
        case ENOENT:
        case ENOTDIR:
        case ELOOP:  // replaced by a link since it was listed
            if (!topLevel) host.reportSkipped(SkipReason::Vanished, path);
            break;
        default: host.reportSkipped(SkipReason::Unreadable, path); break;
    }
}

// Opens a directory to be walked, relative to atFd (`name` may be several names below it). Below
// the top level a link is never followed. Refuses pseudo file systems and directories this run
// has walked already.
DIR* EnterDirectory(RunHost& host, int atFd, const char* name, const std::string& path, bool topLevel,
                    std::uint64_t parentDev, ScanState& state, std::uint64_t& dev) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const int fd = topLevel ? OpenRetrying([&] { return ::openat(atFd, name, kFlags); })
                            : OpenEachNameNoFollow(atFd, name, kFlags | O_NOFOLLOW);
    if (fd < 0) {
        ReportUnopened(host, errno, topLevel, path);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    dev = static_cast<std::uint64_t>(st.st_dev);
    // A pseudo file system can only begin where the device changes.
    if ((topLevel || dev != parentDev) && IsPseudoFs(fd, dev, state)) {
        ::close(fd);
        host.reportSkipped(SkipReason::SystemFolder, path);
        return nullptr;
    }
    if (!state.visitedDirectories.emplace(dev, static_cast<std::uint64_t>(st.st_ino)).second) {
        ::close(fd);
        return nullptr;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    return dir;
}

enum class EntryKind { File, Directory, Link, Special, Gone };

// Looked at without following links: only regular files and directories take part.
EntryKind KindOf(int dirFd, const dirent* entry) {
    switch (entry->d_type) {
        case DT_REG: return EntryKind::File;
        case DT_DIR: return EntryKind::Directory;
        case DT_LNK: return EntryKind::Link;
        case DT_UNKNOWN: break;
        default: return EntryKind::Special;
    }
    struct stat st;
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Gone;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    return EntryKind::Special;
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string WithSeparator(const std::string& path) {
    if (!path.empty() && path.back() == '/') return path;
    return path + '/';
}

std::string JoinPath(const std::string& prefix, std::string_view name) {
    std::string full;
    full.reserve(prefix.size() + name.size());
    full.append(prefix).append(name);
    return full;
}

// "*" + the extension with ASCII letters lowered, into a string the caller may reuse.
void AssignSuffix(std::string& suffix, std::string_view name) {
    suffix.assign(1, '*');
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) {
        for (char c : name.substr(dot)) suffix += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
}

bool Contains(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// What both walks pass over of the entries they meet, each named to the host with its reason:
// links and special files, which are never followed, and a file or folder whose name no list
// line can hold. Returns the kind of an entry that takes part; a file that `wanted` turns down
// (the suffix filters) is left without a word, whatever its name.
template <class Wanted>
std::optional<EntryKind> KindToTakePart(RunHost& host, int dirFd, const dirent* entry, const std::string& prefix,
                                        Wanted wanted) {
    const std::string_view name(entry->d_name);
    const EntryKind kind = KindOf(dirFd, entry);
    switch (kind) {
        case EntryKind::File:
            if (!wanted(name)) return std::nullopt;
            // A clone or link under our temporary name, left by a run that was killed, is no
            // copy of anything.
            if (IsOwnTemporaryName(name)) {
                host.reportSkipped(SkipReason::LeftOverTemporaryFile, JoinPath(prefix, name));
                return std::nullopt;
            }
            [[fallthrough]];
        case EntryKind::Directory:
            if (!IsUnlistableName(name)) return kind;
            host.reportSkipped(SkipReason::Unlistable, JoinPath(prefix, name));
            break;
        case EntryKind::Link: host.reportSkipped(SkipReason::SymbolicLink, JoinPath(prefix, name)); break;
        case EntryKind::Special: host.reportSkipped(SkipReason::SpecialFile, JoinPath(prefix, name)); break;
        case EntryKind::Gone: break;  // removed since the listing: never there for this run
    }
    return std::nullopt;
}

class Scanner {
public:
    Scanner(RunControl& control, const SearchSettings& settings, ScanState& state, bool recursive, FileList& out)
        : control_(control), settings_(settings), state_(state), recursive_(recursive), out_(out) {}

    void scan(int atFd, const char* openName, const std::string& path, bool topLevel, std::uint64_t parentDev,
              int depth) {
        if (path.empty() || control_.cancelled()) return;
        std::uint64_t dev = 0;
        DIR* dir = EnterDirectory(control_.host(), atFd, openName, path, topLevel, parentDev, state_, dev);
        if (!dir) return;
        control_.host().showScanPath(path);
        control_.checkpoint();

        const std::string prefix = WithSeparator(path);
        const std::uint32_t folder = out_.addFolder(prefix);
        const int fd = ::dirfd(dir);
        // Subdirectories wait until all files of this directory are listed.
        std::vector<std::string> subdirectories;
        while (const dirent* entry = ::readdir(dir)) {
            control_.pollCancel();
            if (control_.cancelled()) break;
            const char* name = entry->d_name;
            if (IsDotOrDotDot(name)) continue;
            const std::string_view nameView(name);
            const auto kind = KindToTakePart(control_.host(), fd, entry, prefix,
                                             [this](std::string_view file) { return passesSuffixFilters(file); });
            if (!kind) continue;
            if (*kind == EntryKind::Directory) {
                if (recursive_) subdirectories.emplace_back(nameView);
                continue;
            }
            out_.add(folder, nameView);
            control_.checkpoint();
        }
        if (control_.cancelled() || subdirectories.empty()) {
            ::closedir(dir);
            return;
        }
        const bool holdDirectory = depth < HeldDepth(state_);
        if (!holdDirectory) {
            ::closedir(dir);
            dir = nullptr;
        }
        for (const std::string& name : subdirectories) {
            if (control_.cancelled()) break;
            const std::string childPath = JoinPath(prefix, name);
            // Matched only as a subdirectory met here: a directory of the list is always scanned.
            if (Contains(settings_.excludedDirs, childPath)) continue;
            if (holdDirectory) {
                scan(fd, name.c_str(), childPath, false, dev, depth + 1);
            } else {
                const std::string below = std::string(openName) + '/' + name;
                scan(atFd, below.c_str(), childPath, false, dev, depth + 1);
            }
        }
        if (dir) ::closedir(dir);
    }

private:
    bool passesSuffixFilters(std::string_view name) {
        if (settings_.includeSuffixes.empty() && settings_.excludeSuffixes.empty()) return true;
        AssignSuffix(suffix_, name);
        bool passes = !Contains(settings_.excludeSuffixes, suffix_);
        if (!settings_.includeSuffixes.empty()) passes = Contains(settings_.includeSuffixes, suffix_);
        return passes;
    }

    RunControl& control_;
    const SearchSettings& settings_;
    ScanState& state_;
    bool recursive_;
    FileList& out_;
    std::string suffix_;  // reused for every file
};

bool MatchesMask(const std::string& mask, const char* name) {
    if (mask == "*.*") return true;
    return ::fnmatch(mask.c_str(), name, 0) == 0;
}

void CollectBelow(RunHost& host, ScanState& state, int atFd, const char* openName, const std::string& directory,
                  const std::string& mask, bool recursive, bool topLevel, std::uint64_t parentDev, int depth,
                  std::vector<std::string>& out) {
    std::uint64_t dev = 0;
    DIR* dir = EnterDirectory(host, atFd, openName, directory, topLevel, parentDev, state, dev);
    if (!dir) return;
    const std::string prefix = WithSeparator(directory);
    const int fd = ::dirfd(dir);
    std::vector<std::string> subdirectories;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (IsDotOrDotDot(name)) continue;
        const std::string_view nameView(name);
        // Links, devices, FIFOs and sockets are left out: a link would let a file be reported
        // as its own copy.
        if (const auto kind = KindToTakePart(host, fd, entry, prefix, [](std::string_view) { return true; })) {
            if (MatchesMask(mask, name)) out.push_back(JoinPath(prefix, nameView));
            if (*kind == EntryKind::Directory && recursive) subdirectories.emplace_back(nameView);
        }
        host.checkpoint();
    }
    const bool holdDirectory = depth < HeldDepth(state);
    if (!holdDirectory) {
        ::closedir(dir);
        dir = nullptr;
    }
    for (const std::string& name : subdirectories) {
        const std::string childPath = JoinPath(prefix, name);
        if (holdDirectory) {
            CollectBelow(host, state, fd, name.c_str(), childPath, mask, true, false, dev, depth + 1, out);
        } else {
            const std::string below = std::string(openName) + '/' + name;
            CollectBelow(host, state, atFd, below.c_str(), childPath, mask, true, false, dev, depth + 1, out);
        }
    }
    if (dir) ::closedir(dir);
}

bool IsExistingDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string FileSuffix(std::string_view name) {
    std::string suffix;
    AssignSuffix(suffix, name);
    return suffix;
}

bool IsUnlistableName(std::string_view name) { return name.find_first_of("\n\r") != std::string_view::npos; }

bool IsPseudoFileSystem(int fd, std::uint64_t device, ScanState& state) { return IsPseudoFs(fd, device, state); }

void ScanDirectory(RunControl& control, const SearchSettings& settings, ScanState& state, const std::string& path,
                   bool recursive, FileList& fileList) {
    Scanner scanner(control, settings, state, recursive, fileList);
    scanner.scan(AT_FDCWD, path.c_str(), path, true, 0, 0);
}

void ScanDirectory(RunControl& control, const SearchSettings& settings, ScanState& state, const std::string& path,
                   bool recursive, std::vector<std::string>& fileList) {
    FileList list;
    ScanDirectory(control, settings, state, path, recursive, list);
    for (std::size_t i = 0; i < list.size(); ++i) fileList.push_back(list.path(i));
}

void CollectNewFiles(RunHost& host, const std::string& directory, const std::string& mask, bool recursive,
                     std::vector<std::string>& out) {
    if (directory.empty() || mask.empty()) return;
    // A bind mount could lead back into a directory already listed.
    ScanState state;
    CollectBelow(host, state, AT_FDCWD, directory.c_str(), directory, mask, recursive, true, 0, 0, out);
}

void OrderProtectedDirs(std::vector<std::string>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    for (std::size_t i = list.size(); i-- > 1;) {
        for (std::size_t j = 0; j < i; ++j) {
            if (list[i].find(list[j]) != std::string::npos) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
}

void BuildProtectedDirList(std::vector<std::string>& list) {
    list.clear();
    const char* tmp = std::getenv("TMPDIR");
    const std::string candidates[] = {tmp && *tmp ? tmp : "/tmp", "/usr", "/usr/lib"};
    for (const std::string& candidate : candidates) {
        char* real = ::realpath(candidate.c_str(), nullptr);
        if (!real) continue;
        std::string path(real);
        std::free(real);
        if (IsExistingDirectory(path)) list.push_back(std::move(path));
    }
    OrderProtectedDirs(list);
}

}  // namespace dopplix
