// The refresh pass step by step as written, quadratic on purpose: the reference for the fast one.
#include "oracle/literal_refresh_pass.h"

#include <algorithm>

namespace dopplix::oracle {

std::vector<std::size_t> LiteralRefreshPass(std::vector<std::string>& lines, std::vector<char>& marks,
                                            const std::function<bool(std::size_t)>& remove) {
    std::vector<std::size_t> removed;
    auto count = [&] { return static_cast<long>(lines.size()); };
    auto blank = [&](long i) { return lines[static_cast<std::size_t>(i)].empty(); };
    auto exists = [&](long i) { return i >= 0 && i < count(); };
    auto del = [&](long i) {
        lines.erase(lines.begin() + i);
        marks.erase(marks.begin() + i);
    };

    // The bound is read once, as a counting loop does.
    for (long i = count() - 1; i >= 1; --i) {
        // Lines 0..i are untouched so far, so line i still has its index from before the pass.
        if (!blank(i) && remove(static_cast<std::size_t>(i))) {
            del(i);
            removed.push_back(static_cast<std::size_t>(i));
        } else if (blank(i) && blank(i - 1)) {
            del(i);
        }
        if (i < count() - 1) {
            if (blank(i + 1) && blank(i - 1)) {
                del(i);
                del(i);
            }
            if (exists(i) && exists(i + 1) && blank(i) && blank(i + 1)) del(i);
        }
        if (i == count() - 1 && (blank(i - 1) || blank(i))) del(i);
    }
    std::reverse(removed.begin(), removed.end());
    return removed;
}

}  // namespace dopplix::oracle
