// Folders of a path opened one component at a time without following a link, for the code that
// creates, links or replaces files named by a list: a link on the way would make it act on
// another file than the one the list names.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

namespace dopplix {

// A descriptor closed when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// An absolute path without "." or ".." components and without a trailing "/": the only lines
// that name a member. Anything else could name another file than the one listed.
bool IsPlainAbsolutePath(std::string_view line);

// A plain absolute path's folder and name; the folder is "" for a file directly below "/".
std::pair<std::string_view, std::string> SplitPath(std::string_view path);

// How looking up a folder ended.
enum class Lookup {
    Found,
    Missing,       // a component does not exist
    NotAFolder,    // a component is a file
    LinkOnTheWay,  // a component is a symbolic link
    Failed,        // anything else (no permission, ...): nothing to tell
};

// Opens the folder `folder` (a plain absolute path, "" for the root) with O_PATH for use with the
// *at calls, looking each component up in the one before it and never following a link. With
// `create`, missing folders are made on the way, each with no more permissions than the folder it
// is made in, nor than `mostMode`. `error` holds the errno of a lookup that did not end in Found.
Lookup OpenFolderNoFollow(std::string_view folder, bool create, UniqueFd& out, int& error, mode_t mostMode = 01777);

}  // namespace dopplix
