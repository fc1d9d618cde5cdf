// An imported result list brought up to date: vanished files, staleness and the count.
#include "app/result_list_import.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/result_list.h"

namespace dopplix {
namespace {

using Lines = std::vector<std::string>;

const std::string kHeader(kSearchResultHeader);
const std::string kReverse(kReverseModeHeader);

// A group needs two files to survive: losing "/b1" also removes "/b2" and the group's blank line,
// while the first group keeps "/a1" and "/a3".
TEST(ResultListImport, DropsVanishedFilesAndTellsWhetherTheListWasStale) {
    const Lines list{kHeader, "", "/a1", "/a2", "/a3", "", "/b1", "/b2", "", "/c1", "/c2"};
    struct Case {
        const char* what;
        Lines list;
        std::set<std::string> missing;
        Lines expected;
        bool stale;
        // Counts every file line left, the first of each group included: 3 + 2 + 2 = 7 for the
        // full list, 2 + 2 = 4 after the losses.
        std::int64_t count;
    } cases[] = {
        {"all present", list, {}, list, false, 7},
        {"one of three gone, one of two gone",
         list,
         {"/a2", "/b1"},
         {kHeader, "", "/a1", "/a3", "", "/c1", "/c2"},
         true,
         4},
        {"everything gone", list, {"/a1", "/a2", "/a3", "/b1", "/b2", "/c1", "/c2"}, {kHeader}, true, 0},
        {"reverse header", {kReverse, "", "/a1", "/a2"}, {}, {kReverse, "", "/a1", "/a2"}, false, 2},
        // A second copy of the header is no file, but its removal does not make the list stale.
        {"stray header", {kHeader, "", "/a1", "/a2", "", kHeader}, {}, {kHeader, "", "/a1", "/a2"}, false, 2},
        {"stray reverse header", {kHeader, "", "/a1", "/a2", "", kReverse}, {}, {kHeader, "", "/a1", "/a2"}, true, 2},
        {"empty", {}, {}, {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stands in for the disk check: a path counts as present unless the case lists it as
        // missing, so no files have to be created.
        auto isFile = [&](const std::string& line) {
            return line.starts_with("/") && !c.missing.contains(line);
        };
        const ImportedResult r = RefreshImportedLines(c.list, isFile);
        EXPECT_EQ(r.lines, c.expected);
        // Stale follows from lines that had to go, with the stray search header as the exception;
        // a stray reverse header does set it, although both real files remain.
        EXPECT_EQ(r.stale, c.stale);
        EXPECT_EQ(r.duplicateCount, c.count);
    }
}

TEST(ResultListImport, SummaryText) {
    // Only the duplicate count is passed in, so the total of files found shows as a question mark.
    EXPECT_EQ(ImportSummaryText(4), "Anzahl der Duplikate: 4\n[Gefundene Dateien: ?]\n\n(Systemdateien nicht gezählt!)");
}

}  // namespace
}  // namespace dopplix
