// Overlap and identity of paths, and existence tests on byte paths.
#include "engine/path_rules.h"

#include <sys/stat.h>

#include "engine/scanner.h"

namespace dopplix {

namespace {
std::string WithSlash(std::string_view p) {
    std::string s(p);
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// No file name holds a NUL byte; a path with one would be looked up only up to the NUL and name
// another file ("keep.txt\0.backup" would be "keep.txt").
bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }
}  // namespace

bool PathsOverlap(std::string_view a, std::string_view b) {
    const std::string x = WithSlash(a), y = WithSlash(b);
    return x.compare(0, y.size(), y) == 0 || y.compare(0, x.size(), x) == 0;
}

bool SamePath(std::string_view a, std::string_view b) { return a == b; }

// The scanner never collects such names; the same rule keeps them out of every list.
bool HasLineBreak(std::string_view path) { return IsUnlistableName(path); }

bool IsExistingDirectory(const std::string& path) {
    struct stat st;
    return !HoldsNul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExistingFile(const std::string& path) {
    struct stat st;
    return !HoldsNul(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace dopplix
