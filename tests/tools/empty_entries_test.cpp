// The empty-folder and empty-file searches, the display order, removing a branch, and the fast
// ordering and test steps against their pair-by-pair version.
#include "tools/empty_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "oracle/literal_empty_folders.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using testing::TempDir;

class RecordingHost : public EmptySearchHost {
public:
    std::vector<std::string> statuses;
    int events = 0;
    int cancelAfterEvents = -1;  // the cancel flag rises after this many event breaks
    void setStatus(const std::string& text) override { statuses.push_back(text); }
    void processEvents() override { ++events; }
    bool cancelled() override { return cancelAfterEvents >= 0 && events >= cancelAfterEvents; }
};

// Builds a tree from entries: "d:path" a folder, "f:path" a file with content, "e:path" an
// empty file, "l:path>target" a symbolic link.
void Build(const TempDir& dir, const std::vector<std::string>& entries) {
    for (const auto& e : entries) {
        const std::string what = e.substr(2);
        switch (e[0]) {
            case 'd': dir.mkdir(what); break;
            case 'f': dir.write(what, "content"); break;
            case 'e': dir.write(what, ""); break;
            case 'l': {
                const auto arrow = what.find('>');
                std::filesystem::create_directories(std::filesystem::path(dir.at(what.substr(0, arrow))).parent_path());
                ASSERT_EQ(::symlink(what.substr(arrow + 1).c_str(), dir.at(what.substr(0, arrow)).c_str()), 0);
                break;
            }
        }
    }
}

std::vector<std::string> Relative(const TempDir& dir, std::vector<std::string> paths) {
    for (auto& p : paths) p = p == dir.path() ? "." : p.substr(dir.path().size() + 1);
    return paths;
}

TEST(EmptyFolders, TopMostFolderOfEveryEmptyBranch) {
    struct Case {
        const char* name;
        std::vector<std::string> tree;  // below R
        std::vector<std::string> expected;  // relative to the test folder, sorted
    } cases[] = {
        {"siblings B and C below A", {"d:R/A/B", "d:R/A/C", "f:R/file"}, {"R/A"}},
        {"A holds a file, B below it nothing", {"f:R/A/file", "d:R/A/B"}, {"R/A/B"}},
        {"nothing anywhere gives R", {"d:R/A/B", "d:R/C"}, {"R"}},
        {"AB is not below A (A empty)", {"d:R/A", "f:R/AB/file"}, {"R/A"}},
        {"AB is not below A (AB empty)", {"f:R/A/file", "d:R/AB/x"}, {"R/AB"}},
        {"only a hidden file", {"f:R/A/.hidden", "f:R/file"}, {}},
        {"hidden folders are listed", {"d:R/.cache/x", "f:R/file"}, {"R/.cache"}},
        {"only a link to a folder", {"l:R/A/link>../B", "d:R/B", "f:R/file"}, {"R/B"}},
        {"only a dangling link", {"l:R/A/link>nowhere", "f:R/file"}, {}},
        {"links are not entered", {"d:R/A", "f:R/file", "d:outside/empty", "l:R/A/in>../../outside"}, {}},
        {"a file deep down keeps every ancestor", {"f:R/A/B/C/D/file", "d:R/A/B/E/F", "d:R/A/G"}, {"R/A/B/E", "R/A/G"}},
        {"a folder named with a line break holding a file", {"f:R/A/x\ny/file", "f:R/file"}, {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Build(dir, c.tree);
        RecordingHost host;
        auto found = Relative(dir, FindEmptyFolders(host, dir.at("R")));
        SortForDisplay(found);
        EXPECT_EQ(found, c.expected) << c.name;
        EXPECT_EQ(host.statuses, (std::vector<std::string>{kStatusOrdering, kStatusCheckingFolders})) << c.name;
    }
}

TEST(EmptyFolders, RootKeepsItsSlashAndIsAncestorOfAll) {
    // The ordering and test steps over a collection below "/": "/" is the top-most empty folder.
    RecordingHost host;
    std::vector<CollectedFolder> folders{{"/", kNoParent, false}, {"/a", 0, false}, {"/a/b", 1, false}};
    EXPECT_EQ(TopMostEmptyFolders(host, folders), std::vector<std::string>{"/"});
    folders[2].hasOwnFiles = true;
    EXPECT_EQ(TopMostEmptyFolders(host, folders), std::vector<std::string>{});
}

TEST(EmptyFolders, APathInTheMiddleOfAnotherIsNotItsAncestor) {
    // "/r/x/" turns up inside "/r/a/r/x/q/", yet /r/x holds nothing and is empty.
    RecordingHost host;
    const std::vector<CollectedFolder> folders{{"/r", kNoParent, true},  {"/r/x", 0, false},     {"/r/a", 0, false},
                                               {"/r/a/r", 2, false},     {"/r/a/r/x", 3, false}, {"/r/a/r/x/q", 4, true}};
    EXPECT_EQ(TopMostEmptyFolders(host, folders), std::vector<std::string>{"/r/x"});
}

TEST(EmptyFolders, CancelStopsEachStep) {
    TempDir dir;
    Build(dir, {"d:R/A/B", "d:R/C/D", "d:R/E"});
    for (int after : {0, 1, 3, 6}) {
        RecordingHost host;
        host.cancelAfterEvents = after;
        EXPECT_TRUE(FindEmptyFolders(host, dir.at("R")).empty()) << after;
        EXPECT_LE(host.events, after + 1) << after;
    }
}

TEST(EmptyFiles, ZeroByteRegularFilesOutsideHiddenFolders) {
    TempDir dir;
    Build(dir, {"e:R/empty", "f:R/full", "e:R/.hidden-empty", "e:R/.hidden/empty", "e:R/sub/deeper/empty",
                "f:R/sub/full", "l:R/link>empty", "e:R/sub/x\ny"});
    ASSERT_EQ(::mkfifo(dir.at("R/fifo").c_str(), 0600), 0);
    RecordingHost host;
    auto found = Relative(dir, FindEmptyFiles(host, dir.at("R")));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"R/.hidden-empty", "R/empty", "R/sub/deeper/empty"}));
    EXPECT_EQ(host.statuses, std::vector<std::string>{kStatusCheckingFiles});
}

TEST(EmptyFiles, FilesOfAFolderBeforeItsSubFolders) {
    TempDir dir;
    Build(dir, {"e:R/a/b/z", "e:R/a/y", "e:R/x"});
    RecordingHost host;
    EXPECT_EQ(Relative(dir, FindEmptyFiles(host, dir.at("R"))), (std::vector<std::string>{"R/x", "R/a/y", "R/a/b/z"}));
}

TEST(EmptyEntries, DisplayOrderIgnoresLetterCase) {
    std::vector<std::string> paths{"/r/b", "/r/B", "/r/a/c", "/r/A", "/r/ä", "/r/a"};
    SortForDisplay(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"/r/A", "/r/a", "/r/a/c", "/r/B", "/r/b", "/r/ä"}));
}

TEST(RemoveFolderBranch, RemovesTheWholeEmptyBranchDeepestFirst) {
    TempDir dir;
    Build(dir, {"d:R/A/B/C/D", "d:R/A/.hidden/x", "d:R/A/E", "f:R/keep"});
    RecordingHost host;
    EXPECT_EQ(RemoveFolderBranch(host, dir.at("R/A")), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir.at("R/A")));
    EXPECT_TRUE(std::filesystem::exists(dir.at("R/keep")));
}

TEST(RemoveFolderBranch, StopsAtTheFirstFolderThatIsNotEmpty) {
    TempDir dir;
    Build(dir, {"d:R/A/B", "d:R/A/C", "f:R/A/B/arrived", "l:R/L/link>../A"});
    // Whatever the listing order, the failure is B's: C goes when listed after B, and A stays.
    RecordingHost host;
    EXPECT_EQ(RemoveFolderBranch(host, dir.at("R/A")), dir.at("R/A/B"));
    EXPECT_TRUE(std::filesystem::exists(dir.at("R/A/B/arrived")));
    EXPECT_TRUE(std::filesystem::exists(dir.at("R/A")));
    // A folder holding a link is not empty; the link is never followed into A.
    EXPECT_EQ(RemoveFolderBranch(host, dir.at("R/L")), dir.at("R/L"));
    // An entry that is a link, or gone, is the folder that fails.
    ASSERT_EQ(::symlink(dir.at("R/A/C").c_str(), dir.at("R/toC").c_str()), 0);
    std::filesystem::create_directories(dir.at("R/A/C"));
    EXPECT_EQ(RemoveFolderBranch(host, dir.at("R/toC")), dir.at("R/toC"));
    EXPECT_TRUE(std::filesystem::exists(dir.at("R/A/C")));
    EXPECT_EQ(RemoveFolderBranch(host, dir.at("R/gone")), dir.at("R/gone"));
}

TEST(RemoveFolderBranch, OnlyStillEmptyRegularFilesAreDeleted) {
    TempDir dir;
    Build(dir, {"e:empty", "f:grown", "l:link>empty", "d:folder"});
    EXPECT_TRUE(IsStillEmptyFile(dir.at("empty")));
    EXPECT_FALSE(IsStillEmptyFile(dir.at("grown")));
    EXPECT_FALSE(IsStillEmptyFile(dir.at("link")));
    EXPECT_FALSE(IsStillEmptyFile(dir.at("folder")));
    EXPECT_FALSE(IsStillEmptyFile(dir.at("missing")));
}

// A generated collection in the collection's own order: every folder's sub-folders listed
// together in a shuffled "directory" order, then each walked. Names share prefixes on purpose
// (a, ab, a.b), so the ordering step has paths that begin with others without being inside them.
std::vector<CollectedFolder> GenerateCollection(std::mt19937& rng, const std::string& top, std::size_t maxFolders) {
    static const char* const kNames[] = {"a", "ab", "abc", "a.b", "b", "ba", "a b", "c"};
    std::vector<CollectedFolder> folders{{top, kNoParent, false}};
    std::uniform_int_distribution<int> children(0, 4), coin(0, 3);
    std::vector<std::size_t> pending{0};
    while (!pending.empty()) {
        const std::size_t f = pending.back();
        pending.pop_back();
        folders[f].hasOwnFiles = coin(rng) == 0;
        std::vector<std::string> names(std::begin(kNames), std::end(kNames));
        std::shuffle(names.begin(), names.end(), rng);
        const int count = folders.size() >= maxFolders ? 0 : children(rng);
        std::vector<std::size_t> added;
        for (int i = 0; i < count; ++i) {
            added.push_back(folders.size());
            const std::string& parent = folders[f].path;
            folders.push_back({(parent == "/" ? "" : parent) + "/" + names[static_cast<std::size_t>(i)], f, false});
        }
        for (auto it = added.rbegin(); it != added.rend(); ++it) pending.push_back(*it);
    }
    return folders;
}

TEST(EmptyFolders, FastStepsGiveTheLiteralListInTheLiteralOrder) {
    std::mt19937 rng(20261215);
    int reordered = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string top = round % 5 == 0 ? "/" : round % 5 == 1 ? "/r/a" : "/r";
        auto folders = GenerateCollection(rng, top, 5 + static_cast<std::size_t>(round % 60));
        std::vector<std::string> paths;
        std::map<std::string, bool> files;
        for (const auto& f : folders) {
            paths.push_back(f.path);
            files[f.path] = f.hasOwnFiles;
        }
        RecordingHost host;
        const auto fast = TopMostEmptyFolders(host, folders);
        const auto literal = oracle::LiteralTopMostEmptyFolders(paths, [&](const std::string& p) { return files.at(p); });
        ASSERT_EQ(fast, literal) << "round " << round;
        auto sorted = fast;
        std::sort(sorted.begin(), sorted.end());
        if (sorted != fast) ++reordered;
    }
    // The cases are only worth something when the order is not simply the sorted one.
    EXPECT_GT(reordered, 20);
}

TEST(EmptyFolders, FastStepsMatchTheLiteralOnesOnDisk) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        TempDir dir;
        auto generated = GenerateCollection(rng, dir.at("R"), 40);
        for (const auto& f : generated) {
            std::filesystem::create_directories(f.path);
            if (f.hasOwnFiles) dir.write(f.path.substr(dir.path().size() + 1) + "/f", "x");
        }
        RecordingHost host;
        const auto collected = CollectFolders(host, dir.at("R"), true);
        std::vector<std::string> paths;
        std::map<std::string, bool> files;
        for (const auto& f : collected) paths.push_back(f.path), files[f.path] = f.hasOwnFiles;
        ASSERT_EQ(collected.size(), generated.size());
        EXPECT_EQ(FindEmptyFolders(host, dir.at("R")),
                  oracle::LiteralTopMostEmptyFolders(paths, [&](const std::string& p) { return files.at(p); }));
    }
}

}  // namespace
}  // namespace dopplix
