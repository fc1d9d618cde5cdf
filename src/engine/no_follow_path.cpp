// The folder walk that never follows a link.
#include "engine/no_follow_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dopplix {

// Closes the descriptor held so far before taking the other's, which is left at -1 so that its
// destructor closes nothing; the self check keeps a move onto itself from closing the descriptor
// it should keep.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

bool IsPlainAbsolutePath(std::string_view line) {
    if (line.empty() || line.front() != '/' || line.back() == '/' || line.find('\0') != std::string_view::npos)
        return false;
    // An empty component passes: "/a//b" is accepted, and OpenFolderNoFollow skips the gap.
    for (std::size_t pos = 1; pos <= line.size();) {
        std::size_t end = line.find('/', pos);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view component = line.substr(pos, end - pos);
        if (component == "." || component == "..") return false;
        pos = end + 1;
    }
    return true;
}

// The folder is a view into `path` and lives no longer than its characters; the name is a copy, so
// its c_str() can go to the *at calls. "/a/b" gives "/a" and "b", "/b" gives "" and "b".
std::pair<std::string_view, std::string> SplitPath(std::string_view path) {
    const auto slash = path.rfind('/');
    return {path.substr(0, slash), std::string(path.substr(slash + 1))};
}

namespace {
int OpenSubfolder(int folder, const char* name) {
    return ::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}
}  // namespace

Lookup OpenFolderNoFollow(std::string_view folder, bool create, UniqueFd& out, int& error, mode_t mostMode) {
    UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current) {
        error = errno;
        return Lookup::Failed;
    }
    std::size_t pos = 1;
    while (pos < folder.size()) {
        std::size_t end = folder.find('/', pos);
        if (end == std::string_view::npos) end = folder.size();
        const std::string name(folder.substr(pos, end - pos));
        pos = end + 1;
        if (name.empty()) continue;
        UniqueFd next(OpenSubfolder(current.get(), name.c_str()));
        if (!next && errno == ENOENT && create) {
            struct stat above;
            // The mask drops set-user-ID and set-group-ID bits: below a folder of 02775, a
            // `mostMode` of 0750 gives 0750, which the umask may narrow further.
            const mode_t mode = (::fstat(current.get(), &above) == 0 ? (above.st_mode & 01777) : 0700) & mostMode;
            // EEXIST means that another process made the name meanwhile; the second open still
            // refuses it if it is a link or a file.
            if (::mkdirat(current.get(), name.c_str(), mode) != 0 && errno != EEXIST) {
                error = errno;
                return Lookup::Failed;
            }
            next = UniqueFd(OpenSubfolder(current.get(), name.c_str()));
        }
        if (!next) {
            error = errno;
            if (error == ENOENT) return Lookup::Missing;
            // With O_DIRECTORY and O_NOFOLLOW a link can fail with ENOTDIR just as a file does, so
            // only a look at the name itself tells them apart.
            if (error != ENOTDIR && error != ELOOP) return Lookup::Failed;
            struct stat st;
            const bool link = ::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            return link ? Lookup::LinkOnTheWay : Lookup::NotAFolder;
        }
        current = std::move(next);
    }
    out = std::move(current);
    return Lookup::Found;
}

}  // namespace dopplix
