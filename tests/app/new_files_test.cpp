// The new-files check's logic: the list and its overlap rule, the closing rule, the collection.
#include "app/new_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/path_rules.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using Strings = std::vector<std::string>;

// A chosen directory is refused when it equals, contains or lies inside a listed one. The
// comparison works on whole path components, so "/data/neu2" is accepted beside "/data/neu"
// although the text begins alike.
TEST(NewFilesListTest, ChosenDirectoriesMustNotOverlapAnEntry) {
    struct Case {
        const char* name;
        std::string chosen;
        bool added;
    };
    const Case cases[] = {
        {"inside an entry", "/data/neu/heute", false},
        {"holding an entry", "/data", false},
        {"equal to an entry", "/data/neu", false},
        {"a name that merely begins alike", "/data/neu2", true},
        {"other letter case is another folder", "/data/Neu", true},
        {"a line break", "/other\nplace", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewFilesList list;
        // The first entry starts unchecked and the second checked, so checkedPaths() yields "/x"
        // alone until a chosen directory joins it at the end, already checked.
        list.assign({"/data/neu", "/x"}, {false, true});
        EXPECT_EQ(list.addChosenDirectory(c.chosen), c.added);
        ASSERT_EQ(list.size(), c.added ? 3u : 2u);
        if (c.added) {
            EXPECT_TRUE(list.entries().back().checked);
        }
        EXPECT_EQ(list.checkedPaths(), c.added ? Strings({"/x", c.chosen}) : Strings{"/x"});
    }
}

TEST(NewFilesListTest, VanishedDirectoriesAreDroppedAndTheRestKeepTheirMarks) {
    test_support::TempDir dir;
    const std::string a = dir.mkdir("a"), c = dir.mkdir("c");
    const std::string file = dir.write("file", "x");
    NewFilesList list;
    // Entries from a settings or list file are taken as they are, overlaps included.
    list.assign({a, dir.at("gone"), c, file, a + "/inner"}, {true, true, false});
    // Dropped are "gone" and "a/inner", which were never created, and "file", which is no
    // directory. The mark of "gone" has to go with it: if the marks stayed behind while the paths
    // moved up, c would inherit its true and appear among the checked paths.
    list.removeVanished(IsExistingDirectory);
    EXPECT_EQ(list.paths(), (Strings{a, c}));
    EXPECT_EQ(list.checkedPaths(), Strings{a});
    EXPECT_EQ(list.lastEntry(), c);
    list.removeAt(0);
    list.removeAt(5);  // out of range: nothing
    EXPECT_EQ(list.paths(), Strings{c});
}

TEST(NewFilesClosingRuleTest, OverlappingMainEntriesLeaveTheSearchUnlessEveryNewDirectoryIsExcluded) {
    // The expected rows are indexes into this list. Row 2 is reported although it is unchecked, so
    // the mark plays no part; row 4 shares only leading text with "/d/neu" and the single-file
    // entry is no directory to overlap, so neither is ever expected.
    const std::vector<DirectoryEntry> main = {
        {"/d", true}, {"/e", true}, {"/d/neu/sub", false}, SingleFileListEntry(), {"/d/neu2x", true}};
    struct Case {
        const char* name;
        Strings checkedNew;
        Strings excluded;
        std::vector<std::size_t> rows;
    };
    // An exclusion covers a new directory by plain text prefix, unlike the overlap test, which is
    // why "/d/ne" covers "/d/neu". One uncovered directory is enough to bring back the overlaps of
    // all: with only "/d/neu" excluded, "/e/in" adds row 1 and rows 0 and 2 return too. Rows come
    // in ascending order and once each, even when two new directories hit the same row.
    const Case cases[] = {
        {"no exclusion", {"/d/neu"}, {}, {0, 2}},
        {"an excluded directory is a text prefix", {"/d/neu"}, {"/d/ne"}, {}},
        {"the new-files directory itself is excluded", {"/d/neu"}, {"/d/neu"}, {}},
        {"an exclusion inside the new-files directory covers nothing", {"/d/neu"}, {"/d/neu/sub"}, {0, 2}},
        {"letter case counts", {"/d/neu"}, {"/D/NEU"}, {0, 2}},
        {"one of two covered: both directories' overlaps go", {"/d/neu", "/e/in"}, {"/d/neu"}, {0, 1, 2}},
        {"both covered", {"/d/neu", "/e/in"}, {"/d/neu", "/e"}, {}},
        {"none checked", {}, {}, {}},
        {"a main entry inside a new-files directory", {"/d/neu/sub/x", "/d/neu"}, {"/z"}, {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowsToTakeOutOfSearch(c.checkedNew, main, c.excluded), c.rows);
    }
}

TEST(NewFilesCollectTest, CollectsEveryEntryOfTheCheckedDirectoriesInListOrder) {
    test_support::TempDir dir;
    const std::string one = dir.write("in1/a.txt", "a");
    const std::string sub = dir.mkdir("in1/sub");
    const std::string deep = dir.write("in1/sub/b.txt", "b");
    const std::string empty = dir.mkdir("in2/empty");
    test_support::FakeHost host;
    // Files and sub-directories of a directory first, then the sub-directories' contents; a
    // directory holding only an empty sub-directory still yields that sub-directory.
    Strings got = CollectIncomingFiles(host, {dir.at("in2"), dir.at("gone"), dir.at("in1")});
    // One entry comes from in2 and three from in1; the missing directory between them adds nothing
    // and does not stop the collection.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], empty);
    // Directory order is not fixed, so these two are sorted before comparing, while got[0] and
    // got[3] have fixed places.
    Strings firstLevel(got.begin() + 1, got.begin() + 3);  // in the file system's order
    std::sort(firstLevel.begin(), firstLevel.end());
    EXPECT_EQ(firstLevel, (Strings{one, sub}));
    EXPECT_EQ(got[3], deep);
    EXPECT_TRUE(CollectIncomingFiles(host, {}).empty());
    EXPECT_TRUE(CollectIncomingFiles(host, {dir.at("gone")}).empty());
}

}  // namespace
}  // namespace dopplix
