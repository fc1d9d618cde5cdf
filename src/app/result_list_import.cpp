// Bringing the result lines of an imported list file up to date against the disk.
#include "app/result_list_import.h"

#include "app/run_messages.h"

#include "engine/result_list.h"
#include "results/refresh_pass.h"

namespace dopplix {

ImportedResult RefreshImportedLines(std::vector<std::string> collected,
                                    const std::function<bool(const std::string&)>& isFile) {
    ImportedResult out;
    // The pass asks about each line before it moves any, so the text can be looked at here.
    RefreshPass(collected, [&](std::size_t i) {
        const std::string& line = collected[i];
        const bool vanished = !line.empty() && !isFile(line);
        if (vanished && line != kSearchResultHeader) out.stale = true;
        return vanished;
    });
    for (std::size_t i = 1; i < collected.size(); ++i)
        if (isFile(collected[i])) ++out.duplicateCount;
    out.lines = std::move(collected);
    return out;
}

std::string ImportSummaryText(std::int64_t duplicateCount) { return SummaryText(duplicateCount, -1); }

}  // namespace dopplix
