// The fully-marked block test behind the warning before moving or deleting.
#include "results/fully_marked.h"

namespace dopplix {

std::optional<Block> FirstFullyMarkedBlock(const ResultList& list, const std::function<bool(std::size_t)>& exists) {
    const long count = static_cast<long>(list.size());
    const long last = count - 1;
    // The scan starts at the first blank line; a search result has it at line 1.
    long s = 1;
    while (s < count - 2 && !list.lineEmpty(static_cast<std::size_t>(s))) ++s;
    if (s > last) return std::nullopt;

    bool markedSeen = false;
    long first = -1, lastEntry = -1;
    // Whether an unmarked entry of the block still exists on disk; asked only for blocks that
    // hold a mark, and only until one is found, so a long list costs few file look-ups.
    auto keepsACopy = [&] {
        for (long j = first; j <= lastEntry; ++j) {
            const auto at = static_cast<std::size_t>(j);
            if (!list.lineEmpty(at) && !list.marked(at) && exists(at)) return true;
        }
        return false;
    };
    for (long i = s; i <= last; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const bool blank = list.lineEmpty(at);
        if (!blank) {
            if (first < 0) first = i;
            lastEntry = i;
            if (list.marked(at)) markedSeen = true;
        }
        if (blank || i == last) {
            if (markedSeen && !keepsACopy())
                return Block{static_cast<std::size_t>(first), static_cast<std::size_t>(lastEntry)};
            markedSeen = false;
            first = lastEntry = -1;
        }
    }
    return std::nullopt;
}

}  // namespace dopplix
