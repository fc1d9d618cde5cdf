// Recognising a result list's kind and blocks.
#include <gtest/gtest.h>

#include "engine/result_list.h"
#include "engine/search_settings.h"

namespace dopplix {
namespace {

TEST(ResultList, RecognisesBlocksAfterBlankLines) {
    ResultList list;
    list.assign({std::string(kSearchResultHeader), "", "/a", "/b", "", "/c", "/d", "/e"});
    ASSERT_TRUE(list.isSearchResult());
    auto blocks = list.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].first, 2u);
    EXPECT_EQ(blocks[0].last, 3u);
    EXPECT_EQ(blocks[1].first, 5u);
    EXPECT_EQ(blocks[1].size(), 3u);
}

TEST(ResultList, ReverseHeaderOnlyWhereAsked) {
    ResultList list;
    list.assign({std::string(kReverseModeHeader), "", "/a"});
    EXPECT_FALSE(list.isSearchResult());
    EXPECT_TRUE(list.isSearchResult(true));
    list.assign({std::string(kSingleFileHeader), "", "/a"});
    EXPECT_TRUE(list.isSingleFileList());
    EXPECT_FALSE(list.isSearchResult(true));
}

TEST(ResultList, CompactKeepsMarksWithTheirLines) {
    ResultList list;
    list.assign({"h", "", "/a", "/b", "/c"});
    list.setMarked(4, true);
    list.compact({1, 1, 0, 1, 1});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.line(3), "/c");
    EXPECT_TRUE(list.marked(3));
    EXPECT_FALSE(list.marked(2));
}

// Every one of the sixteen combinations of the four criteria.
TEST(SearchSettings, SelectsTheComparatorForEveryCombination) {
    using K = ComparatorKind;
    const K expected[16] = {K::None,     K::Checksum,     K::Content,     K::None,  // N off, S off
                            K::Size,     K::Checksum,     K::Content,     K::None,  // N off, S on
                            K::Name,     K::NameChecksum, K::NameContent, K::None,  // N on, S off
                            K::NameSize, K::NameChecksum, K::NameContent, K::None};
    for (int i = 0; i < 16; ++i) {
        SearchSettings s;
        s.CompareName = i & 8;
        s.CompareSize = i & 4;
        s.CompareBinary = i & 2;
        s.CompareChecksum = i & 1;
        EXPECT_EQ(SelectComparator(s, false), expected[i]) << "combination " << i;
        EXPECT_EQ(SelectComparator(s, true), K::Mp3Audio);
    }
}

TEST(SearchSettings, DefaultsAndCriteriaCode) {
    SearchSettings s;
    EXPECT_EQ(SelectComparator(s, false), ComparatorKind::Content);
    EXPECT_TRUE(s.Recursive);
    EXPECT_EQ(CriteriaCode(s), "3");
    s.CompareName = true;
    s.CompareSize = true;
    s.CompareBinary = false;
    EXPECT_EQ(CriteriaCode(s), "12");
    s.CompareBinary = s.CompareChecksum = true;
    EXPECT_EQ(CriteriaCode(s), "1235");
    s.ResetCriteria();
    EXPECT_EQ(CriteriaCode(s), "3");
}

TEST(SearchSettings, Mp3Eligibility) {
    SearchSettings s;
    EXPECT_FALSE(IsMp3Eligible(s));
    s.IncludeSuffixes = {"*.mp3"};
    EXPECT_TRUE(IsMp3Eligible(s));
    s.CompareSize = true;  // size is not looked at
    EXPECT_TRUE(IsMp3Eligible(s));
    s.IncludeSuffixes = {"*.mp3", "*.wav"};
    EXPECT_FALSE(IsMp3Eligible(s));
    s.IncludeSuffixes = {"*.MP3"};
    EXPECT_FALSE(IsMp3Eligible(s));
    s.IncludeSuffixes = {"*.mp3"};
    s.CompareName = true;
    EXPECT_FALSE(IsMp3Eligible(s));
    s.CompareName = false;
    s.CompareChecksum = true;
    EXPECT_FALSE(IsMp3Eligible(s));
}

}  // namespace
}  // namespace dopplix
