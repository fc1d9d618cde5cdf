// Times marking on a million-line result list: Ctrl+A (twice, the second clearing a million
// registered marks first) and marking the last or first duplicates of every block.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "results/list_keys.h"
#include "results/mark_bookkeeping.h"
#include "results/mark_first_last.h"

int main() {
    using namespace dopplix;
    std::vector<std::string> lines = {"Folgende Dateien sind identisch:"};
    for (int b = 0; b < 250000; ++b) {
        lines.emplace_back();
        for (int k = 0; k < 3; ++k) lines.push_back("/daten/f" + std::to_string(b * 3 + k));
    }
    ResultList list;
    list.assign(std::move(lines));
    MarkBookkeeping marks;
    marks.reset(list.size(), true);
    auto time = [](const char* what, auto&& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        std::printf("%-48s %8.1f ms\n", what,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    std::printf("marking on %zu lines\n", list.size());
    time("Ctrl+A", [&] { MarkAll(list, marks); });
    time("Ctrl+A again (clears 750,000 registered marks)", [&] { MarkAll(list, marks); });
    time("mark the last duplicates of every block", [&] { MarkDuplicates(list, marks, DuplicateMarking::Last); });
    time("mark the first duplicates of every block", [&] { MarkDuplicates(list, marks, DuplicateMarking::First); });
    return 0;
}
