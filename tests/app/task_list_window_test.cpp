// The task list window and the unattended run from Start: records, the store, the result files
// against dopplix-cli's exports, cancelling, vanished directories, and switching off.
#include "app/task_list_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/main_window.h"
#include "engine/result_list_file.h"
#include "support/window_test.h"

namespace dopplix {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

using test_support::ReadAll;

// Passes the byte count along, so the length comes from the string itself and not from a search
// for a terminating zero. The bytes are read as UTF-8.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Compared with the text of the folder question that Start asks before a task run.
const QString kFolderTitle = QStringLiteral("In welchem Verzeichnis sollen die Ergebnislisten gespeichert werden?");

// Drives the real windows. Helpers click buttons where the click is under test and write straight
// to window->state() where only a starting point is needed. Recorded prompts and counted power-off
// calls then show what the program asked and did.
class TaskListWindowTest : public test_support::WindowTest<> {
protected:
    // Opens "Aufgaben" and acts on the window while it runs modally; closes it by its close box.
    bool withTaskWindow(const std::function<void(TaskListWindow&)>& act) {
        // Stays false when no task list window comes up, which is how tests check that opening was
        // refused.
        bool seen = false;
        // Queued before the blocking call below: the zero timer fires inside the modal window's
        // own event loop, the only moment at which the test can reach it.
        QTimer::singleShot(0, window.get(), [&] {
            if (auto* form = qobject_cast<TaskListWindow*>(QApplication::activeModalWidget())) {
                seen = true;
                act(*form);
                form->close();
            }
            // If a dialog is still modal after that, it is rejected, because otherwise
            // showTaskListWindow() would never return and the test would hang.
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
        });
        window->showTaskListWindow();
        return seen;
    }
    // "Hinzufügen" in the task list window with the window's current settings and check marks.
    void addTask(bool mp3 = false) {
        // A failed ASSERT in a void helper leaves only the helper. The calling test goes on and
        // fails at its own checks.
        ASSERT_TRUE(withTaskWindow([&](TaskListWindow& f) {
            // setChecked also works on a disabled box, where a click would do nothing, so the
            // choice is set whatever the current settings allow.
            f.ignoreMp3TagsBox()->setChecked(mp3);
            QTest::mouseClick(f.addTaskButton(), Qt::LeftButton);
        }));
    }
    void useTaskList(bool on) {
        ASSERT_TRUE(withTaskWindow([&](TaskListWindow& f) {
            // A click toggles, so it is sent only when the box does not yet show the wanted state.
            if (f.useTaskListBox()->isChecked() != on) QTest::mouseClick(f.useTaskListBox(), Qt::LeftButton);
        }));
    }
    // Only the given folders are listed, all checked.
    void listFolders(const Lines& folders) {
        // Assigning an empty list drops all earlier folders, and what is added afterwards makes up
        // the whole list in the given order.
        window->state().directoryList.assignUnchecked({});
        for (const auto& f : folders) window->state().directoryList.addChosenDirectory(f);
    }
    void setCriteria(bool name, bool size, bool binary, bool checksum) {
        // Sets all four flags each time, so no criterion of an earlier task or setup carries over
        // into the next one.
        auto& s = window->state().settings;
        s.compareName = name, s.compareSize = size, s.compareBinary = binary, s.compareChecksum = checksum;
    }
    // Start with the task list in use, the result folder `folder` chosen.
    void startTasks(const std::string& folder) {
        // The answer must be queued first, since the click asks for the folder and returns only
        // when the run is over. Callers look at the result files right after it.
        prompts.folders.push_back(folder);
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
    }
    // Holds the message boxes only. The folder question is found in prompts.asked but not here, so
    // a normal run gives one message and two entries in asked.
    std::vector<QString> messages() const { return prompts.messages(); }
};

// Goes through the life of the store: filled and cut down in one window, found again in a second,
// emptied there, and gone with a new main window.
TEST_F(TaskListWindowTest, WindowAddsRemovesClearsAndKeepsItsStoreWhileClosed) {
    const std::string a = tmp.mkdir("a"), b = tmp.mkdir("b");
    addFolder(a);
    addFolder(b);
    ASSERT_TRUE(withTaskWindow([&](TaskListWindow& f) {
        EXPECT_EQ(f.windowTitle(), "Aufgabenliste");
        EXPECT_EQ(f.minimumSize(), QSize(483, 405));
        EXPECT_EQ(f.pos(), window->pos() + QPoint(120, 10));
        EXPECT_EQ(f.addTaskButton()->toolTip(), "Hinzufügen");
        EXPECT_EQ(f.removeTaskButton()->toolTip(), "Entfernen");
        EXPECT_EQ(f.clearTasksButton()->toolTip(), "Liste löschen");
        EXPECT_EQ(f.useTaskListBox()->text(), "Benutze Aufgabenliste");
        EXPECT_EQ(f.ignoreMp3TagsBox()->text(), "Mp3-Tags ignorieren");
        EXPECT_TRUE(f.taskRecords()->isReadOnly());
        EXPECT_EQ(f.taskNames()->count(), 0);
        EXPECT_FALSE(f.useTaskListBox()->isChecked());
        EXPECT_FALSE(f.ignoreMp3TagsBox()->isEnabled());  // content only, no "*.mp3" filter

        QTest::mouseClick(f.addTaskButton(), Qt::LeftButton);
        // Changed while the task window is open: the second record must show the settings and
        // check marks at the time of the click, not those at opening.
        setCriteria(true, true, false, false);
        window->directoryList()->item(0)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(f.addTaskButton(), Qt::LeftButton);
        // The expected text is built with TaskRecord, so this test checks what the window captures
        // and leaves the exact line format to the record's own test.
        Lines expected = TaskRecord(1, SearchSettings{}, {{a, true}, {b, true}}, false);
        SearchSettings nameSize;
        // compareBinary is cleared explicitly to match setCriteria(true, true, false, false)
        // above.
        nameSize.compareName = nameSize.compareSize = true, nameSize.compareBinary = false;
        const Lines second = TaskRecord(2, nameSize, {{b, true}}, false);
        // The store is one flat list of lines in which record 2 follows record 1 directly, with no
        // separator line.
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(f.tasks().lines, expected);
        QStringList shown;
        for (const auto& l : expected) shown << Q(l);
        EXPECT_EQ(f.taskRecords()->toPlainText(), shown.join('\n'));
        ASSERT_EQ(f.taskNames()->count(), 2);
        EXPECT_EQ(f.taskNames()->itemText(1), "TASK2");
        // The newest task becomes the selected one, which matters because "Entfernen" acts on the
        // selection.
        EXPECT_EQ(f.taskNames()->currentText(), "TASK2");

        // Removing the first leaves the second, as record 1, and one name.
        f.taskNames()->setCurrentIndex(0);
        QTest::mouseClick(f.removeTaskButton(), Qt::LeftButton);
        // The remaining record is the former second one with its tags renumbered from 2 to 1, its
        // content untouched.
        EXPECT_EQ(f.tasks().lines, TaskRecord(1, nameSize, {{b, true}}, false));
        ASSERT_EQ(f.taskNames()->count(), 1);
        EXPECT_EQ(f.taskNames()->currentText(), "TASK1");

        // "Shutdown" follows the switch at once, while the task window is still open, and not only
        // when it closes.
        EXPECT_FALSE(window->shutdownBox()->isVisible());
        QTest::mouseClick(f.useTaskListBox(), Qt::LeftButton);
        EXPECT_TRUE(window->shutdownBox()->isVisible());
    }));
    EXPECT_TRUE(window->state().taskListInUse);
    EXPECT_EQ(window->state().taskStore.names, Lines{"TASK1"});
    EXPECT_TRUE(messages().empty());
    // Forgets what was asked so far, so that the single entry expected further down can only come
    // from the second window.
    prompts.asked.clear();

    // Reopened: the same tasks and switch; "Liste löschen" asks nothing.
    ASSERT_TRUE(withTaskWindow([&](TaskListWindow& f) {
        EXPECT_EQ(f.tasks().lines, window->state().taskStore.lines);
        EXPECT_EQ(f.taskNames()->currentText(), "TASK1");
        EXPECT_TRUE(f.useTaskListBox()->isChecked());
        // Ticked while the box is visible, so that the next click can show that hiding it does not
        // clear the tick.
        window->shutdownBox()->setChecked(true);
        QTest::mouseClick(f.useTaskListBox(), Qt::LeftButton);
        EXPECT_FALSE(window->shutdownBox()->isVisible());
        EXPECT_TRUE(window->shutdownBox()->isChecked());  // hidden, its tick kept
        QTest::mouseClick(f.clearTasksButton(), Qt::LeftButton);
        EXPECT_TRUE(f.taskRecords()->toPlainText().isEmpty());
        EXPECT_EQ(f.taskNames()->count(), 0);
        // Without a checked directory nothing is added.
        window->directoryList()->item(1)->setCheckState(Qt::Unchecked);
        // Both folders are unchecked by now: the first since the earlier window, the second just
        // above.
        QTest::mouseClick(f.addTaskButton(), Qt::LeftButton);
        EXPECT_TRUE(f.tasks().empty());
    }));
    // Exactly one message, from the refused add. Clearing the list would have left a second entry
    // if it had asked for confirmation.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Kein Verzeichnis gewählt!");
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Plain);
    EXPECT_TRUE(window->state().taskStore.empty());
    EXPECT_FALSE(window->state().taskListInUse);

    // The store lives as long as the program: a new program starts without tasks.
    addFolder(tmp.mkdir("c"));
    // The new folder gives the task a checked directory. Without it the add would be refused and
    // the store would be empty before open() as well.
    addTask();
    useTaskList(true);
    EXPECT_FALSE(window->state().taskStore.empty());
    // Replaces the main window by a new one, standing for a new start of the program.
    open();
    EXPECT_TRUE(window->state().taskStore.empty());
    EXPECT_FALSE(window->state().taskListInUse);
    EXPECT_FALSE(window->shutdownBox()->isVisible());
}

// The mp3 box is enabled with "*.mp3" as the only include filter and neither name nor checksum
// compared. Each of these conditions is then broken alone.
TEST_F(TaskListWindowTest, Mp3ChoiceOnlyForEligibleSettingsAndOpeningRefusedDuringASearch) {
    addFolder(tmp.mkdir("music"));
    auto& s = window->state().settings;
    s.includeSuffixes = {"*.mp3"};
    ASSERT_TRUE(withTaskWindow([&](TaskListWindow& f) {
        EXPECT_TRUE(f.ignoreMp3TagsBox()->isEnabled());
        EXPECT_FALSE(f.ignoreMp3TagsBox()->isChecked());
        QTest::mouseClick(f.ignoreMp3TagsBox(), Qt::LeftButton);
        QTest::mouseClick(f.addTaskButton(), Qt::LeftButton);
    }));
    EXPECT_EQ(ReadTask(window->state().taskStore.lines, 1)->mp3AudioOnly, true);
    // Three single changes, each enough to disable the box: comparing names, comparing checksums,
    // or a second suffix beside "*.mp3".
    for (auto change : std::vector<std::function<void()>>{[&] { s.compareName = true; },
                                                          [&] { s.compareChecksum = true; },
                                                          [&] { s.includeSuffixes.push_back("*.wav"); }}) {
        // Goes back to the eligible settings first. Otherwise the name flag set in the first round
        // would still disable the box in the second and hide what that change does.
        s.includeSuffixes = {"*.mp3"}, s.compareName = s.compareChecksum = false;
        change();
        ASSERT_TRUE(withTaskWindow([&](TaskListWindow& f) { EXPECT_FALSE(f.ignoreMp3TagsBox()->isEnabled()); }));
    }

    // Only the flag is set and no search runs, which is enough for the window to refuse.
    window->state().runState.searchRunning = true;
    window->setStatus("läuft");
    EXPECT_FALSE(withTaskWindow([](TaskListWindow&) {}));
    // The refusal leaves the status text of the running search in place.
    EXPECT_EQ(window->statusLabel()->text(), "läuft");
    window->state().runState.searchRunning = false;
}

// Three tasks with different criteria and filters write the files that dopplix-cli -o writes
// for the same settings; afterwards the user's settings are back and searches ask again.
TEST_F(TaskListWindowTest, ThreeTasksWriteTheFilesDopplixCliExports) {
    // The contents separate the three criteria. By content, the five "AAAA" files belong together,
    // while "BBBB" and "bbbb" differ. By name and size among "*.txt", the a.txt pair and the b.txt
    // pair match, but n/x.txt has 2 and 4 bytes. By checksum without "*.txt" and d2/skip, c.log
    // and c2.log remain.
    const std::string d1 = tmp.mkdir("d1"), d2 = tmp.mkdir("d2");
    tmp.write("d1/a.txt", "AAAA");
    tmp.write("d2/a.txt", "AAAA");
    tmp.write("d1/b.txt", "BBBB");
    tmp.write("d2/b.txt", "bbbb");
    tmp.write("d1/c.log", "AAAA");
    tmp.write("d2/c2.log", "AAAA");
    tmp.write("d2/skip/c.log", "AAAA");
    tmp.write("d1/n/x.txt", "X1");
    tmp.write("d2/n/x.txt", "X222");
    const std::string out = tmp.mkdir("out");
    // Holds one task twice: as window settings and as the arguments that ask dopplix-cli for the
    // same search. A change to one half needs the same change in the other, or the files differ.
    struct Setup {
        bool name, size, binary, checksum;
        Lines include, exclude, excludedDirs;
        Lines cliArgs;
    };
    const std::vector<Setup> setups = {
        {false, false, true, false, {}, {}, {}, {"-b"}},
        {true, true, false, false, {"*.txt"}, {}, {}, {"-n", "-s", "-i", "*.txt"}},
        {false, false, false, true, {}, {"*.txt"}, {d2 + "/skip"}, {"-c", "-x", "*.txt", "-X", d2 + "/skip"}},
    };
    listFolders({d1, d2});
    // Each add captures the state of that moment, so the same state can be overwritten for the
    // next task.
    for (const auto& t : setups) {
        setCriteria(t.name, t.size, t.binary, t.checksum);
        window->state().settings.includeSuffixes = t.include;
        window->state().settings.excludeSuffixes = t.exclude;
        window->state().settings.excludedDirs = t.excludedDirs;
        addTask();
    }
    // What the user had before the run.
    listFolders({d2});
    // Differs from all three tasks in criteria, filter and excluded folder, so settings left over
    // from a task would show up after the run.
    setCriteria(true, false, false, false);
    window->state().settings.includeSuffixes = {"*.log"};
    window->state().settings.excludeSuffixes.clear();
    window->state().settings.excludedDirs = {d2 + "/n"};
    // A copy, since the run itself overwrites the settings in the window's state.
    const SearchSettings before = window->state().settings;
    useTaskList(true);

    startTasks(out);
    // The folder is asked for first, and the number of tasks is announced only once there is an
    // answer.
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].kind, "folder");
    EXPECT_EQ(prompts.asked[0].text, kFolderTitle);
    // The question starts in the folder of the running program, here the test binary. encodeName
    // gives the path as file system bytes, the form in which paths are kept here.
    EXPECT_EQ(prompts.folderRequests[0].initial,
              QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    EXPECT_EQ(prompts.folderRequests[0].position, window->pos() + QPoint(120, 20));
    EXPECT_EQ(prompts.asked[1].text, "Anzahl der Aufgaben: 3");
    EXPECT_EQ(prompts.asked[1].box, BoxKind::Information);

    // Counts from 1 like the file names: Task1.txt belongs to setups[0].
    for (std::size_t k = 1; k <= setups.size(); ++k) {
        SCOPED_TRACE(k);
        const std::string cliFile = tmp.at("cli" + std::to_string(k) + ".txt");
        QStringList args = {"-q", "-o", Q(cliFile)};
        for (const auto& a : setups[k - 1].cliArgs) args << Q(a);
        args << Q(d1) << Q(d2);
        QProcess cli;
        cli.start(QStringLiteral(DOPPLIX_CLI_PATH), args);
        ASSERT_TRUE(cli.waitForFinished(60000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        const std::string expected = ReadAll(cliFile);
        // Two files without any result would also be equal. This makes sure that each task really
        // found duplicates.
        EXPECT_NE(expected.find(std::string(kSearchResultHeader) + "\r\n\r\n"), std::string::npos);  // blocks found
        EXPECT_EQ(ReadAll(out + "/Task" + std::to_string(k) + ".txt"), expected);
    }

    // Afterwards: an empty list, the user's settings and directories (unchecked), and a normal
    // search reports again.
    EXPECT_TRUE(window->state().results.empty());
    const auto& s = window->state().settings;
    // Compares the four flags in one expression. If one differs the check fails without naming it.
    EXPECT_EQ(std::tie(s.compareName, s.compareSize, s.compareBinary, s.compareChecksum),
              std::tie(before.compareName, before.compareSize, before.compareBinary, before.compareChecksum));
    EXPECT_EQ(s.includeSuffixes, before.includeSuffixes);
    EXPECT_EQ(s.excludeSuffixes, before.excludeSuffixes);
    EXPECT_EQ(s.excludedDirs, before.excludedDirs);
    ASSERT_EQ(window->directoryList()->count(), 1);
    EXPECT_EQ(window->state().directoryList.entries()[0].path, d2);
    // The folder was checked before the run. Only the list comes back, not its check marks, so the
    // search below has to check it again.
    EXPECT_EQ(window->directoryList()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(window->state().unattendedRun);
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(power.calls, 0);

    useTaskList(false);
    window->directoryList()->item(0)->setCheckState(Qt::Checked);
    setCriteria(false, false, true, false);
    window->state().settings.includeSuffixes.clear();
    prompts.asked.clear();
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    ASSERT_EQ(messages().size(), 1u);
    // Only the start of the text is compared, as the count does not matter here. What counts is
    // that the report appears at all after an unattended run.
    EXPECT_TRUE(messages()[0].startsWith("Anzahl der Duplikate: "));
}

// A task run keeps the reference folders: its file leaves out the block of originals and names the
// folder, as dopplix-cli --reference writes it; afterwards the flag is still there.
TEST_F(TaskListWindowTest, ATaskRunKeepsTheReferenceFoldersAsDopplixCliDoes) {
    const std::string d1 = tmp.mkdir("d1"), d2 = tmp.mkdir("d2");
    // Both copies of a.txt lie below d1, the reference folder, so their block holds nothing but
    // originals and is left out. The b.txt block has a copy in d2 and stays.
    const std::string o1 = tmp.write("d1/a.txt", "AAAA"), o2 = tmp.write("d1/sub/a.txt", "AAAA");
    tmp.write("d1/b.txt", "BBBB");
    tmp.write("d2/b.txt", "BBBB");
    const std::string out = tmp.mkdir("out");
    listFolders({d1, d2});
    // Index 0 is d1, the first folder listed. The flag belongs to the directory list, and the run
    // has to carry it into a task that only names its directories.
    ASSERT_TRUE(window->state().directoryList.setReference(0, true));
    setCriteria(false, false, true, false);
    addTask();
    useTaskList(true);
    startTasks(out);

    const std::string cliFile = tmp.at("cli.txt");
    QProcess cli;
    cli.start(QStringLiteral(DOPPLIX_CLI_PATH), {"-q", "-o", Q(cliFile), "-b", "--reference", Q(d1), Q(d1), Q(d2)});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const std::string task = ReadAll(out + "/Task1.txt");
    EXPECT_EQ(task, ReadAll(cliFile));
    // Checked besides the comparison with dopplix-cli, which would also pass if both programs left
    // the reference part out.
    EXPECT_NE(task.find("<Referenzen>\r\n" + d1 + "\r\n</Referenzen>"), std::string::npos) << task;
    EXPECT_NE(task.find(d2 + "/b.txt"), std::string::npos) << task;
    EXPECT_EQ(task.find(o1), std::string::npos) << task;
    EXPECT_EQ(task.find(o2), std::string::npos) << task;
    EXPECT_EQ(window->state().directoryList.referenceFolders(), Lines{d1});
}

TEST_F(TaskListWindowTest, CancellingTheSecondOfThreeTasksWritesFilesOneAndTwoOnly) {
    // Six files with the same name, size and content, so there are duplicates under each task's
    // criterion.
    for (int i = 0; i < 6; ++i) tmp.write("d/s" + std::to_string(i) + "/f.txt", "same");
    const std::string d = tmp.at("d"), out = tmp.mkdir("out");
    listFolders({d});
    addTask();
    setCriteria(true, false, false, false);
    addTask();
    setCriteria(false, true, false, false);
    addTask();
    // Two criteria at once, which none of the tasks uses, so the final check can tell the user's
    // settings from a task's.
    setCriteria(false, false, true, true);  // the user's own, unusual criteria
    const std::string user = tmp.mkdir("user");
    listFolders({user});
    useTaskList(true);
    window->shutdownBox()->setChecked(true);  // "Shutdown": cancelling unticks it

    // Counts how often reading the directories begins, once for each task. At the second time
    // Cancel is clicked from within the signal, while task 2 is running.
    int scans = 0;
    QObject::connect(window.get(), &MainWindow::statusChanged, window.get(), [&](const QString& text) {
        if (text == "Verzeichnisstruktur wird gelesen" && ++scans == 2) QTest::mouseClick(window->clearOrCancelButton(), Qt::LeftButton);
    });
    // Answers "Vergleich abbrechen?". The cancel takes effect only because it is confirmed.
    prompts.answers = {PromptAnswer::Yes};
    startTasks(out);
    EXPECT_EQ(scans, 2);
    EXPECT_EQ(messages(), (std::vector<QString>{"Anzahl der Aufgaben: 3", "Vergleich abbrechen?", "Fertig"}));
    EXPECT_TRUE(fs::exists(out + "/Task1.txt"));
    EXPECT_TRUE(fs::exists(out + "/Task2.txt"));
    // Cancelling ends the whole run and not just the current task, so the third task never gets a
    // file.
    EXPECT_FALSE(fs::exists(out + "/Task3.txt"));
    EXPECT_NE(ReadAll(out + "/Task1.txt").find(d + "/s0/f.txt"), std::string::npos);
    EXPECT_TRUE(ReadAll(out + "/Task2.txt").ends_with("</Index>\r\n\r\n"));  // cancelled: no result part

    const auto& s = window->state().settings;
    EXPECT_TRUE(!s.compareName && !s.compareSize && s.compareBinary && s.compareChecksum);
    ASSERT_EQ(window->state().directoryList.size(), 1u);
    EXPECT_EQ(window->state().directoryList.entries()[0].path, user);
    EXPECT_TRUE(window->state().results.empty());
    EXPECT_FALSE(window->state().unattendedRun);
    // The confirmed cancel unticked "Shutdown": the program stays.
    EXPECT_FALSE(window->shutdownBox()->isChecked());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(power.calls, 0);
    // The cancelled task is counted, since its file was written too: 2 of 3, although only the
    // first was searched to the end.
    EXPECT_EQ(window->statusLabel()->text(), "Aufgabenliste abgebrochen nach 2 von 3 Aufgaben – Ergebnislisten in " + Q(out) + "/");
}

// A task whose directory vanished writes its own directories and criteria with an empty result
// part, never the result that stood in the list before it; the next task still runs.
TEST_F(TaskListWindowTest, ATaskWithAVanishedDirectoryWritesAnEmptyResultAndTheNextOneRuns) {
    const std::string d = tmp.mkdir("d"), gone = tmp.mkdir("gone"), out = tmp.mkdir("out");
    tmp.write("d/a", "same");
    tmp.write("d/b", "same");
    listFolders({gone});
    addTask();  // 1: vanished, with the user's own list standing
    listFolders({d});
    addTask();  // 2: finds a block
    setCriteria(true, false, false, false);
    listFolders({gone, d});
    addTask();  // 3: vanished, after task 2's result
    listFolders({d});
    setCriteria(false, false, true, false);
    addTask();  // 4: runs again
    // Removed only after the tasks were recorded, as the folder must exist while it is listed.
    // fs::remove suffices because it is empty.
    fs::remove(gone);
    useTaskList(true);
    // A made-up result that stands in the list before the run. If task 1 left the list alone,
    // these paths would end up in Task1.txt.
    const Lines userList = {std::string(kSearchResultHeader), "", "/x/mine", "/y/mine"};
    showResults(userList);

    startTasks(out);
    EXPECT_EQ(messages(), std::vector<QString>{"Anzahl der Aufgaben: 4"});
    // Reads a task's file back in its parts. The lambda returns a value, so it cannot use ASSERT;
    // it notes a failure with EXPECT and returns an empty result, which keeps the checks below
    // from reading a missing one.
    auto resultPart = [&](int k) {
        std::string error;
        const auto lines = ReadListFileLines(out + "/Task" + std::to_string(k) + ".txt", error);
        EXPECT_TRUE(lines) << k;
        const auto parsed = lines ? ParseListFile(*lines, [](const std::string& l) { return l.starts_with('/'); }) : std::nullopt;
        EXPECT_TRUE(parsed) << k;
        return parsed ? *parsed : ParsedListFile{};
    };
    const ParsedListFile t1 = resultPart(1), t2 = resultPart(2), t3 = resultPart(3), t4 = resultPart(4);
    EXPECT_EQ(t1.directories, Lines{gone});
    EXPECT_EQ(t1.runDirectories, Lines{gone});
    EXPECT_TRUE(t1.resultLines.empty());
    // The header, an empty line and the two paths d/a and d/b, laid out as in userList.
    EXPECT_EQ(t2.resultLines.size(), 4u);
    // The vanished folder is still named beside the one that exists: the file describes the task
    // as recorded.
    EXPECT_EQ(t3.directories, (Lines{gone, d}));
    EXPECT_EQ(t3.runDirectories, (Lines{gone, d}));
    ASSERT_EQ(t3.criteria.size(), 1u);
    EXPECT_TRUE(t3.criteria[0].compareName && !t3.criteria[0].compareBinary);  // "(VT1)", its own criteria
    EXPECT_TRUE(t3.resultLines.empty());
    // The same search gives the same lines again, so the failed task in between left nothing
    // behind.
    EXPECT_EQ(t4.resultLines, t2.resultLines);
    // Checks the raw end of the file as well: after the closing tag comes one empty line and
    // nothing more.
    EXPECT_TRUE(ReadAll(out + "/Task3.txt").ends_with("(0)(1) (VT1)\r\n</Index>\r\n\r\n"));
}

TEST_F(TaskListWindowTest, AFileThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
    tmp.write("d/a", "same");
    tmp.write("d/b", "same");
    const std::string out = tmp.mkdir("out");
    tmp.mkdir("out/Task2.txt");  // a folder is never replaced by a file
    listFolders({tmp.at("d")});
    for (int i = 0; i < 3; ++i) addTask();
    useTaskList(true);
    startTasks(out);  // without a trailing "/": the run adds it
    // One message for the one file that failed. The announced count stays 3, and task 3 is still
    // written, as checked below.
    EXPECT_EQ(messages(), (std::vector<QString>{"Anzahl der Aufgaben: 3",
                                                "Fehler beim Speichern unter\n" + Q(out + "/Task2.txt")}));
    EXPECT_TRUE(fs::exists(out + "/Task1.txt"));
    EXPECT_TRUE(fs::is_directory(out + "/Task2.txt"));
    EXPECT_TRUE(fs::exists(out + "/Task3.txt"));
}

// Every export locks Start away and the focus moves on; after the run it is back on Start,
// never on "Shutdown", where one Space would tick it. The status label says what ran and where
// the files are.
TEST_F(TaskListWindowTest, AfterTheRunStartHasTheFocusAndTheStatusSaysWhatRan) {
    tmp.write("d/a", "same");
    tmp.write("d/b", "same");
    const std::string out = tmp.mkdir("out");
    // The files of an earlier round are still in the output folder, so the later rounds also write
    // over existing ones.
    for (const int tasks : {1, 2, 3}) {
        SCOPED_TRACE(tasks);
        // A new window for each round starts with an empty store. Otherwise the tasks would add up
        // to 1, 3 and 6.
        open();
        QApplication::setActiveWindow(window.get());
        listFolders({tmp.at("d")});
        for (int i = 0; i < tasks; ++i) addTask();
        useTaskList(true);
        // Needed for the focus check to mean anything: a hidden box could not take the focus in
        // the first place.
        ASSERT_TRUE(window->shutdownBox()->isVisible());
        window->startButton()->setFocus();
        startTasks(out);
        EXPECT_EQ(window->focusWidget(), window->startButton());
        EXPECT_FALSE(window->shutdownBox()->isChecked());
        EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Aufgaben erledigt: %1 – Ergebnislisten in ").arg(tasks) + Q(out) + "/");
    }
}

// Between two tasks the window is unlocked for a moment; Start, closing, "Aufgaben", and an import
// or export that would replace or write the list between a task's search and its file, still do
// nothing until the run is over.
TEST_F(TaskListWindowTest, NothingStartsOrClosesBetweenTasks) {
    tmp.write("d/a", "same");
    tmp.write("d/b", "same");
    const std::string out = tmp.mkdir("out");
    listFolders({tmp.at("d")});
    addTask();
    addTask();
    useTaskList(true);
    // Together these find the gap: the first empty status text after "Exportieren" comes when one
    // task's file is done and the next task has not begun.
    bool exported = false, triedInGap = false;
    QObject::connect(window.get(), &MainWindow::statusChanged, window.get(), [&](const QString& text) {
        if (text == "Exportieren") exported = true;
        if (text.isEmpty() && exported && !triedInGap) {
            // Set before the calls below, so that a status change they cause cannot start the
            // attempts again from inside themselves.
            triedInGap = true;
            // Start is enabled at this moment, so a disabled button is not what stops the second
            // run. The click handler has to refuse by itself, as do the other actions.
            EXPECT_TRUE(window->startButton()->isEnabled());
            window->onStartClicked();
            EXPECT_FALSE(window->close());
            EXPECT_FALSE(withTaskWindow([](TaskListWindow&) {}));
            window->importResultList();
            window->exportResultList();
        }
    });
    startTasks(out);
    EXPECT_TRUE(triedInGap);
    // An attempt that got through would have asked something, such as a second folder question,
    // and raised this number.
    EXPECT_EQ(prompts.asked.size(), 2u);  // one folder question, one count
    EXPECT_TRUE(fs::exists(out + "/Task2.txt"));
    EXPECT_TRUE(window->isVisible());
}

// With "Shutdown" and "Benutze Aufgabenliste" ticked, Start closes the program and switches the
// computer off however the run ended; otherwise the program stays.
TEST_F(TaskListWindowTest, BothBoxesTickedCloseAndSwitchOffHoweverTheRunEnded) {
    tmp.write("d/a", "same");
    tmp.write("d/b", "same");
    const std::string out = tmp.mkdir("out");
    // One way for a run to end, with what must follow. An empty folder means that the question is
    // cancelled, and powerOffs is 0 or 1 and also tells whether the window closes.
    struct Case {
        const char* what;
        bool withTask;
        std::optional<std::string> folder;
        bool shutdownTicked;
        std::vector<QString> messages;
        int powerOffs;
    };
    const std::vector<Case> cases = {
        {"empty task list", false, out, true, {"Aufgabenliste ist leer"}, 1},
        {"folder question cancelled", true, std::nullopt, true, {}, 1},
        {"all tasks done", true, out, true, {"Anzahl der Aufgaben: 1"}, 1},
        {"all tasks done, no shutdown", true, out, false, {"Anzahl der Aufgaben: 1"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have closed its window, and each case needs an empty task list.
        open();
        power.calls = 0;
        prompts.asked.clear();
        listFolders({tmp.at("d")});
        if (c.withTask) addTask();
        useTaskList(true);
        window->shutdownBox()->setChecked(c.shutdownTicked);
        // Assigned rather than appended, so an answer that one case never used cannot be taken by
        // the next.
        prompts.folders = {c.folder};
        // Clicks directly instead of using startTasks(), which takes only a real folder and cannot
        // express a cancelled question.
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        EXPECT_EQ(messages(), c.messages);
        // Closing and switching off go together: with one power-off the window is gone, with none
        // it stays open.
        EXPECT_EQ(window->isVisible(), c.powerOffs == 0);
        EXPECT_EQ(window->state().shutdownOnClose, c.powerOffs == 1);
        EXPECT_EQ(power.calls, c.powerOffs);
    }
}

}  // namespace
}  // namespace dopplix
