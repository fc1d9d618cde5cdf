// What a test asks of a path without following a link at its end.
#pragma once

#include <sys/stat.h>

#include <string>

namespace dopplix::test_support {

inline bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry's lstat, all zero when there is none.
inline struct stat Stat(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

}  // namespace dopplix::test_support
