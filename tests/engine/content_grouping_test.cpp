// The content grouper on worker threads: outcomes independent of the worker count and of the
// look-ahead, and a cancel that stops the workers while they are busy.
#include "engine/content_grouping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "engine/comparators.h"
#include "engine/file_access.h"
#include "engine/mp3_audio.h"
#include "support/fake_host.h"
#include "support/hook_guards.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FakeHost;
using test_support::OpenFailureGuard;
using test_support::TempDir;

std::string Random(std::size_t size, std::mt19937& rng) {
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// One class of equal lengths: copies, near-twins that share all but one byte (first, middle or
// last), files cut short, unreadable ones.
// A run context with its host and list, reading on `workers` threads.
struct WorkerRun {
    explicit WorkerRun(int workers) { ctx.contentWorkers = workers; }
    FakeHost host;
    SearchSettings settings;
    ResultList results;
    RunFlags flags;
    RunContext ctx{host, settings, results, flags};
};

struct ClassFixture {
    std::vector<std::string> paths;
    std::set<std::string> unreadable;
    std::vector<std::int32_t> members;
    std::int64_t length = 0;

    ClassFixture(const TempDir& dir, const std::string& tag, std::int64_t len, int count, std::mt19937& rng) : length(len) {
        const auto size = static_cast<std::size_t>(len);
        const std::string base = Random(size, rng);
        std::vector<std::string> variants = {base};
        for (std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
            std::string v = base;
            v[at] = static_cast<char>(v[at] ^ 0x5a);
            variants.push_back(v);
        }
        for (int i = 0; i < count; ++i) {
            std::string content = variants[rng() % variants.size()];
            if (rng() % 9 == 0) content = Random(size, rng);
            if (rng() % 15 == 0) content.resize(size / 2);
            paths.push_back(dir.write(tag + "/f" + std::to_string(i), content));
            if (rng() % 12 == 0) unreadable.insert(paths.back());
            members.push_back(static_cast<std::int32_t>(i));
        }
        std::shuffle(members.begin(), members.end(), rng);
    }

    // The classes by reading every file whole: members by position, numbered by first member.
    // A checksum takes files of any length; the byte comparison only those of the class's.
    ContentGrouper::Outcome expected(bool anyLength = false) const {
        ContentGrouper::Outcome out;
        out.classOf.assign(members.size(), -1);
        out.openFailed.assign(members.size(), 0);
        std::map<std::string, std::vector<std::size_t>> byContent;
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::string& path = paths[static_cast<std::size_t>(members[k])];
            if (unreadable.count(path)) {
                out.openFailed[k] = 1;
                continue;
            }
            const std::int64_t size = FileSize(path);
            if (size != length && !anyLength) continue;
            std::string content(static_cast<std::size_t>(size), '\0');
            int fd = OpenForReading(path);
            EXPECT_EQ(PreadFull(fd, content.data(), content.size(), 0), size);
            CloseFile(fd);
            byContent[content].push_back(k);
        }
        std::vector<std::vector<std::size_t>> classes;
        for (auto& [content, ks] : byContent)
            if (ks.size() >= 2) classes.push_back(ks);
        std::sort(classes.begin(), classes.end());
        for (std::size_t id = 0; id < classes.size(); ++id)
            for (std::size_t k : classes[id]) out.classOf[k] = static_cast<std::int32_t>(id);
        out.classCount = static_cast<std::int32_t>(classes.size());
        return out;
    }
};

void ExpectSame(const ContentGrouper::Outcome& got, const ContentGrouper::Outcome& want, const std::string& what) {
    EXPECT_EQ(got.classOf, want.classOf) << what;
    EXPECT_EQ(got.openFailed, want.openFailed) << what;
    EXPECT_EQ(got.classCount, want.classCount) << what;
}

// Short ranges hashed whole, ranges past the first block, and ranges of several chunks; a class
// large enough to be split among the workers; each with and without a look-ahead, and with one
// whose jobs do not match the calls.
TEST(ContentGrouping, ClassesDoNotDependOnWorkersOrLookAhead) {
    std::mt19937 rng(7);
    TempDir dir;
    std::vector<ClassFixture> fixtures;
    fixtures.emplace_back(dir, "small", 100, 300, rng);
    fixtures.emplace_back(dir, "mid", 70000, 120, rng);
    fixtures.emplace_back(dir, "large", 1300000, 12, rng);
    std::set<std::string> unreadable;
    for (const auto& f : fixtures) unreadable.insert(f.unreadable.begin(), f.unreadable.end());
    OpenFailureGuard guard(unreadable);
    for (int workers : {1, 2, 5}) {
        for (const char* ahead : {"none", "matching", "wrong"}) {
            for (std::size_t i = 0; i < fixtures.size(); ++i) {
                const ClassFixture& f = fixtures[i];
                WorkerRun run(workers);
                PathMemberFiles files(f.paths);
                ContentGrouper grouper(run.ctx, files);
                std::string mode = ahead;
                if (mode != "none") {
                    grouper.lookAhead([&, given = false](ContentGrouper::Job& job) mutable {
                        if (given) return false;
                        given = true;
                        job.members = f.members;
                        job.length = f.length;
                        if (mode == "wrong") job.members.pop_back();
                        return true;
                    });
                }
                const std::string what = std::to_string(workers) + " workers, look-ahead " + mode + ", class " +
                                         std::to_string(f.length);
                ContentGrouper::Outcome byBytes;
                ASSERT_TRUE(grouper.groupByBytes(f.members, {}, f.length, byBytes)) << what;
                ExpectSame(byBytes, f.expected(), what);
                // The CRC-32 finds the same classes here; a second call on the same grouper.
                ContentGrouper::Outcome bySum;
                ASSERT_TRUE(grouper.groupByChecksum(f.members, bySum)) << what;
                ExpectSame(bySum, f.expected(true), what + " (checksum)");
            }
        }
    }
}

// Ranges that start inside the files (the MP3 audio): equal ranges in files that differ outside them.
TEST(ContentGrouping, RangesWithTheirOwnStarts) {
    std::mt19937 rng(11);
    TempDir dir;
    const std::string audio = Random(90000, rng);
    std::vector<std::string> paths;
    std::vector<std::int64_t> starts;
    for (int i = 0; i < 6; ++i) {
        std::string head = Random(static_cast<std::size_t>(i * 37), rng);
        std::string body = i == 5 ? Random(audio.size(), rng) : audio;
        paths.push_back(dir.write("m" + std::to_string(i), head + body + Random(5, rng)));
        starts.push_back(static_cast<std::int64_t>(head.size()));
    }
    for (int workers : {1, 3}) {
        WorkerRun run(workers);
        PathMemberFiles files(paths);
        ContentGrouper grouper(run.ctx, files, false);
        ContentGrouper::Outcome out;
        ASSERT_TRUE(grouper.groupByBytes({0, 1, 2, 3, 4, 5}, starts, static_cast<std::int64_t>(audio.size()), out));
        EXPECT_EQ(out.classOf, (std::vector<std::int32_t>{0, 0, 0, 0, 0, -1})) << workers;
    }
}

// A read from memory only counts when every byte asked for came; at or past the end it fails.
TEST(ContentGrouping, CachedReadsTakeOnlyWholeRanges) {
    TempDir dir;
    const std::string path = dir.write("f", std::string(10000, 'q'));
    const int fd = OpenForReading(path);
    ASSERT_GE(fd, 0);
    struct Case {
        std::int64_t offset;
        std::size_t size;
        bool whole;
    } cases[] = {{0, 10000, true}, {9000, 1000, true}, {9000, 1001, false}, {10000, 1, false}};
    for (const auto& c : cases) {
        std::string buffer(c.size, '\0');
        // Just written, so in memory.
        const bool got = PreadCached(fd, buffer.data(), c.size, c.offset);
        EXPECT_EQ(got, c.whole) << c.offset << "+" << c.size;
        if (got) {
            EXPECT_EQ(buffer, std::string(c.size, 'q'));
        }
    }
    CloseFile(fd);
}

struct RunOutcome {
    std::vector<std::string> lines;
    std::vector<std::string> accessDenied;
    std::int64_t duplicateCount = 0;
    bool operator==(const RunOutcome&) const = default;
};

// The whole comparators, with one worker and with several, give the same list: blocks, order,
// access-denied list and count, also in new-files mode and for the MP3 comparison.
TEST(ContentGrouping, ComparatorsGiveTheSameListWithAnyWorkerCount) {
    std::mt19937 rng(3);
    TempDir dir;
    std::vector<std::string> pool;
    for (std::size_t size : {1, 7, 4096, 4097, 65536, 65537, 200000}) {
        pool.push_back(Random(size, rng));
        pool.push_back(Random(size, rng));
    }
    std::vector<std::string> files, incoming;
    std::set<std::string> unreadable;
    const char* names[] = {"a.mp3", "b.mp3", "A.mp3", "c d.mp3"};
    for (int i = 0; i < 160; ++i) {
        std::string content = pool[rng() % pool.size()];
        if (rng() % 4 == 0) content.back() = static_cast<char>(content.back() ^ 1);
        std::string path = dir.write("d" + std::to_string(i % 9) + "/" + std::to_string(i / 36) + names[i % 4], content);
        (i % 5 == 0 ? incoming : files).push_back(path);
        if (rng() % 25 == 0) unreadable.insert(path);
    }
    OpenFailureGuard guard(unreadable);
    auto run = [&](int workers, ComparatorKind kind, bool newFiles) {
        WorkerRun w(workers);
        RunContext& ctx = w.ctx;
        w.results.append(std::string(kSearchResultHeader));
        std::vector<std::string> list = files;
        if (newFiles) {
            ctx.newFilesMode = true;
            ctx.incomingFiles = incoming;
        } else {
            list.insert(list.end(), incoming.begin(), incoming.end());
        }
        if (kind == ComparatorKind::Mp3Audio) {
            Mp3AudioComparator(ctx, list);
        } else {
            RunComparator(kind, ctx, list);
        }
        return RunOutcome{w.results.lines(), ctx.accessDenied(), ctx.duplicateCount};
    };
    for (auto kind : {ComparatorKind::Content, ComparatorKind::Checksum, ComparatorKind::NameContent,
                      ComparatorKind::NameChecksum, ComparatorKind::Mp3Audio}) {
        for (bool newFiles : {false, true}) {
            if (kind == ComparatorKind::Mp3Audio && newFiles) continue;
            const RunOutcome one = run(1, kind, newFiles);
            EXPECT_GT(one.duplicateCount, 0) << ComparatorErrorCode(kind);
            for (int workers : {2, 6})
                EXPECT_EQ(run(workers, kind, newFiles), one)
                    << "kind " << ComparatorErrorCode(kind) << " new files " << newFiles << " workers " << workers;
        }
    }
}

// Opens that hang until released: the run's thread still answers events while it waits, a Yes
// to the cancel question returns at once, and the workers take no further file once free.
class GatedFiles : public MemberFiles {
public:
    explicit GatedFiles(const std::vector<std::string>& paths) : paths_(paths) {}
    int open(std::int32_t index) const override {
        std::unique_lock lock(mutex_);
        ++opens_;
        released_.wait(lock, [&] { return open_; });
        return OpenForReading(paths_[static_cast<std::size_t>(index)]);
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }
    int opens() const {
        std::lock_guard lock(mutex_);
        return opens_;
    }

private:
    const std::vector<std::string>& paths_;
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    mutable int opens_ = 0;
    bool open_ = false;
};

TEST(ContentGrouping, CancelWhileWorkersAreBusyStopsThem) {
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::int32_t> members;
    for (int i = 0; i < 200; ++i) {
        paths.push_back(dir.write("f" + std::to_string(i), "same"));
        members.push_back(i);
    }
    const int workers = 3;
    GatedFiles files(paths);
    WorkerRun run(workers);
    FakeHost& host = run.host;
    RunFlags& flags = run.flags;
    host.defaultAnswer = true;
    host.onCheckpoint = [&] {
        if (host.checkpoints == 3) flags.cancelRequested = true;
    };
    {
        ContentGrouper grouper(run.ctx, files);
        ContentGrouper::Outcome out;
        // The cancel is requested at the third event pass, all of them while every open hangs.
        EXPECT_FALSE(grouper.groupByBytes(members, {}, 4, out));
        EXPECT_TRUE(flags.cancelled);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "Vergleich abbrechen?");
        files.release();
    }
    EXPECT_LE(files.opens(), workers);
}

// A comparison that keeps the run waiting shows its progress in the status line as reading a
// single file does, and clears it when done; one that ends within the allowed wait shows nothing.
TEST(ContentGrouping, LongComparisonsShowTheirProgress) {
    TempDir dir;
    const std::string content(1 << 20, 'p');
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) paths.push_back(dir.write("f" + std::to_string(i), content));
    const std::vector<std::int32_t> members{0, 1, 2};
    PathMemberFiles files(paths);

    struct Case {
        bool checksum;
        const char* text;
    };
    for (const Case& c : {Case{false, "Comparing Files:   "}, Case{true, "Calculating Checksum:  "}}) {
        SCOPED_TRACE(c.text);
        // Within the wait allowed before progress shows (an hour here, so that a loaded machine
        // cannot stretch the comparison beyond it) nothing is shown.
        WorkerRun quick(1);
        quick.ctx.comparisonProgressAfter = std::chrono::hours(1);
        quick.ctx.progressBasis = static_cast<std::int64_t>(content.size());
        ContentGrouper::Outcome out;
        {
            ContentGrouper grouper(quick.ctx, files);
            ASSERT_TRUE(c.checksum ? grouper.groupByChecksum(members, out)
                                   : grouper.groupByBytes(members, {}, static_cast<std::int64_t>(content.size()), out));
        }
        EXPECT_EQ(out.classCount, 1);
        EXPECT_TRUE(quick.host.statuses.empty()) << ::testing::PrintToString(quick.host.statuses);

        // Opens that take long stand in for a slow disk.
        const OpenFailureGuard slowOpens([](const std::string&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            return false;
        });
        WorkerRun slow(1);
        slow.ctx.comparisonProgressAfter = std::chrono::milliseconds(0);
        slow.ctx.progressBasis = static_cast<std::int64_t>(content.size());
        {
            ContentGrouper grouper(slow.ctx, files);
            ASSERT_TRUE(c.checksum ? grouper.groupByChecksum(members, out)
                                   : grouper.groupByBytes(members, {}, static_cast<std::int64_t>(content.size()), out));
        }
        EXPECT_EQ(out.classCount, 1);
        const auto& s = slow.host.statuses;
        ASSERT_GE(s.size(), 2u);
        EXPECT_EQ(s.back(), "");
        for (std::size_t i = 0; i + 1 < s.size(); ++i) {
            EXPECT_TRUE(s[i].starts_with(c.text) && s[i].ends_with("%")) << s[i];
            if (i > 0) {
                EXPECT_NE(s[i], s[i - 1]);  // each text once, not at every beat
            }
        }
    }
}

}  // namespace
}  // namespace dopplix
