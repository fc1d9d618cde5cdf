// Reference folders: folders whose files are the originals. A block made only of their files has
// nothing to clean and is not listed, and none of their files is ever marked, moved or deleted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dopplix {

class ReferenceFolders {
public:
    ReferenceFolders() = default;
    // Empty texts are passed over; a trailing "/" does not matter.
    explicit ReferenceFolders(const std::vector<std::string>& folders);

    bool empty() const { return folders_.empty(); }
    bool operator==(const ReferenceFolders&) const = default;

    // Whether the path lies below one of the folders, by whole components: /a/b covers /a/b/x
    // and /a/b/c/x, never /a/bc/x, and not /a/b itself. A result line's folder text (ending in
    // "/") is covered when the files directly in it are.
    bool covers(std::string_view path) const;
    // Whether every path is covered: such a block of duplicates has nothing to clean. False for
    // no paths.
    bool coversAll(const std::vector<std::string>& paths) const;

private:
    std::vector<std::string> folders_;  // each ending in "/"
};

}  // namespace dopplix
