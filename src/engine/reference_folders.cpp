// The component-wise test of a path against the reference folders.
#include "engine/reference_folders.h"

#include <algorithm>

namespace dopplix {

ReferenceFolders::ReferenceFolders(const std::vector<std::string>& folders) {
    for (const auto& f : folders) {
        if (f.empty()) continue;
        std::string folder = f;
        while (folder.size() > 1 && folder.ends_with("//")) folder.pop_back();
        if (!folder.ends_with('/')) folder += '/';
        if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(std::move(folder));
    }
}

bool ReferenceFolders::covers(std::string_view path) const {
    // With the "/" kept at the end of each folder, a prefix test is a test by whole components.
    return std::any_of(folders_.begin(), folders_.end(), [&](const std::string& f) { return path.starts_with(f); });
}

bool ReferenceFolders::coversAll(const std::vector<std::string>& paths) const {
    if (folders_.empty() || paths.empty()) return false;
    return std::all_of(paths.begin(), paths.end(), [&](const std::string& p) { return covers(p); });
}

}  // namespace dopplix
