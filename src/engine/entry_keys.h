// "The same file" for paths that may reach one directory entry along different texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace dopplix {

// A symlinked or bind-mounted folder lets two path texts name one directory entry; two hard
// links are two entries and stay two files. Keys are equal exactly when the paths name the same
// entry: the folder by device and inode, and the name. A path whose folder cannot be looked up
// keys by its text. Each folder is looked up once.
class EntryKeys {
public:
    std::string keyOf(const std::string& path);

private:
    // Device and inode of each folder met; nothing for one that could not be looked up.
    std::unordered_map<std::string, std::optional<std::pair<std::uint64_t, std::uint64_t>>> folders_;
};

}  // namespace dopplix
