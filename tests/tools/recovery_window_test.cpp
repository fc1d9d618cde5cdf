// The recovery window: opening a list, the boxes of analysis and restore, grey entries, stepping,
// Delete, the mouse, cancel and the busy rules.
#include "tools/recovery_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "engine/result_list_file.h"
#include "support/fake_prompts.h"
#include "support/named_control.h"
#include "support/row_ink.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "tools/recovery_list_model.h"

namespace dopplix {
namespace {

using test_support::FakePrompts;
using test_support::Named;
using test_support::TempDir;
using Lines = std::vector<std::string>;

// lstat does not follow links, so a link whose target is gone still counts as existing. A failure
// of the call for whatever reason counts as absent.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// messages() leaves out the file chooser: after open() it is still empty, although `asked` already
// holds "Ergebnisliste öffnen". The texts become UTF-8 strings so that they compare directly with
// Lines.
std::vector<std::string> Texts(const FakePrompts& prompts) {
    std::vector<std::string> out;
    for (const auto& t : prompts.messages()) out.push_back(t.toStdString());
    return out;
}

// Members are destroyed in reverse order, so the window goes while the prompts and the temporary
// folder still exist; keep it declared last. A test queues `files` and `answers` before the click
// that uses them, because the questions are asked and answered inside that click.
class RecoveryWindowTest : public ::testing::Test {
protected:
    TempDir tmp;
    FakePrompts prompts;
    std::unique_ptr<RecoveryWindow> window;

    void SetUp() override {
        window = std::make_unique<RecoveryWindow>(nullptr);
        // CancelAsksAndStops needs its timer to fire in the middle of a restore of tiny files,
        // which could be over before a longer interval had passed.
        window->setEventInterval(std::chrono::milliseconds(0));
        window->show();
    }

    // A saved list with `entries` after the header and the empty line, opened in the window.
    std::string open(const Lines& entries, const Lines& directories = {}) {
        ListFileContent content;
        content.directories = directories;
        content.resultLines = {std::string(kSearchResultHeader)};
        // Callers pass the empty line themselves as the first entry, so entry i lands on row i +
        // 1: with {"", a, b} the header is row 0, the empty line row 1, a row 2 and b row 3. The
        // row numbers in the tests count this way.
        content.resultLines.insert(content.resultLines.end(), entries.begin(), entries.end());
        const std::string path = tmp.at("list.txt");
        std::string error;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // function returns a string.
        EXPECT_TRUE(WriteResultListFile(path, content, error)) << error;
        // The path must be queued before the click, which asks for the file at once. The file name
        // is the same in each call, so a second open() in one test overwrites the first list.
        prompts.files.push_back(path);
        QTest::mouseClick(button("openListButton"), Qt::LeftButton);
        return path;
    }

    QToolButton* button(const char* name) const { return Named<QToolButton>(*window, name); }
    QListView* list() const { return Named<QListView>(*window, "resultList"); }
    QListWidget* folders() const { return Named<QListWidget>(*window, "searchedFolders"); }

    // An invalid variant means that the model names no colour of its own and the row is drawn in
    // the normal one; a missing file gives a valid grey.
    QVariant foreground(std::size_t row) const {
        return window->model()->data(window->model()->index(static_cast<int>(row)), Qt::ForegroundRole);
    }
    // visualRect counts from the corner of the viewport, so mouse events at this point have to go
    // to the viewport and not to the list itself.
    QPoint pointOf(std::size_t row) const {
        return list()->visualRect(window->model()->index(static_cast<int>(row))).center();
    }
    void click(std::size_t row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseMove(list()->viewport(), pointOf(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, pointOf(row));
    }
    // Rows come out in ascending order whatever the order of marking, so the expected values must
    // be written in ascending order too.
    std::vector<std::size_t> marked() const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < window->recoveryList().size(); ++i)
            if (window->recoveryList().marked(i)) out.push_back(i);
        return out;
    }
};

TEST_F(RecoveryWindowTest, ModalWithTitleSizeButtonsInOrderAndGroupCaptions) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Fehlende Dateien wiederherstellen..."));
    EXPECT_EQ(window->minimumSize(), QSize(534, 411));
    EXPECT_TRUE(window->isModal());
    EXPECT_FALSE(folders()->isEnabled());
    const std::vector<std::pair<QToolButton*, const char*>> buttons = {
        {button("openListButton"), "Öffne Ergebnisliste"}, {button("analyseButton"), "Überprüfe Ergebnisliste"},
        {button("showMissingButton"), "Zeige fehlende Dateien"}, {button("restoreButton"), "Dateien wiederherstellen"},
        {button("cancelButton"), "Abbrechen"}};
    // Starting at -1 lets a first button at x = 0 pass; after that each button must lie strictly
    // to the right of the one before.
    int lastX = -1;
    // Inside the loop `button` is the pointer from the pair and hides the fixture's function of
    // the same name.
    for (const auto& [button, hint] : buttons) {
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(hint));
        EXPECT_GT(button->x(), lastX) << hint;
        lastX = button->x();
    }
    EXPECT_EQ(Named<QGroupBox>(*window, "folderGroup")->title(), QStringLiteral("Verzeichnisse:"));
    EXPECT_EQ(Named<QGroupBox>(*window, "resultListGroup")->title(), QStringLiteral("Ergebnisliste:"));
    EXPECT_EQ(Named<QGroupBox>(*window, "progressGroup")->title(), QStringLiteral("Fortschritt:"));
    EXPECT_EQ(Named<QLabel>(*window, "fileCaption")->text(), QStringLiteral("Datei:"));
    EXPECT_EQ(Named<QLabel>(*window, "totalCaption")->text(), QStringLiteral("Gesamt:"));
}

TEST_F(RecoveryWindowTest, OpensAListWithItsDirectoriesAndIgnoresOtherFilesSilently) {
    const std::string dir = tmp.mkdir("searched");
    const std::string a = tmp.write("a", "a");
    // Three directories are saved and one is shown: "vanished" was never made, and "DXTempFolder"
    // is left out as well. The entry b is not on disk either, but it stays in the list, since
    // missing entries are what the window works on.
    open({"", a, tmp.at("b")}, {dir, tmp.at("vanished"), "DXTempFolder"});
    EXPECT_EQ(prompts.asked.at(0).text, QStringLiteral("Ergebnisliste öffnen"));
    ASSERT_EQ(folders()->count(), 1);
    EXPECT_EQ(folders()->item(0)->text().toStdString(), dir);
    EXPECT_EQ(window->recoveryList().lines(), (Lines{std::string(kSearchResultHeader), "", a, tmp.at("b")}));
    EXPECT_GT(window->model()->scrollWidth(), 0);

    // Not a result list: nothing changes and nothing is said.
    const std::string other = tmp.write("other.txt", "dopplix\n1\n2\n3\n4\n5\n");
    prompts.files.push_back(other);
    QTest::mouseClick(button("openListButton"), Qt::LeftButton);
    prompts.files.push_back(tmp.write("short.txt", "Dopplix\n\n"));
    QTest::mouseClick(button("openListButton"), Qt::LeftButton);
    EXPECT_EQ(window->recoveryList().size(), 4u);
    EXPECT_EQ(folders()->count(), 1);
    EXPECT_TRUE(prompts.messages().empty());

    // A file that cannot be read is reported, and the window is usable again.
    prompts.files.push_back(tmp.mkdir("a-folder.txt"));
    QTest::mouseClick(button("openListButton"), Qt::LeftButton);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.asked.back().box, BoxKind::Error);
    EXPECT_FALSE(window->busy());
    EXPECT_TRUE(button("openListButton")->isEnabled() && button("cancelButton")->isEnabled());
}

// Analysis and restore with their boxes; the grey goes as soon as a file is back.
TEST_F(RecoveryWindowTest, AnalysesRestoresAndReports) {
    const std::string a = tmp.write("a", "a"), c = tmp.write("c", "c");
    // The folder "gone" does not exist either, so restoring b also has to make its parent.
    const std::string b = tmp.at("gone/b");
    const std::string lost1 = tmp.at("lost1"), lost2 = tmp.at("lost2");
    // The parent of this path is a regular file, so the copy is bound to fail, whoever runs the
    // test.
    const std::string unwritable = tmp.write("file-not-folder", "x") + "/inside";
    // Rows: a, b and c at 2 to 4, lost1 and lost2 at 6 and 7, a and the unwritable path at 9 and
    // 10. Missing are b, lost1, lost2 and the unwritable path, which makes 4. The block of lost1
    // and lost2 has no file left to copy from, which makes the 1 unusable block.
    open({"", a, b, c, "", lost1, lost2, "", a, unwritable});
    EXPECT_FALSE(foreground(2).isValid());
    EXPECT_EQ(foreground(3).value<QColor>(), QColor(0xC0, 0xC0, 0xC0));

    QTest::mouseClick(button("analyseButton"), Qt::LeftButton);
    EXPECT_EQ(Texts(prompts), (Lines{"Anzahl der fehlenden Dateien: 4", "1 Block/Blöcke nicht verwertbar"}));
    // Analysis only counts; b must not be made before the restore.
    EXPECT_FALSE(Exists(b));

    prompts.asked.clear();
    QTest::mouseClick(button("restoreButton"), Qt::LeftButton);
    // The failed copy is reported first and the run goes on. Only b came back, so the count falls
    // from 4 to 3, and the block without a source is still unusable.
    EXPECT_EQ(Texts(prompts), (Lines{"Fehler beim Kopieren von...\n" + a + "\nnach...\n" + unwritable,
                                     "Anzahl der fehlenden Dateien: 3", "1 Block/Blöcke nicht verwertbar"}));
    EXPECT_TRUE(Exists(b));
    // The list was not opened again: the same row loses its grey through the restore alone.
    EXPECT_FALSE(foreground(3).isValid());
    EXPECT_EQ(Named<QLabel>(*window, "totalPercent")->text(), QString());
    EXPECT_EQ(Named<QLabel>(*window, "filePercent")->text(), QString());
    EXPECT_FALSE(window->busy());
}

// The list has three rows: header, empty line and one missing path. AnalysesRestoresAndReports
// shows that a run ends with a count of the missing files, so silence here means that neither
// button started one.
TEST_F(RecoveryWindowTest, ShortListsAreNotLookedAt) {
    open({"", tmp.at("gone")});
    QTest::mouseClick(button("analyseButton"), Qt::LeftButton);
    QTest::mouseClick(button("restoreButton"), Qt::LeftButton);
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(RecoveryWindowTest, StepsThroughMissingEntries) {
    const std::string a = tmp.write("a", "a");
    // The missing files are m1 at row 3, m2 at row 6 and m3 at row 7. Yes moves from 3 to 6, and
    // No ends there, so row 7 is never marked.
    open({"", a, tmp.at("m1"), "", a, tmp.at("m2"), tmp.at("m3")});
    std::vector<std::vector<std::size_t>> marksWhileAsked;
    std::vector<QRect> shownLines;  // on the screen
    bool busyWhileAsked = false;
    // Runs inside the click on "showMissingButton", while the question is open, and so sees the
    // window in its busy state. The line asked about must be marked by then, because front() on an
    // empty vector is undefined.
    prompts.whileAsking = [&](const FakePrompts::Asked&) {
        marksWhileAsked.push_back(marked());
        const QRect row = list()->visualRect(window->model()->index(static_cast<int>(marked().front())));
        // Mapped to the screen, since the rectangle handed to the prompt is in screen coordinates
        // too.
        shownLines.emplace_back(list()->viewport()->mapToGlobal(row.topLeft()), row.size());
        busyWhileAsked = !button("openListButton")->isEnabled() && window->busy();
        // Closing is refused while the window is busy.
        window->close();
    };
    prompts.answers = {PromptAnswer::Yes, PromptAnswer::No};
    QTest::mouseClick(button("showMissingButton"), Qt::LeftButton);
    EXPECT_EQ(Texts(prompts), (Lines{"Weitersuchen?", "Weitersuchen?"}));
    EXPECT_EQ(marksWhileAsked, (std::vector<std::vector<std::size_t>>{{3}, {6}}));
    // Each box is placed clear of the line it asks about.
    ASSERT_EQ(prompts.keptVisible.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(prompts.keptVisible[i].first, "Weitersuchen?");
        const QRect& kept = prompts.keptVisible[i].second;
        EXPECT_EQ(kept.top(), shownLines[i].top());
        EXPECT_EQ(kept.bottom(), shownLines[i].bottom());
        // A line scrolled sideways begins left of the viewport, so the kept area may begin at the
        // viewport's edge instead. With a line at -40 and the viewport at 100, any left edge up to
        // 100 passes.
        EXPECT_LE(kept.left(), std::max(shownLines[i].left(), list()->viewport()->mapToGlobal(QPoint()).x()));
    }
    EXPECT_TRUE(busyWhileAsked);
    EXPECT_TRUE(window->isVisible());
    // The mark serves only to show the line in question; none is left over when stepping ends.
    EXPECT_TRUE(marked().empty());
    // The same call closes the window now that it is idle, so the refusal above came from the busy
    // state alone.
    window->close();
    EXPECT_FALSE(window->isVisible());
}

// A lost "Ölbild.jpg" is listed with its dots, grey as it is.
TEST_F(RecoveryWindowTest, ListRowsHoldTheDotsOfCapitals) {
    const std::string a = tmp.write("a", "a");
    auto path = [&](const char* name) { return tmp.at(name); };
    EXPECT_TRUE(test_support::RowHoldsItsText(list(), 3, DisplayPath(path("Olbild.jpg")),
                                         DisplayPath(path("Ölbild.jpg")), [&](bool accented) {
                                             // Either spelling lands on row 3, after the header,
                                             // the empty line and a. Neither file is on disk, so
                                             // both rows are grey and differ only in the dots.
                                             open({"", a, path(accented ? "Ölbild.jpg" : "Olbild.jpg")});
                                         }));
}

// Cancel asks only while an analysis or restore runs; Yes ends it with its own box.
TEST_F(RecoveryWindowTest, CancelAsksAndStops) {
    QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
    EXPECT_TRUE(prompts.messages().empty());

    const std::string a = tmp.write("a", "a");
    Lines entries;
    // Fifty blocks with one file to copy in each keep the restore going long enough for the cancel
    // to arrive before the end.
    for (int i = 0; i < 50; ++i) {
        entries.push_back("");
        entries.push_back(a);
        entries.push_back(tmp.at("copy" + std::to_string(i)));
    }
    open(entries);
    prompts.answers = {PromptAnswer::Yes};
    // The restore runs within the click below, so this timer can only fire during it if the
    // restore handles events itself. Otherwise the cancel would come after the end and ask
    // nothing.
    QTimer::singleShot(0, window.get(), [&] { window->onCancelClicked(); });
    QTest::mouseClick(button("restoreButton"), Qt::LeftButton);
    EXPECT_EQ(Texts(prompts), (Lines{"Wirklich abbrechen?", "Vorgang wurde abgebrochen"}));
    // Only the last copy is checked, because how many were made before the cancel depends on when
    // the timer fired.
    EXPECT_FALSE(Exists(tmp.at("copy49")));
    EXPECT_FALSE(window->busy());
}

// Block a is rows 2 and 3, block b rows 5 to 7. A block left with a single member goes as a whole,
// together with its separator: marking row 2 takes a1 and a2 away. Marks on 2, 5 and 6 leave a2
// and b3 alone, so both blocks go and not even the header stays.
TEST_F(RecoveryWindowTest, DeleteAsksAboutAFullyMarkedBlockThenRemovesEntries) {
    const Lines entries = {"", "/x/a1", "/x/a2", "", "/x/b1", "/x/b2", "/x/b3"};
    const std::string header(kSearchResultHeader);
    struct Row {
        const char* what;
        std::vector<std::size_t> marks;
        std::vector<PromptAnswer> answers;
        // "full" stands for the question about a fully marked block, "remove" for the one about
        // the removal itself. When both come, "full" is asked first.
        Lines questions;
        Lines after;
    };
    const QString full = QStringLiteral("Mindestens ein Dateiblock");
    const Row rows[] = {
        {"one of two members: the block goes", {2}, {PromptAnswer::Yes}, {"remove"}, {header, "", "/x/b1", "/x/b2", "/x/b3"}},
        {"No keeps everything", {2}, {PromptAnswer::No}, {"remove"}, Lines{header, "", "/x/a1", "/x/a2", "", "/x/b1", "/x/b2", "/x/b3"}},
        {"fully marked, Cancel ends it", {2, 3}, {PromptAnswer::Cancel}, {"full"}, Lines{header, "", "/x/a1", "/x/a2", "", "/x/b1", "/x/b2", "/x/b3"}},
        {"fully marked, Yes leads to the removal", {5, 6, 7}, {PromptAnswer::Yes, PromptAnswer::Yes}, {"full", "remove"}, {header, "", "/x/a1", "/x/a2"}},
        {"the last block goes: the list is emptied", {2, 5, 6}, {PromptAnswer::Yes}, {"remove"}, {}},
    };
    for (const auto& row : rows) {
        // Opening anew also drops the marks of the case before; after a Cancel they would
        // otherwise count in the next one.
        open(entries);
        prompts.asked.clear();
        for (auto m : row.marks) window->recoveryList().setMarked(m, true);
        prompts.answers.assign(row.answers.begin(), row.answers.end());
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Delete);
        const auto texts = prompts.messages();
        // ASSERT, because the loop below uses the same index for both lists.
        ASSERT_EQ(texts.size(), row.questions.size()) << row.what;
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].startsWith(row.questions[i] == "full" ? full : QStringLiteral("Alle markierten")))
                << row.what;
        EXPECT_EQ(window->recoveryList().lines(), row.after) << row.what;
    }
}

// A line of tabs and blanks between blocks is a separator for every rule of the window: it is
// not drawn grey, not stepped to, and Delete's block rules end the block there.
TEST_F(RecoveryWindowTest, ALineOfTabsSeparatesBlocksEverywhere) {
    const std::string header(kSearchResultHeader);
    // The line of tabs is row 4, between a1 and a2 at rows 2 and 3 and b1 and b2 at rows 5 and 6.
    open({"", "/x/a1", "/x/a2", "\t ", "/x/b1", "/x/b2"});
    EXPECT_FALSE(foreground(4).isValid());
    EXPECT_EQ(foreground(5).value<QColor>(), QColor(0xC0, 0xC0, 0xC0));

    std::vector<std::vector<std::size_t>> marksWhileAsked;
    prompts.whileAsking = [&](const FakePrompts::Asked&) { marksWhileAsked.push_back(marked()); };
    // None of the four files exists, so there are four questions; after the last Yes stepping ends
    // because nothing is left to find.
    prompts.answers = {PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::Yes};
    QTest::mouseClick(button("showMissingButton"), Qt::LeftButton);
    EXPECT_EQ(marksWhileAsked, (std::vector<std::vector<std::size_t>>{{2}, {3}, {5}, {6}}));
    // The recorder would otherwise run at the questions of Delete as well.
    prompts.whileAsking = nullptr;

    list()->setFocus();
    prompts.asked.clear();
    window->recoveryList().setMarked(2, true);
    // Rows 2 and 3 are a full block only if the tabs end it; with b1 and b2 counted in, the
    // question would be the plain one about removal.
    window->recoveryList().setMarked(3, true);
    prompts.answers = {PromptAnswer::Cancel};
    QTest::keyClick(list(), Qt::Key_Delete);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.messages()[0].startsWith(QStringLiteral("Mindestens ein Dateiblock")));

    // Cancel left both marks in place. With only a1 marked, a2 would remain alone, so the whole
    // block goes, and the line left before b1 is an empty one, not the tabs.
    window->recoveryList().setMarked(3, false);
    prompts.answers = {PromptAnswer::Yes};
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(window->recoveryList().lines(), (Lines{header, "", "/x/b1", "/x/b2"}));
}

TEST_F(RecoveryWindowTest, MouseRules) {
    open({"", "/x/a1", "/x/a2", "", "/x/b1", "/x/b2"});
    click(2);
    EXPECT_EQ(marked(), (std::vector<std::size_t>{2}));
    click(5, Qt::ShiftModifier);  // Shift extends nothing
    EXPECT_EQ(marked(), (std::vector<std::size_t>{5}));
    click(6, Qt::ControlModifier);
    EXPECT_EQ(marked(), (std::vector<std::size_t>{5, 6}));
    click(5, Qt::ControlModifier);
    EXPECT_EQ(marked(), (std::vector<std::size_t>{6}));
    // The header and a separator are marked by hand. Clicking them takes away their own marks but
    // leaves row 6 marked, whereas a plain click on a path clears the other marks.
    window->recoveryList().setMarked(0, true);
    window->recoveryList().setMarked(4, true);
    click(0);
    click(4);
    EXPECT_EQ(marked(), (std::vector<std::size_t>{6}));
    // Below the last line every mark goes.
    const QPoint below(5, list()->viewport()->height() - 2);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, below);
    EXPECT_TRUE(marked().empty());
}

// "Tools" → "Recovery" opens the window beside the main window; not while a search runs.
class RecoveryMenuTest : public test_support::WindowTest<> {};

TEST_F(RecoveryMenuTest, TheMenuOpensTheWindow) {
    QString title;
    QPoint offset;
    // trigger() returns only when the modal window is closed, so reading and closing it must be
    // queued beforehand and run in the window's own event loop. If no window opens, the title
    // stays empty and the check below fails.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<RecoveryWindow*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            offset = dialog->pos() - window->pos();
            dialog->close();
        }
    });
    action("recoveryAction")->trigger();
    EXPECT_EQ(title, QStringLiteral("Fehlende Dateien wiederherstellen..."));
    EXPECT_EQ(offset, QPoint(80, 10));

    window->state().runState.searchRunning = true;
    bool opened = false;
    // Closes the window as well as noting it, so a window opened by mistake fails the test instead
    // of blocking it.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<RecoveryWindow*>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->close();
        }
    });
    action("recoveryAction")->trigger();
    // With no modal loop the timer has not fired yet. It must do so before the check, and before
    // `opened`, which it holds by reference, goes out of scope.
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    window->state().runState.searchRunning = false;
}

}  // namespace
}  // namespace dopplix
