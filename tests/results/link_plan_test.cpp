// Which member of a block is kept and which are replaced by links, for every block (dopplix-cli)
// and for the marked lines (the window); and a run over real files that follows its own changes.
#include "results/link_plan.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "engine/file_access.h"
#include "support/reflink_file_system.h"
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

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_ino;
}

std::int64_t BytesOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

nlink_t LinksOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_nlink;
}

// A copy is replaced under every name the list or the search gives it, and its blocks count as
// freed once the last of its names is replaced, in the dry run as in the act: b's second name
// is one the search left out of the list (as with -H), c's both stand in the list, and d has a
// name outside of everything, which keeps d's blocks.
TEST(LinkPlan, EveryNameOfACopyIsReplacedAndTheDryRunCountsWhatTheActFrees) {
    test_support::TempDir dir;
    const std::string content(50000, 'n');
    const auto kept = dir.write("kept", content), b = dir.write("b", content), c = dir.write("c", content);
    const auto d = dir.write("d", content);
    const auto bSecond = dir.at("b-second"), cSecond = dir.at("c-second"), dOutside = dir.at("d-outside");
    for (const auto& [name, second] : {std::pair{b, bSecond}, std::pair{c, cSecond}, std::pair{d, dOutside}})
        ASSERT_EQ(::link(name.c_str(), second.c_str()), 0);
    const ResultList list = Make({kHeader, "", kept, b, c, cSecond, d});
    std::vector<std::uint64_t> stamps(list.size(), 0);
    for (std::size_t i = 2; i < list.size(); ++i) stamps[i] = StampOf(list.line(i));
    const auto stampOf = [&](std::size_t i) { return stamps[i]; };
    const OtherNamesTest otherNames = [&](std::size_t i) {
        return i == 3 ? std::vector<std::string>{bSecond} : std::vector<std::string>{};
    };
    const std::int64_t twoFiles = BytesOf(b) + BytesOf(c);
    using Outcomes = std::vector<std::pair<std::string, LinkOutcome>>;

    RecordingHost dryHost;
    const LinkTotals dry = RunLinkPlan(list, PlanBlockLinks(list), LinkKind::Hard, dryHost, stampOf,
                                       LinkMode::CheckOnly, otherNames);
    EXPECT_EQ(dryHost.outcomes, (Outcomes{{b, LinkOutcome::WouldReplace},
                                          {bSecond, LinkOutcome::WouldReplace},
                                          {c, LinkOutcome::WouldReplace},
                                          {cSecond, LinkOutcome::WouldReplace},
                                          {d, LinkOutcome::WouldReplace}}));
    EXPECT_EQ(dry.replaced, 5);
    EXPECT_EQ(dry.bytesFreed, twoFiles);
    EXPECT_EQ(LinksOf(kept), 1u);

    RecordingHost host;
    const LinkTotals act =
        RunLinkPlan(list, PlanBlockLinks(list), LinkKind::Hard, host, stampOf, LinkMode::Act, otherNames);
    EXPECT_EQ(host.outcomes, (Outcomes{{b, LinkOutcome::Replaced},
                                       {bSecond, LinkOutcome::Replaced},
                                       {c, LinkOutcome::Replaced},
                                       {cSecond, LinkOutcome::Replaced},
                                       {d, LinkOutcome::Replaced}}));
    EXPECT_EQ(act.replaced, dry.replaced);
    EXPECT_EQ(act.bytesFreed, dry.bytesFreed);
    EXPECT_EQ(LinksOf(kept), 6u);
    EXPECT_EQ(LinksOf(dOutside), 1u);
}

// With clones, the names of one copy become names of one clone: the first name gets the clone,
// the others are linked to it. A copy with a name the run does not know is left whole.
TEST(LinkPlan, AReflinkRunKeepsTheNamesOfOneFileTogether) {
    test_support::TempDir dir;
    const std::string mounted = dir.mkdir("reflink");
    const test_support::ReflinkFileSystem fs(dir.path(), mounted);
    if (!fs.mounted()) GTEST_SKIP() << fs.reason();
    const std::string content(50000, 'r');
    const auto kept = dir.write("reflink/kept", content), b = dir.write("reflink/b", content);
    const auto c = dir.write("reflink/c", content);
    const auto bSecond = dir.at("reflink/b-second"), cOutside = dir.at("reflink/c-outside");
    ASSERT_EQ(::link(b.c_str(), bSecond.c_str()), 0);
    ASSERT_EQ(::link(c.c_str(), cOutside.c_str()), 0);
    const ino_t bBefore = InodeOf(b), cBefore = InodeOf(c);
    const ResultList list = Make({kHeader, "", kept, b, bSecond, c});
    using Outcomes = std::vector<std::pair<std::string, LinkOutcome>>;

    RecordingHost dryHost;
    const LinkTotals dry = RunLinkPlan(list, PlanBlockLinks(list), LinkKind::Reflink, dryHost, {}, LinkMode::CheckOnly);
    EXPECT_EQ(dryHost.outcomes, (Outcomes{{b, LinkOutcome::WouldReplace},
                                          {bSecond, LinkOutcome::WouldReplace},
                                          {c, LinkOutcome::OtherNames}}));

    RecordingHost host;
    const LinkTotals totals = RunLinkPlan(list, PlanBlockLinks(list), LinkKind::Reflink, host);
    EXPECT_EQ(host.outcomes, (Outcomes{{b, LinkOutcome::Replaced},
                                       {bSecond, LinkOutcome::Replaced},
                                       {c, LinkOutcome::OtherNames}}));
    EXPECT_EQ(totals.replaced, 2);
    EXPECT_EQ(totals.notReplaced, 1);
    EXPECT_EQ(InodeOf(bSecond), InodeOf(b));
    EXPECT_NE(InodeOf(b), bBefore);
    EXPECT_NE(InodeOf(b), InodeOf(kept));
    EXPECT_EQ(LinksOf(b), 2u);
    EXPECT_EQ(test_support::ReadAll(bSecond), content);
    EXPECT_GT(totals.bytesFreed, 0);
    EXPECT_EQ(totals.bytesFreed, dry.bytesFreed);
    EXPECT_EQ(InodeOf(c), cBefore);
    EXPECT_EQ(LinksOf(c), 2u);
}

// Sets or clears the immutable flag of a file; false where the file system has none.
bool SetImmutable(const std::string& path, bool immutable) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// A copy that cannot be renamed over (an immutable file) is named with its reason; the kept file's
// change time moved with the temporary link made and removed for it, which is the run's own doing
// and no reason to leave the next copy of the block.
TEST(LinkPlan, AFailedReplacementDoesNotMakeTheNextCopyLookChanged) {
    test_support::TempDir dir;
    const std::string content(5000, 'i');
    const auto kept = dir.write("kept", content), stuck = dir.write("stuck", content), next = dir.write("next", content);
    if (!SetImmutable(stuck, true)) GTEST_SKIP() << "no immutable files here: " << std::strerror(errno);
    const ResultList list = Make({kHeader, "", kept, stuck, next});
    const std::vector<std::uint64_t> stamps = {0, 0, StampOf(kept), StampOf(stuck), StampOf(next)};
    ::usleep(10000);  // so that the temporary link shows in the kept file's change time on any clock
    RecordingHost host;
    const LinkTotals totals = RunLinkPlan(list, PlanBlockLinks(list), LinkKind::Hard, host,
                                          [&](std::size_t i) { return stamps[i]; });
    SetImmutable(stuck, false);
    using Outcomes = std::vector<std::pair<std::string, LinkOutcome>>;
    EXPECT_EQ(host.outcomes, (Outcomes{{stuck, LinkOutcome::Failed}, {next, LinkOutcome::Replaced}}));
    EXPECT_EQ(totals.failed, 1);
    EXPECT_EQ(InodeOf(next), InodeOf(kept));
    EXPECT_NE(InodeOf(stuck), InodeOf(kept));
}

}  // namespace
}  // namespace dopplix
