// A search run from the directory check to the summary, driven through a scripted host.
#include <gtest/gtest.h>

#include <set>

#include "engine/file_access.h"
#include "engine/search_run.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using testing::FakeHost;
using testing::TempDir;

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

    RunReport start() { return StartAuslagerung(settings, input, results, state, host); }
};

TEST(SearchRunTexts, ElapsedTime) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Zeit: 0 Ms"},          {999, "Zeit: 999 Ms"},
        {1000, "Zeit: 1 Sek 0 Ms"}, {59999, "Zeit: 59 Sek 999 Ms"},
        {60000, "Zeit: 1 Min 0 Sek 0 Ms"}, {75250, "Zeit: 1 Min 15 Sek 250 Ms"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(ElapsedTimeText(ms), text);
}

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
    EXPECT_EQ(run.host.lockCalls, 1);
    EXPECT_EQ(run.host.unlockCalls, 1);
    EXPECT_EQ(run.host.beeps, 1);
    EXPECT_FALSE(run.state.searchRunning);
    EXPECT_EQ(run.state.criteriaCode, "3");
    EXPECT_EQ(run.state.runDirectories, std::vector<std::string>{dir.path()});
    bool sawTime = false;
    for (const auto& s : run.host.statuses) sawTime |= s.rfind("Zeit: ", 0) == 0;
    EXPECT_TRUE(sawTime);
    EXPECT_EQ(run.host.startCaptions.front(), "Warten");
    EXPECT_EQ(run.host.startCaptions.back(), "Start");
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
    EXPECT_EQ(run.host.lockCalls, 0);

    SearchFixture withSingles;
    std::string s1 = dir.write("s/one", "dup"), s2 = dir.write("s/two", "dup");
    withSingles.input.directories = {{dir.at("gone"), true}, {std::string(kSingleFileFolder), true}};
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
    none.settings.CompareChecksum = true;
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
    run.settings.SkipListedEntries = true;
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
    again.settings.SkipListedEntries = true;
    again.host.answers = {false};
    again.results.assign({kHeader, "", a, b});
    again.input.directories = {{dir.path(), true}};
    again.start();
    EXPECT_FALSE(again.settings.SkipListedEntries);
    EXPECT_EQ(BlockSets(again.results.lines()), (std::set<std::set<std::string>>{{a, b}, {c, d}}));
}

TEST(SearchRun, SkipListedEntriesIgnoresASingleFileList) {
    TempDir dir;
    std::string a = dir.write("a", "one"), b = dir.write("b", "one");
    SearchFixture run;
    run.settings.SkipListedEntries = true;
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
    run.settings.SkipListedEntries = true;
    run.host.answers = {true, true};  // re-compare question, then the cancel question
    run.results.assign({kHeader, "", "/old/a", "/old/b"});
    run.host.onProcessEvents = [&] {
        if (run.state.searchRunning && !run.state.flags.cancelled) run.state.flags.cancelRequested = true;
    };
    run.input.directories = {{dir.path(), true}};
    RunReport report = run.start();
    EXPECT_TRUE(report.scanCancelled);
    EXPECT_TRUE(run.state.taskAbort);
    EXPECT_EQ(run.host.boxTexts().back(), "Fertig");
    EXPECT_TRUE(run.results.empty());
    EXPECT_EQ(run.host.shutdownUnchecked, 1);
}

TEST(SearchRun, CompareMarkedEntriesTakesMarkedLinesBottomUp) {
    TempDir dir;
    std::string a = dir.write("a", "x"), b = dir.write("b", "x"), c = dir.write("c", "x");
    SearchFixture run;
    run.results.assign({kHeader, "", a, b, c});
    run.results.setMarked(2, true);
    run.results.setMarked(4, true);
    run.state.compareMarkedRequest = true;
    run.input.directories = {{dir.path(), true}};  // checked, but not scanned in this mode
    RunReport report = run.start();
    EXPECT_EQ(report.foundCount, 2);
    // Collected bottom-up (c, a); the content comparator starts a block with the earliest.
    EXPECT_EQ(run.results.lines(), (std::vector<std::string>{kHeader, "", c, a}));
    EXPECT_FALSE(run.state.compareMarkedRequest);
}

TEST(SearchRun, AccessReportOffersTheUnreadableFiles) {
    TempDir dir;
    std::string a = dir.write("a", "same"), b = dir.write("b", "same"), c = dir.write("c", "same");
    SetOpenFailureForTesting([&](const std::string& p) { return p == c; });
    SearchFixture run;
    run.host.answers = {true};
    run.input.directories = {{dir.path(), true}};
    run.start();
    SetOpenFailureForTesting({});
    ASSERT_EQ(run.host.boxes.size(), 2u);
    EXPECT_EQ(run.host.boxes[1].kind, BoxKind::Information);
    EXPECT_EQ(run.host.boxes[1].text, AccessReportQuestion(1));
    EXPECT_EQ(run.host.boxes[1].text.rfind("1 Datei konnte nicht für den Vergleich\ngeöffnet werden.", 0), 0u);
    EXPECT_TRUE(run.state.errorListShown);
    EXPECT_EQ(run.results.lines(), (std::vector<std::string>{std::string(kAccessDeniedHeader), "", c}));
    EXPECT_EQ(run.state.heldAsideResult.at(0), kHeader);
    EXPECT_EQ(BlockSets(run.state.heldAsideResult), (std::set<std::set<std::string>>{{a, b}}));
    EXPECT_EQ(AccessReportQuestion(3).rfind("3 Dateien konnten nicht für den Vergleich\n", 0), 0u);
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

TEST(SearchRun, UnattendedRunShowsNoBoxes) {
    TempDir dir;
    dir.write("a", "same");
    dir.write("b", "same");
    SearchFixture run;
    run.settings.SkipListedEntries = true;
    run.input.unattended = true;
    run.input.directories = {{dir.path(), true}};
    RunReport report = run.start();
    EXPECT_TRUE(run.host.boxes.empty());
    EXPECT_EQ(report.duplicateCount, 2);
    EXPECT_EQ(run.results.size(), 4u);
}

}  // namespace
}  // namespace dopplix
