// Extended attributes through a descriptor: listed, read, compared and carried over whole.
#include "engine/extended_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

namespace dopplix {

namespace {

// A file system without extended attributes, or one that keeps none of that kind.
bool NoneThere(int error) { return error == ENOTSUP || error == ENODATA; }

// The names the file has, each once. Returns 0 or the errno.
int ListNames(int fd, std::vector<std::string>& names) {
    names.clear();
    std::string buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return NoneThere(errno) ? 0 : errno;
        if (size == 0) return 0;
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, buffer.data(), buffer.size());
        // Another name came meanwhile: asked again with room for it.
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return NoneThere(errno) ? 0 : errno;
        buffer.resize(static_cast<std::size_t>(got));
        break;
    }
    for (std::size_t pos = 0; pos < buffer.size();) {
        const std::size_t end = buffer.find('\0', pos);
        const std::size_t stop = end == std::string::npos ? buffer.size() : end;
        if (stop > pos) names.emplace_back(buffer, pos, stop - pos);
        pos = stop + 1;
    }
    return 0;
}

// The value of `name`; false (and `error` 0) when the file has it no longer.
bool ReadValue(int fd, const std::string& name, std::string& value, int& error) {
    error = 0;
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno != ENODATA) error = errno;
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) {
            if (errno != ENODATA) error = errno;
            return false;
        }
        value.resize(static_cast<std::size_t>(got));
        return true;
    }
}

}  // namespace

int ReadExtendedAttributes(int fd, std::vector<ExtendedAttribute>& out) {
    out.clear();
    std::vector<std::string> names;
    if (const int error = ListNames(fd, names); error != 0) return error;
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
        std::string value;
        int error = 0;
        if (!ReadValue(fd, name, value, error)) {
            if (error != 0) return error;
            continue;
        }
        out.push_back({std::move(name), std::move(value)});
    }
    return 0;
}

int WriteExtendedAttributes(int fd, const std::vector<ExtendedAttribute>& attributes) {
    std::vector<std::string> present;
    if (const int error = ListNames(fd, present); error != 0) return error;
    // What the new file got by itself (a folder's default access control list) and the copy
    // lacks goes first.
    for (const std::string& name : present) {
        const bool wanted = std::any_of(attributes.begin(), attributes.end(),
                                        [&](const ExtendedAttribute& a) { return a.name == name; });
        if (!wanted && ::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) return errno;
    }
    for (const ExtendedAttribute& a : attributes)
        if (::fsetxattr(fd, a.name.c_str(), a.value.data(), a.value.size(), 0) != 0) return errno;
    return 0;
}

}  // namespace dopplix
