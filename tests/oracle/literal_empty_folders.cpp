// The empty-folder steps pair by pair. Where the first version asked whether one path "occurs
// inside" another, it meant "begins with": every path there starts with its drive, which no
// other place in a path can hold. On Linux a path can turn up in the middle of another one
// (/a inside /x/a/b), so the literal test is the prefix test.
#include "oracle/literal_empty_folders.h"

#include <string_view>
#include <utility>

namespace dopplix::oracle {

namespace {

bool BeginsWith(const std::string& text, const std::string& prefix) {
    return std::string_view(text).starts_with(prefix);
}

}  // namespace

std::vector<std::string> LiteralTopMostEmptyFolders(std::vector<std::string> list,
                                                    const std::function<bool(const std::string&)>& hasOwnFiles) {
    // Order: no path after a path that begins with it.
    for (std::size_t c = list.size(); c-- > 1;) {
        for (std::size_t n = c; n-- > 0;) {
            if (BeginsWith(list[n], list[c])) std::swap(list[c], list[n]);
        }
    }
    // Split into folders with files of their own (list) and the others (candidates).
    std::vector<std::string> candidates = list;
    for (std::size_t i = list.size(); i-- > 0;) {
        if (hasOwnFiles(list[i]))
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
        else
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The root loses its slash, so that root + "/" begins every path.
    for (auto& e : candidates)
        if (!e.empty() && e.back() == '/') e.pop_back();
    // Ancestors of a folder with files are not empty.
    for (const auto& f : list) {
        for (std::size_t e = candidates.size(); e-- > 0;) {
            if (BeginsWith(f + "/", candidates[e] + "/")) candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(e));
        }
    }
    // Only the top-most empty folder of a branch.
    for (std::size_t i = candidates.size(); i-- > 0;) {
        for (std::size_t j = i + 1; j < candidates.size();) {
            if (BeginsWith(candidates[j] + "/", candidates[i] + "/"))
                candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(j));
            else
                ++j;
        }
    }
    for (auto& e : candidates)
        if (e.empty()) e = "/";
    return candidates;
}

}  // namespace dopplix::oracle
