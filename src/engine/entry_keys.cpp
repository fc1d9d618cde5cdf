// Entry keys: the folder's device and inode (following links, as opening the path would), then
// the name.
#include "engine/entry_keys.h"

#include <sys/stat.h>

namespace dopplix {

// Turns a path into a byte-string key. Each distinct folder text costs one stat, whose result
// folders_ keeps, failures included; without a usable folder or name the path's own text is the
// key.
std::string EntryKeys::keyOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return "T" + path;
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
        std::optional<std::pair<std::uint64_t, std::uint64_t>> id;
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            id.emplace(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
        it = folders_.emplace(folder, id).first;
    }
    if (!it->second) return "T" + path;
    // Layout: 'E', 8 bytes of device, 8 of inode, then the name from byte 17 on. The fixed widths
    // make separators needless, and the first letter keeps these keys apart from the "T" text
    // keys.
    std::string key(1 + 2 * sizeof(std::uint64_t), 'E');
    key.replace(1, sizeof(std::uint64_t), reinterpret_cast<const char*>(&it->second->first), sizeof(std::uint64_t));
    key.replace(1 + sizeof(std::uint64_t), sizeof(std::uint64_t), reinterpret_cast<const char*>(&it->second->second),
                sizeof(std::uint64_t));
    key.append(path, slash + 1, std::string::npos);
    return key;
}

}  // namespace dopplix
