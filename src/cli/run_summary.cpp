// Groups, copies and their space, what was passed over, and how the run ended.
#include "cli/run_summary.h"

#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>

namespace dopplix {

namespace {

// The space a block's copies take beyond its first file: a copy that is another name of a file
// met before in the block (a hard link) takes none.
std::int64_t CopyBytes(const ResultList& results, const Block& block) {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::int64_t bytes = 0;
    std::string path;
    for (std::size_t i = block.first; i <= block.last; ++i) {
        results.readLine(i, path);
        struct stat st;
        // A file gone since it was printed takes no space now.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (seen.emplace(st.st_dev, st.st_ino).second && i != block.first) bytes += st.st_size;
    }
    return bytes;
}

}  // namespace

RunSummary SummaryOfRun(const RunReport& report, const ResultList& results, bool interrupted) {
    RunSummary summary;
    if (report.scanCancelled) summary.end = RunSummary::End::CancelledWhileReading;
    else if (report.cancelled || interrupted) summary.end = RunSummary::End::Cancelled;
    summary.filesSearched = report.foundCount + report.newFilesCount;
    if (results.isSearchResult()) {
        for (const Block& block : results.blocks()) {
            ++summary.groups;
            summary.filesInGroups += static_cast<std::int64_t>(block.size());
            summary.copyBytes += CopyBytes(results, block);
        }
    }
    summary.passedOver = report.passedOver;
    summary.unreadableFiles = static_cast<std::int64_t>(report.accessDenied.size());
    summary.compared = !report.noFiles && !report.scanCancelled;
    summary.elapsedMs = report.elapsedMs;
    return summary;
}

void PrintRunSummary(const RunSummary& summary) {
    for (const std::string& line : RunSummaryLines(summary)) std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace dopplix
