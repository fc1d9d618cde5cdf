// A file's extended attributes (user.*, security.*, trusted.*, and the access control lists the
// kernel keeps as system.posix_acl_*), read from and written to an open file.
#pragma once

#include <string>
#include <vector>

namespace dopplix {

struct ExtendedAttribute {
    std::string name;
    std::string value;
    bool operator==(const ExtendedAttribute&) const = default;
};

// Every extended attribute of the open file `fd` that the process may read, sorted by name.
// Returns 0 or the errno; a file system without them gives an empty list.
int ReadExtendedAttributes(int fd, std::vector<ExtendedAttribute>& out);

// Gives the open file `fd` exactly `attributes` (sorted by name): each is set, and any other it
// has is removed. Returns 0 or the errno of the first that could not be set or removed.
int WriteExtendedAttributes(int fd, const std::vector<ExtendedAttribute>& attributes);

}  // namespace dopplix
