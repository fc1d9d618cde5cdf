// The memo of earlier comparisons: a run with it lists exactly what a run without it lists, reads
// nothing of an unchanged collection, and never trusts a memo file it cannot vouch for.
#include "engine/comparison_memo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "engine/file_access.h"
#include "engine/file_writing.h"
#include "engine/search_run.h"
#include "support/fake_host.h"
#include "support/small_file_system.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FakeHost;
using test_support::TempDir;

using test_support::ReadAll;

// Counts the files a run opens for reading, while it lives.
struct OpenCounter {
    OpenCounter() {
        SetOpenFailureForTesting([this](const std::string&) {
            ++opens;
            return false;
        });
    }
    ~OpenCounter() { SetOpenFailureForTesting({}); }
    std::atomic<int> opens{0};
};

struct SearchOutcome {
    std::vector<std::string> lines;
    std::vector<std::string> boxes;
    int opens = 0;
};

// One content search over `dir`, with the memo at `memo` (none when empty).
SearchOutcome Search(const std::string& dir, const std::string& memo, bool byName = false) {
    SearchSettings settings;
    settings.compareName = byName;
    SearchRunInput input;
    input.directories = {{dir, true}};
    input.memoPath = memo;
    ResultList results;
    RunState state;
    FakeHost host;
    OpenCounter counter;
    RunSearch(settings, input, results, state, host);
    SearchOutcome run{results.lines(), {}, counter.opens.load()};
    for (const auto& b : host.boxes)
        if (!b.text.starts_with("Anzahl der Duplikate")) run.boxes.push_back(b.text);
    return run;
}

// Whether the memo trusts the file system of the test's folder (on an overlay or network folder
// it never does, and every run reads as without it).
bool Trusted(const TempDir& dir) {
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    const bool trusted = fd >= 0 && MemoTrustsFileSystemOf(fd);
    if (fd >= 0) ::close(fd);
    return trusted;
}

void Overwrite(const std::string& path, const std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "r+");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

void SetModified(const std::string& path, const timespec& modified) {
    const timespec times[2] = {modified, modified};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Generated collections, changed between runs in the ways that must not fool the memo: the
// results with the memo equal those without it in every run, and a run over a collection that
// did not change opens no file.
TEST(ComparisonMemo, RunsWithTheMemoListWhatRunsWithoutItList) {
    std::mt19937 rng(20261216);
    const std::size_t sizes[] = {100, 4096, 5000, 9000, 300000};
    for (int tree = 0; tree < 12; ++tree) {
        SCOPED_TRACE("tree " + std::to_string(tree));
        TempDir dir;
        const std::string memo = dir.at("cache/memo");
        std::vector<std::string> files;
        auto content = [&](std::size_t size, int variant) {
            std::string s(size, static_cast<char>('a' + size % 7));
            if (variant == 1) s[0] = 'X';
            if (variant == 2) s[size / 2] = 'Y';
            if (variant == 3) s[size - 1] = 'Z';
            return s;
        };
        for (int i = 0; i < 40; ++i) {
            const std::size_t size = sizes[rng() % std::size(sizes)];
            files.push_back(dir.write("c/d" + std::to_string(rng() % 5) + "/f" + std::to_string(i),
                                      content(size, static_cast<int>(rng() % 4))));
        }
        // The change time is read from a coarse clock: changes made in the tick of a file's
        // creation would not move it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const SearchOutcome plain = Search(dir.at("c"), "");
            const SearchOutcome first = Search(dir.at("c"), memo);
            EXPECT_EQ(first.lines, plain.lines);
            EXPECT_TRUE(first.boxes.empty()) << first.boxes.front();
            const SearchOutcome again = Search(dir.at("c"), memo);
            EXPECT_EQ(again.lines, plain.lines);
            if (Trusted(dir)) {
                EXPECT_EQ(again.opens, 0);
            }
            // Change a few files, each in another way, and add one.
            for (int change = 0; change < 3; ++change) {
                const std::size_t which = rng() % files.size();
                const std::string victim = files[which];
                struct stat before;
                ASSERT_EQ(::stat(victim.c_str(), &before), 0);
                const std::size_t size = static_cast<std::size_t>(before.st_size);
                switch (rng() % 3) {
                    case 0:  // rewritten in place, the old modification time set back
                        Overwrite(victim, content(size, static_cast<int>(rng() % 4)));
                        SetModified(victim, before.st_mtim);
                        break;
                    case 1:  // replaced by another file of the same size and times
                        ::unlink(victim.c_str());
                        dir.write(victim.substr(dir.path().size() + 1), content(size, static_cast<int>(rng() % 4)));
                        SetModified(victim, before.st_mtim);
                        break;
                    case 2:
                        ::unlink(victim.c_str());
                        files.erase(files.begin() + static_cast<std::ptrdiff_t>(which));
                        break;
                }
            }
            files.push_back(dir.write("c/new/f" + std::to_string(round),
                                      content(sizes[rng() % std::size(sizes)], static_cast<int>(rng() % 4))));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

// The case a user meets most: new files checked against a large collection already compared.
// Only the new files and one copy of each class they may join are read.
TEST(ComparisonMemo, NewFilesAreReadAlongsideOneMemberOfEachClass) {
    TempDir dir;
    const std::string memo = dir.at("memo");
    for (int i = 0; i < 6; ++i) dir.write("c/a" + std::to_string(i), std::string(20000, 'a'));
    for (int i = 0; i < 6; ++i) dir.write("c/b" + std::to_string(i), std::string(20000, 'b'));
    ASSERT_EQ(Search(dir.at("c"), memo).lines.size(), 15u);
    const std::string arrived = dir.write("c/new", std::string(20000, 'a'));
    const SearchOutcome plain = Search(dir.at("c"), "");
    const SearchOutcome with = Search(dir.at("c"), memo);
    EXPECT_EQ(with.lines, plain.lines);
    if (!Trusted(dir)) GTEST_SKIP() << "the memo does not trust the file system of " << dir.path();
    EXPECT_EQ(with.opens, 2);  // the new file and one member of its class
    EXPECT_EQ(Search(dir.at("c"), memo).opens, 0);
}

// The user's cache folder for the length of a test, so that its memo is the default one.
class CacheHome {
public:
    explicit CacheHome(const std::string& folder) {
        if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old, had_ = true;
        ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    }
    ~CacheHome() {
        if (had_) ::setenv("XDG_CACHE_HOME", old_.c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
    }

private:
    std::string old_;
    bool had_ = false;
};

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A memo file that cannot be vouched for is never trusted: the run says so and lists what a run
// without a memo lists. Only the default memo in the cache folder is rebuilt, and only when it is
// a memo of ours (it carries the memo's header) that is damaged, of another version or was left
// writable by others; anything else at the memo's place, and whatever a named memo file holds
// that is not a sound memo, is left byte for byte as it was, and the run goes on without a memo.
TEST(ComparisonMemo, OnlyADamagedMemoInTheCacheFolderIsRebuilt) {
    TempDir dir;
    dir.write("c/a", std::string(5000, 'x'));
    dir.write("c/b", std::string(5000, 'x'));
    dir.write("c/c", std::string(5000, 'y'));
    CacheHome cache(dir.at("cache"));
    const std::string defaultMemo = DefaultMemoPath();
    const std::string namedMemo = dir.mkdir("named") + "/memo";
    const SearchOutcome plain = Search(dir.at("c"), "");
    ASSERT_EQ(Search(dir.at("c"), defaultMemo).lines, plain.lines);
    const std::string good = ReadAll(defaultMemo);
    ASSERT_EQ(good.size(), 48u + 3 * ComparisonMemo::kEntryBytes);

    // A memo of another version is whole and sound, only not ours to read.
    std::string otherVersion = good;
    otherVersion[8] ^= 1;
    const std::uint64_t headerHash = XXH3_64bits(otherVersion.data(), 40);
    otherVersion.replace(40, 8, reinterpret_cast<const char*>(&headerHash), 8);
    std::string damagedHeader = good;
    damagedHeader[20] ^= 1;
    std::string flipped = good;
    flipped[60] ^= 1;
    std::string photo(5000, '\0');
    std::mt19937 rng(7);
    for (char& c : photo) c = static_cast<char>(rng());
    enum class Setup { Bytes, GroupWritable, LinkToNotes, LinkToAGoodMemo, OtherOwner };
    struct Case {
        const char* what;
        Setup setup;
        std::string bytes;
        const char* reason;
        bool rebuiltWhenDefault;  // named memo files are never rebuilt
    };
    const Case cases[] = {
        {"notes", Setup::Bytes, "my notes\n", "not a memo file", false},
        {"a photo", Setup::Bytes, photo, "not a memo file", false},
        {"an empty file", Setup::Bytes, "", "truncated", true},
        {"cut short", Setup::Bytes, good.substr(0, good.size() - 1), "truncated", true},
        {"header only", Setup::Bytes, good.substr(0, 48), "truncated", true},
        {"the magic only", Setup::Bytes, good.substr(0, 8), "truncated", true},
        {"another version", Setup::Bytes, otherVersion, "written by another version", true},
        {"a damaged header", Setup::Bytes, damagedHeader, "damaged header", true},
        {"a flipped bit", Setup::Bytes, flipped, "damaged", true},
        // What a umask of 002 made of every memo before: ours, but others may have written it.
        {"a memo writable by the group", Setup::GroupWritable, good, "writable by other users", true},
        {"a link to notes", Setup::LinkToNotes, "my notes\n", kLinkAtTargetReason.data(), false},
        {"a link to a sound memo", Setup::LinkToAGoodMemo, good, kLinkAtTargetReason.data(), false},
        {"a memo of another user", Setup::OtherOwner, good, "owned by another user", false},
    };
    for (const Case& c : cases) {
        if (c.setup == Setup::OtherOwner && ::geteuid() != 0) continue;  // needs root to set up
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", named" : ", default"));
            const std::string memo = named ? namedMemo : defaultMemo;
            ::unlink(memo.c_str());
            const std::string kept = dir.write("kept", c.bytes);
            std::string placed = memo;
            if (c.setup == Setup::LinkToNotes || c.setup == Setup::LinkToAGoodMemo) {
                ASSERT_EQ(::symlink(kept.c_str(), memo.c_str()), 0);
                placed = kept;
            } else {
                ASSERT_EQ(::rename(kept.c_str(), memo.c_str()), 0);
            }
            if (c.setup == Setup::GroupWritable) {
                ASSERT_EQ(::chmod(memo.c_str(), 0664), 0);
            }
            if (c.setup == Setup::OtherOwner) {
                ASSERT_EQ(::chown(memo.c_str(), 65534, 65534), 0);
            }
            struct stat before;
            ASSERT_EQ(::lstat(memo.c_str(), &before), 0);

            const SearchOutcome run = Search(dir.at("c"), memo);
            EXPECT_EQ(run.lines, plain.lines);
            ASSERT_EQ(run.boxes.size(), 1u);
            const bool rebuilt = c.rebuiltWhenDefault && !named;
            EXPECT_EQ(run.boxes[0], (rebuilt ? "Die Datei der früheren Vergleiche ist unbrauchbar und wird neu angelegt: "
                                             : "Die Datei der früheren Vergleiche wird nicht verwendet und bleibt "
                                               "unverändert: ") +
                                        memo + " (" + c.reason + ")");
            if (rebuilt) {
                ComparisonMemo reloaded;
                std::string reason;
                EXPECT_EQ(reloaded.load(memo, reason), ComparisonMemo::Load::Loaded) << reason;
                EXPECT_EQ(ModeOf(memo), 0600u);
            } else {
                // Left as it was, to the byte, and the run read every file as without a memo.
                struct stat after;
                ASSERT_EQ(::lstat(memo.c_str(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(ReadAll(placed), c.bytes);
            }
            ::unlink(kept.c_str());
        }
    }
}

// The memo is nobody's business but its user's, whatever the umask: it is made readable and
// writable by its owner alone, so the next run can trust it, in a folder of the user's alone.
TEST(ComparisonMemo, IsMadeForItsUserAloneWhateverTheUmask) {
    TempDir dir;
    dir.write("c/a", std::string(5000, 'x'));
    dir.write("c/b", std::string(5000, 'x'));
    const std::string memo = dir.at("cache/dopplix/memo");
    const mode_t previous = ::umask(002);
    const SearchOutcome first = Search(dir.at("c"), memo);
    const SearchOutcome again = Search(dir.at("c"), memo);
    ::umask(previous);
    EXPECT_TRUE(first.boxes.empty()) << first.boxes.front();
    EXPECT_EQ(ModeOf(memo), 0600u);
    EXPECT_EQ(ModeOf(dir.at("cache/dopplix")), 0700u);
    EXPECT_EQ(ModeOf(dir.at("cache")), 0700u);
    EXPECT_TRUE(again.boxes.empty()) << again.boxes.front();
    if (Trusted(dir)) {
        EXPECT_EQ(again.opens, 0);
    }
}

// A memo is never saved through a link, nor are its folders made through one that a plain write
// would not follow: the link at the memo's place, and another user's link in a shared sticky
// folder on its way, leave everything as it was.
TEST(ComparisonMemo, IsNeverSavedThroughALink) {
    TempDir dir;
    const std::string notes = dir.write("notes.txt", "my notes\n");
    const std::string memo = dir.at("memo");
    ASSERT_EQ(::symlink("notes.txt", memo.c_str()), 0);
    ComparisonMemo m;
    m.learn({1, 1}, MemoFacts{1, 0, 0, 0, false});
    std::string error;
    EXPECT_FALSE(m.save(memo, error));
    EXPECT_EQ(error, kLinkAtTargetReason);
    EXPECT_EQ(ReadAll(notes), "my notes\n");
    EXPECT_EQ(ModeOf(memo), 0777u);  // still the link

    if (::geteuid() != 0) GTEST_SKIP() << "another user's link needs root to set up";
    const std::string shared = dir.mkdir("st");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string target = dir.mkdir("elsewhere");
    const std::string dlink = dir.at("st/dlink");
    ASSERT_EQ(::symlink(target.c_str(), dlink.c_str()), 0);
    ASSERT_EQ(::lchown(dlink.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(m.save(dlink + "/newsub/memo", error));
    EXPECT_EQ(error, kForeignLinkReason);
    EXPECT_FALSE(std::filesystem::exists(target + "/newsub"));
}

// Writers never leave half a memo: runs saving at once leave one whole file, and a full disk
// leaves the old one.
TEST(ComparisonMemo, WritesAreWholeOrNothing) {
    TempDir dir;
    const std::string memo = dir.at("memo");
    ComparisonMemo a, b;
    for (std::uint64_t i = 1; i <= 20000; ++i) {
        a.learn({i, i}, MemoFacts{i, 0, 0, 0, false});
        b.learn({i + 1000000, i}, MemoFacts{i, 0, 0, 0, false});
    }
    std::thread other([&] {
        std::string error;
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(b.save(memo, error)) << error;
    });
    std::string error;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(a.save(memo, error)) << error;
    other.join();
    ComparisonMemo loaded;
    std::string reason;
    ASSERT_EQ(loaded.load(memo, reason), ComparisonMemo::Load::Loaded) << reason;
    EXPECT_EQ(loaded.size(), 20000u);

    const std::string small = dir.mkdir("small");
    test_support::SmallFileSystem fs(small);
    if (!fs.mounted()) GTEST_SKIP() << "no small file system here to fill";
    const std::string full = small + "/memo";
    ComparisonMemo tiny;
    tiny.learn({1, 1}, MemoFacts{1, 0, 0, 0, false});
    ASSERT_TRUE(tiny.save(full, error)) << error;
    const std::string before = ReadAll(full);
    EXPECT_FALSE(a.save(full, error));
    EXPECT_EQ(ReadAll(full), before);
}

// Facts of files no run has seen for a while are dropped, so the memo does not grow forever.
TEST(ComparisonMemo, FactsNotSeenForSeveralRunsAreDropped) {
    TempDir dir;
    const std::string memo = dir.at("memo");
    std::string error, reason;
    {
        ComparisonMemo m;
        m.learn({7, 7}, MemoFacts{1, 0, 0, 0, false});
        ASSERT_TRUE(m.save(memo, error));
    }
    // Seen in the first run, it survives the saves of the next kKeptRuns - 1 runs that do not see it.
    for (std::uint32_t run = 1; run <= ComparisonMemo::kKeptRuns + 1; ++run) {
        ComparisonMemo m;
        ASSERT_EQ(m.load(memo, reason), ComparisonMemo::Load::Loaded);
        MemoFacts facts;
        EXPECT_EQ(m.recall({7, 7}, facts), run <= ComparisonMemo::kKeptRuns) << run;
        ASSERT_TRUE(m.save(memo, error));
    }
}

// A run learns without looking up what it learnt before: a file learnt of twice (under two names,
// or listed twice) is still written once, or the next run could not use the memo at all. A memo
// that was saved still recalls what it wrote, and merges what it learns after.
TEST(ComparisonMemo, AFileLearntTwiceInARunIsKeptOnce) {
    TempDir dir;
    const std::string memo = dir.at("memo");
    std::string error, reason;
    ComparisonMemo m;
    m.learn({5, 5}, MemoFacts{1, 0, 0, 0, false});
    m.learn({3, 3}, MemoFacts{2, 0, 0, 0, false});
    m.learn({5, 5}, MemoFacts{1, 0, 0, 0, false});
    ASSERT_TRUE(m.save(memo, error)) << error;
    MemoFacts facts;
    ASSERT_TRUE(m.recall({3, 3}, facts));
    EXPECT_EQ(facts.firstHash, 2u);
    EXPECT_FALSE(m.recall({4, 4}, facts));
    m.learn({4, 4}, MemoFacts{3, 0, 0, 0, false});
    m.learn({3, 3}, MemoFacts{4, 0, 0, 0, false});
    ASSERT_TRUE(m.save(memo, error)) << error;

    ComparisonMemo loaded;
    ASSERT_EQ(loaded.load(memo, reason), ComparisonMemo::Load::Loaded) << reason;
    EXPECT_EQ(loaded.size(), 3u);
    const std::pair<std::uint64_t, std::uint64_t> expected[] = {{3, 4}, {4, 3}, {5, 1}};
    for (const auto& [stamp, firstHash] : expected) {
        ASSERT_TRUE(loaded.recall({stamp, stamp}, facts)) << stamp;
        EXPECT_EQ(facts.firstHash, firstHash) << stamp;
    }
}

TEST(ComparisonMemo, OnlyFileSystemsWithTrustworthyStampsAreTrusted) {
    TempDir dir;
    const int tmp = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(tmp, 0);
    ASSERT_GE(proc, 0);
    EXPECT_FALSE(MemoTrustsFileSystemOf(proc));
    struct statfs fs;
    ASSERT_EQ(::fstatfs(tmp, &fs), 0);
    if (fs.f_type == 0xEF53 || fs.f_type == 0x01021994) {  // ext4, tmpfs
        EXPECT_TRUE(MemoTrustsFileSystemOf(tmp));
    }
    ::close(tmp);
    ::close(proc);
}

}  // namespace
}  // namespace dopplix
