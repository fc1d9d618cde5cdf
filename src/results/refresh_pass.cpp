// The refresh pass in one linear sweep that gives exactly what the line-by-line pass gives.
//
// The line-by-line pass walks i from the last line up to line 1 and only ever deletes at index
// i, so when it reaches line i everything above is still untouched and everything from i down
// is what earlier steps left. That tail is a stack whose top is the line now at index i: each
// "delete line i" is a pop, "line i + 1" is the entry below the top, and "i is the last line"
// means the stack holds one entry. Replaying the steps on that stack costs O(1) per line, and
// the kept lines are compacted once at the end.
#include "results/refresh_pass.h"

#include <algorithm>
#include <utility>

namespace dopplix {

namespace {

struct PassResult {
    std::vector<char> keep;             // per original line
    std::vector<std::size_t> removed;   // removed by the test, in ascending order
};

template <typename Blank>
PassResult RunPass(std::size_t n, Blank blank, const std::function<bool(std::size_t)>& remove) {
    PassResult result;
    result.keep.assign(n, 1);
    if (n < 2) return result;

    std::vector<std::size_t> tail;  // original indices; back() is the line now at index i
    tail.reserve(n);
    auto pop = [&] {
        result.keep[tail.back()] = 0;
        tail.pop_back();
    };

    for (std::size_t i = n - 1; i >= 1; --i) {
        tail.push_back(i);
        const bool aboveBlank = blank(i - 1);  // line i - 1 is never touched before this step
        if (!blank(i)) {
            if (remove(i)) {
                pop();
                result.removed.push_back(i);
            }
        } else if (aboveBlank) {
            pop();
        }
        if (tail.size() >= 2) {
            if (blank(tail[tail.size() - 2]) && aboveBlank) {
                pop();
                pop();
            }
            if (tail.size() >= 2 && blank(tail.back()) && blank(tail[tail.size() - 2])) pop();
        }
        if (tail.size() == 1 && (aboveBlank || blank(tail.back()))) pop();
    }
    std::reverse(result.removed.begin(), result.removed.end());
    return result;
}

}  // namespace

std::vector<char> RefreshPass(ResultList& list, const std::function<bool(std::size_t)>& remove) {
    PassResult pass = RunPass(list.size(), [&](std::size_t i) { return list.lineEmpty(i); }, remove);
    if (std::find(pass.keep.begin(), pass.keep.end(), 0) != pass.keep.end()) list.compact(pass.keep);
    return std::move(pass.keep);
}

std::vector<std::size_t> RefreshPass(std::vector<std::string>& lines, const std::function<bool(std::size_t)>& remove) {
    PassResult pass = RunPass(lines.size(), [&](std::size_t i) { return lines[i].empty(); }, remove);
    std::size_t out = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!pass.keep[i]) continue;
        if (out != i) lines[out] = std::move(lines[i]);
        ++out;
    }
    lines.resize(out);
    return std::move(pass.removed);
}

}  // namespace dopplix
