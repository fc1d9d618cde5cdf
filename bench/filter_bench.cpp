// Times the result list filters on a million lines: value lists, sorting, the deletion test; on
// the result list the filter dialog reads, and on the same lines as plain strings.
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/result_list.h"
#include "results/list_filters.h"

// Builds a header and 250,000 blocks of a blank line and three paths, then times the filters twice
// over the same data, first on plain strings and then on a ResultList. The value lists and removal
// flags of the first pass are kept as the reference for the second. Any difference ends the
// program with exit code 1, so the timings also serve as an equality check.
int main() {
    using namespace dopplix;
    std::vector<std::string> lines = {std::string(kSearchResultHeader)};
    lines.reserve(1'100'000);
    for (int b = 0; b < 250'000; ++b) {
        lines.push_back("");
        // The block number keeps all 750,000 file names different, while the folders repeat: block
        // 5000 gives /data/dir0/file5000_0.ext0, in the folder block 0 used. That leaves 5,000
        // folders and three suffixes.
        for (int k = 0; k < 3; ++k)
            lines.push_back("/data/dir" + std::to_string(b % 5000) + "/file" + std::to_string(b) + "_" +
                            std::to_string(k) + ".ext" + std::to_string(k));
    }
    auto time = [](const char* what, auto&& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        std::printf("%-52s %8.1f ms\n", what,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    std::printf("result list filters on %zu lines\n", lines.size());
    std::vector<std::string> names, folders, suffixes;
    time("file name filter: value list", [&] { names = FilterValues(FilterKind::FileName, lines); });
    time("file name filter: sort 750,000 values", [&] { SortFilterValues(names); });
    // The names are already sorted here, so this is the first half in sort order, 375,000 names.
    // Both deletion tests use this one set, which is what makes their flags comparable.
    std::unordered_set<std::string> unchecked(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(names.size() / 2));
    std::vector<char> remove;
    time("file name filter: deletion test, half unchecked", [&] {
        remove = FilterRemovals(FilterKind::FileName, lines, unchecked, false);
    });
    time("folder filter: value list", [&] { folders = FilterValues(FilterKind::Folder, lines); });
    time("suffix filter: value list", [&] { suffixes = FilterValues(FilterKind::Suffix, lines); });
    std::printf("%zu names, %zu folders, %zu suffixes\n", names.size(), folders.size(), suffixes.size());

    ResultList list;
    list.assign(lines);
    std::printf("the same on the result list\n");
    std::vector<std::string> listNames, listFolders, listSuffixes;
    std::vector<char> listRemove;
    time("file name filter: value list", [&] { listNames = FilterValues(FilterKind::FileName, list); });
    time("file name filter: deletion test, half unchecked", [&] {
        listRemove = FilterRemovals(FilterKind::FileName, list, unchecked, false);
    });
    time("folder filter: value list", [&] { listFolders = FilterValues(FilterKind::Folder, list); });
    time("suffix filter: value list", [&] { listSuffixes = FilterValues(FilterKind::Suffix, list); });
    // The reference names were sorted in place above, so these must be sorted too before the
    // comparison. Folders and suffixes are compared in the order FilterValues returned them.
    SortFilterValues(listNames);
    if (listNames != names || listFolders != folders || listSuffixes != suffixes || listRemove != remove) {
        std::printf("the result list gives other values than the plain lines\n");
        return 1;
    }
    return 0;
}
