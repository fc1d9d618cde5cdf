// The main window driven as a user would: folders, Start, "Abbrechen", "Löschen", single files,
// the busy state, closing and the settings file, all headless with answered prompts.
#include "app/main_window.h"
#include "app/run_messages.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>

#include "app/comparison_dialog.h"
#include "app/filter_dialog.h"
#include "app/result_list_model.h"
#include "tools/new_files_window.h"
#include "engine/file_access.h"
#include "platform/power_off.h"
#include "platform/shell_open.h"
#include "platform/window_placement.h"
#include "support/fake_prompts.h"
#include "support/fake_shell_open.h"
#include "support/hook_guards.h"
#include "support/named_control.h"
#include "support/row_ink.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace dopplix {
namespace {

using test_support::FakePrompts;
using test_support::TempDir;
using Lines = std::vector<std::string>;

const std::string kHeader(kSearchResultHeader);

// A search result of one block, whose order follows the directory listing.
void ExpectOneBlock(const Lines& lines, Lines block) {
    ASSERT_EQ(lines.size(), block.size() + 2);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines[1], "");
    Lines got(lines.begin() + 2, lines.end());
    std::sort(got.begin(), got.end());
    std::sort(block.begin(), block.end());
    EXPECT_EQ(got, block);
}

// Lets a test look at the window at the moment a box is shown.
class RecordingPrompts : public FakePrompts {
public:
    std::function<void(const QString&)> onMessage;
    PromptAnswer message(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons) override {
        if (onMessage) onMessage(text);
        return FakePrompts::message(parent, kind, text, buttons);
    }
};

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

class MainWindowTest : public test_support::WindowTest<RecordingPrompts> {
protected:
    void start() { QTest::mouseClick(window->startButton(), Qt::LeftButton); }
    std::vector<QString> messages() const { return prompts.messages(); }
    // What the user sees of the run's lock.
    bool lockedSetEnabled() const {
        return window->startButton()->isEnabled() || window->addFolderButton()->isEnabled() ||
               window->removeEntryButton()->isEnabled() || window->directoryList()->isEnabled() ||
               menu("editMenu")->menuAction()->isEnabled() || menu("settingsMenu")->menuAction()->isEnabled() ||
               menu("toolsMenu")->menuAction()->isEnabled() || menu("infoMenu")->menuAction()->isEnabled() ||
               action("aboutAction")->isEnabled();
    }
};

TEST_F(MainWindowTest, StartsWithItsControlsAndMenusAndClosesWithPowerOffOnlyOnRequest) {
    MainWindow& w = *window;
    EXPECT_EQ(w.windowTitle(), "Dopplix 1.5.2.2 (Beta)");
    EXPECT_EQ(w.minimumSize(), QSize(590, 348));
    EXPECT_FALSE(w.shutdownBox()->isVisible());
    EXPECT_FALSE(w.shutdownBox()->isChecked());
    EXPECT_EQ(w.clearOrCancelButton()->text(), "Löschen");
    EXPECT_EQ(w.clearOrCancelButton()->toolTip(), "Liste löschen");
    EXPECT_EQ(w.addFolderButton()->toolTip(), "Durchsuchen");
    EXPECT_EQ(w.removeEntryButton()->toolTip(), "Eintrag entfernen");
    EXPECT_EQ(w.percentLabel()->text(), "0%");
    EXPECT_TRUE(w.resultView()->uniformItemSizes());
    EXPECT_EQ(w.resultView()->model(), w.resultModel());

    auto captions = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions()) out << a->text();
        return out.join('|');
    };
    EXPECT_EQ(captions(menu("fileMenu")), "Importieren|Exportieren|Hinzufügen");
    EXPECT_EQ(captions(menu("editMenu")), "Liste|Suffix|Dateien|Ordner|Suche");
    EXPECT_EQ(captions(menu("settingsMenu")), "Vergleich|Filter|Speichern");
    EXPECT_EQ(captions(menu("toolsMenu")), "Leere Verzeichnisse|Neue Dateien|Recovery|Aufgaben|Verknüpfung");
    EXPECT_EQ(captions(menu("infoMenu")), "Über|Hilfe");
    EXPECT_EQ(captions(menu("resultMenu")),
              "Öffnen|Verschieben|Löschen|Durch harte Links ersetzen|Durch Reflinks ersetzen|CRC-Check|Vergleich|Explorer");

    // No settings file: the protected directories become the excluded-directory entries.
    EXPECT_FALSE(w.state().settings.excludedDirEntries.empty());
    EXPECT_TRUE(w.state().settings.compareBinary);

    // "Exportieren" is off only while the single-file list is shown.
    for (const auto& [first, enabled] : std::vector<std::pair<Lines, bool>>{
             {{}, true}, {{std::string(kSingleFileHeader), ""}, false}, {{kHeader, "", "/a", "/b"}, true}}) {
        w.state().results.assign(first);
        w.updateExportAction();
        EXPECT_EQ(action("exportAction")->isEnabled(), enabled);
    }
    w.state().results.clear();
    w.resultListChanged();

    EXPECT_TRUE(w.close());
    EXPECT_EQ(power.calls, 0);
    MainWindow& again = open();
    again.state().shutdownOnClose = true;
    EXPECT_TRUE(again.close());
    EXPECT_EQ(power.calls, 1);
}

TEST_F(MainWindowTest, SearchRunsFromStartToSummaryAndLoeschenClearsTheList) {
    const std::string a = tmp.write("data/a.txt", "same content");
    tmp.write("data/c.txt", "other content");
    const std::string b = tmp.write("data/sub/b.txt", "same content");
    addFolder(tmp.at("data") + "/");
    ASSERT_EQ(window->directoryList()->count(), 1);
    EXPECT_EQ(window->directoryList()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(window->state().directoryList.entries()[0].path, tmp.at("data"));

    // The same folder again overlaps.
    addFolder(tmp.at("data/sub"));
    EXPECT_EQ(messages().back(), "Verzeichnis kann nicht hinzugefügt werden\nEs ist schon in der Liste enthalten.");
    EXPECT_EQ(window->directoryList()->count(), 1);
    // The picker starts at the list's last entry, none for an empty list, beside the window.
    ASSERT_EQ(prompts.folderRequests.size(), 2u);
    EXPECT_EQ(prompts.folderRequests[0].initial, "");
    EXPECT_EQ(prompts.folderRequests[1].initial, tmp.at("data"));
    EXPECT_EQ(prompts.folderRequests[1].position, window->pos() + QPoint(120, 20));
    prompts.asked.clear();

    // At the summary the list behind the box is complete, and the box leaves the elapsed time
    // in the status label readable.
    QString statusAtSummary;
    int rowsAtSummary = -1;
    QRect statusPlace;
    prompts.onMessage = [&](const QString&) {
        statusAtSummary = window->statusLabel()->text();
        rowsAtSummary = window->resultModel()->rowCount();
        statusPlace = QRect(window->statusLabel()->mapToGlobal(QPoint(0, 0)), window->statusLabel()->size());
    };
    start();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], Q(SummaryText(2, 3)));
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Plain);
    EXPECT_TRUE(statusAtSummary.startsWith("Zeit: ")) << statusAtSummary.toStdString();
    EXPECT_EQ(rowsAtSummary, 4);
    ASSERT_EQ(prompts.keptVisible.size(), 1u);
    EXPECT_EQ(prompts.keptVisible[0], std::make_pair(messages()[0], statusPlace));

    ExpectOneBlock(lines(), {a, b});
    EXPECT_EQ(window->resultModel()->rowCount(), 4);
    EXPECT_EQ(window->state().marks.slotCount(), 4u);
    EXPECT_EQ(window->statusLabel()->text(), "");
    EXPECT_EQ(window->percentLabel()->text(), "0%");
    EXPECT_EQ(window->startButton()->text(), "Start");
    EXPECT_EQ(window->clearOrCancelButton()->text(), "Löschen");
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_TRUE(menu("fileMenu")->menuAction()->isEnabled());
    EXPECT_TRUE(menu("editMenu")->menuAction()->isEnabled());
    EXPECT_EQ(window->state().runState.runDirectories, Lines{tmp.at("data")});
    EXPECT_EQ(window->state().runState.criteriaCode, "3");

    // "Löschen": No keeps the list, Yes empties it, and an empty list asks nothing.
    prompts.asked.clear();
    prompts.onMessage = nullptr;
    prompts.answers = {PromptAnswer::No, PromptAnswer::Yes};
    QTest::mouseClick(window->clearOrCancelButton(), Qt::LeftButton);
    EXPECT_EQ(lines().size(), 4u);
    QTest::mouseClick(window->clearOrCancelButton(), Qt::LeftButton);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(window->resultModel()->rowCount(), 0);
    QTest::mouseClick(window->clearOrCancelButton(), Qt::LeftButton);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], "ListBox-Einträge löschen?\n(Es werden keine Dateien gelöscht!)");
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Plain);
    EXPECT_EQ(prompts.asked[0].buttons, PromptButtons::YesNo);
    // An hour of marking must not go with one Enter too many.
    EXPECT_EQ(prompts.asked[0].defaultAnswer, PromptAnswer::No);
}

// After a run the keys act on its result, shown from its header: Ctrl+A marks every line, where
// the focus on Start made the arrow keys walk on to "Löschen". A run without a result leaves
// Start focused for the next one.
TEST_F(MainWindowTest, ARunEndsWithTheFocusInItsResultShownFromTheTop) {
    constexpr int kBlocks = 40;
    for (int i = 0; i < kBlocks; ++i) {
        tmp.write("data/" + std::to_string(i) + "a", "content " + std::to_string(i));
        tmp.write("data/" + std::to_string(i) + "b", "content " + std::to_string(i));
    }
    addFolder(tmp.at("data"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    start();
    ASSERT_EQ(lines().size(), 2u + kBlocks * 3 - 1);
    EXPECT_EQ(QApplication::focusWidget(), window->resultView());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(window->state().results.marked(2));
    EXPECT_TRUE(window->state().results.marked(lines().size() - 1));

    // The second search starts from a list scrolled to its end, and is over before the view lays
    // out its rows again, as a small one is between two event breaks of a real run.
    QScrollBar* bar = window->resultView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    window->setEventInterval(std::chrono::hours(1));
    start();
    ASSERT_EQ(lines().size(), 2u + kBlocks * 3 - 1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(window->resultView()->indexAt(QPoint(1, 1)).row(), 0);
    EXPECT_EQ(QApplication::focusWidget(), window->resultView());

    window->directoryList()->item(0)->setCheckState(Qt::Unchecked);
    tmp.write("single/one", "one");
    tmp.write("single/two", "two");
    addFolder(tmp.at("single"));
    start();
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(QApplication::focusWidget(), window->startButton());
}

// The scan path, the progress bar and its percentage reach the window only at event breaks, but
// every box shows them as the run left them, however rarely events ran.
TEST_F(MainWindowTest, RunShowsItsScanPathAndProgressAndEveryBoxItsLatestState) {
    tmp.write("data/a.txt", "same content");
    tmp.write("data/sub/b.txt", "same content");
    for (const auto interval : {std::chrono::milliseconds(0), std::chrono::milliseconds(3600 * 1000)}) {
        SCOPED_TRACE(interval.count());
        open("dopplix-" + std::to_string(interval.count()) + ".ini");
        window->setEventInterval(interval);
        addFolder(tmp.at("data"));
        std::vector<QString> statuses;
        QObject::connect(window.get(), &MainWindow::statusChanged, window.get(),
                         [&](const QString& text) { statuses.push_back(text); });
        QString percentAtSummary, statusAtSummary;
        int barAtSummary = -1, barMaximumAtSummary = -1, rowsAtSummary = -1;
        prompts.onMessage = [&](const QString&) {
            percentAtSummary = window->percentLabel()->text();
            barAtSummary = window->progressBar()->value();
            barMaximumAtSummary = window->progressBar()->maximum();
            statusAtSummary = window->statusLabel()->text();
            rowsAtSummary = window->resultModel()->rowCount();
        };
        prompts.asked.clear();
        start();
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(percentAtSummary, "100%");
        EXPECT_EQ(barAtSummary, barMaximumAtSummary);
        EXPECT_TRUE(statusAtSummary.startsWith("Zeit: ")) << statusAtSummary.toStdString();
        EXPECT_EQ(rowsAtSummary, 4);
        // Events at every chance: each folder is shown while it is listed.
        const bool subShown = std::any_of(statuses.begin(), statuses.end(),
                                          [](const QString& s) { return s.endsWith("/data/sub"); });
        EXPECT_EQ(subShown, interval.count() == 0);
        EXPECT_EQ(window->percentLabel()->text(), "0%");
        EXPECT_EQ(window->progressBar()->value(), 0);
        EXPECT_EQ(window->statusLabel()->text(), "");
        EXPECT_EQ(window->resultModel()->rowCount(), 4);
    }
}

TEST_F(MainWindowTest, Mp3QuestionOnlyForEligibleRuns) {
    tmp.write("data/a.txt", "x");
    addFolder(tmp.at("data"));
    const QString mp3Question = "Inhalte der Id3-Tags beim Scannen\nder Mp3-Dateien ignorieren?";
    start();
    EXPECT_NE(messages().front(), mp3Question);

    prompts.asked.clear();
    window->state().settings.includeSuffixes = {"*.mp3"};
    prompts.answers = {PromptAnswer::Yes};
    start();
    ASSERT_GE(messages().size(), 2u);
    EXPECT_EQ(messages()[0], mp3Question);
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Information);
    EXPECT_TRUE(window->state().mp3AudioOnly);
    EXPECT_TRUE(messages()[1].startsWith("Fehler: Es konnten keine Dateien gefunden werden."));
}

TEST_F(MainWindowTest, CancelDuringTheScanWhileTheWindowIsLockedAndCannotClose) {
    for (int i = 0; i < 5; ++i) tmp.write("data/d" + std::to_string(i) + "/f.txt", "same");
    addFolder(tmp.at("data"));
    bool lookedInside = false;
    // The run waits while the window shows its step, so the click lands in the scan.
    QObject::connect(window.get(), &MainWindow::statusChanged, window.get(), [&](const QString& text) {
        if (text != "Verzeichnisstruktur wird gelesen" || lookedInside) return;
        lookedInside = true;
        EXPECT_TRUE(window->state().runState.searchRunning);
        EXPECT_FALSE(lockedSetEnabled());
        EXPECT_FALSE(menu("fileMenu")->menuAction()->isEnabled());
        EXPECT_EQ(window->startButton()->text(), "Warten");
        EXPECT_EQ(window->clearOrCancelButton()->text(), "Abbrechen");
        EXPECT_TRUE(window->clearOrCancelButton()->isEnabled());
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        QTest::mouseClick(window->clearOrCancelButton(), Qt::LeftButton);
    });
    prompts.answers = {PromptAnswer::Yes};
    start();
    EXPECT_TRUE(lookedInside);
    EXPECT_EQ(messages(), (std::vector<QString>{"Vergleich abbrechen?", "Fertig"}));
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(window->state().lastReport.scanCancelled);
    EXPECT_TRUE(window->state().runState.taskAbort);
    EXPECT_FALSE(window->state().runState.searchRunning);
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_EQ(window->startButton()->text(), "Start");
    EXPECT_EQ(window->clearOrCancelButton()->text(), "Löschen");
    EXPECT_TRUE(window->close());
}

// Yes to the cancel question unticks "Shutdown", so that a cancelled run never switches the
// computer off; the MP3 comparison's own question leaves the box alone.
TEST_F(MainWindowTest, CancelQuestionUnticksShutdownExceptInTheMp3Comparison) {
    for (const bool duringMp3 : {false, true}) {
        for (const PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
            window->shutdownBox()->setChecked(true);
            prompts.answers = {answer};
            RunQuestion question;
            question.kind = RunQuestion::Kind::CancelRun;
            question.duringMp3 = duringMp3;
            EXPECT_EQ(window->ask(question), answer == PromptAnswer::Yes);
            EXPECT_EQ(window->shutdownBox()->isChecked(), duringMp3 || answer == PromptAnswer::No);
            EXPECT_EQ(messages().back(), "Vergleich abbrechen?");
        }
    }
}

TEST_F(MainWindowTest, CancelDuringTheComparisonStillFinishesTheRun) {
    const std::string big(300 * 1024, 'a');
    tmp.write("data/a1", big);
    tmp.write("data/a2", big);
    tmp.write("data/b1", big + "b");
    tmp.write("data/b2", big + "b");
    addFolder(tmp.at("data"));
    bool pressed = false;
    QObject::connect(window.get(), &MainWindow::statusChanged, window.get(), [&](const QString& text) {
        if (text == "Bitte Warten" && window->state().runState.searchRunning && !pressed) {
            pressed = true;
            QTest::mouseClick(window->clearOrCancelButton(), Qt::LeftButton);
        }
    });
    QString percentAtSummary;
    prompts.onMessage = [&](const QString&) { percentAtSummary = window->percentLabel()->text(); };
    prompts.answers = {PromptAnswer::Yes};
    start();
    ASSERT_TRUE(pressed);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], "Vergleich abbrechen?");
    EXPECT_TRUE(messages()[1].startsWith("Anzahl der Duplikate: "));
    EXPECT_NE(percentAtSummary, "100%");
    EXPECT_TRUE(window->state().lastReport.cancelled);
    EXPECT_FALSE(window->state().runState.taskAbort);
    EXPECT_TRUE(window->startButton()->isEnabled());
}

// "Nein" to leaving out the listed entries compares them again and switches the option off for
// good: in the filter dialog, and in the file that "Speichern" writes.
TEST_F(MainWindowTest, NoToLeavingOutTheListedEntriesSwitchesTheOptionOff) {
    const std::string a = tmp.write("data/a", "same bytes"), b = tmp.write("data/b", "same bytes");
    window->state().settings.skipListedEntries = true;
    window->filterDialog()->syncOptionsFromSettings();
    addFolder(tmp.at("data"));
    showResults({kHeader, "", a, b});
    prompts.answers = {PromptAnswer::No};
    start();
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0], Q(QuestionBox(RunQuestion{RunQuestion::Kind::SkipListedEntries}).text));
    ExpectOneBlock(lines(), {a, b});
    EXPECT_FALSE(window->state().settings.skipListedEntries);
    EXPECT_FALSE(window->filterDialog()->skipListedEntriesBox()->isChecked());
    action("saveSettingsAction")->trigger();
    open();
    EXPECT_FALSE(window->state().settings.skipListedEntries);
}

// A file or folder whose name holds a line break cannot stand in the result list: the access
// report names it, with the line break written out, and "Löschen" brings the result back.
TEST_F(MainWindowTest, AccessReportNamesWhatHoldsALineBreak) {
    const std::string a = tmp.write("data/a", "same bytes"), b = tmp.write("data/b", "same bytes");
    tmp.write("data/Fotos\n2020/1.jpg", "photo");
    tmp.write("data/Fotos\n2020/2.jpg", "photo");
    addFolder(tmp.at("data"));
    prompts.answers = {PromptAnswer::Yes};
    start();
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], Q(SummaryText(2, 2)));
    EXPECT_EQ(messages()[1], Q(AccessReportQuestion(0, 1)));
    EXPECT_EQ(lines(), (Lines{std::string(kUnlistableHeader), "", "$'" + tmp.at("data/Fotos\\n2020") + "'"}));
    EXPECT_TRUE(window->state().errorListShown);
    QTest::mouseClick(window->clearOrCancelButton(), Qt::LeftButton);
    ExpectOneBlock(lines(), {a, b});
}

TEST_F(MainWindowTest, AccessReportShowsTheErrorListUntilLoeschenRestoresTheResult) {
    const std::string a = tmp.write("data/a", "same bytes");
    const std::string b = tmp.write("data/b", "same bytes");
    const std::string c = tmp.write("data/c", "same bytes");
    const test_support::OpenFailureGuard guard([&](const std::string& p) { return p == c; });
    addFolder(tmp.at("data"));
    prompts.answers = {PromptAnswer::Yes};
    start();
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1], Q(AccessReportQuestion(1)));
    EXPECT_EQ(lines(), (Lines{std::string(kAccessDeniedHeader), "", c}));
    EXPECT_TRUE(window->state().errorListShown);
    // Only "Datei" is usable, without import and add.
    EXPECT_FALSE(lockedSetEnabled());
    EXPECT_TRUE(menu("fileMenu")->menuAction()->isEnabled());
    EXPECT_FALSE(action("importAction")->isEnabled());
    EXPECT_FALSE(action("addSingleFilesAction")->isEnabled());
    EXPECT_TRUE(window->clearOrCancelButton()->isEnabled());

    QTest::mouseClick(window->clearOrCancelButton(), Qt::LeftButton);
    EXPECT_EQ(messages().size(), 2u);  // restored without a question
    ExpectOneBlock(lines(), {a, b});
    EXPECT_EQ(window->resultModel()->rowCount(), 4);
    // With the facts the search saw: "Löschen" and the links still check each file against them.
    for (std::size_t i = 2; i < 4; ++i) EXPECT_TRUE(window->state().results.lineFacts(i).known()) << i;
    EXPECT_FALSE(window->state().errorListShown);
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_TRUE(action("importAction")->isEnabled());
    EXPECT_TRUE(action("addSingleFilesAction")->isEnabled());
    EXPECT_TRUE(menu("infoMenu")->menuAction()->isEnabled());
}

TEST_F(MainWindowTest, SingleFilesAreDroppedAddedShownComparedAndRemoved) {
    const std::string f1 = tmp.write("single/a.txt", "twin");
    const std::string f2 = tmp.write("single/b\xff.txt", "twin");  // not UTF-8: kept byte for byte
    const std::string f3 = tmp.write("single/c.txt", "other");
    const std::string folder = tmp.mkdir("folder");
    const std::string singleHeader(kSingleFileHeader);

    drop({f1, folder + "/", f2});
    EXPECT_EQ(lines(), (Lines{singleHeader, "", f1, f2}));
    ASSERT_EQ(window->directoryList()->count(), 2);
    EXPECT_EQ(window->directoryList()->item(0)->text(), "DXTempFolder");
    EXPECT_EQ(window->state().directoryList.entries()[1].path, folder);

    prompts.fileLists.push_back({f3, f1});
    action("addSingleFilesAction")->trigger();
    EXPECT_EQ(prompts.asked.back().kind, "openFiles");
    EXPECT_EQ(prompts.asked.back().text, "Dateien für Vergleich hinzufügen");
    EXPECT_EQ(lines(), (Lines{singleHeader, "", f1, f2, f3}));
    EXPECT_EQ(window->resultModel()->rowCount(), 5);

    // Emptied: drops are refused until "DXTempFolder" is clicked, which shows the files again.
    prompts.answers = {PromptAnswer::Yes};
    QTest::mouseClick(window->clearOrCancelButton(), Qt::LeftButton);
    EXPECT_TRUE(lines().empty());
    drop({f3});
    EXPECT_TRUE(lines().empty());
    QListWidget* dirs = window->directoryList();
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, dirs->visualItemRect(dirs->item(0)).center());
    EXPECT_EQ(lines(), (Lines{singleHeader, "", f1, f2, f3}));

    // Double click opens folders, never the pseudo entry.
    QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, dirs->visualItemRect(dirs->item(0)).center());
    EXPECT_TRUE(shell.opened.empty());
    dirs->setCurrentRow(1);
    window->onDirectoryEntryDoubleClicked();
    EXPECT_EQ(shell.opened, Lines{folder});

    // Only the single files take part when the folder is unchecked.
    dirs->item(1)->setCheckState(Qt::Unchecked);
    prompts.asked.clear();
    start();
    EXPECT_EQ(messages().front(), Q(SummaryText(2, 3)));
    ExpectOneBlock(lines(), {f1, f2});

    // Removing the pseudo entry with Delete keeps a search result.
    dirs->setCurrentRow(0);
    QTest::keyClick(dirs, Qt::Key_Delete);
    ASSERT_EQ(dirs->count(), 1);
    EXPECT_EQ(window->state().directoryList.entries()[0].path, folder);
    EXPECT_FALSE(window->state().directoryList.singleFileMode());
    EXPECT_EQ(lines().size(), 4u);
}

// A line feed or carriage return in a path would split every result line that holds it, so such
// a path is turned away with a warning wherever it would enter; the rest of a drop still comes in.
TEST_F(MainWindowTest, PathsWithALineBreakAreRefusedWhereTheyEnter) {
    const QString warning = "Fehler: Der Pfad enthält einen Zeilenumbruch und kann nicht aufgenommen werden.";
    const std::string lf = tmp.mkdir("line\nfeed"), cr = tmp.mkdir("carriage\rreturn");
    const std::string file = tmp.write("name\nbreak.txt", "x"), below = tmp.write("line\nfeed/inside.txt", "x");
    enum Route { Picker, Drop, Add };
    const std::pair<Route, std::string> cases[] = {{Picker, lf}, {Picker, cr}, {Drop, lf}, {Drop, cr},
                                                   {Drop, file}, {Add, file},  {Add, below}};
    for (const auto& [route, path] : cases) {
        SCOPED_TRACE(::testing::PrintToString(path));
        prompts.asked.clear();
        if (route == Picker) {
            addFolder(path);
        } else if (route == Drop) {
            drop({path});
        } else {
            prompts.fileLists.push_back({path});
            action("addSingleFilesAction")->trigger();
        }
        EXPECT_EQ(messages(), std::vector<QString>{warning});
        if (!prompts.asked.empty()) {
            EXPECT_EQ(prompts.asked.back().box, BoxKind::Warning);
        }
        EXPECT_EQ(window->state().directoryList.size(), 0u);
        EXPECT_EQ(window->directoryList()->count(), 0);
        EXPECT_TRUE(lines().empty());
    }

    const std::string good = tmp.mkdir("good");
    const std::string single = tmp.write("good/single.txt", "x");
    prompts.asked.clear();
    drop({lf, good, file, single});
    EXPECT_EQ(messages(), std::vector<QString>{warning});
    ASSERT_EQ(window->state().directoryList.size(), 2u);
    EXPECT_EQ(window->state().directoryList.entries()[0].path, good);
    EXPECT_EQ(lines(), (Lines{std::string(kSingleFileHeader), "", single}));
}

// Only a selected entry is highlighted. Tabbing into the list makes its first row current without
// selecting it; that must neither show the single-file list nor let Delete remove the entry.
TEST_F(MainWindowTest, FocusAloneHighlightsNoDirectoryEntry) {
    const std::string single = tmp.write("single.txt", "x");
    const std::string folder = tmp.mkdir("folder");
    drop({single});
    addFolder(folder);
    prompts.answers = {PromptAnswer::Yes};
    QTest::mouseClick(window->clearOrCancelButton(), Qt::LeftButton);
    ASSERT_TRUE(lines().empty());
    QListWidget* dirs = window->directoryList();
    ASSERT_EQ(dirs->item(0)->text(), "DXTempFolder");

    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(dirs, &tabIn);
    ASSERT_EQ(dirs->currentRow(), 0);  // what Qt does on focus
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(window->state().directoryList.highlighted(), -1);
    QTest::keyClick(dirs, Qt::Key_Delete);
    QTest::mouseClick(window->removeEntryButton(), Qt::LeftButton);
    EXPECT_EQ(dirs->count(), 2);
    EXPECT_TRUE(window->state().directoryList.singleFileMode());

    // A click highlights; then Delete removes that entry.
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, dirs->visualItemRect(dirs->item(1)).center());
    EXPECT_EQ(window->state().directoryList.highlighted(), 1);
    QTest::keyClick(dirs, Qt::Key_Delete);
    ASSERT_EQ(dirs->count(), 1);
    EXPECT_EQ(dirs->item(0)->text(), "DXTempFolder");
}

// The lists scroll sideways exactly over their widest entry with an "x" appended: the result list
// with nothing more, the directory list with 20 pixels for its check boxes.
TEST_F(MainWindowTest, ScrollRangesAreTheWidestEntryWithAnX) {
    auto width = [](const QWidget* list, const std::string& text) {
        return list->fontMetrics().horizontalAdvance(Q(text + "x"));
    };
    auto range = [](const QAbstractScrollArea* list) {
        QApplication::processEvents();
        return list->horizontalScrollBar()->maximum() + list->viewport()->width();
    };
    QListWidget* dirs = window->directoryList();
    const std::string longDir = tmp.mkdir(std::string(150, 'd'));
    addFolder(tmp.mkdir("s"));
    addFolder(longDir);
    EXPECT_EQ(window->dirListScrollWidth(), width(dirs, longDir) + 20);
    EXPECT_EQ(range(dirs), width(dirs, longDir) + 20);

    // A drop leaves the range as it was; the next key in the list brings it up to date.
    const std::string longer = tmp.mkdir(std::string(200, 'e'));
    drop({longer});
    ASSERT_EQ(dirs->count(), 3);
    EXPECT_EQ(range(dirs), width(dirs, longDir) + 20);
    QTest::keyClick(dirs, Qt::Key_Shift);
    EXPECT_EQ(range(dirs), width(dirs, longer) + 20);

    const std::string wide = "/" + std::string(300, 'W');
    showResults({kHeader, "", "/a", wide});
    window->updateResultScrollWidth();
    EXPECT_EQ(range(window->resultView()), width(window->resultView(), wide));
}

// "Ölbilder" keeps its dots in every list of the window and in the status line: common fonts put
// them above their ascent, and rows of the font's height cut them off.
TEST_F(MainWindowTest, ListRowsHoldTheDotsOfCapitals) {
    const QString plain = "/daten/Olbilder", accented = "/daten/Ölbilder";
    addFolder(tmp.mkdir("a"));
    addFolder(tmp.mkdir("b"));
    NewFilesWindow& newFiles = *qobject_cast<NewFilesWindow*>(window->newFilesWindow());
    QListWidget* newFilesFolders = test_support::Named<QListWidget>(newFiles, "folderList");
    window->state().newFiles.list.assign({tmp.mkdir("n1"), tmp.mkdir("n2")});
    newFiles.show();
    auto rowOf = [](QListWidget* list, bool a) { list->item(1)->setText(a ? "/daten/Ölbilder" : "/daten/Olbilder"); };
    const struct {
        const char* list;
        QAbstractItemView* view;
        int row;
        std::function<void(bool)> show;
    } cases[] = {
        {"directories", window->directoryList(), 1,
         [&](bool a) { rowOf(window->directoryList(), a); }},
        {"results", window->resultView(), 3,
         [&](bool a) {
             showResults({kHeader, "", "/daten/x", (a ? accented : plain).toStdString()});
             window->updateResultScrollWidth();
         }},
        {"new files", newFilesFolders, 1,
         [&](bool a) { rowOf(newFilesFolders, a); }},
    };
    for (const auto& c : cases) EXPECT_TRUE(test_support::RowHoldsItsText(c.view, c.row, plain, accented, c.show)) << c.list;
    newFiles.hide();
    // The status line too: a run shows the folder it reads there.
    QLabel* status = window->statusLabel();
    EXPECT_TRUE(test_support::DrawnWhole(
        status, status->font(), [&] { return status->rect(); }, plain, accented,
        [&](bool a) { window->setStatus((a ? accented : plain).toStdString()); }));
}

TEST_F(MainWindowTest, SettingsDialogsOpenModallyBesideTheWindowExceptDuringARun) {
    struct Case {
        QDialog* dialog;
        QPushButton* ok;
        void (MainWindow::*open)();
        QPoint offset;
    };
    const Case cases[] = {
        {window->comparisonDialog(), window->comparisonDialog()->okButton(), &MainWindow::showComparisonDialog,
         QPoint(260, 10)},
        {window->filterDialog(), window->filterDialog()->okButton(), &MainWindow::showFilterDialog, QPoint(60, 10)},
    };
    for (const auto& c : cases) {
        bool wasModal = false;
        // The frame at the offset as far as the screen allows (the filter dialog is wider than the
        // test's screen), and the inside one frame further, from the first opening on.
        const QRect area = window->screen()->availableGeometry();
        for (int opening = 1; opening <= 2; ++opening) {
            SCOPED_TRACE(opening);
            QRect frame, inside;
            QTimer::singleShot(0, c.dialog, [&] {
                frame = c.dialog->frameGeometry();
                inside = c.dialog->geometry();
                wasModal = c.dialog->isModal() && c.dialog->isVisible();
                c.ok->click();
            });
            (window.get()->*c.open)();
            EXPECT_TRUE(wasModal);
            EXPECT_EQ(frame.topLeft(), KeepInside(QRect(window->pos() + c.offset, frame.size()), area));
            EXPECT_EQ(inside.topLeft() - frame.topLeft(), window->geometry().topLeft() - window->pos());
            EXPECT_FALSE(c.dialog->isVisible());
        }

        window->state().runState.searchRunning = true;
        // Should the dialog open after all, this closes it again instead of hanging the test.
        QTimer::singleShot(0, c.dialog, [&] {
            wasModal = c.dialog->isVisible();
            if (wasModal) c.ok->click();
        });
        (window.get()->*c.open)();
        QCoreApplication::processEvents();
        EXPECT_FALSE(wasModal);
        window->state().runState.searchRunning = false;
    }
}

// Beside a window at the screen's far corner, a dialog keeps its offset only as far as the screen
// it opens on allows.
TEST_F(MainWindowTest, SettingsDialogsStayOnTheScreenBesideAWindowInItsCorner) {
    const QRect area = window->screen()->availableGeometry();
    window->move(area.right() - 200, area.bottom() - 150);
    QCoreApplication::processEvents();
    using Opening = std::tuple<QDialog*, QPushButton*, void (MainWindow::*)()>;
    for (auto [dialog, ok, open] :
         {Opening{window->comparisonDialog(), window->comparisonDialog()->okButton(), &MainWindow::showComparisonDialog},
          Opening{window->filterDialog(), window->filterDialog()->okButton(), &MainWindow::showFilterDialog}}) {
        QRect frame;
        QTimer::singleShot(0, dialog, [&, dialog = dialog, ok = ok] {
            frame = dialog->frameGeometry();
            ok->click();
        });
        (window.get()->*open)();
        ASSERT_FALSE(frame.isEmpty());
        if (frame.width() <= area.width() && frame.height() <= area.height())
            EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        else
            EXPECT_TRUE(area.contains(frame.topLeft())) << frame.x() << "," << frame.y();
    }
}

// The window opens where it was closed or saved, at its size and maximised or not. The settings
// file of a user who never moved or resized it stays as it was, no file is made for the window
// alone, and a place off today's screen is brought back onto it.
TEST_F(MainWindowTest, TheWindowOpensWhereItWasLeft) {
    const std::string path = tmp.at("dopplix.ini");
    action("saveSettingsAction")->trigger();
    const std::string saved = test_support::ReadAll(path);
    EXPECT_EQ(saved.find("[Window]"), std::string::npos) << saved;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(test_support::ReadAll(path), saved);

    const QRect area = window->screen()->availableGeometry();
    const QRect moved(area.x() + 30, area.y() + 40, 700, 500);
    open();
    window->setGeometry(moved);
    EXPECT_TRUE(window->close());
    const std::string text = test_support::ReadAll(path);
    EXPECT_EQ(text.rfind(saved, 0), 0u) << "the rest of the file stays";
    EXPECT_NE(text.find("[Window]\nGeometry=" + std::to_string(moved.x()) + "," + std::to_string(moved.y()) +
                        ",700,500\nMaximized=0\n"),
              std::string::npos)
        << text;
    open();
    EXPECT_EQ(window->geometry(), moved);

    window->showMaximized();
    QCoreApplication::processEvents();
    action("saveSettingsAction")->trigger();
    open();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(window->normalGeometry(), moved);

    // Off the screen, or larger than it.
    for (const std::string geometry : {"5000,5000,700,500", "-3000,20,700,500", "0,0,9000,7000"}) {
        SCOPED_TRACE(geometry);
        std::ofstream(tmp.at("placed.ini")) << "[Window]\nGeometry=" << geometry << "\n";
        open("placed.ini");
        EXPECT_TRUE(area.contains(window->geometry())) << window->geometry().x() << "," << window->geometry().y()
                                                       << " " << window->width() << "x" << window->height();
    }

    open("none.ini");
    window->setGeometry(moved);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(std::filesystem::exists(tmp.at("none.ini")));
}

TEST_F(MainWindowTest, SettingsAreSavedAndLoadedAcrossWindows) {
    const std::string kept = tmp.mkdir("kept");
    const std::string single = tmp.write("kept/file", "x");
    addFolder(kept);
    drop({single});
    window->state().settings.compareSize = true;
    window->state().settings.recursive = false;
    const auto excluded = window->filterDialog()->excludedDirEntries();
    action("saveSettingsAction")->trigger();
    EXPECT_TRUE(messages().empty());

    open();
    ASSERT_EQ(window->state().directoryList.size(), 1u);  // "DXTempFolder" is never stored
    EXPECT_EQ(window->state().directoryList.entries()[0].path, kept);
    EXPECT_FALSE(window->state().directoryList.entries()[0].checked);
    EXPECT_EQ(window->directoryList()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(window->state().settings.compareSize);
    EXPECT_FALSE(window->state().settings.recursive);
    EXPECT_EQ(window->state().settings.excludedDirEntries, excluded);
    EXPECT_EQ(window->filterDialog()->excludedDirEntries(), excluded);

    // Contradicting criteria make the settings bad: lists emptied, criteria reset, exclude
    // suffixes kept.
    std::ofstream(tmp.at("bad.ini")) << "[Directory]\n0=\"" << kept << "\"\n[Compare]\nBinary=1\nChecksum=1\n"
                                     << "[ExcludeExt]\n0=\"*.tmp\"\n";
    open("bad.ini");
    EXPECT_EQ(window->state().directoryList.size(), 0u);
    EXPECT_EQ(window->directoryList()->count(), 0);
    EXPECT_TRUE(window->state().settings.compareBinary);
    EXPECT_FALSE(window->state().settings.compareChecksum);
    EXPECT_EQ(window->state().settings.excludeSuffixes, Lines{"*.tmp"});

    // A file that cannot be written is reported in an error box.
    tmp.write("blocker", "a file where a folder should be");
    open("blocker/dopplix.ini");
    prompts.asked.clear();
    action("saveSettingsAction")->trigger();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Error);
    EXPECT_FALSE(prompts.asked[0].text.isEmpty());
}

}  // namespace
}  // namespace dopplix
