// Which member of a block is kept and which are replaced by links, for every block (dopplix-cli)
// and for the marked lines (the window); and a run over real files that follows its own changes.
#include "results/link_plan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "engine/file_access.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using Lines = std::vector<std::string>;
using Plan = std::vector<LinkPair>;

const std::string kHeader(kSearchResultHeader);

ResultList Make(const Lines& lines, const std::set<std::size_t>& marked = {}) {
    ResultList list;
    list.assign(lines);
    for (auto i : marked) list.setMarked(i, true);
    return list;
}

ReferenceTest Below(const std::string& folder) {
    return [folder](const std::string& path) { return path.rfind(folder, 0) == 0; };
}

TEST(LinkPlan, EveryBlockKeepsItsFirstReferenceMemberElseItsFirst) {
    const Lines lines = {kHeader, "", "/a/1", "/r/1", "/b/1", "/r/1b", "", "/a/2", "/b/2", "", "/r/3", "/r/3b"};
    EXPECT_EQ(PlanBlockLinks(Make(lines)), (Plan{{2, 3}, {2, 4}, {2, 5}, {7, 8}, {10, 11}}));
    // /r holds reference files: kept first, never replaced; a block of reference files alone
    // gives nothing to do.
    EXPECT_EQ(PlanBlockLinks(Make(lines), Below("/r/")), (Plan{{3, 2}, {3, 4}, {7, 8}}));
    // Not a search result: nothing.
    EXPECT_TRUE(PlanBlockLinks(Make({"Dateien für Vergleich hinzufügen:", "", "/a", "/b"})).empty());
}

TEST(LinkPlan, MarkedLinesArePairedWithAnUnmarkedMemberThatExists) {
    const Lines lines = {kHeader, "", "/a/1", "/b/1", "/c/1", "", "/a/2", "/r/2", "/b/2", "", "/a/3", "/b/3"};
    const auto exists = [](std::size_t i) { return i != 2; };  // /a/1 vanished
    struct Row {
        const char* what;
        std::set<std::size_t> marked;
        ReferenceTest reference;
        Plan plan;
    };
    const Row rows[] = {
        {"the first unmarked member that exists is kept", {4}, {}, {{3, 4}}},
        {"a reference member is kept before an earlier one", {6, 8}, Below("/r/"), {{7, 6}, {7, 8}}},
        {"a marked reference file is not replaced", {7}, Below("/r/"), {}},
        {"a block without an unmarked member gives nothing", {10, 11}, {}, {}},
        {"a block whose only unmarked member vanished gives nothing", {3, 4}, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ResultList list = Make(lines, row.marked);
        EXPECT_EQ(PlanMarkedLinks(list, [&](std::size_t i) { return list.marked(i); }, exists, row.reference), row.plan);
    }
}

std::uint64_t StampOf(const std::string& path) {
    std::uint64_t stamp = 0;
    FileSizeAndStamp(path, stamp);
    return stamp;
}

class RecordingHost : public LinkHost {
public:
    void linked(const std::string&, const std::string& copy, const LinkResult& result) override {
        outcomes.emplace_back(copy, result.outcome);
    }
    std::vector<std::pair<std::string, LinkOutcome>> outcomes;
};

// The search's stamps are checked, and those the run's own links move are followed: the kept
// file's change time moves with every link to it, a copy's other name's with its loss of one.
TEST(LinkPlan, ARunFollowsTheStampsItsOwnLinksMove) {
    test_support::TempDir dir;
    const std::string content(5000, 'k');
    const auto kept = dir.write("kept", content), a = dir.write("a", content), b = dir.write("b", content);
    const auto c = dir.at("c");  // a second name of b
    ASSERT_EQ(::link(b.c_str(), c.c_str()), 0);
    const auto changed = dir.write("changed", content);
    const ResultList list = Make({kHeader, "", kept, a, b, c, changed});
    std::vector<std::uint64_t> stamps = {0, 0, StampOf(kept), StampOf(a), StampOf(b), StampOf(c), StampOf(changed)};
    ::usleep(10000);
    dir.write("changed", content);  // rewritten after the search saw it
    RecordingHost host;
    const LinkTotals totals = RunLinkPlan(list, PlanBlockLinks(list), LinkKind::Hard, host,
                                          [&](std::size_t i) { return stamps[i]; });
    using Outcomes = std::vector<std::pair<std::string, LinkOutcome>>;
    EXPECT_EQ(host.outcomes, (Outcomes{{a, LinkOutcome::Replaced},
                                       {b, LinkOutcome::Replaced},
                                       {c, LinkOutcome::Replaced},
                                       {changed, LinkOutcome::Changed}}));
    EXPECT_EQ(totals.replaced, 3);
    EXPECT_EQ(totals.notReplaced, 1);
    EXPECT_EQ(totals.failed, 0);
    // a's blocks and those of b (freed with its last name, c); changed's stay.
    EXPECT_GE(totals.bytesFreed, 2 * static_cast<std::int64_t>(content.size()));
    struct stat st;
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 4u);
}

}  // namespace
}  // namespace dopplix
