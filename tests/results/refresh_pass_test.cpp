// The one-sweep refresh pass against the literal line-by-line pass, on generated lists of every
// shape, plus the layout it promises on well-formed result lists.
#include "results/refresh_pass.h"

#include <gtest/gtest.h>

#include <random>

#include "oracle/literal_refresh_pass.h"

namespace dopplix {
namespace {

using Lines = std::vector<std::string>;

struct Case {
    Lines lines;
    std::vector<char> marks;
    std::vector<char> remove;  // per line, asked only for non-blank lines
};

// Lists of any shape: a blank or non-blank line 0, blocks of one, two and many entries, runs of
// blank lines, no blank at all, blanks at the end.
Case Generate(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Case c;
    c.lines.push_back(pick(6) == 0 ? "" : "Folgende Dateien sind identisch:");
    const int shape = pick(5);
    const int pieces = pick(12);
    int name = 0;
    for (int p = 0; p < pieces; ++p) {
        if (shape == 0) {  // no blank lines, like the single-file list
            c.lines.push_back("/f/" + std::to_string(name++));
            continue;
        }
        const int blanks = pick(8) == 0 ? pick(4) : 1;
        for (int b = 0; b < blanks; ++b) c.lines.push_back("");
        const int sizes[] = {1, 2, 2, 3, 5, 9};
        const int entries = shape == 1 ? pick(3) : sizes[pick(6)];
        for (int e = 0; e < entries; ++e) c.lines.push_back("/f/" + std::to_string(name++));
    }
    if (pick(4) == 0)
        for (int b = pick(3) + 1; b > 0; --b) c.lines.push_back("");
    const int percent[] = {0, 20, 50, 80, 100};
    const int p = percent[pick(5)];
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        c.marks.push_back(pick(2) ? 1 : 0);
        c.remove.push_back(pick(100) < p ? 1 : 0);
    }
    return c;
}

TEST(RefreshPass, GivesExactlyWhatTheLiteralPassGives) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 20000; ++round) {
        const Case c = Generate(rng);
        SCOPED_TRACE(::testing::Message() << "round " << round);

        Lines expected = c.lines;
        std::vector<char> expectedMarks = c.marks;
        std::vector<std::size_t> expectedAsked;
        auto expectedRemoved = oracle::LiteralRefreshPass(expected, expectedMarks, [&](std::size_t i) {
            expectedAsked.push_back(i);
            return c.remove[i] != 0;
        });

        // Plain lines: lines, removed indices, and the lines the test was asked about, in order.
        Lines plain = c.lines;
        std::vector<std::size_t> asked;
        auto removed = RefreshPass(plain, [&](std::size_t i) {
            asked.push_back(i);
            EXPECT_FALSE(c.lines[i].empty());
            return c.remove[i] != 0;
        });
        ASSERT_EQ(plain, expected);
        ASSERT_EQ(removed, expectedRemoved);
        ASSERT_EQ(asked, expectedAsked);

        // The result list: marks move with their lines.
        ResultList list;
        list.assign(c.lines);
        for (std::size_t i = 0; i < c.marks.size(); ++i) list.setMarked(i, c.marks[i] != 0);
        RefreshPass(list, [&](std::size_t i) { return c.remove[i] != 0; });
        ASSERT_EQ(list.lines(), expected);
        for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list.marked(i), expectedMarks[i] != 0) << i;
    }
}

// The layout the pass promises on a list in the result layout, for the cases users meet.
TEST(RefreshPass, TidiesWellFormedResultLists) {
    const std::string h = "Folgende Dateien sind identisch:";
    struct Row {
        const char* what;
        Lines before;
        std::vector<std::string> gone;
        Lines after;
    };
    const Row rows[] = {
        {"nothing removed", {h, "", "a", "b"}, {}, {h, "", "a", "b"}},
        {"one of a pair takes the block with it", {h, "", "a", "b", "", "c", "d"}, {"a"}, {h, "", "c", "d"}},
        {"last block reduced to one", {h, "", "a", "b", "", "c", "d"}, {"d"}, {h, "", "a", "b"}},
        {"middle block emptied", {h, "", "a", "b", "", "c", "d", "", "e", "f"}, {"c", "d"}, {h, "", "a", "b", "", "e", "f"}},
        {"one of three stays a block", {h, "", "a", "b", "c"}, {"b"}, {h, "", "a", "c"}},
        {"every entry removed", {h, "", "a", "b", "", "c", "d"}, {"a", "b", "c", "d"}, {h}},
        {"blank runs and a blank end", {h, "", "", "a", "b", "", "", ""}, {}, {h, "", "a", "b"}},
    };
    for (const auto& row : rows) {
        Lines lines = row.before;
        auto removed = RefreshPass(lines, [&](std::size_t i) {
            return std::find(row.gone.begin(), row.gone.end(), row.before[i]) != row.gone.end();
        });
        EXPECT_EQ(lines, row.after) << row.what;
        EXPECT_EQ(removed.size(), row.gone.size()) << row.what;
    }
}

TEST(RefreshPass, NeverTouchesLineZero) {
    Lines lines = {"", "", ""};
    RefreshPass(lines, [](std::size_t) { return true; });
    EXPECT_EQ(lines, Lines{""});
    Lines one = {"x"};
    bool asked = false;
    RefreshPass(one, [&](std::size_t) { return asked = true; });
    EXPECT_EQ(one, Lines{"x"});
    EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace dopplix
