// A search run from the directory check to the summary, driven through a scripted host.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "engine/file_access.h"
#include "engine/path_rules.h"
#include "engine/scanner.h"
#include "engine/search_run.h"
#include "engine/worker_threads.h"
#include "support/fake_host.h"
#include "support/hook_guards.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FakeHost;
using test_support::TempDir;

const std::string kHeader(kSearchResultHeader);

// The blocks of a result as sets, for folders whose listing order the file system decides.
std::set<std::set<std::string>> BlockSets(const std::vector<std::string>& lines) {
    ResultList list;
    list.assign(lines);
    std::set<std::set<std::string>> out;
    for (const auto& b : list.blocks()) out.insert({lines.begin() + b.first, lines.begin() + b.last + 1});
    return out;
}

struct SearchFixture {
    SearchSettings settings;
    SearchRunInput input;
    ResultList results;
    RunState state;
    FakeHost host;

    RunReport start() { return RunSearch(settings, input, results, state, host); }
};

TEST(SearchRun, FindsDuplicatesAndReports) {
    TempDir dir;
    std::string a = dir.write("a.txt", "same");
    std::string b = dir.write("sub/b.txt", "same");
    dir.write("c.txt", "other");
    SearchFixture run;
    run.input.directories = {{dir.path(), true}};
    RunReport report = run.start();

    EXPECT_EQ(run.results.lines(), (std::vector<std::string>{kHeader, "", a, b}));
    EXPECT_EQ(report.foundCount, 3);
    EXPECT_EQ(report.duplicateCount, 2);
    EXPECT_EQ(run.host.boxTexts(),
              std::vector<std::string>{"Anzahl der Duplikate: 2\n[Gefundene Dateien: 3]\n\n(Systemdateien nicht gezählt!)"});
    EXPECT_EQ(run.host.runsStarted, 1);
    EXPECT_EQ(run.host.comparisonsFinished, 1);
    EXPECT_FALSE(run.state.searchRunning);
    EXPECT_EQ(run.state.criteriaCode, "3");
    EXPECT_EQ(run.state.runDirectories, std::vector<std::string>{dir.path()});
    bool sawTime = false;
    for (const auto& s : run.host.statuses) sawTime |= s.rfind("Zeit: ", 0) == 0;
    EXPECT_TRUE(sawTime);
}

TEST(SearchRun, MissingDirectoryRefusesUnlessSingleFilesAreListed) {
    TempDir dir;
    dir.write("a", "x");
    SearchFixture run;
    run.results.assign({"kept"});
    run.input.directories = {{dir.path(), true}, {dir.at("gone"), false}};
    RunReport report = run.start();
    EXPECT_TRUE(report.refused);
    EXPECT_EQ(run.host.boxTexts(), std::vector<std::string>{"Fehler: Mindestens ein Verzeichnis existiert nicht"});
    EXPECT_EQ(run.results.lines(), std::vector<std::string>{"kept"});
    EXPECT_EQ(run.host.runsStarted, 0);

    SearchFixture withSingles;
    std::string s1 = dir.write("s/one", "dup"), s2 = dir.write("s/two", "dup");
    withSingles.input.directories = {{dir.at("gone"), true}, SingleFileListEntry()};
    withSingles.input.singleFileMode = true;
    withSingles.input.singleFiles = {s1, s2};
    report = withSingles.start();
    EXPECT_FALSE(report.refused);
    EXPECT_EQ(withSingles.results.lines(), (std::vector<std::string>{kHeader, "", s1, s2}));
}

TEST(SearchRun, TooFewFilesWarnsAndLeavesAnEmptyList) {
    TempDir dir;
    dir.write("only", "x");
    SearchFixture run;
    run.input.directories = {{dir.path(), true}};
    RunReport report = run.start();
    EXPECT_TRUE(report.noFiles);
    ASSERT_EQ(run.host.boxes.size(), 1u);
    EXPECT_EQ(run.host.boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(run.host.boxes[0].text.rfind("Fehler: Es konnten keine Dateien gefunden werden.\n\n- Kein", 0), 0u);
    EXPECT_TRUE(run.results.empty());
}

TEST(SearchRun, NoDuplicatesOrNoProcedureLeavesAnEmptyList) {
    TempDir dir;
    dir.write("a", "1");
    dir.write("b", "2");
    SearchFixture run;
    run.input.directories = {{dir.path(), true}};
    run.start();
    EXPECT_TRUE(run.results.empty());

    SearchFixture none;  // content and checksum together select no procedure
    none.settings.compareChecksum = true;
    none.input.directories = {{dir.path(), true}};
    RunReport report = none.start();
    EXPECT_EQ(report.comparator, ComparatorKind::None);
    EXPECT_TRUE(none.results.empty());
    EXPECT_EQ(none.host.boxTexts().at(0).rfind("Anzahl der Duplikate: 0\n", 0), 0u);
}

// The same folder listed twice, or inside another listed folder, must not make a file its own copy.
TEST(SearchRun, OverlappingDirectoriesListEachFileOnce) {
    TempDir dir;
    dir.write("sub/a", "content");
    dir.write("sub/b", "different");
    SearchFixture run;
    run.input.directories = {{dir.path(), true}, {dir.at("sub"), true}, {dir.path() + "/", true}};
    RunReport report = run.start();
    EXPECT_EQ(report.foundCount, 2);
    EXPECT_TRUE(run.results.empty());
}

TEST(SearchRun, SkipListedEntriesKeepsThePreviousResultBelow) {
    TempDir dir;
    std::string a = dir.write("a", "one"), b = dir.write("b", "one");
    std::string c = dir.write("c", "twoo"), d = dir.write("z/d", "twoo");
    SearchFixture run;
    run.settings.skipListedEntries = true;
    run.host.answers = {true};
    run.results.assign({kHeader, "", a, b});
    run.input.directories = {{dir.path(), true}};
    RunReport report = run.start();
    EXPECT_EQ(run.host.boxes.at(0).kind, BoxKind::Confirmation);
    EXPECT_EQ(run.results.lines(), (std::vector<std::string>{kHeader, "", c, d, "", a, b}));
    EXPECT_EQ(report.foundCount, 4);
    EXPECT_EQ(report.duplicateCount, 4);

    // "No" switches the option off and compares everything again.
    SearchFixture again;
    again.settings.skipListedEntries = true;
    again.host.answers = {false};
    again.results.assign({kHeader, "", a, b});
    again.input.directories = {{dir.path(), true}};
    EXPECT_TRUE(again.start().skipListedEntriesDeclined);
    EXPECT_EQ(BlockSets(again.results.lines()), (std::set<std::set<std::string>>{{a, b}, {c, d}}));
}

TEST(SearchRun, SkipListedEntriesIgnoresASingleFileList) {
    TempDir dir;
    std::string a = dir.write("a", "one"), b = dir.write("b", "one");
    SearchFixture run;
    run.settings.skipListedEntries = true;
    run.host.answers = {true};
    run.results.assign({std::string(kSingleFileHeader), "", a});
    run.input.directories = {{dir.path(), true}};
    run.start();
    EXPECT_EQ(run.results.line(0), kHeader);
    EXPECT_EQ(BlockSets(run.results.lines()), (std::set<std::set<std::string>>{{a, b}}));
}

TEST(SearchRun, CancelDuringScanSaysFertigAndKeepsNothing) {
    TempDir dir;
    for (int i = 0; i < 5; ++i) dir.write("d" + std::to_string(i) + "/f", "same");
    SearchFixture run;
    run.settings.skipListedEntries = true;
    run.host.answers = {true, true};  // re-compare question, then the cancel question
    run.results.assign({kHeader, "", "/old/a", "/old/b"});
    run.host.onCheckpoint = [&] {
        if (run.state.searchRunning && !run.state.flags.cancelled) run.state.flags.cancelRequested = true;
    };
    run.input.directories = {{dir.path(), true}};
    RunReport report = run.start();
    EXPECT_TRUE(report.scanCancelled);
    EXPECT_TRUE(run.state.taskAbort);
    EXPECT_EQ(run.host.boxTexts().back(), "Fertig");
    EXPECT_TRUE(run.results.empty());
    ASSERT_FALSE(run.host.questions.empty());
    EXPECT_EQ(run.host.questions.back().kind, RunQuestion::Kind::CancelRun);
    EXPECT_FALSE(run.host.questions.back().duringMp3);
}

TEST(SearchRun, CompareMarkedEntriesTakesMarkedLinesBottomUp) {
    TempDir dir;
    std::string a = dir.write("a", "x"), b = dir.write("b", "x"), c = dir.write("c", "x");
    SearchFixture run;
    run.results.assign({kHeader, "", a, b, c});
    run.results.setMarked(2, true);
    run.results.setMarked(4, true);
    run.input.compareMarked = true;
    run.input.directories = {{dir.path(), true}};  // checked, but not scanned in this mode
    RunReport report = run.start();
    EXPECT_EQ(report.foundCount, 2);
    // Collected bottom-up (c, a); the content comparator starts a block with the earliest.
    EXPECT_EQ(run.results.lines(), (std::vector<std::string>{kHeader, "", c, a}));
    EXPECT_TRUE(report.comparedMarked);
}

TEST(SearchRun, AccessReportOffersTheUnreadableFiles) {
    TempDir dir;
    std::string a = dir.write("a", "same"), b = dir.write("b", "same"), c = dir.write("c", "same");
    SearchFixture run;
    run.host.answers = {true};
    run.input.directories = {{dir.path(), true}};
    {
        const test_support::OpenFailureGuard guard([&](const std::string& p) { return p == c; });
        run.start();
    }
    ASSERT_EQ(run.host.boxes.size(), 2u);
    EXPECT_EQ(run.host.boxes[1].kind, BoxKind::Information);
    ASSERT_EQ(run.host.questions.size(), 1u);
    EXPECT_EQ(run.host.questions[0].kind, RunQuestion::Kind::ShowAccessReport);
    EXPECT_EQ(run.host.questions[0].count, 1u);
    EXPECT_EQ(run.host.boxes[1].text.rfind("1 Datei konnte nicht für den Vergleich\ngeöffnet werden.", 0), 0u);
    EXPECT_TRUE(run.host.errorListShown);
    EXPECT_EQ(run.results.lines(), (std::vector<std::string>{std::string(kAccessDeniedHeader), "", c}));
    EXPECT_EQ(run.host.heldAsideResult.at(0), kHeader);
    EXPECT_EQ(BlockSets(run.host.heldAsideResult), (std::set<std::set<std::string>>{{a, b}}));
}

// New files inside a searched folder take part as new files only, never as their own copies.
TEST(SearchRun, NewFilesInsideASearchedFolder) {
    TempDir dir;
    std::string old = dir.write("coll/a", "same");
    std::string arrived = dir.write("coll/in/b", "same");
    dir.write("coll/c", "old only");
    dir.write("coll/d", "old only");
    SearchFixture run;
    run.input.directories = {{dir.at("coll"), true}};
    run.input.newFilesMode = true;
    run.input.incomingFiles = {arrived, arrived};
    RunReport report = run.start();
    EXPECT_EQ(run.results.lines(), (std::vector<std::string>{kHeader, "", arrived, old}));
    EXPECT_EQ(report.foundCount, 3);
}

// A run needs two files to compare, and a new file is one of them: one file in the collection and
// a new copy of it make a pair. Counting the collection alone ended such a run with "no files
// found". "Gefundene Dateien" still counts the searched files only.
TEST(SearchRun, NewFilesCountTowardsTheTwoFilesARunNeeds) {
    TempDir dir;
    const std::string old = dir.write("coll/old.txt", "a\n");
    const std::string copy = dir.write("new/copy.txt", "a\n");
    dir.mkdir("empty");
    SearchFixture run;
    run.input.directories = {{dir.at("coll"), true}};
    run.input.newFilesMode = true;
    run.input.checkedNewFilesDirectories = {dir.at("new")};
    run.input.incomingFiles = {copy};
    RunReport report = run.start();
    EXPECT_FALSE(report.noFiles);
    EXPECT_EQ(run.results.lines(), (std::vector<std::string>{kHeader, "", copy, old}));
    EXPECT_EQ(report.foundCount, 1);
    EXPECT_EQ(report.newFilesCount, 1);
    EXPECT_EQ(run.host.boxTexts(), std::vector<std::string>{SummaryText(2, 1)});

    // A new file with nothing to compare it with is still too few.
    SearchFixture alone;
    alone.input.directories = {{dir.at("empty"), true}};
    alone.input.newFilesMode = true;
    alone.input.checkedNewFilesDirectories = {dir.at("new")};
    alone.input.incomingFiles = {copy};
    EXPECT_TRUE(alone.start().noFiles);
}

// A file or folder whose name holds a line break cannot stand in the list. It is named to the
// host and counted, with those the collection of the new files met, and the access report
// offers the names in a form that shows the line break, also when nothing was left to compare.
TEST(SearchRun, NamesWithALineBreakAreCountedAndOfferedInTheAccessReport) {
    TempDir dir;
    const std::string a = dir.write("t/a", "same"), b = dir.write("t/b", "same");
    dir.write("t/Fotos\n2020/1.jpg", "photo");
    dir.write("t/Fotos\n2020/2.jpg", "photo");
    const std::string folder = dir.at("t/Fotos\n2020"), file = dir.write("t/x\ry", "same");
    const std::string metBefore = dir.at("new/n\nm");
    SearchFixture run;
    run.host.answers = {true};
    run.input.directories = {{dir.at("t"), true}};
    run.input.passedOver.add(SkipReason::Unlistable, metBefore);
    RunReport report = run.start();
    EXPECT_EQ(report.foundCount, 2);
    EXPECT_EQ(report.passedOver.count(SkipReason::Unlistable), 3);
    std::vector<std::string> names = report.passedOver.unlistable;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{metBefore, folder, file}));
    ASSERT_EQ(run.host.questions.size(), 1u);
    EXPECT_EQ(run.host.questions[0].kind, RunQuestion::Kind::ShowAccessReport);
    EXPECT_EQ(run.host.questions[0].count, 0u);
    EXPECT_EQ(run.host.questions[0].unlistable, 3u);
    EXPECT_TRUE(run.host.errorListShown);
    ASSERT_EQ(run.results.size(), 5u);
    EXPECT_EQ(run.results.line(0), kUnlistableHeader);
    EXPECT_EQ(run.results.line(1), "");
    std::vector<std::string> shown{run.results.line(2), run.results.line(3), run.results.line(4)};
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{ShellQuotedPath(metBefore), ShellQuotedPath(folder),
                                               ShellQuotedPath(file)}));
    EXPECT_EQ(BlockSets(run.host.heldAsideResult), (std::set<std::set<std::string>>{{a, b}}));

    // Files that could not be opened come first, under their own header.
    SearchFixture both;
    both.host.answers = {true};
    both.input.directories = {{dir.at("t"), true}};
    {
        const test_support::OpenFailureGuard guard([&](const std::string& p) { return p == b; });
        both.start();
    }
    ASSERT_EQ(both.host.questions.size(), 1u);
    EXPECT_EQ(both.host.questions[0].count, 1u);
    EXPECT_EQ(both.host.questions[0].unlistable, 2u);
    std::vector<std::string> shownBoth = both.results.lines();
    ASSERT_EQ(shownBoth.size(), 8u);
    shownBoth.resize(6);
    EXPECT_EQ(shownBoth, (std::vector<std::string>{std::string(kAccessDeniedHeader), "", b, "",
                                                std::string(kUnlistableHeader), ""}));

    // Nothing left to compare: the warning, and then the names.
    ::unlink(a.c_str());
    ::unlink(b.c_str());
    ::unlink(file.c_str());
    SearchFixture none;
    none.host.answers = {true};
    none.input.directories = {{dir.at("t"), true}};
    EXPECT_TRUE(none.start().noFiles);
    ASSERT_EQ(none.host.questions.size(), 1u);
    EXPECT_EQ(none.host.questions[0].unlistable, 1u);
    EXPECT_EQ(none.results.lines(),
              (std::vector<std::string>{std::string(kUnlistableHeader), "", ShellQuotedPath(folder)}));
}

TEST(SearchRun, UnattendedRunShowsNoBoxes) {
    TempDir dir;
    dir.write("a", "same");
    dir.write("b", "same");
    SearchFixture run;
    run.settings.skipListedEntries = true;
    run.input.unattended = true;
    run.input.directories = {{dir.path(), true}};
    RunReport report = run.start();
    EXPECT_TRUE(run.host.boxes.empty());
    EXPECT_EQ(report.duplicateCount, 2);
    EXPECT_EQ(run.results.size(), 4u);
}


// One file reached through a symlinked folder is one directory entry whichever way it enters the
// run: as a new file, a single file or a marked line beside its real path. Listed as a block, it
// would be its own duplicate, and "Löschen" on either line would remove the only copy.
TEST(SearchRun, OneFileReachedByTwoPathsIsOneEntry) {
    TempDir dir;
    const std::string photo = dir.write("real/inbox/photo.jpg", "picture");
    dir.write("real/other.jpg", "something else");
    ASSERT_EQ(::symlink(dir.at("real").c_str(), dir.at("link").c_str()), 0);
    const std::string viaLink = dir.at("link/inbox/photo.jpg");

    struct Case {
        const char* what;
        void (*prepare)(SearchFixture&, const std::string& real, const std::string& viaLink, const TempDir&);
    };
    const Case cases[] = {
        {"new files through the link, the real folder searched",
         [](SearchFixture& run, const std::string&, const std::string&, const TempDir& d) {
             run.input.directories = {{d.at("real"), true}};
             run.input.newFilesMode = true;
             run.input.checkedNewFilesDirectories = {d.at("link/inbox")};
             CollectNewFiles(run.host, d.at("link/inbox"), "*.*", true, run.input.incomingFiles);
         }},
        {"the same new folder twice, once through the link",
         [](SearchFixture& run, const std::string&, const std::string&, const TempDir& d) {
             run.input.directories = {{d.at("real"), true}};
             run.input.newFilesMode = true;
             CollectNewFiles(run.host, d.at("link/inbox"), "*.*", true, run.input.incomingFiles);
             CollectNewFiles(run.host, d.at("real/inbox"), "*.*", true, run.input.incomingFiles);
         }},
        {"a single file through the link beside the scanned real folder",
         [](SearchFixture& run, const std::string&, const std::string& link, const TempDir& d) {
             run.input.directories = {{d.at("real"), true}, SingleFileListEntry()};
             run.input.singleFileMode = true;
             run.input.singleFiles = {link};
         }},
        {"marked lines naming the file both ways",
         [](SearchFixture& run, const std::string& real, const std::string& link, const TempDir&) {
             run.results.assign({kHeader, "", real, link});
             run.results.setMarked(2, true);
             run.results.setMarked(3, true);
             run.input.compareMarked = true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SearchFixture run;
        c.prepare(run, photo, viaLink, dir);
        run.start();
        EXPECT_TRUE(run.results.empty()) << ::testing::PrintToString(run.results.lines());
    }
}

// The same through a bind mount, where the kernel lets us make one.
TEST(SearchRun, OneFileReachedThroughABindMountIsOneEntry) {
    TempDir dir;
    const std::string photo = dir.write("real/photo.jpg", "picture");
    dir.write("real/other.jpg", "something else");
    dir.mkdir("bound");
    if (::mount(dir.at("real").c_str(), dir.at("bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts are not permitted here";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{dir.at("bound")};
    SearchFixture run;
    run.input.directories = {{dir.at("real"), true}, SingleFileListEntry()};
    run.input.singleFileMode = true;
    run.input.singleFiles = {dir.at("bound/photo.jpg")};
    run.start();
    EXPECT_TRUE(run.results.empty()) << ::testing::PrintToString(run.results.lines());

    SearchFixture news;
    news.input.directories = {{dir.at("real"), true}};
    news.input.newFilesMode = true;
    news.input.incomingFiles = {dir.at("bound/photo.jpg")};
    news.start();
    EXPECT_TRUE(news.results.empty()) << ::testing::PrintToString(news.results.lines());
}

// Hard links are two entries of one file and stay two files, as before.
TEST(SearchRun, HardLinksStayTwoEntries) {
    TempDir dir;
    const std::string a = dir.write("a/f", "same");
    const std::string b = dir.at("b");
    ASSERT_EQ(::mkdir(b.c_str(), 0755), 0);
    ASSERT_EQ(::link(a.c_str(), (b + "/f").c_str()), 0);
    SearchFixture run;
    run.input.directories = {{dir.at("a"), true}, SingleFileListEntry()};
    run.input.singleFileMode = true;
    run.input.singleFiles = {b + "/f"};
    run.start();
    EXPECT_EQ(run.results.lines(), (std::vector<std::string>{kHeader, "", a, b + "/f"}));
}

// A file removed or rewritten after it was looked at, but before its block is written, is not
// listed: it is no longer the file that was compared.
TEST(SearchRun, FilesThatVanishOrChangeDuringTheComparisonAreLeftOut) {
    struct Case {
        const char* what;
        int copies;
        void (*act)(const std::string& victim);
        std::size_t lines;  // of the result list afterwards
        SkipReason reason;
    };
    const Case cases[] = {
        {"one of three removed", 3, [](const std::string& v) { ::unlink(v.c_str()); }, 4, SkipReason::Vanished},
        {"one of two removed", 2, [](const std::string& v) { ::unlink(v.c_str()); }, 0, SkipReason::Vanished},
        {"one of two replaced by a new file of the same size", 2,
         [](const std::string& v) {
             ::unlink(v.c_str());
             std::FILE* f = std::fopen(v.c_str(), "w");
             std::fputs(std::string(64 * 1024, 'x').c_str(), f);
             std::fclose(f);
         },
         0, SkipReason::Changed},
        {"one of two rewritten in place, its modification time set back", 2,
         [](const std::string& v) {
             struct stat before;
             ::stat(v.c_str(), &before);
             std::FILE* f = std::fopen(v.c_str(), "r+");
             std::fputs("x", f);  // the same byte: only the stamp can tell
             std::fclose(f);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, v.c_str(), times, 0);
         },
         0, SkipReason::Changed},
    };
    // One reader, which has the first copy open by the time it opens the next: the strike then
    // comes while the first is being read, as when a large file is removed during its comparison.
    const test_support::WorkerThreadsGuard threads(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> copies;
        for (int i = 0; i < c.copies; ++i)
            copies.push_back(dir.write("d" + std::to_string(i) + "/f", std::string(64 * 1024, 'x')));
        // The change time is taken from a coarse clock: a rewrite in the same tick as the
        // creation would not move it.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SearchFixture run;
        run.input.directories = {{dir.path(), true}};
        std::string victim;
        bool struck = false;
        RunReport report;
        {
            const test_support::OpenFailureGuard guard([&](const std::string& path) {
                if (victim.empty()) {
                    victim = path;
                } else if (!struck && path != victim) {
                    c.act(victim);
                    struck = true;
                }
                return false;
            });
            report = run.start();
        }
        ASSERT_TRUE(struck);
        EXPECT_EQ(run.results.size(), c.lines) << ::testing::PrintToString(run.results.lines());
        EXPECT_TRUE(report.accessDenied.empty());
        const std::vector<std::string> lines = run.results.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), victim), 0);
        EXPECT_EQ(report.duplicateCount, c.lines == 0 ? 0 : static_cast<std::int64_t>(c.lines) - 2);
        EXPECT_EQ(run.host.skipped, (std::vector<std::pair<SkipReason, std::string>>{{c.reason, victim}}));
    }
}

// A driver that prints or writes the list after the run looks at its blocks once more by the rule
// they passed before they were listed: a member gone or changed since is left out and named, a
// block left with one member goes, and in the new-files check a block left without a new file.
TEST(SearchRun, LookAgainBeforeOutputDropsWhatChangedSinceTheComparison) {
    TempDir dir;
    const std::string content(10000, 'x');
    const std::string a1 = dir.write("a/1", content), a2 = dir.write("a/2", content), a3 = dir.write("a/3", content);
    const std::string b1 = dir.write("b/1", content + "b"), b2 = dir.write("b/2", content + "b");
    const std::string c1 = dir.write("c/1", content + "c"), c2 = dir.write("c/2", content + "c");
    const std::string n1 = dir.write("new/1", content + "n"), n2 = dir.write("c/n", content + "n");
    const std::string n3 = dir.write("c/n2", content + "n");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SearchFixture run;
    run.input.directories = {{dir.at("a"), true}, {dir.at("b"), true}, {dir.at("c"), true}};
    run.input.newFilesMode = true;
    run.input.incomingFiles = {n1, a1, b1, c1};
    run.input.keepLineChecks = true;
    RunReport report = run.start();
    ASSERT_EQ(BlockSets(run.results.lines()),
              (std::set<std::set<std::string>>{{a1, a2, a3}, {b1, b2}, {c1, c2}, {n1, n2, n3}}));

    ::unlink(a2.c_str());   // a block of three keeps two
    ::unlink(b2.c_str());   // a block of two goes
    {
        std::FILE* f = std::fopen(n1.c_str(), "r+");  // the only new file of its block changes
        std::fputs("y", f);
        std::fclose(f);
    }
    run.host.skipped.clear();
    ASSERT_TRUE(LookAgainBeforeOutput(run.results, report.lineChecks, run.host));
    EXPECT_EQ(BlockSets(run.results.lines()), (std::set<std::set<std::string>>{{a1, a3}, {c1, c2}}));
    const std::set<std::pair<SkipReason, std::string>> named(run.host.skipped.begin(), run.host.skipped.end());
    EXPECT_EQ(named, (std::set<std::pair<SkipReason, std::string>>{
                         {SkipReason::Vanished, a2}, {SkipReason::Vanished, b2}, {SkipReason::Changed, n1}}));

    ::unlink(a1.c_str());
    ::unlink(c1.c_str());
    ASSERT_TRUE(LookAgainBeforeOutput(run.results, report.lineChecks, run.host));
    EXPECT_TRUE(run.results.empty()) << ::testing::PrintToString(run.results.lines());
}

// A list longer than one batch of that last look is looked at on several threads: what a helper
// finds gone is left out and named as well as what the run's own thread finds.
TEST(SearchRun, LookAgainBeforeOutputOnSeveralThreads) {
    const test_support::WorkerThreadsGuard threads(3);
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 1300; ++i) files.push_back(dir.write("d/" + std::to_string(i), "x"));
    SearchFixture run;
    run.input.directories = {{dir.at("d"), true}};
    run.input.keepLineChecks = true;
    RunReport report = run.start();
    ASSERT_EQ(run.results.size(), 2 + files.size());
    const std::string first = run.results.line(2), last = run.results.line(run.results.size() - 1);
    ::unlink(first.c_str());
    ::unlink(last.c_str());
    run.host.skipped.clear();
    ASSERT_TRUE(LookAgainBeforeOutput(run.results, report.lineChecks, run.host));
    EXPECT_EQ(run.results.size(), files.size());
    const std::set<std::pair<SkipReason, std::string>> named(run.host.skipped.begin(), run.host.skipped.end());
    EXPECT_EQ(named, (std::set<std::pair<SkipReason, std::string>>{{SkipReason::Vanished, first},
                                                                   {SkipReason::Vanished, last}}));
}

// A file gone between the listing and its size lookup is passed over and named to the host.
TEST(SearchRun, FileGoneBeforeItsSizeIsLookedUpIsNamed) {
    TempDir dir;
    const std::string a = dir.write("a", "same"), b = dir.write("b", "same"), c = dir.write("c", "same");
    SearchFixture run;
    run.input.directories = {{dir.path(), true}};
    run.host.onStatus = [&](const std::string& text) {
        if (text == "Bitte Warten") ::unlink(b.c_str());
    };
    run.start();
    EXPECT_EQ(BlockSets(run.results.lines()), (std::set<std::set<std::string>>{{a, c}}));
    EXPECT_EQ(run.host.skipped, (std::vector<std::pair<SkipReason, std::string>>{{SkipReason::Vanished, b}}));
}

// The MP3 comparison knows no new files: those inside a searched folder take part as they are.
TEST(SearchRun, Mp3RunKeepsNewFilesInsideASearchedFolder) {
    TempDir dir;
    const std::string audio(5000, 'a');
    const std::string kept = dir.write("coll/song.mp3", audio);
    const std::string arrived = dir.write("coll/inbox/song copy.mp3", audio);
    SearchFixture run;
    run.settings.includeSuffixes = {"*.mp3"};
    run.input.directories = {{dir.at("coll"), true}};
    run.input.mp3AudioOnly = true;
    run.input.newFilesMode = true;
    CollectNewFiles(run.host, dir.at("coll/inbox"), "*.*", true, run.input.incomingFiles);
    RunReport report = run.start();
    EXPECT_EQ(report.comparator, ComparatorKind::Mp3Audio);
    EXPECT_EQ(BlockSets(run.results.lines()), (std::set<std::set<std::string>>{{kept, arrived}}));
}

// Two names of one file (hard links) are its own copy only when the run does not say otherwise:
// with hardLinksAsOneFile each comparator lists the file once, and a file whose only "copy" is a
// second name of it is no duplicate at all.
TEST(SearchRun, HardLinksAsOneFileListsEachFileOnce) {
    TempDir dir;
    const std::string x1 = dir.write("a/x", std::string(10, 'x')), x3 = dir.write("c/x", std::string(10, 'x'));
    const std::string x2 = dir.at("b/x");
    const std::string o1 = dir.write("a/o", std::string(20, 'o')), o2 = dir.at("b/o");
    ASSERT_EQ(::mkdir(dir.at("b").c_str(), 0755), 0);
    ASSERT_EQ(::link(x1.c_str(), x2.c_str()), 0);
    ASSERT_EQ(::link(o1.c_str(), o2.c_str()), 0);
    struct Mode {
        const char* name;
        bool byName, bySize, byContent, byChecksum;
    };
    for (const Mode& mode : {Mode{"content", false, false, true, false}, Mode{"checksum", false, false, false, true},
                             Mode{"size", false, true, false, false}, Mode{"name", true, false, false, false},
                             Mode{"name+size", true, true, false, false}, Mode{"name+content", true, false, true, false},
                             Mode{"name+checksum", true, false, false, true}}) {
        for (const bool asOne : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (asOne ? " as one file" : " as names"));
            SearchFixture run;
            run.settings.compareName = mode.byName;
            run.settings.compareSize = mode.bySize;
            run.settings.compareBinary = mode.byContent;
            run.settings.compareChecksum = mode.byChecksum;
            run.settings.hardLinksAsOneFile = asOne;
            run.input.directories = {{dir.at("a"), true}, {dir.at("b"), true}, {dir.at("c"), true}};
            const RunReport report = run.start();
            EXPECT_EQ(BlockSets(run.results.lines()),
                      asOne ? (std::set<std::set<std::string>>{{x1, x3}})
                            : (std::set<std::set<std::string>>{{x1, x2, x3}, {o1, o2}}));
            EXPECT_EQ(report.duplicateCount, asOne ? 2 : 5);
        }
    }
}

// Which name a file keeps: a new file's (the check asks about it), else one below a reference
// folder (never marked, so the block offers the true copies), else the first found.
TEST(SearchRun, HardLinksAsOneFileKeepsTheNameThatMatters) {
    TempDir dir;
    const std::string content(3000, 'k');
    const std::string kept = dir.write("coll/song.mp3", content), copy = dir.write("other/song.mp3", content);
    const std::string inbox = dir.at("coll/inbox/song.mp3"), ref = dir.at("ref/song.mp3");
    ASSERT_EQ(::mkdir(dir.at("coll/inbox").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.at("ref").c_str(), 0755), 0);
    ASSERT_EQ(::link(kept.c_str(), inbox.c_str()), 0);

    {
        SCOPED_TRACE("new files");
        SearchFixture run;
        run.settings.hardLinksAsOneFile = true;
        run.input.directories = {{dir.at("coll"), true}, {dir.at("other"), true}};
        run.input.newFilesMode = true;
        CollectNewFiles(run.host, dir.at("coll/inbox"), "*.*", true, run.input.incomingFiles);
        run.start();
        EXPECT_EQ(BlockSets(run.results.lines()), (std::set<std::set<std::string>>{{inbox, copy}}));
    }
    ASSERT_EQ(::unlink(inbox.c_str()), 0);
    ASSERT_EQ(::link(kept.c_str(), ref.c_str()), 0);
    for (const bool withReference : {false, true}) {
        SCOPED_TRACE(withReference ? "reference" : "first found");
        SearchFixture run;
        run.settings.hardLinksAsOneFile = true;
        run.input.directories = {{dir.at("coll"), true}, {dir.at("other"), true}, {dir.at("ref"), true}};
        if (withReference) run.input.referenceFolders = {dir.at("ref")};
        run.start();
        EXPECT_EQ(BlockSets(run.results.lines()),
                  (std::set<std::set<std::string>>{{withReference ? ref : kept, copy}}));
    }
    ASSERT_EQ(::unlink(copy.c_str()), 0);
    for (const bool asOne : {false, true}) {
        SCOPED_TRACE(asOne ? "MP3 audio, as one file" : "MP3 audio, as names");
        SearchFixture run;
        run.settings.hardLinksAsOneFile = asOne;
        run.settings.includeSuffixes = {"*.mp3"};
        run.input.directories = {{dir.at("coll"), true}, {dir.at("ref"), true}};
        run.input.mp3AudioOnly = true;
        run.start();
        EXPECT_EQ(BlockSets(run.results.lines()),
                  asOne ? std::set<std::set<std::string>>{} : (std::set<std::set<std::string>>{{kept, ref}}));
    }
}

}  // namespace
}  // namespace dopplix
