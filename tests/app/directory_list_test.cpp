// The directory list and single-file list without a window: overlap, single files, removal, drops.
#include "app/directory_list.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/result_list_file.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::TempDir;

std::vector<std::string> Lines(const ResultList& r) { return r.lines(); }

TEST(DirectoryListTest, ChosenFoldersThatOverlapAnEntryAreRefused) {
    struct Case {
        std::vector<std::string> listed;
        std::string chosen;
        bool added;
    };
    const Case cases[] = {
        {{"/data"}, "/data/music", false},
        {{"/data/music"}, "/data", false},
        {{"/data"}, "/data", false},
        {{"/data"}, "/database", true},
        {{"/data"}, "/Data", true},  // names differ by case: different folders here
        {{"/"}, "/anything", false},
        {{std::string(kSingleFileListLine)}, "/data", true},
    };
    for (const auto& c : cases) {
        DirectoryList list;
        for (const auto& p : c.listed) ASSERT_TRUE(list.addChosenDirectory(p));
        EXPECT_EQ(list.addChosenDirectory(c.chosen), c.added) << c.chosen;
        EXPECT_EQ(list.size(), c.listed.size() + (c.added ? 1 : 0));
        if (c.added) {
            EXPECT_EQ(list.entries().back().path, c.chosen);
            EXPECT_TRUE(list.entries().back().checked);
        }
    }
}

TEST(DirectoryListTest, SingleFilesStartTheHeaderViewAndFollowTheRefusalRules) {
    TempDir tmp;
    const std::string a = tmp.write("a.txt", "1"), b = tmp.write("b.txt", "2"), c = tmp.write("c.txt", "3");
    DirectoryList list;
    ResultList results;

    EXPECT_FALSE(list.addSingleFile(tmp.at("missing"), results));
    EXPECT_FALSE(list.addSingleFile(tmp.path(), results));  // a folder is no file
    EXPECT_TRUE(results.empty());

    EXPECT_TRUE(list.addSingleFile(a, results));
    EXPECT_TRUE(list.addSingleFile(b, results));
    EXPECT_FALSE(list.addSingleFile(a, results));  // already a line of the result list
    EXPECT_EQ(Lines(results), (std::vector<std::string>{std::string(kSingleFileHeader), "", a, b}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.entries()[0].path, kSingleFileListLine);
    EXPECT_TRUE(list.entries()[0].checked);
    EXPECT_TRUE(list.singleFileMode());
    EXPECT_EQ(list.singleFiles(), (std::vector<std::string>{a, b}));

    // While a search result is shown, files are not added.
    ResultList searchResult;
    searchResult.assign({std::string(kSearchResultHeader), "", "/x", "/y"});
    EXPECT_FALSE(list.addSingleFile(c, searchResult));
    EXPECT_EQ(searchResult.size(), 4u);

    // After the result list was emptied, "DXTempFolder" has to be clicked first.
    results.clear();
    EXPECT_FALSE(list.addSingleFile(c, results));
    EXPECT_TRUE(results.empty());

    // The click shows the stored files again, without those deleted meanwhile.
    std::filesystem::remove(a);
    list.setHighlighted(0);
    EXPECT_TRUE(list.showSingleFiles(results));
    EXPECT_EQ(Lines(results), (std::vector<std::string>{std::string(kSingleFileHeader), "", b}));
    EXPECT_FALSE(list.showSingleFiles(results));  // only into an empty list
    EXPECT_TRUE(list.addSingleFile(c, results));
    EXPECT_EQ(list.singleFiles(), (std::vector<std::string>{b, c}));

    SearchRunInput input;
    list.fillRunInput(input);
    EXPECT_TRUE(input.singleFileMode);
    EXPECT_EQ(input.singleFiles, (std::vector<std::string>{b, c}));
    EXPECT_TRUE(list.entriesToSave().empty());
}

TEST(DirectoryListTest, RemovingTheSingleFileEntryEmptiesOnlyTheHeaderView) {
    TempDir tmp;
    const std::string a = tmp.write("a.txt", "1");
    for (bool headerShown : {true, false}) {
        DirectoryList list;
        ResultList results;
        ASSERT_TRUE(list.addChosenDirectory(tmp.mkdir("dir")));
        ASSERT_TRUE(list.addSingleFile(a, results));
        if (!headerShown) results.assign({std::string(kSearchResultHeader), "", "/x", "/y"});
        const std::size_t before = results.size();

        list.setHighlighted(-1);
        EXPECT_FALSE(list.removeHighlighted(results));
        EXPECT_EQ(list.size(), 2u);

        list.setHighlighted(1);
        EXPECT_EQ(list.removeHighlighted(results), headerShown);
        EXPECT_EQ(results.size(), headerShown ? 0u : before);
        EXPECT_FALSE(list.singleFileMode());
        EXPECT_TRUE(list.singleFiles().empty());
        EXPECT_EQ(list.highlighted(), -1);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.entries()[0].path, tmp.at("dir"));
    }
}

// An import (or the settings file) replaces the list: the "DXTempFolder" entry goes, and with it
// the single-file list, or the next result would still be taken for it.
TEST(DirectoryListTest, ReplacingTheEntriesEndsTheSingleFileList) {
    TempDir tmp;
    DirectoryList list;
    ResultList results;
    ASSERT_TRUE(list.addSingleFile(tmp.write("a.txt", "1"), results));
    ASSERT_TRUE(list.singleFileMode());
    list.assignUnchecked({tmp.mkdir("imported")});
    EXPECT_FALSE(list.hasSingleFileEntry());
    EXPECT_FALSE(list.singleFileMode());
    EXPECT_TRUE(list.singleFiles().empty());
}

// The flag belongs to the folder: replacing the entries (an import, a task run) keeps it on the
// same paths, and the run's input names the flagged folders.
TEST(DirectoryListTest, ReferenceFlagsStayWithTheirPaths) {
    TempDir tmp;
    const std::string a = tmp.mkdir("a"), b = tmp.mkdir("b"), c = tmp.mkdir("c");
    DirectoryList list;
    ResultList results;
    ASSERT_TRUE(list.addChosenDirectory(a) && list.addChosenDirectory(b));
    ASSERT_TRUE(list.addSingleFile(tmp.write("single.txt", "1"), results));
    EXPECT_FALSE(list.setReference(2, true));  // "DXTempFolder" is no folder
    EXPECT_FALSE(list.setReference(9, true));
    ASSERT_TRUE(list.setReference(1, true));
    EXPECT_EQ(list.referenceFolders(), std::vector<std::string>{b});
    SearchRunInput input;
    list.fillRunInput(input);
    EXPECT_EQ(input.referenceFolders, std::vector<std::string>{b});

    list.assignUnchecked({c, b});
    EXPECT_EQ(list.referenceFolders(), std::vector<std::string>{b});
    list.flagReferences({c, a});
    EXPECT_EQ(list.referenceFolders(), (std::vector<std::string>{c, b}));
    list.assignUnchecked({a});
    EXPECT_TRUE(list.referenceFolders().empty());
    // A list written by dopplix-cli may name the folder by another of its names.
    ASSERT_EQ(::symlink(a.c_str(), tmp.at("a-link").c_str()), 0);
    list.flagReferences({tmp.at("a-link")});
    EXPECT_EQ(list.referenceFolders(), std::vector<std::string>{a});
}

// A folder may carry the name the single-file list goes by (a settings file may list it relative
// to the working folder): it is a folder like any other, and no single-file list is taken for it.
TEST(DirectoryListTest, AFolderNamedLikeTheSingleFileListIsAnOrdinaryFolder) {
    TempDir tmp;
    const std::string named(kSingleFileListLine);
    DirectoryList list;
    ResultList results;
    list.assignUnchecked({named});
    EXPECT_FALSE(list.hasSingleFileEntry());
    EXPECT_TRUE(list.overlapsAny(named + "/sub"));
    EXPECT_TRUE(list.setReference(0, true));
    EXPECT_EQ(list.referenceFolders(), std::vector<std::string>{named});

    EXPECT_TRUE(list.addSingleFile(tmp.write("a.txt", "1"), results));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list.entries()[0].singleFileList);
    EXPECT_TRUE(list.entries()[1].singleFileList);
    EXPECT_EQ(list.entries()[1].path, named);  // the name it is shown and written under
    EXPECT_FALSE(list.setReference(1, true));
    EXPECT_EQ(list.referenceFolders(), std::vector<std::string>{named});
    EXPECT_EQ(list.entriesToSave(), std::vector<std::string>{named});
}

TEST(DirectoryListTest, DropsListNewFoldersAndAddFiles) {
    TempDir tmp;
    const std::string dir = tmp.mkdir("music");
    const std::string inner = tmp.mkdir("music/inner");
    const std::string f1 = tmp.write("f1", "1"), f2 = tmp.write("f2", "2"), f3 = tmp.write("f3", "3");
    DirectoryList list;
    ResultList results;

    EXPECT_TRUE(list.dropPaths({f1, dir + "/", f2, f3, inner, tmp.at("gone")}, results));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.entries()[0].path, kSingleFileListLine);
    EXPECT_EQ(list.entries()[1].path, dir);  // trailing slash dropped, the inner folder overlaps
    EXPECT_EQ(Lines(results), (std::vector<std::string>{std::string(kSingleFileHeader), "", f1, f2, f3}));

    // A search result takes no files, but a dropped folder is still listed.
    ResultList searchResult;
    searchResult.assign({std::string(kSearchResultHeader), "", "/x", "/y"});
    const std::string other = tmp.mkdir("other");
    EXPECT_FALSE(list.dropPaths({other, f1, tmp.write("f4", "4")}, searchResult));
    EXPECT_EQ(list.entries().back().path, other);
    EXPECT_EQ(searchResult.size(), 4u);
}

TEST(DirectoryListTest, DoubleClickOpensOnlyExistingDirectories) {
    TempDir tmp;
    DirectoryList list;
    ResultList results;
    ASSERT_TRUE(list.addChosenDirectory(tmp.mkdir("d")));
    ASSERT_TRUE(list.addChosenDirectory(tmp.at("vanished")));
    ASSERT_TRUE(list.addSingleFile(tmp.write("f", "x"), results));
    EXPECT_FALSE(list.folderToOpen());
    list.setHighlighted(0);
    EXPECT_EQ(list.folderToOpen(), tmp.at("d"));
    list.setHighlighted(1);
    EXPECT_FALSE(list.folderToOpen());
    list.setHighlighted(2);  // DXTempFolder
    EXPECT_FALSE(list.folderToOpen());
}

TEST(DirectoryListTest, ScrollWidthIsTheWidestEntryWithAnXPlusTwenty) {
    DirectoryList list;
    list.assignUnchecked({"/ab", "/abcdef", "/a"});
    EXPECT_FALSE(list.entries()[0].checked);
    std::vector<std::string> measured;
    const int width = DirListScrollWidth(list.entries(), [&](const std::string& t) {
        measured.push_back(t);
        return static_cast<int>(t.size()) * 10;
    });
    EXPECT_EQ(width, 80 + 20);
    EXPECT_EQ(measured[1], "/abcdefx");
    EXPECT_EQ(DirListScrollWidth({}, [](const std::string&) { return 5; }), 20);
}

}  // namespace
}  // namespace dopplix
