// The fully-marked block test: first such block only, unmarked copies that vanished count as gone.
#include "results/fully_marked.h"

#include <gtest/gtest.h>

#include <set>

namespace dopplix {
namespace {

using Lines = std::vector<std::string>;

ResultList Make(const Lines& lines, const std::set<std::size_t>& marked) {
    ResultList list;
    list.assign(lines);
    for (auto i : marked) list.setMarked(i, true);
    return list;
}

TEST(FullyMarked, FindsTheFirstFullyMarkedBlockOnly) {
    const Lines lines = {"H", "", "a1", "a2", "", "b1", "b2", "", "c1", "c2"};
    struct Row {
        const char* what;
        std::set<std::size_t> marked;
        std::optional<std::pair<std::size_t, std::size_t>> block;
    };
    const Row rows[] = {
        {"nothing marked", {}, std::nullopt},
        {"one of each block", {2, 5, 9}, std::nullopt},
        {"middle block whole", {2, 5, 6}, std::make_pair(5u, 6u)},
        {"last block whole, ends the list", {8, 9}, std::make_pair(8u, 9u)},
        {"two whole blocks: the upper one", {5, 6, 8, 9}, std::make_pair(5u, 6u)},
        {"the header mark counts for nothing", {0}, std::nullopt},
    };
    for (const auto& row : rows) {
        auto got = FirstFullyMarkedBlock(Make(lines, row.marked), [](std::size_t) { return true; });
        ASSERT_EQ(got.has_value(), row.block.has_value()) << row.what;
        if (got) {
            EXPECT_EQ(got->first, row.block->first) << row.what;
            EXPECT_EQ(got->last, row.block->second) << row.what;
        }
    }
}

TEST(FullyMarked, UnmarkedCopiesThatNoLongerExistKeepNothingSafe) {
    const Lines lines = {"H", "", "a1", "a2", "a3", "", "b1", "b2"};
    const ResultList list = Make(lines, {2, 6});
    // a2 gone, a3 still there: block a is safe; b2 gone: block b would lose its last copy.
    std::set<std::size_t> gone = {3, 7};
    auto got = FirstFullyMarkedBlock(list, [&](std::size_t i) { return !gone.count(i); });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, 6u);
    gone = {3, 4};
    got = FirstFullyMarkedBlock(list, [&](std::size_t i) { return !gone.count(i); });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, 2u);
    // A block with no mark at all is never reported, even when its files are gone, and costs
    // no look-up on disk.
    int asked = 0;
    EXPECT_FALSE(FirstFullyMarkedBlock(Make(lines, {}), [&](std::size_t) { return ++asked, false; }));
    EXPECT_EQ(asked, 0);
}

TEST(FullyMarked, OddShapesFollowTheLineRule) {
    // No blank line: only the last two lines are looked at, as one block.
    EXPECT_FALSE(FirstFullyMarkedBlock(Make({"S", "x", "y", "z"}, {1}), [](std::size_t) { return true; }));
    EXPECT_TRUE(FirstFullyMarkedBlock(Make({"S", "x", "y", "z"}, {2, 3}), [](std::size_t) { return true; }));
    EXPECT_FALSE(FirstFullyMarkedBlock(Make({"H"}, {0}), [](std::size_t) { return true; }));
    EXPECT_FALSE(FirstFullyMarkedBlock(Make({}, {}), [](std::size_t) { return true; }));
}

}  // namespace
}  // namespace dopplix
