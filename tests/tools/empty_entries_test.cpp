// The empty-folder and empty-file searches, the display order, removing a branch, and the fast
// ordering and test steps against their pair-by-pair version.
#include "tools/empty_entries.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "oracle/literal_empty_folders.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::TempDir;

class RecordingHost : public EmptySearchHost {
public:
    std::vector<std::string> statuses;
    std::vector<std::pair<SkipReason, std::string>> skipped;
    int events = 0;
    int cancelAfterEvents = -1;  // the cancel flag rises after this many event breaks
    void setStatus(const std::string& text) override { statuses.push_back(text); }
    void checkpoint() override { ++events; }
    bool cancelled() override { return cancelAfterEvents >= 0 && events >= cancelAfterEvents; }
    void reportSkipped(SkipReason reason, const std::string& path) override { skipped.emplace_back(reason, path); }
};

std::vector<std::string> Paths(const std::vector<EmptyEntry>& entries) {
    std::vector<std::string> paths;
    for (const auto& e : entries) paths.push_back(e.path);
    return paths;
}

// The folder or file at `path` as a search sees it, not through a link.
EntryId IdAt(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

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

std::vector<std::string> Relative(const TempDir& dir, const std::vector<EmptyEntry>& entries) {
    return Relative(dir, Paths(entries));
}

std::string Repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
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
        // Deeper than the walk keeps folders open.
        {"deep down",
         {"f:R/" + Repeat("a/", 100) + "file", "d:R/" + Repeat("a/", 70) + "b"},
         {"R/" + Repeat("a/", 70) + "b"}},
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

// A bind mount for the life of a test, undone however the test ends; bound() says whether the
// machine allowed it.
class BindMount {
public:
    BindMount(const std::string& from, std::string at) : at_(std::move(at)) {
        bound_ = ::mount(from.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (bound_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool bound() const { return bound_; }

private:
    std::string at_;
    bool bound_ = false;
};

// A folder met twice through a bind mount was walked once: neither way into it is empty, whichever
// the directory lists first.
TEST(EmptyFolders, AFolderReachedTwiceIsNotEmpty) {
    struct Case {
        const char* name;
        std::vector<std::string> tree;
        std::string from, at;
    } cases[] = {
        {"the folder holds a file", {"f:R/A/file", "d:R/B", "f:R/file"}, "R/A", "R/B"},
        {"the folder holds nothing", {"d:R/A", "d:R/B", "f:R/file"}, "R/A", "R/B"},
        {"bound deeper down", {"f:R/A/x/file", "d:R/B/y", "f:R/file"}, "R/A/x", "R/B/y"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Build(dir, c.tree);
        BindMount mount(dir.at(c.from), dir.at(c.at));
        if (!mount.bound()) GTEST_SKIP() << "bind mounts are not permitted here";
        RecordingHost host;
        auto found = Relative(dir, FindEmptyFolders(host, dir.at("R")));
        SortForDisplay(found);
        EXPECT_EQ(found, std::vector<std::string>{}) << c.name;
        EXPECT_TRUE(host.skipped.empty()) << c.name;
    }
}

// A deep folder whose path is longer than the system takes cannot be looked into: it and every
// folder above it hold something.
TEST(EmptyFolders, AFolderBeyondThePathLimitIsNotEmpty) {
    TempDir dir;
    dir.write("R/file", "x");
    const std::string segment(200, 's');
    int fd = ::open(dir.mkdir("R").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int depth = 0; depth < 25; ++depth) {
        ASSERT_EQ(::mkdirat(fd, segment.c_str(), 0755), 0);
        const int next = ::openat(fd, segment.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, "deep", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "x", 1), 1);
    ::close(file);
    ::close(fd);
    RecordingHost host;
    EXPECT_EQ(Relative(dir, FindEmptyFolders(host, dir.at("R"))), std::vector<std::string>{});
    ASSERT_EQ(host.skipped.size(), 1u);
    EXPECT_EQ(host.skipped[0].first, SkipReason::PathTooLong);
    EXPECT_GE(host.skipped[0].second.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_LT(host.skipped[0].second.size() - segment.size() - 1, static_cast<std::size_t>(PATH_MAX));
    // In file mode the deep file is named as well: its folder is passed over.
    host.skipped.clear();
    EXPECT_EQ(Relative(dir, FindEmptyFiles(host, dir.at("R"))), std::vector<std::string>{});
    ASSERT_EQ(host.skipped.size(), 1u);
    EXPECT_EQ(host.skipped[0].first, SkipReason::PathTooLong);
}

// /proc, /sys and /dev are neither listed nor entered; chosen themselves, they are not empty.
TEST(EmptyEntries, PseudoFileSystemsAreNotEmptyFolders) {
    for (const char* root : {"/proc", "/sys", "/dev"}) {
        RecordingHost host;
        EXPECT_EQ(Paths(FindEmptyFolders(host, root)), std::vector<std::string>{}) << root;
        EXPECT_EQ(Paths(FindEmptyFiles(host, root)), std::vector<std::string>{}) << root;
        EXPECT_TRUE(host.skipped.empty()) << root;
    }
}

// With no descriptor to spare a folder cannot be opened, and so it is not called empty; a
// shortage that passes is waited out. Run in a child, whose limit the test may lower.
TEST(EmptyFolders, NoFreeDescriptorIsNotEmptiness) {
    TempDir dir;
    Build(dir, {"f:R/file", "d:R/A/B", "f:R/C/D/file"});
    struct RaisingHost : RecordingHost {
        rlimit restore{};
        bool raise = false;
        void checkpoint() override {
            RecordingHost::checkpoint();
            if (raise) ::setrlimit(RLIMIT_NOFILE, &restore);
        }
    };
    for (bool shortagePasses : {false, true}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RaisingHost host;
            // The sanitizers look at a virtual call's object once per type, with a descriptor of
            // their own: let them do so while there are descriptors.
            EmptySearchHost& asHost = host;
            asHost.checkpoint(), (void)asHost.cancelled(), asHost.setStatus("");
            asHost.reportSkipped(SkipReason::Unreadable, "");
            host.events = 0, host.statuses.clear(), host.skipped.clear();
            ::getrlimit(RLIMIT_NOFILE, &host.restore);
            host.raise = shortagePasses;
            const int lowest = ::dup(0);
            ::close(lowest);
            rlimit none{static_cast<rlim_t>(lowest), host.restore.rlim_max};
            ::setrlimit(RLIMIT_NOFILE, &none);
            const auto found = Paths(FindEmptyFolders(host, dir.at("R")));
            ::setrlimit(RLIMIT_NOFILE, &host.restore);
            const std::vector<std::string> expected =
                shortagePasses ? std::vector<std::string>{dir.at("R/A")} : std::vector<std::string>{};
            const decltype(host.skipped) named{{SkipReason::Unreadable, dir.at("R")}};
            ::_exit(found == expected && host.skipped == (shortagePasses ? decltype(named){} : named) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "shortage passes: " << shortagePasses;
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
    Build(dir, {"d:R/A/B/C/D", "d:R/A/.hidden/x", "d:R/A/E/" + Repeat("x/", 100), "f:R/keep"});
    RecordingHost host;
    EXPECT_EQ(RemoveFolderBranch(host, dir.at("R/A"), IdAt(dir.at("R/A"))), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir.at("R/A")));
    EXPECT_TRUE(std::filesystem::exists(dir.at("R/keep")));
}

TEST(RemoveFolderBranch, StopsAtTheFirstFolderThatIsNotEmpty) {
    TempDir dir;
    Build(dir, {"d:R/A/B", "d:R/A/C", "f:R/A/B/arrived", "l:R/L/link>../A"});
    // Whatever the listing order, the failure is B's: C goes when listed after B, and A stays.
    RecordingHost host;
    EXPECT_EQ(RemoveFolderBranch(host, dir.at("R/A"), IdAt(dir.at("R/A"))), dir.at("R/A/B"));
    EXPECT_TRUE(std::filesystem::exists(dir.at("R/A/B/arrived")));
    EXPECT_TRUE(std::filesystem::exists(dir.at("R/A")));
    // A folder holding a link is not empty; the link is never followed into A.
    EXPECT_EQ(RemoveFolderBranch(host, dir.at("R/L"), IdAt(dir.at("R/L"))), dir.at("R/L"));
    // An entry that is a link, or gone, is the folder that fails.
    ASSERT_EQ(::symlink(dir.at("R/A/C").c_str(), dir.at("R/toC").c_str()), 0);
    std::filesystem::create_directories(dir.at("R/A/C"));
    EXPECT_EQ(RemoveFolderBranch(host, dir.at("R/toC"), IdAt(dir.at("R/A/C"))), dir.at("R/toC"));
    EXPECT_TRUE(std::filesystem::exists(dir.at("R/A/C")));
    EXPECT_EQ(RemoveFolderBranch(host, dir.at("R/gone"), {}), dir.at("R/gone"));
    // Another empty folder in the listed one's place is not the folder that was listed.
    const EntryId listed = IdAt(dir.at("R/A/C"));
    std::filesystem::rename(dir.at("R/A/C"), dir.at("R/C-moved"));
    std::filesystem::create_directory(dir.at("R/A/C"));
    EXPECT_EQ(RemoveFolderBranch(host, dir.at("R/A/C"), listed), dir.at("R/A/C"));
    EXPECT_TRUE(std::filesystem::exists(dir.at("R/A/C")));
}

// A folder of the branch replaced by a link while the branch is removed: the removal never goes
// through the link, whenever the swap happens.
TEST(RemoveFolderBranch, NeverFollowsALinkPutInAFoldersPlace) {
    for (int swapAt = 1; swapAt <= 8; ++swapAt) {
        SCOPED_TRACE(swapAt);
        TempDir dir;
        Build(dir, {"d:R/A/B/C", "d:outside/C"});
        struct SwappingHost : RecordingHost {
            std::function<void()> swap;
            int at = 0;
            void checkpoint() override {
                RecordingHost::checkpoint();
                if (events == at) swap();
            }
        } host;
        host.at = swapAt;
        host.swap = [&] {
            std::error_code gone;  // late swaps find B removed already
            std::filesystem::rename(dir.at("R/A/B"), dir.at("R/B-moved"), gone);
            if (!gone) std::filesystem::create_directory_symlink(dir.at("outside"), dir.at("R/A/B"));
        };
        RemoveFolderBranch(host, dir.at("R/A"), IdAt(dir.at("R/A")));
        EXPECT_TRUE(std::filesystem::is_directory(dir.at("outside/C")));
    }
}

// Only the file the search found, still regular and empty, in the folder the search walked.
TEST(EmptyFiles, OnlyTheFileTheSearchFoundStillEmptyIsDeleted) {
    TempDir dir;
    Build(dir, {"e:R/same", "e:R/grows", "e:R/replaced", "e:R/linked", "e:R/folder", "e:R/gone", "e:R/sub/moved",
                "e:target"});
    RecordingHost host;
    const auto found = FindEmptyFiles(host, dir.at("R"));
    ASSERT_EQ(found.size(), 7u);
    dir.write("R/grows", "content");
    std::filesystem::rename(dir.at("R/replaced"), dir.at("replaced-old"));
    dir.write("R/replaced", "");
    std::filesystem::remove(dir.at("R/linked"));
    std::filesystem::create_symlink(dir.at("target"), dir.at("R/linked"));
    std::filesystem::remove(dir.at("R/folder"));
    std::filesystem::create_directory(dir.at("R/folder"));
    std::filesystem::remove(dir.at("R/gone"));
    // The same file under the same name, but in another folder now standing at that path.
    std::filesystem::rename(dir.at("R/sub"), dir.at("sub-old"));
    std::filesystem::create_directory(dir.at("R/sub"));
    ASSERT_EQ(::link(dir.at("sub-old/moved").c_str(), dir.at("R/sub/moved").c_str()), 0);
    for (const auto& entry : found)
        EXPECT_EQ(IsStillEmptyFile(entry), entry.path == dir.at("R/same")) << entry.path;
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
        EXPECT_EQ(Paths(FindEmptyFolders(host, dir.at("R"))),
                  oracle::LiteralTopMostEmptyFolders(paths, [&](const std::string& p) { return files.at(p); }));
    }
}

}  // namespace
}  // namespace dopplix
