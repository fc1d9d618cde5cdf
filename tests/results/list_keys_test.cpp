// The result list's keys as list operations: Ctrl+A, Delete, F3, Ctrl+M / Ctrl+D, word matching.
#include "results/list_keys.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.h"

namespace dopplix {
namespace {

using Lines = std::vector<std::string>;

// Marks are addressed by line index, so the lines must be assigned before the marks can be set.
ResultList Make(const Lines& lines, const std::set<std::size_t>& marked = {}) {
    ResultList list;
    list.assign(lines);
    for (auto i : marked) list.setMarked(i, true);
    return list;
}

// The indices come out in ascending order, so tests can compare them directly with a sorted
// vector.
std::vector<std::size_t> Marked(const ResultList& list) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list.marked(i)) out.push_back(i);
    return out;
}

TEST(MarkAll, MarksAndRegistersEveryEntryFromLineTwo) {
    ResultList list = Make({"H", "", "a1", "a2", "", "b1", "b2"}, {0});
    MarkBookkeeping marks;
    marks.reset(list.size(), true);
    MarkAll(list, marks);
    // The header's mark was not registered: it stays.
    EXPECT_EQ(Marked(list), (std::vector<std::size_t>{0, 2, 3, 5, 6}));
    EXPECT_EQ(marks.order(), (std::vector<std::size_t>{2, 3, 5, 6}));

    // A list that ends at its header has no line two. The bookkeeping still has the size of the
    // seven-line list here, so the bounds have to come from the list itself.
    ResultList one = Make({"H"});
    MarkAll(one, marks);
    EXPECT_TRUE(Marked(one).empty());
}

TEST(RemoveMarkedLines, DropsMarkedEntriesAndBlocksLeftWithOne) {
    ResultList list = Make({"H", "", "a1", "a2", "a3", "", "b1", "b2", "", "c1", "c2"}, {3, 6});
    MarkBookkeeping marks;
    marks.reset(list.size(), true);
    marks.registerMark(3);
    RemoveMarkedLines(list, marks);
    EXPECT_EQ(list.lines(), (Lines{"H", "", "a1", "a3", "", "c1", "c2"}));
    // Registered indices refer to the old layout: index 3 was a2 and is a3 now. Keeping them would
    // tie a registration to the wrong line.
    EXPECT_TRUE(marks.order().empty());
    EXPECT_TRUE(Marked(list).empty());

    ResultList all = Make({"H", "", "a1", "a2"}, {2, 3});
    RemoveMarkedLines(all, marks);
    EXPECT_TRUE(all.empty());
}

TEST(RemoveMarkedSingleFileLines, OnlyInTheSingleFileList) {
    ResultList single = Make({std::string(kSingleFileHeader), "", "/f1", "/f2", "/f3"}, {2, 4});
    const auto removed = RemoveMarkedSingleFileLines(single);
    // The removed paths are compared as a set, so the test fixes which paths come back but not
    // their order.
    EXPECT_EQ(std::set<std::string>(removed.begin(), removed.end()), (std::set<std::string>{"/f1", "/f3"}));
    // /f2 stays although it is the only entry left, because the rule that drops blocks of one does
    // not apply to the single-file list.
    EXPECT_EQ(single.lines(), (Lines{std::string(kSingleFileHeader), "", "/f2"}));

    // The header decides: under any other header the marked /f1 stays and nothing is reported as
    // removed.
    ResultList result = Make({"H", "", "/f1", "/f2"}, {2});
    EXPECT_TRUE(RemoveMarkedSingleFileLines(result).empty());
    EXPECT_EQ(result.size(), 4u);
}

TEST(FindFullyMarkedBlock, WalksDownFromTheTopLine) {
    // 0 H, 1 "", 2 a1, 3 a2, 4 "", 5 b1, 6 b2, 7 "", 8 c1, 9 c2, 10 "", 11 d1, 12 d2
    const Lines lines = {"H", "", "a1", "a2", "", "b1", "b2", "", "c1", "c2", "", "d1", "d2"};
    struct Row {
        const char* what;
        std::set<std::size_t> marked;
        // Index of the line at the top of the view, from which the scan starts.
        std::size_t top;
        // Index of the first entry of the block found, or nullopt if no fully marked block
        // follows.
        std::optional<std::size_t> found;
    };
    // With 5, 6, 11 and 12 marked, top 0 gives 5. From top 5 the block already shown is passed
    // over and 11 is found, so repeated calls step through the list. From top 11 there is no later
    // block to move on to, and 11 is returned again.
    const Row rows[] = {
        {"none marked", {}, 0, std::nullopt},
        {"partly marked blocks", {2, 6, 12}, 0, std::nullopt},
        {"from the header", {5, 6, 11, 12}, 0, 5},
        {"again from the block shown", {5, 6, 11, 12}, 5, 11},
        {"at the end the scan starts inside the top block", {5, 6, 11, 12}, 11, 11},
        {"past the last one", {5, 6}, 8, std::nullopt},
        {"a block cut off at the top is skipped", {5, 6}, 6, std::nullopt},
        {"the first marked line of the block", {8, 9}, 0, 8},
        {"last block ending the list", {11, 12}, 2, 11},
    };
    for (const auto& row : rows) EXPECT_EQ(FindFullyMarkedBlock(Make(lines, row.marked), row.top), row.found) << row.what;
}

TEST(FolderEntries, MarkAndUnmarkTheFocusedLinesFolderAndItsSubfolders) {
    test_support::TempDir tmp;
    // The trailing slash belongs to the comparison: "A/" is a prefix of "A/B/y" but not of "AB/x".
    const std::string a = tmp.mkdir("A") + "/", ab = tmp.mkdir("AB") + "/", sub = tmp.mkdir("A/B") + "/";
    const std::string lower = tmp.mkdir("a") + "/";
    ResultList list = Make({"H", "", a + "x", ab + "x", "", sub + "y", lower + "x", a + "z"});
    EXPECT_TRUE(MarkFolderEntries(list, 2));
    EXPECT_EQ(Marked(list), (std::vector<std::size_t>{2, 5, 7}));
    EXPECT_TRUE(UnmarkFolderEntries(list, 5));
    EXPECT_EQ(Marked(list), (std::vector<std::size_t>{2, 7}));

    // Header, blank line, a folder that is gone: nothing happens.
    ResultList gone = Make({"H", "", tmp.at("gone/x"), tmp.at("gone/y")});
    for (std::size_t focused : {0u, 1u, 2u}) EXPECT_FALSE(MarkFolderEntries(gone, focused));
    EXPECT_TRUE(Marked(gone).empty());
}

// The word may stand anywhere in the line, folder part and header text included. Letters outside
// A-Z match only in the same case, so "ä" finds "bär" but not "Ärger".
TEST(WordMatcher, FoldsAsciiLettersOnly) {
    const std::tuple<const char*, const char*, bool> rows[] = {
        {"mp3", "/music/song.MP3", true},
        {"SONG", "/music/song.mp3", true},
        {"ä", "/Ärger.txt", false},
        {"Ä", "/ärger.txt", false},
        {"ä", "/bär.txt", true},
        {"xyz", "/music/song.mp3", false},
        {"identisch", "Folgende Dateien sind identisch:", true},
    };
    for (const auto& [word, line, hit] : rows) EXPECT_EQ(WordMatcher(word).matches(line), hit) << word << " " << line;
}

}  // namespace
}  // namespace dopplix
