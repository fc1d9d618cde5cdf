// CRC-Check of two marked entries and "Vergleich" of all marked entries, from the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/main_window.h"
#include "app/result_list_model.h"
#include "engine/file_access.h"
#include "support/fake_prompts.h"
#include "support/hook_guards.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace dopplix {
namespace {

using test_support::FakePrompts;
using test_support::TempDir;
using Lines = std::vector<std::string>;
const std::string kHeader(kSearchResultHeader);

// Fixture for both commands: setResults prepares list and marks, crcCheck runs the check and
// collects its boxes, and marks() reads back what is marked afterwards.
class CompareEntriesTest : public test_support::WindowTest<> {
protected:
    // A result list with the given lines, marking those named by index.
    void setResults(const Lines& lines, const std::vector<std::size_t>& marked) {
        // The lines go in first, since the marks are indexes into the new list. They are set
        // directly in the state, so the model is refreshed afterwards.
        showResults(lines);
        for (std::size_t i : marked) window->state().results.setMarked(i, true);
        window->resultModel()->refreshAll();
    }
    // One flag per line, header and blank lines included, so that a test can compare the whole
    // list at once.
    std::vector<bool> marks() const {
        std::vector<bool> out;
        for (std::size_t i = 0; i < window->state().results.size(); ++i) out.push_back(window->state().results.marked(i));
        return out;
    }
    // Runs the CRC-Check and returns the boxes it showed.
    std::vector<QString> crcCheck() {
        // Drops the boxes of earlier runs but leaves queued answers alone, so a test may set
        // prompts.answers before calling this.
        prompts.asked.clear();
        window->compareTwoMarkedFiles();
        EXPECT_FALSE(window->state().runState.searchRunning);
        return prompts.messages();
    }
};

// Each case replaces list and marks, so none depends on the one before.
TEST_F(CompareEntriesTest, CrcCheckRefusesOtherCountsTheSamePathAndMissingFiles) {
    const std::string a = tmp.write("d1/a.txt", "x");
    const std::string b = tmp.write("d2/a.txt", "x");
    const std::string c = tmp.write("d3/a.txt", "x");
    const Lines lines = {kHeader, "", a, b, c};
    const QString countWarning = "Es können nur zwei Dateien verglichen werden";

    setResults(lines, {2, 3, 4});
    EXPECT_EQ(crcCheck(), std::vector<QString>{countWarning});
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Warning);
    setResults(lines, {2});
    EXPECT_EQ(crcCheck(), std::vector<QString>{countWarning});
    // Line 0 and blank lines do not count.
    setResults(lines, {0, 1, 2});
    EXPECT_EQ(crcCheck(), std::vector<QString>{countWarning});

    // The same path stands in two blocks, at 2 and 5. Two marks pass the count, so it is the
    // comparison of the paths that refuses.
    setResults({kHeader, "", a, b, "", a, c}, {2, 5});
    EXPECT_EQ(crcCheck(), std::vector<QString>{"Fehler: Gleicher Pfad"});

    // Neither file is written. Both are reported, each in its own box, by file name without
    // folder; the upper entry's text has its space before the bracket, the lower one's after it.
    const std::string gone1 = tmp.at("d1/weg eins.txt");
    const std::string gone2 = tmp.at("d2/weg zwei.txt");
    setResults({kHeader, "", gone1, gone2}, {2, 3});
    EXPECT_EQ(crcCheck(), (std::vector<QString>{"Fehler: Datei existiert nicht\n (weg eins.txt )",
                                                "Fehler: Datei existiert nicht\n( weg zwei.txt )"}));
    // With only the lower file missing, its box comes alone.
    setResults({kHeader, "", a, gone2}, {2, 3});
    EXPECT_EQ(crcCheck(), (std::vector<QString>{"Fehler: Datei existiert nicht\n( weg zwei.txt )"}));
    // A folder is no file.
    setResults({kHeader, "", tmp.at("d1"), b}, {2, 3});
    EXPECT_EQ(crcCheck(), (std::vector<QString>{"Fehler: Datei existiert nicht\n (d1 )"}));
}

// Beyond the answer, each case checks that lines, marks, mark order, buttons, menu and status text
// are as they should be after the run.
TEST_F(CompareEntriesTest, CrcCheckAnswersFromSizesAndChecksumsWithoutTouchingTheList) {
    struct Case {
        const char* name;
        std::string upper, lower;
        bool upperUnreadable;
        const char* answer;
    };
    // 300 KiB that differ in a single byte at 200 KiB: sizes and beginnings agree, so only reading
    // far into the files tells them apart.
    const std::string big(300 * 1024, 'q');
    std::string bigOther = big;
    bigOther[200 * 1024] = 'r';
    const Case cases[] = {
        {"equal", "gleich", "gleich", false, "Dateien sind identisch"},
        {"empty", "", "", false, "Dateien sind identisch"},
        {"large equal", big, big, false, "Dateien sind identisch"},
        {"same size", big, bigOther, false, "Dateien sind verschieden"},
        {"other size", "kurz", "länger", false, "Dateien sind verschieden"},
        {"unreadable", "gleich", "gleich", true, "Dateien sind verschieden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string upper = tmp.write(std::string(c.name) + "/1/f", c.upper);
        const std::string lower = tmp.write(std::string(c.name) + "/2/f", c.lower);
        // Makes opening the upper file fail in the "unreadable" case only. The contents are equal
        // there, so the expected "verschieden" shows that a failed read does not count as a match.
        // The guard lasts for one pass of the loop.
        const test_support::OpenFailureGuard guard([&](const std::string& p) { return c.upperUnreadable && p == upper; });
        // The marked entries, 2 and 6, lie in different blocks with unmarked paths between them,
        // which the check has to pass over.
        const Lines lines = {kHeader, "", upper, "/elsewhere/x", "", "/elsewhere/y", lower};
        setResults(lines, {2, 6});
        window->state().marks.registerMark(6);
        EXPECT_EQ(crcCheck(), std::vector<QString>{c.answer});
        EXPECT_EQ(prompts.asked[0].box, BoxKind::Plain);
        EXPECT_EQ(window->state().results.lines(), lines);
        EXPECT_EQ(marks(), (std::vector<bool>{false, false, true, false, false, false, true}));
        EXPECT_EQ(window->state().marks.order(), std::vector<std::size_t>{6});
        EXPECT_EQ(window->clearOrCancelButton()->text(), "Löschen");
        EXPECT_TRUE(window->startButton()->isEnabled());
        EXPECT_TRUE(menu("editMenu")->menuAction()->isEnabled());
        EXPECT_EQ(window->statusLabel()->text(), "");
    }
}

// The files are equal in size and content, so no early difference can end the check before the
// cancel arrives.
TEST_F(CompareEntriesTest, CrcCheckCancelledThroughAbbrechen) {
    const std::string content(2 * 1024 * 1024, 'z');
    const std::string a = tmp.write("1/f", content);
    const std::string b = tmp.write("2/f", content);
    setResults({kHeader, "", a, b}, {2, 3});
    bool lookedInside = false;
    // Fires only when events are processed, which happens inside crcCheck() below; lookedInside
    // proves that it did.
    QTimer::singleShot(0, window.get(), [&] {
        lookedInside = true;
        EXPECT_TRUE(window->state().runState.searchRunning);
        EXPECT_EQ(window->clearOrCancelButton()->text(), "Abbrechen");
        EXPECT_FALSE(window->startButton()->isEnabled());
        EXPECT_FALSE(menu("settingsMenu")->menuAction()->isEnabled());
        // Closing is refused while the check runs, and the window stays for the click that
        // follows.
        EXPECT_FALSE(window->close());
        window->clearOrCancelButton()->click();
    });
    // Queued before the check starts, since the click in the timer raises the question in the
    // middle of it.
    prompts.answers = {PromptAnswer::Yes};
    // Exactly these two boxes: a cancelled check gives no verdict on the files.
    EXPECT_EQ(crcCheck(), (std::vector<QString>{"Vergleich abbrechen?", "Vergleich wurde abgebrochen!"}));
    EXPECT_TRUE(lookedInside);
    // Both flags must be down again once the check has ended, not only the buttons restored.
    EXPECT_FALSE(window->state().runState.flags.cancelled);
    EXPECT_FALSE(window->state().runState.flags.cancelRequested);
    EXPECT_EQ(window->clearOrCancelButton()->text(), "Löschen");
    EXPECT_TRUE(window->startButton()->isEnabled());
}

TEST_F(CompareEntriesTest, VergleichAsksAndThenSearchesTheMarkedEntriesOnly) {
    const std::string a = tmp.write("d1/x.txt", "gleich");
    const std::string b = tmp.write("d2/x.txt", "gleich");
    const std::string c = tmp.write("d3/x.txt", "gleich");
    const Lines lines = {kHeader, "", a, b, c};
    // All three files have the same content, but b stays unmarked; if it were searched too, it
    // would turn up in the result.
    setResults(lines, {2, 4});
    const QString question =
        "Sollten wirkliche alle markierten Einträge\nmiteinander verglichen werden?\n(Die Ergebnisliste wird gelöscht!)";

    // First round: after No the list stands as it was and no request is left pending.
    prompts.answers = {PromptAnswer::No};
    window->compareMarkedEntries();
    ASSERT_FALSE(prompts.messages().empty());
    EXPECT_EQ(prompts.messages()[0], question);
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Warning);
    EXPECT_EQ(prompts.asked[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(window->state().results.lines(), lines);
    EXPECT_FALSE(window->state().compareMarkedRequest);

    // Cleared so that messages()[0] is this round's question and not the one answered with No.
    prompts.asked.clear();
    prompts.answers = {PromptAnswer::Yes};
    window->compareMarkedEntries();
    EXPECT_EQ(prompts.messages()[0], question);
    const Lines result = window->state().results.lines();
    // Header, one further line and the two marked entries make 4; with b there would be 5. The
    // entries come out as c, a, the reverse of their order in the old list.
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0], kHeader);
    EXPECT_EQ(Lines(result.begin() + 2, result.end()), (Lines{c, a}));
    EXPECT_FALSE(window->state().compareMarkedRequest);
    EXPECT_FALSE(window->state().runState.searchRunning);
}

// Triggers the menu actions instead of calling the window's methods. One marked entry is enough to
// tell them apart: the first answers with the count warning, the second with its question,
// recognised by its first 17 characters.
TEST_F(CompareEntriesTest, PopupActionsReachTheirCommands) {
    setResults({kHeader, "", tmp.write("a", "1")}, {2});
    action("compareTwoFilesAction")->trigger();
    EXPECT_EQ(prompts.messages(), std::vector<QString>{"Es können nur zwei Dateien verglichen werden"});
    prompts.asked.clear();
    action("compareMarkedAction")->trigger();
    EXPECT_EQ(prompts.messages().at(0).left(17), "Sollten wirkliche");
}

}  // namespace
}  // namespace dopplix
