// Reference folders: the test by path component, and the blocks a search run leaves out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "engine/reference_folders.h"
#include "engine/search_run.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FakeHost;
using test_support::TempDir;

TEST(ReferenceFolders, CoverWholeComponentsOnly) {
    struct Case {
        std::vector<std::string> folders;
        std::string path;
        bool covered;
    };
    const Case cases[] = {
        {{"/a/b"}, "/a/b/x", true},
        {{"/a/b"}, "/a/b/c/x", true},
        {{"/a/b/"}, "/a/b/x", true},
        {{"/a/b"}, "/a/bc/x", false},
        {{"/a/b"}, "/a/b", false},
        {{"/a/b"}, "/a/b/", true},  // a result line's folder text
        {{"/a/b"}, "/a/B/x", false},
        {{"/a/b"}, "/a", false},
        {{"/"}, "/x", true},
        {{"", "/c"}, "/a/x", false},
        {{}, "/a/b/x", false},
        {{"/x", "/a/b"}, "/a/b/y", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReferenceFolders(c.folders).covers(c.path), c.covered) << c.path;
    EXPECT_FALSE(ReferenceFolders({"/a"}).coversAll({}));
    EXPECT_TRUE(ReferenceFolders({"/a"}).coversAll({"/a/1", "/a/2"}));
    EXPECT_FALSE(ReferenceFolders({"/a"}).coversAll({"/a/1", "/b/2"}));
}

std::set<std::set<std::string>> BlockSets(const ResultList& list) {
    const auto lines = list.lines();
    std::set<std::set<std::string>> out;
    for (const auto& b : list.blocks()) out.insert({lines.begin() + b.first, lines.begin() + b.last + 1});
    return out;
}

// One tree, four blocks: all members below the reference folder, one member there, none there,
// and one in a sibling whose name only begins like it. Each block has its own name and size, so
// that every comparator (those that read the files and those that do not) finds the same four.
TEST(ReferenceFolders, ABlockOfReferenceFilesOnlyIsNotListed) {
    TempDir dir;
    const std::string all1 = dir.write("ref/a", "aaaaaaaaaa"), all2 = dir.write("ref/sub/a", "aaaaaaaaaa");
    const std::string mixed1 = dir.write("ref/b", std::string(20, 'b')), mixed2 = dir.write("other/b", std::string(20, 'b'));
    const std::string none1 = dir.write("other/c", std::string(30, 'c')), none2 = dir.write("other/deep/c", std::string(30, 'c'));
    const std::string sib1 = dir.write("ref/d", std::string(40, 'd')), sib2 = dir.write("refx/d", std::string(40, 'd'));
    const std::set<std::set<std::string>> all = {{all1, all2}, {mixed1, mixed2}, {none1, none2}, {sib1, sib2}};
    const std::set<std::set<std::string>> listed = {{mixed1, mixed2}, {none1, none2}, {sib1, sib2}};

    struct Mode {
        const char* name;
        bool byName, bySize, byContent, byChecksum;
    };
    for (const Mode& mode : {Mode{"content", false, false, true, false}, Mode{"checksum", false, false, false, true},
                             Mode{"size", false, true, false, false}, Mode{"name", true, false, false, false},
                             Mode{"name+content", true, false, true, false}}) {
        for (const bool withReference : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (withReference ? " with reference" : " without"));
            SearchSettings settings;
            settings.CompareName = mode.byName;
            settings.CompareSize = mode.bySize;
            settings.CompareBinary = mode.byContent;
            settings.CompareChecksum = mode.byChecksum;
            SearchRunInput input;
            input.directories = {{dir.at("ref"), true}, {dir.at("other"), true}, {dir.at("refx"), true}};
            if (withReference) input.referenceFolders = {dir.at("ref")};
            ResultList results;
            RunState state;
            FakeHost host;
            const RunReport report = StartAuslagerung(settings, input, results, state, host);
            EXPECT_EQ(BlockSets(results), withReference ? listed : all);
            EXPECT_EQ(report.duplicateCount, withReference ? 6 : 8);
            // No blank line is left where a block was passed over.
            for (std::size_t i = 1; i + 1 < results.size(); ++i)
                EXPECT_FALSE(results.lineEmpty(i) && results.lineEmpty(i + 1)) << i;
        }
    }
}

// A block of three whose one member outside the reference folder changes before the list is
// written is left with originals only: the last look drops it.
TEST(ReferenceFolders, LastLookDropsABlockLeftWithReferenceFilesOnly) {
    TempDir dir;
    const std::string content(5000, 'x');
    dir.write("ref/1", content);
    dir.write("ref/2", content);
    const std::string copy = dir.write("other/3", content);
    dir.write("other/4", content + "y");
    dir.write("other/5", content + "y");
    SearchSettings settings;
    SearchRunInput input;
    input.directories = {{dir.at("ref"), true}, {dir.at("other"), true}};
    input.referenceFolders = {dir.at("ref")};
    input.keepLineChecks = true;
    ResultList results;
    RunState state;
    FakeHost host;
    RunReport report = StartAuslagerung(settings, input, results, state, host);
    ASSERT_EQ(results.blocks().size(), 2u);
    ::unlink(copy.c_str());
    ASSERT_TRUE(LookAgainBeforeOutput(results, report.lineChecks, host, ReferenceFolders(input.referenceFolders)));
    EXPECT_EQ(BlockSets(results), (std::set<std::set<std::string>>{{dir.at("other/4"), dir.at("other/5")}}));
}

}  // namespace
}  // namespace dopplix
