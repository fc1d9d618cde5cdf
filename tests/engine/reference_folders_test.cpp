// Reference folders: the test by path component, and the blocks a search run leaves out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <set>

#include "engine/reference_folders.h"
#include "engine/search_run.h"
#include "support/bind_mount.h"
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

// A reference folder is a folder, whatever it is called: reached through a bind mount of a folder
// above it (either way round) or a link, its files are covered, and a search of the other name
// neither lists a block of its files only nor lets one of them be marked.
TEST(ReferenceFolders, CoverAFolderUnderEveryNameOfIt) {
    TempDir dir;
    dir.write("data/orig/a", "aaaa");
    dir.write("data/orig/sub/a", "aaaa");
    dir.write("data/orig/b", "bbbbb");
    dir.write("data/copyb", "bbbbb");
    dir.write("data/origx/c", "cc");
    const std::string mnt = dir.mkdir("mnt");
    ASSERT_EQ(::symlink(dir.at("data/orig").c_str(), dir.at("lnk").c_str()), 0);
    test_support::BindMount mount(dir.at("data"), mnt);
    if (!mount.mounted()) GTEST_SKIP() << "no bind mount here: " << mount.refusal();

    struct Case {
        const char* reference;
        const char* path;
        bool covered;
    };
    const Case cases[] = {
        {"data/orig", "mnt/orig/a", true},
        {"data/orig", "mnt/orig/sub/a", true},
        {"data/orig", "mnt/orig/sub/", true},  // a result line's folder text
        {"data/orig", "mnt/copyb", false},
        {"data/orig", "mnt/origx/c", false},
        {"data/orig", "mnt/orig", false},  // the folder itself is no file below it
        {"data/orig", "lnk/b", true},
        {"mnt/orig", "data/orig/sub/a", true},
        {"mnt/orig", "data/copyb", false},
        {"lnk", "mnt/orig/b", true},
    };
    for (const Case& c : cases) {
        const ReferenceFolders references({dir.at(c.reference)});
        EXPECT_EQ(references.covers(dir.at(c.path)), c.covered) << c.reference << " " << c.path;
        EXPECT_EQ(references.mightCover(dir.at(c.path)), c.covered) << c.reference << " " << c.path;
    }
    EXPECT_TRUE(ReferenceFolders({dir.at("data/orig")}).isOneOf(dir.at("mnt/orig")));
    EXPECT_TRUE(ReferenceFolders({dir.at("data/orig")}).isOneOf(dir.at("lnk")));
    EXPECT_FALSE(ReferenceFolders({dir.at("data/orig")}).isOneOf(mnt));

    SearchSettings settings;
    SearchRunInput input;
    input.directories = {{mnt, true}};
    input.referenceFolders = {dir.at("data/orig")};
    ResultList results;
    RunState state;
    FakeHost host;
    RunSearch(settings, input, results, state, host);
    ASSERT_EQ(BlockSets(results), (std::set<std::set<std::string>>{{dir.at("mnt/orig/b"), dir.at("mnt/copyb")}}));
    results.setProtection(ReferenceFolders(input.referenceFolders));
    for (std::size_t i = 2; i < results.size(); ++i) {
        results.setMarked(i, true);
        EXPECT_EQ(results.marked(i), results.line(i) == dir.at("mnt/copyb")) << results.line(i);
    }
}

// Each folder is looked up once, and an operation that acts on files looks again: a folder that
// became a name of the reference folder since is covered from then on. A path whose folder cannot
// be looked at is covered only where a file would be acted on, and by its text.
TEST(ReferenceFolders, FoldersAreLookedUpOncePerOperation) {
    TempDir dir;
    dir.write("data/orig/a", "a");
    dir.write("data/copy", "a");
    dir.write("view/a", "a");
    const ReferenceFolders references({dir.at("data/orig"), dir.at("gone")});
    EXPECT_FALSE(references.mightCover(dir.at("view/a")));
    ASSERT_EQ(std::rename(dir.at("view").c_str(), dir.at("view.old").c_str()), 0);
    ASSERT_EQ(::symlink(dir.at("data/orig").c_str(), dir.at("view").c_str()), 0);
    EXPECT_FALSE(references.covers(dir.at("view/a")));
    const ReferenceFolders now = references.lookedUpAnew();
    EXPECT_TRUE(now.covers(dir.at("view/a")));
    EXPECT_EQ(now, references);

    struct Case {
        std::string path;
        bool covered, mightBe;
    };
    const Case cases[] = {
        {dir.at("data/copy"), false, false},
        {dir.at("nowhere/a"), false, true},
        {dir.at("data/x/../orig/a"), false, true},
        {"relative/a", false, true},
        {dir.at("gone/a"), true, true},  // the reference folder that is gone still covers its text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(now.covers(c.path), c.covered) << c.path;
        EXPECT_EQ(now.mightCover(c.path), c.mightBe) << c.path;
    }
    EXPECT_FALSE(ReferenceFolders().mightCover(dir.at("nowhere/a")));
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
            settings.compareName = mode.byName;
            settings.compareSize = mode.bySize;
            settings.compareBinary = mode.byContent;
            settings.compareChecksum = mode.byChecksum;
            SearchRunInput input;
            input.directories = {{dir.at("ref"), true}, {dir.at("other"), true}, {dir.at("refx"), true}};
            if (withReference) input.referenceFolders = {dir.at("ref")};
            ResultList results;
            RunState state;
            FakeHost host;
            const RunReport report = RunSearch(settings, input, results, state, host);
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
    RunReport report = RunSearch(settings, input, results, state, host);
    ASSERT_EQ(results.blocks().size(), 2u);
    ::unlink(copy.c_str());
    ASSERT_TRUE(LookAgainBeforeOutput(results, report.lineChecks, host, ReferenceFolders(input.referenceFolders)));
    EXPECT_EQ(BlockSets(results), (std::set<std::set<std::string>>{{dir.at("other/4"), dir.at("other/5")}}));
}

}  // namespace
}  // namespace dopplix
