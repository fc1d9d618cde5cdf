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

std::string ShellQuotedPath(std::string_view path) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "$'";
    out.reserve(path.size() + 8);
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xf];
                } else {
                    out += c;  // bytes of any encoding stay as they are
                }
        }
    }
    out += '\'';
    return out;
}

bool IsExistingDirectory(const std::string& path) {
    struct stat st;
    return !HoldsNul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExistingFile(const std::string& path) {
    struct stat st;
    return !HoldsNul(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace dopplix
