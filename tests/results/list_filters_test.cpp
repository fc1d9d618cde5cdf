// Keys, value lists, removal tests, parent folders and prefix marking of the result list filters.
#include "results/list_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/result_list.h"
#include "results/refresh_pass.h"

namespace dopplix {
namespace {

using Lines = std::vector<std::string>;
const std::string kHeader(kSearchResultHeader);

TEST(ListFilters, KeysOfALine) {
    struct Case {
        std::string line, suffix, name, folder;
    };
    const std::vector<Case> cases = {
        {"/home/a/Bild.JPG", ".jpg", "bild.jpg", "/home/a"},
        {"/home/A/bild.jpg", ".jpg", "bild.jpg", "/home/A"},
        {"/home/a/README", "", "readme", "/home/a"},
        {"/home/a.d/README", "", "readme", "/home/a.d"},  // a dot in the folder is no suffix
        {"/home/a/arch.tar.GZ", ".gz", "arch.tar.gz", "/home/a"},
        {"/home/a/.bashrc", ".bashrc", ".bashrc", "/home/a"},
        {"/home/a/C:x.Txt", ".txt", "c:x.txt", "/home/a"},  // a colon is an ordinary character
        {"/top.TXT", ".txt", "top.txt", "/"},              // the root keeps its slash
        {"/home/a/Ünï.PDF", ".pdf", "Ünï.pdf", "/home/a"},  // only A-Z are lowered
        {"/home/a/\xff\xfe.Bin", ".bin", "\xff\xfe.bin", "/home/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SuffixKey(c.line), c.suffix);
        EXPECT_EQ(FileNameKey(c.line), c.name);
        EXPECT_EQ(FolderKey(c.line), c.folder);
    }
}

TEST(ListFilters, AbnormalSuffixes) {
    for (const char* normal : {".jpg", ".c", ".mp3", " .jpg "}) EXPECT_FALSE(IsAbnormalSuffix(normal)) << normal;
    for (const char* abnormal : {"", "  ", ".jpeg", ".html", ".torrent"}) EXPECT_TRUE(IsAbnormalSuffix(abnormal)) << abnormal;
}

TEST(ListFilters, ValueListHoldsDistinctKeysOfASearchResultOnly) {
    const Lines lines = {kHeader, "", "/d/a.JPG", "/d/b.jpg", "", "/d/x.torrent", "/d/y.torrent", "",
                         "/d/brief.html", "/D/brief.html", "/d/README", "/e/README"};
    EXPECT_EQ(FilterValues(FilterKind::Suffix, lines), (Lines{".jpg", ".html"}));
    EXPECT_EQ(FilterValues(FilterKind::FileName, lines),
              (Lines{"a.jpg", "b.jpg", "x.torrent", "y.torrent", "brief.html", "readme"}));
    // Folders differing in case are two entries.
    EXPECT_EQ(FilterValues(FilterKind::Folder, lines), (Lines{"/d", "/D", "/e"}));

    Lines single = lines;
    single[0] = std::string(kSingleFileHeader);
    EXPECT_TRUE(FilterValues(FilterKind::Folder, single).empty());
    EXPECT_TRUE(FilterValues(FilterKind::Folder, Lines{}).empty());
}

TEST(ListFilters, SortFoldsAsciiLettersAndKeepsCaseTwinsApartInAFixedOrder) {
    Lines values = {"/b", "/a", "/B", "/A/x", "/Ä", "/c"};
    SortFilterValues(values);
    EXPECT_EQ(values, (Lines{"/a", "/A/x", "/B", "/b", "/c", "/Ä"}));
}

TEST(ListFilters, RemovalsByUncheckedKeyAndAbnormalSuffix) {
    const Lines lines = {kHeader, "", "/d/a.JPG", "/d/b.jpg", "", "/d/brief.html", "/d/film.jpeg", "/d/README", "/d/c.txt"};
    const std::vector<char> none(lines.size(), 0);
    // .jpg unchecked removes both spellings.
    EXPECT_EQ(FilterRemovals(FilterKind::Suffix, lines, {".jpg"}, false), (std::vector<char>{0, 0, 1, 1, 0, 0, 0, 0, 0}));
    // Abnormal suffixes go even while their value stays checked.
    EXPECT_EQ(FilterRemovals(FilterKind::Suffix, lines, {}, true), (std::vector<char>{0, 0, 0, 0, 0, 1, 1, 1, 0}));
    EXPECT_EQ(FilterRemovals(FilterKind::Suffix, lines, {}, false), none);
    // The abnormal rule belongs to the suffix filter alone.
    EXPECT_EQ(FilterRemovals(FilterKind::FileName, lines, {}, true), none);
    EXPECT_EQ(FilterRemovals(FilterKind::FileName, lines, {"readme"}, false),
              (std::vector<char>{0, 0, 0, 0, 0, 0, 0, 1, 0}));
    // Folder keys compare exactly.
    EXPECT_EQ(FilterRemovals(FilterKind::Folder, lines, {"/D"}, false), none);
}

// The window's result list takes each key from the part of the line it depends on, and a folder
// key once per folder of the list: the same values and removals as the whole lines give.
TEST(ListFilters, TheResultListGivesWhatItsLinesGive) {
    const Lines searchResult = {kHeader, "", "/d/a.JPG", "/e/a.jpg", "/d/b.jpg", "", "/top.TXT", "//twice.txt",
                                "/d/README", "", "name.txt", "/D/x.torrent", "/d//c.gz", "/d/", "/d/\xff.Bin"};
    Lines single = searchResult;
    single[0] = std::string(kSingleFileHeader);
    const std::vector<std::unordered_set<std::string>> uncheckedSets = {
        {}, {"/d", "/"}, {".jpg", ".txt"}, {"a.jpg", "readme", ""}, {"/D", "/d/"}};
    for (const Lines& lines : {searchResult, single}) {
        ResultList list;
        list.assign(lines);
        for (FilterKind kind : {FilterKind::Suffix, FilterKind::FileName, FilterKind::Folder}) {
            SCOPED_TRACE(static_cast<int>(kind));
            EXPECT_EQ(FilterValues(kind, list), FilterValues(kind, lines));
            for (const auto& unchecked : uncheckedSets)
                for (bool abnormal : {false, true})
                    EXPECT_EQ(FilterRemovals(kind, list, unchecked, abnormal),
                              FilterRemovals(kind, lines, unchecked, abnormal));
        }
    }
    EXPECT_EQ(FilterValues(FilterKind::Folder, ResultList()), Lines{});
}

// A filter takes its lines out through the refresh pass, as the window runs it: the lines left keep
// their own facts, and the blocks it leaves with one file go with theirs.
TEST(ListFilters, TheLinesLeftKeepTheirFacts) {
    const Lines lines = {kHeader, "", "/d/a.jpg", "/e/a.jpg", "/d/b.txt", "", "/d/c.txt", "/e/c.jpg", "",
                         "/d/e.txt", "/f/e.txt"};
    ResultList list;
    list.assign(lines);
    std::map<std::string, LineFacts> factsOf;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        LineFacts facts;
        facts.inode = 100 + i, facts.linkCount = 1;
        list.setLineFacts(i, facts);
        factsOf[lines[i]] = facts;
    }
    const std::vector<char> remove = FilterRemovals(FilterKind::Suffix, list, {".jpg"}, false);
    RefreshPass(list, [&](std::size_t i) { return remove[i] != 0; });
    EXPECT_EQ(list.lines(), (Lines{kHeader, "", "/d/e.txt", "/f/e.txt"}));
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list.lineFacts(i), list.lineEmpty(i) || i == 0 ? LineFacts{} : factsOf[list.line(i)]) << i;
}

TEST(ListFilters, ParentFolder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/user/Fotos", "/home/user"}, {"/home/user/", "/home"}, {"/home", "/"},
        {"/", "/"}, {"", ""}, {"relative", "relative"}, {"a/b", "a"}, {"/a:b/c", "/a:b"}};
    for (const auto& [folder, parent] : cases) EXPECT_EQ(ParentFolder(folder), parent) << folder;
}

TEST(ListFilters, PrefixMarkingIsAPlainTextPrefix) {
    const Lines values = {"/Daten", "/Daten/Fotos", "/Daten2", "/daten", "/Musik"};
    EXPECT_EQ(ChecksByPrefix(values, "/Daten", true), (std::vector<char>{1, 1, 1, 0, 0}));
    EXPECT_EQ(ChecksByPrefix(values, "/Daten", false), (std::vector<char>{0, 0, 0, 1, 1}));
    EXPECT_EQ(ChecksByPrefix(values, "", true), (std::vector<char>(5, 1)));
}

}  // namespace
}  // namespace dopplix
