// The fully-marked block test behind the warning before moving or deleting.
#include "results/fully_marked.h"

namespace dopplix {

std::optional<Block> FirstFullyMarkedBlock(const ResultList& list, const std::function<bool(std::size_t)>& exists) {
    const long count = static_cast<long>(list.size());
    const long last = count - 1;
    // The scan starts at the first blank line; a search result has it at line 1.
    long s = 1;
    while (s < count - 2 && !list.line(static_cast<std::size_t>(s)).empty()) ++s;
    if (s > last) return std::nullopt;

    bool unmarkedSeen = false;
    bool markedSeen = false;
    long first = -1, lastEntry = -1;
    for (long i = s; i <= last; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const bool blank = list.line(at).empty();
        if (!blank) {
            if (first < 0) first = i;
            lastEntry = i;
            if (list.marked(at))
                markedSeen = true;
            else if (exists(at))
                unmarkedSeen = true;
        }
        if (blank || i == last) {
            if (markedSeen && !unmarkedSeen)
                return Block{static_cast<std::size_t>(first), static_cast<std::size_t>(lastEntry)};
            unmarkedSeen = markedSeen = false;
            first = lastEntry = -1;
        }
    }
    return std::nullopt;
}

}  // namespace dopplix
