// The empty folders and files window headless: choosing the folder, both searches, the mark
// buttons, deleting folders and files, cancelling, double clicks, and the main window's menu item.
#include "tools/empty_entries_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "platform/file_operations.h"
#include "support/file_facts.h"
#include "support/fake_prompts.h"
#include "support/fake_shell_open.h"
#include "support/named_control.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace dopplix {
namespace {

using test_support::Exists;
using test_support::FakePrompts;
using test_support::FakeShellOpen;
using test_support::Named;
using test_support::TempDir;

// Drives a real EmptyEntriesWindow by clicking its named buttons and then reads entries(),
// checks(), the status texts and the recorded prompts. Searches and deletions run inside the
// click, so a test can look at the result as soon as the helper returns, but every answer a prompt
// needs has to be queued beforehand. The usual order is to build the tree in tmp, choose(),
// search(), check() the entries and then deleteChecked().
class EmptyWindowTest : public ::testing::Test {
protected:
    TempDir tmp;
    FakePrompts prompts;
    FakeShellOpen shell;
    std::unique_ptr<EmptyEntriesWindow> window;
    // Filled by the lambda connected in SetUp. It is declared after window and so would be
    // destroyed before it; TearDown therefore resets the window while this vector still exists.
    std::vector<QString> statuses;

    void SetUp() override {
        SetShellOpen(&shell);
        window = std::make_unique<EmptyEntriesWindow>();
        // With no interval between event breaks, the search lets events run at each one. The
        // cancel test needs this: its zero timer has to fire while the search is still under way.
        window->setEventInterval(std::chrono::milliseconds(0));
        QObject::connect(window.get(), &EmptyEntriesWindow::statusChanged,
                         [this](const QString& s) { statuses.push_back(s); });
        window->show();
    }
    void TearDown() override {
        window.reset();
        // The fake is a member of this fixture and dies with it, so the global pointer must not
        // outlive the test. The Shift override below is global too and would otherwise carry over
        // into the next test.
        SetShellOpen(nullptr);
        SetShiftKeyForTesting(std::nullopt);
    }

    QToolButton* button(const char* name) const { return Named<QToolButton>(*window, name); }
    QListWidget* list() const { return Named<QListWidget>(*window, "entryList"); }
    QRadioButton* filesChoice() const { return Named<QRadioButton>(*window, "filesChoice"); }
    QRadioButton* foldersChoice() const { return Named<QRadioButton>(*window, "foldersChoice"); }

    // The answer is queued before the click because the picker is asked for during it. The folder
    // need not exist: the window takes over whatever path the picker returns. A cancelled picker
    // needs std::nullopt, which a test pushes itself.
    void choose(const std::string& folder) {
        prompts.folders.push_back(folder);
        QTest::mouseClick(button("browseButton"), Qt::LeftButton);
    }
    void search() { QTest::mouseClick(button("searchButton"), Qt::LeftButton); }
    // Uses the position in entries() as the row in the list widget, so both must keep the same
    // order. A path that is not listed fails the test, but the assertion leaves only this helper
    // and the test body runs on.
    void check(const std::string& path) {
        const auto e = window->entries();
        const auto at = std::find(e.begin(), e.end(), path);
        ASSERT_NE(at, e.end()) << path;
        list()->item(static_cast<int>(at - e.begin()))->setCheckState(Qt::Checked);
    }
    // Without a queued answer the confirmation counts as No, which the tests use to check that
    // nothing is deleted. A deletion that should go ahead needs a Yes in prompts.answers first.
    void deleteChecked() { QTest::mouseClick(button("deleteButton"), Qt::LeftButton); }
    std::vector<QString> messages() const { return prompts.messages(); }
};

TEST_F(EmptyWindowTest, FolderSearchListsTheTopMostEmptyFoldersSortedAndUnchecked) {
    tmp.write("R/file", "x");
    tmp.mkdir("R/b");
    tmp.mkdir("R/A/x/y");
    tmp.mkdir("R/c");
    // Even a hidden file of zero bytes is content, so R/d must be missing from the folder list
    // below.
    tmp.write("R/d/.hidden", "");
    choose(tmp.at("R"));
    EXPECT_EQ(prompts.asked.back().text, "Verzeichnis wählen");
    EXPECT_EQ(prompts.folderRequests.back().initial, "");
    EXPECT_EQ(Named<QLineEdit>(*window, "folderEdit")->text(), QString::fromStdString(tmp.at("R")));
    choose(tmp.at("elsewhere"));  // the picker starts at the chosen folder
    EXPECT_EQ(prompts.folderRequests.back().initial, tmp.at("R"));
    prompts.folders.push_back(std::nullopt);  // cancelled: the folder stays
    QTest::mouseClick(button("browseButton"), Qt::LeftButton);
    EXPECT_EQ(window->chosenDirectory(), tmp.at("elsewhere"));
    choose(tmp.at("R"));

    search();
    // A/x/y is an empty branch and appears once, as its top folder R/A. R itself is not listed
    // because it holds a file.
    EXPECT_EQ(window->entries(), (std::vector<std::string>{tmp.at("R/A"), tmp.at("R/b"), tmp.at("R/c")}));
    EXPECT_EQ(window->checks(), (std::vector<bool>{false, false, false}));
    // The four picker requests before this are in prompts.asked, but messages() leaves them out,
    // so the closing message stands alone.
    EXPECT_EQ(messages(), std::vector<QString>{"Fertig"});
    EXPECT_EQ(prompts.asked.back().box, BoxKind::Plain);
    EXPECT_EQ(statuses, (std::vector<QString>{"Bitte Warten...", "Liste aktualisieren...", "Überprüfe Verzeichisse...", ""}));
    const QFontMetrics metrics(list()->font());
    // The expected width is measured in the list's own font, so it does not depend on the fonts of
    // the machine. The letters added to the path are part of the measured text.
    EXPECT_EQ(window->scrollWidth(), metrics.horizontalAdvance(QString::fromStdString(tmp.at("R/A")) + "xyyyy"));
    EXPECT_TRUE(button("searchButton")->isEnabled());
    EXPECT_TRUE(Named<QGroupBox>(*window, "kindGroup")->isEnabled());
}

TEST_F(EmptyWindowTest, FileSearchListsZeroByteFilesOutsideHiddenFolders) {
    tmp.write("R/Z", "");
    tmp.write("R/a/.leer", "");
    tmp.write("R/a/voll", "x");
    tmp.write("R/.versteckt/leer", "");
    filesChoice()->setChecked(true);
    choose(tmp.at("R"));
    search();
    // The order ignores letter case: a comes before Z, although by byte value Z would be first. A
    // hidden file in a visible folder counts, while an empty file inside a hidden folder does not.
    EXPECT_EQ(window->entries(), (std::vector<std::string>{tmp.at("R/a/.leer"), tmp.at("R/Z")}));
    EXPECT_EQ(statuses, (std::vector<QString>{"Bitte Warten...", "Überprüfe Dateien...", ""}));
    EXPECT_EQ(messages(), std::vector<QString>{"Fertig"});
}

TEST_F(EmptyWindowTest, MissingFolderIsReportedAndTheListStays) {
    // Nothing has been chosen yet, which gives the same message as a folder that has vanished.
    search();
    tmp.mkdir("R");
    choose(tmp.at("R"));
    // R holds nothing at all, so the search lists R itself. That one entry is what must survive
    // the failed search after R is removed.
    search();
    std::filesystem::remove(tmp.at("R"));
    search();
    EXPECT_EQ(messages(), (std::vector<QString>{"Verzeichnis nicht gefunden", "Fertig", "Verzeichnis nicht gefunden"}));
    EXPECT_EQ(window->entries(), std::vector<std::string>{tmp.at("R")});
}

TEST_F(EmptyWindowTest, MarkButtonsCheckUncheckAndInvert) {
    // Without a file in R the whole tree would be one empty branch, and the list would hold R
    // alone instead of three rows.
    tmp.write("R/f", "x");
    for (const char* d : {"R/a", "R/b", "R/c"}) tmp.mkdir(d);
    choose(tmp.at("R"));
    search();
    list()->item(1)->setCheckState(Qt::Checked);
    QTest::mouseClick(Named<QPushButton>(*window, "invertButton"), Qt::LeftButton);
    EXPECT_EQ(window->checks(), (std::vector<bool>{true, false, true}));
    QTest::mouseClick(button("checkAllButton"), Qt::LeftButton);
    EXPECT_EQ(window->checks(), (std::vector<bool>{true, true, true}));
    QTest::mouseClick(button("uncheckAllButton"), Qt::LeftButton);
    EXPECT_EQ(window->checks(), (std::vector<bool>{false, false, false}));
}

TEST_F(EmptyWindowTest, DeletingACheckedBranchRemovesItDeepestFirst) {
    tmp.write("R/f", "x");
    tmp.mkdir("R/A/B/C");
    tmp.mkdir("R/A/.D");
    tmp.mkdir("R/E");
    choose(tmp.at("R"));
    search();
    ASSERT_EQ(window->entries(), (std::vector<std::string>{tmp.at("R/A"), tmp.at("R/E")}));
    check(tmp.at("R/A"));
    deleteChecked();  // answered No
    EXPECT_TRUE(Exists(tmp.at("R/A/B/C")));
    const QString question = "Sollen die gewählten Verzeichnisse wirklich\ngelöscht werden?";
    EXPECT_EQ(prompts.asked.back().text, question);
    EXPECT_EQ(prompts.asked.back().box, BoxKind::Confirmation);
    EXPECT_EQ(prompts.asked.back().defaultAnswer, PromptAnswer::No);

    prompts.answers = {PromptAnswer::Yes};
    // The No above left the check mark in place, so this click asks about the same entry again.
    deleteChecked();
    EXPECT_FALSE(Exists(tmp.at("R/A")));
    EXPECT_TRUE(Exists(tmp.at("R/E")));
    EXPECT_TRUE(Exists(tmp.at("R/f")));
    EXPECT_EQ(window->entries(), std::vector<std::string>{tmp.at("R/E")});
    EXPECT_EQ(messages(), (std::vector<QString>{"Fertig", question, question}));
}

TEST_F(EmptyWindowTest, AFailedRemovalNamesTheFolderAndKeepsTheEntry) {
    tmp.write("R/f", "x");
    tmp.mkdir("R/A/B");
    tmp.mkdir("R/E");
    tmp.mkdir("R/G");
    choose(tmp.at("R"));
    search();
    tmp.write("R/A/B/arrived", "x");  // since the search
    QTest::mouseClick(button("checkAllButton"), Qt::LeftButton);
    // The rows are R/A, R/E and R/G, handled from the bottom up under a single Yes. G fails
    // because it is gone, E is removed, and A fails at its subfolder B, which is the folder the
    // message names. Both failed entries stay listed, even G, which no longer exists.
    std::filesystem::remove(tmp.at("R/G"));  // gone before the deletion: reported as a folder
    prompts.answers = {PromptAnswer::Yes};
    deleteChecked();
    const QString prefix = "Folgendes Verzeichnis kann nicht gelöscht werden:\n";
    // From the last entry to the first.
    EXPECT_EQ(messages(), (std::vector<QString>{"Fertig", "Sollen die gewählten Verzeichnisse wirklich\ngelöscht werden?",
                                                prefix + QString::fromStdString(tmp.at("R/G")),
                                                prefix + QString::fromStdString(tmp.at("R/A/B"))}));
    EXPECT_EQ(prompts.asked.back().box, BoxKind::Information);
    EXPECT_EQ(window->entries(), (std::vector<std::string>{tmp.at("R/A"), tmp.at("R/G")}));
    EXPECT_TRUE(Exists(tmp.at("R/A/B/arrived")));
    EXPECT_FALSE(Exists(tmp.at("R/E")));
}

TEST_F(EmptyWindowTest, EmptyFilesGoToTheTrashOrWithShiftForGood) {
    // The trash is looked for below XDG_DATA_HOME, so the environment of the test run has to set
    // that variable.
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/";
    for (bool shift : {false, true}) {
        SCOPED_TRACE(shift);
        TempDir dir;
        // Each pass uses its own name, so the file the first pass leaves in the trash cannot be
        // mistaken for one from the Shift pass.
        const std::string name = shift ? "leer-shift" : "leer-papierkorb";
        dir.write("R/" + name, "");
        dir.write("R/wird-voll", "");
        dir.write("R/bleibt", "");
        filesChoice()->setChecked(true);
        choose(dir.at("R"));
        search();
        ASSERT_EQ(window->entries().size(), 3u);
        check(dir.at("R/" + name));
        check(dir.at("R/wird-voll"));
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the deletion starts.
        std::ofstream(dir.at("R/wird-voll")) << "content since the search";
        SetShiftKeyForTesting(shift);
        // The first Yes confirms deleting the checked entries, the second answers the question
        // about the trash or deleting for good.
        prompts.answers = {PromptAnswer::Yes, PromptAnswer::Yes};
        deleteChecked();
        EXPECT_EQ(prompts.messages().back(), shift ? "Möchten Sie diese Datei wirklich endgültig löschen?"
                                                   : "Möchten Sie diese Datei wirklich in den Papierkorb verschieben?");
        EXPECT_FALSE(Exists(dir.at("R/" + name)));
        EXPECT_EQ(Exists(trash + name), !shift);
        // A file that got content since the search is kept, and so is its entry.
        EXPECT_TRUE(Exists(dir.at("R/wird-voll")));
        EXPECT_EQ(window->entries(), (std::vector<std::string>{dir.at("R/bleibt"), dir.at("R/wird-voll")}));
    }
}

// The file is looked at again just before it goes: one that got content, was replaced or became a
// link while the question was open stays, and so does its entry.
TEST_F(EmptyWindowTest, AFileChangedWhileTheQuestionIsOpenStays) {
    for (bool shift : {false, true}) {
        SCOPED_TRACE(shift);
        TempDir dir;
        for (const char* name : {"bleibt-leer", "waechst", "ersetzt", "wird-link", "ziel"})
            dir.write("R/" + std::string(name), "");
        filesChoice()->setChecked(true);
        choose(dir.at("R"));
        search();
        ASSERT_EQ(window->entries().size(), 5u);
        for (const char* name : {"bleibt-leer", "waechst", "ersetzt", "wird-link"})
            check(dir.at("R/" + std::string(name)));
        // The changes wait for the second question, the one about the trash or deleting for good.
        // By then the list has been confirmed, so only a look at the files after that answer can
        // notice them.
        prompts.whileAsking = [&](const FakePrompts::Asked& asked) {
            if (!asked.text.startsWith("Möchten Sie")) return;
            std::ofstream(dir.at("R/waechst")) << "content since the search";
            // Renaming keeps the old file alive, so its inode number cannot be reused for the new
            // one. The replacement has the same name and is just as empty; only its identity tells
            // them apart.
            std::filesystem::rename(dir.at("R/ersetzt"), dir.at("alt"));
            dir.write("R/ersetzt", "");
            std::filesystem::rename(dir.at("R/wird-link"), dir.at("alt-link"));
            // The target is relative to the link's own folder and is itself an empty file. A check
            // that followed the link would still find an empty regular file.
            std::filesystem::create_symlink("ziel", dir.at("R/wird-link"));
        };
        SetShiftKeyForTesting(shift);
        prompts.answers = {PromptAnswer::Yes, PromptAnswer::Yes};
        deleteChecked();
        // The hook refers to this pass's dir, which is destroyed at the end of the loop body.
        prompts.whileAsking = nullptr;
        EXPECT_FALSE(Exists(dir.at("R/bleibt-leer")));
        for (const char* name : {"waechst", "ersetzt", "wird-link", "ziel"})
            EXPECT_TRUE(Exists(dir.at("R/" + std::string(name)))) << name;
        EXPECT_EQ(window->entries(), (std::vector<std::string>{dir.at("R/ersetzt"), dir.at("R/waechst"),
                                                               dir.at("R/wird-link"), dir.at("R/ziel")}));
    }
}

// The question names what the list holds, whatever the mode buttons say since the search.
TEST_F(EmptyWindowTest, TheQuestionNamesFilesOrFoldersAsTheListWasFilled) {
    tmp.write("R/leer", "");
    tmp.write("R/sub/file", "x");
    tmp.mkdir("R/leer-ordner");
    choose(tmp.at("R"));
    for (bool files : {true, false}) {
        (files ? filesChoice() : foldersChoice())->setChecked(true);
        search();
        (files ? foldersChoice() : filesChoice())->setChecked(true);
        // No entry is checked here, yet the question is still asked. The mode buttons were
        // switched after the search, so its wording can only come from how the list was filled.
        deleteChecked();  // answered No
        EXPECT_EQ(prompts.asked.back().text, files ? "Sollen die gewählten Dateien wirklich\ngelöscht werden?"
                                                   : "Sollen die gewählten Verzeichnisse wirklich\ngelöscht werden?");
        EXPECT_EQ(prompts.asked.back().box, BoxKind::Confirmation);
        EXPECT_EQ(prompts.asked.back().buttons, PromptButtons::YesNo);
        EXPECT_EQ(prompts.asked.back().defaultAnswer, PromptAnswer::No);
    }
    EXPECT_TRUE(Exists(tmp.at("R/leer")));
    EXPECT_TRUE(Exists(tmp.at("R/leer-ordner")));
}

// A listed folder whose path leads elsewhere since the search (a folder above it became a link)
// is not the folder that was listed: it stays, and so does the entry.
TEST_F(EmptyWindowTest, AFolderReachedThroughANewLinkIsNotRemoved) {
    tmp.write("R/file", "x");
    tmp.mkdir("R/A");
    tmp.mkdir("elsewhere/A");
    choose(tmp.at("R"));
    search();
    ASSERT_EQ(window->entries(), std::vector<std::string>{tmp.at("R/A")});
    check(tmp.at("R/A"));
    prompts.whileAsking = [&](const FakePrompts::Asked& asked) {
        if (!asked.text.startsWith("Sollen")) return;
        // After the swap the path R/A leads to elsewhere/A, which is also an empty folder. Its
        // path and emptiness look right, so only the identity recorded by the search shows that it
        // is a different folder.
        std::filesystem::rename(tmp.at("R"), tmp.at("R-moved"));
        std::filesystem::create_directory_symlink(tmp.at("elsewhere"), tmp.at("R"));
    };
    prompts.answers = {PromptAnswer::Yes};
    deleteChecked();
    prompts.whileAsking = nullptr;
    EXPECT_TRUE(Exists(tmp.at("elsewhere/A")));
    EXPECT_TRUE(Exists(tmp.at("R-moved/A")));
    EXPECT_EQ(messages().back(),
              "Folgendes Verzeichnis kann nicht gelöscht werden:\n" + QString::fromStdString(tmp.at("R/A")));
    EXPECT_EQ(window->entries(), std::vector<std::string>{tmp.at("R/A")});
}

TEST_F(EmptyWindowTest, CancelLeavesThePreviousListAndShowsNoFertig) {
    tmp.write("R/f", "x");
    tmp.mkdir("R/A");
    choose(tmp.at("R"));
    QTest::mouseClick(button("cancelButton"), Qt::LeftButton);  // idle: nothing happens
    // The one request is the folder picker from choose(); the idle cancel button added none.
    EXPECT_TRUE(prompts.asked.size() == 1);
    search();
    // Created after the first search, so its absence from the list further down shows that the
    // cancelled search did not replace the old entries.
    tmp.mkdir("R/B");
    // Set by the timer, and checked afterwards: if the timer did not fire during the search, the
    // expectations inside it would be skipped without a failure.
    bool lookedInside = false;
    QTimer::singleShot(0, window.get(), [&] {
        lookedInside = true;
        EXPECT_FALSE(button("searchButton")->isEnabled());
        EXPECT_FALSE(button("deleteButton")->isEnabled());
        EXPECT_FALSE(Named<QGroupBox>(*window, "kindGroup")->isEnabled());
        EXPECT_TRUE(button("cancelButton")->isEnabled());
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
    });
    // Queued before the search because the cancel question comes up inside it, from the timer's
    // click.
    prompts.answers = {PromptAnswer::Yes};
    search();
    EXPECT_TRUE(lookedInside);
    EXPECT_EQ(messages(), (std::vector<QString>{"Fertig", "Suche abbrechen?"}));
    EXPECT_EQ(prompts.asked.back().box, BoxKind::Confirmation);
    EXPECT_EQ(window->entries(), std::vector<std::string>{tmp.at("R/A")});
    EXPECT_TRUE(button("searchButton")->isEnabled());
    EXPECT_EQ(Named<QLabel>(*window, "statusLabel")->text(), "");

    // "Nein" lets the search finish.
    QTimer::singleShot(0, window.get(), [&] { QTest::mouseClick(button("cancelButton"), Qt::LeftButton); });
    // No answer is left in the queue, so the cancel question gets No and the finished search now
    // lists R/B as well.
    search();
    EXPECT_EQ(messages().back(), "Fertig");
    EXPECT_EQ(window->entries(), (std::vector<std::string>{tmp.at("R/A"), tmp.at("R/B")}));
}

TEST_F(EmptyWindowTest, DoubleClickOpensTheFolderOrTheFilesFolder) {
    tmp.write("R/leer", "");
    tmp.write("R/sub/auch-leer", "");
    filesChoice()->setChecked(true);
    choose(tmp.at("R"));
    search();
    window->onEntryDoubleClicked();  // nothing selected
    EXPECT_TRUE(shell.opened.empty());
    list()->setCurrentRow(1);  // R/sub/auch-leer
    window->onEntryDoubleClicked();
    std::filesystem::remove(tmp.at("R/sub/auch-leer"));
    // The selected path is looked at anew on each call: as a file it opens its parent folder, when
    // gone it opens nothing, and as a folder it opens itself. Three calls with a selection
    // therefore give two openings.
    window->onEntryDoubleClicked();  // gone: nothing
    std::filesystem::create_directory(tmp.at("R/sub/auch-leer"));
    window->onEntryDoubleClicked();  // a folder now: the folder itself
    EXPECT_EQ(shell.opened, (std::vector<std::string>{tmp.at("R/sub"), tmp.at("R/sub/auch-leer")}));
}

using MainWindowEmptyFoldersTest = test_support::WindowTest<>;

TEST_F(MainWindowEmptyFoldersTest, ToolsMenuOpensAFreshWindowBesideTheMainWindow) {
    std::vector<QPoint> offsets;
    // The tool window is modal, so trigger() returns only after it is closed. The checks and the
    // close() must be queued beforehand and run from the dialog's own event loop. If no dialog is
    // active, offsets stays empty and the size check after trigger() fails.
    auto closeWhenOpen = [&] {
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = qobject_cast<EmptyEntriesWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            offsets.push_back(dialog->pos() - window->pos());
            EXPECT_TRUE(Named<QLineEdit>(*dialog, "folderEdit")->text().isEmpty());
            EXPECT_EQ(Named<QListWidget>(*dialog, "entryList")->count(), 0);
            EXPECT_TRUE(Named<QRadioButton>(*dialog, "foldersChoice")->isChecked());
            dialog->close();
        });
    };
    closeWhenOpen();
    action("emptyEntriesAction")->trigger();
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0], QPoint(120, 10));
    // No timer is queued for this call, so it has to return at once; a window opened here would
    // have nothing to close it, and the test would hang.
    window->state().runState.searchRunning = true;
    window->showEmptyEntriesWindow();  // refused while a search runs
    window->state().runState.searchRunning = false;
    EXPECT_EQ(offsets.size(), 1u);
}

}  // namespace
}  // namespace dopplix
