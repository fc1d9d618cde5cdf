// Suffix acceptance, list order and the "Ok" checks of the comparison and filter dialogs.
#include "app/filter_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dopplix {
namespace {

// Tests the rules behind the dialogs as plain functions, without any widgets. Suffix acceptance,
// list order and overlap decide what may enter a list and where. The refusal functions return a
// warning text, or nothing when the input is fine. ApplyFilterLists then turns rows with check
// marks into settings.
TEST(FilterRules, SuffixAcceptance) {
    const std::vector<std::string> existing = {"*.mp3"};
    // The whole text must have 4 to 9 characters, "*." included. "*.ä" has 3 characters but 4
    // bytes, so a byte count would wrongly let it in.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"*.ab", true},       {"*.abc", true},     {"*.abcde", true},    {"*.abcdefg", true},  // up to 9 chars
        {"*.abcdefgh", false},                                                                // 10 chars
        {"*.a", false},       {"*.", false},       {"*", false},         {"", false},
        {"*.*x", false},      {"*.*", false},      {"mp3", false},       {".mp3", false},
        {"x.mp3", false},     {"*mp3", false},     {"*.mp3", false},  // already listed
        {"*.äö", true},                                                // characters, not bytes
        {"*.ä", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAcceptableSuffix(c.text, existing), c.accepted) << c.text;
}

TEST(FilterRules, ListOrderIgnoresAsciiCase) {
    std::vector<std::string> v = {"/b", "/A", "/a", "/C/x", "/c", "/B"};
    std::sort(v.begin(), v.end(), ListOrderLess);
    // Entries that differ only in case still get a fixed order, capital first, since std::sort
    // does not keep the input order of equal elements. "/c" precedes "/C/x" because it is the
    // shorter prefix.
    EXPECT_EQ(v, (std::vector<std::string>{"/A", "/a", "/B", "/b", "/c", "/C/x"}));

    const std::vector<std::string> sorted = {"*.avi", "*.MP3", "*.txt"};
    EXPECT_EQ(SortedInsertPosition(sorted, "*.jpg"), 1u);
    // Case is ignored here too: "*.mp4" goes after "*.MP3", at position 2.
    EXPECT_EQ(SortedInsertPosition(sorted, "*.mp4"), 2u);
    EXPECT_EQ(SortedInsertPosition(sorted, "*.zip"), 3u);
    EXPECT_EQ(SortedInsertPosition({}, "*.zip"), 0u);
}

TEST(FilterRules, OverlapWithEntries) {
    const std::vector<std::string> entries = {"/data", "/home/u/x"};
    EXPECT_TRUE(OverlapsAnyEntry("/data/old", entries));
    // Overlap works both ways: "/home" contains the listed "/home/u/x".
    EXPECT_TRUE(OverlapsAnyEntry("/home", entries));
    EXPECT_TRUE(OverlapsAnyEntry("/data", entries));
    EXPECT_FALSE(OverlapsAnyEntry("/database", entries));
    // Unlike the list order, overlap respects case.
    EXPECT_FALSE(OverlapsAnyEntry("/Data/old", entries));
    EXPECT_FALSE(OverlapsAnyEntry("/data", {}));
}

TEST(FilterRules, CriteriaRefusals) {
    SearchSettings s;
    s.compareName = s.compareSize = s.compareBinary = s.compareChecksum = false;
    EXPECT_EQ(CriteriaRefusal(s), std::string(kNoCriterionWarning));
    s.compareBinary = s.compareChecksum = true;
    EXPECT_EQ(CriteriaRefusal(s), std::string(kBinaryAndChecksumWarning));
    s.compareName = true;  // still refused: Binär and CRC together
    EXPECT_EQ(CriteriaRefusal(s), std::string(kBinaryAndChecksumWarning));
    s.compareBinary = false;
    // One of the two content checks together with the name is a valid choice.
    EXPECT_FALSE(CriteriaRefusal(s));
    SearchSettings defaults;
    EXPECT_FALSE(CriteriaRefusal(defaults));
}

TEST(FilterRules, OkRefusesIncludeAndExcludeTogetherAndAppliesOtherwise) {
    const std::vector<CheckedEntry> include = {{"*.avi", false}, {"*.mp3", true}};
    const std::vector<CheckedEntry> exclude = {{"*.tmp", true}};
    EXPECT_EQ(FilterListsRefusal(include, exclude), std::string(kIncludeAndExcludeWarning));
    // Only checked rows count, so an unchecked exclude does not conflict.
    EXPECT_FALSE(FilterListsRefusal(include, {{"*.tmp", false}}));
    EXPECT_FALSE(FilterListsRefusal({{"*.avi", false}}, exclude));

    SearchSettings s;
    // An old active suffix that is in none of the rows; applying must replace the list, not add to
    // it.
    s.excludeSuffixes = {"*.old"};
    ApplyFilterLists(include, {{"*.tmp", false}}, {{"/a", true}, {"/b", false}, {"/c", true}}, s);
    EXPECT_EQ(s.includeSuffixes, (std::vector<std::string>{"*.mp3"}));
    EXPECT_EQ(s.includeSuffixEntries, (std::vector<std::string>{"*.avi", "*.mp3"}));
    EXPECT_TRUE(s.excludeSuffixes.empty());
    // Active folders are the checked rows; the entry list below keeps all three.
    EXPECT_EQ(s.excludedDirs, (std::vector<std::string>{"/a", "/c"}));
    EXPECT_EQ(s.excludedDirEntries, (std::vector<std::string>{"/a", "/b", "/c"}));
}

}  // namespace
}  // namespace dopplix
