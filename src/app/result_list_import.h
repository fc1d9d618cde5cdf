// Bringing the result lines of an imported list file up to date against the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dopplix {

struct ImportedResult {
    std::vector<std::string> lines;  // the lines to show (before the "2 lines or fewer" rule)
    bool stale = false;              // a listed file had vanished
    std::int64_t duplicateCount = 0;
};

// Drops lines whose files no longer exist, with the refresh pass's tidying of blocks and blank
// lines. A removed line marks the list stale unless it is the search result header itself.
// The count is of the remaining lines after the first that name existing files.
ImportedResult RefreshImportedLines(std::vector<std::string> collected,
                                    const std::function<bool(const std::string&)>& isFile);

// "Anzahl der Duplikate: n" with the number of found files unknown.
std::string ImportSummaryText(std::int64_t duplicateCount);

}  // namespace dopplix
