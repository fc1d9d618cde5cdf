// The new-files window driven from the main window: its list, the mode box, the closing rule,
// Start in new-files mode, and the directories' way through settings and result list files.
#include "tools/new_files_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/filter_dialog.h"
#include "app/main_window.h"
#include "app/run_messages.h"
#include "engine/path_rules.h"
#include "engine/search_run.h"
#include "support/named_control.h"
#include "support/window_test.h"

namespace dopplix {
namespace {

using Lines = std::vector<std::string>;
using Shown = std::vector<std::pair<std::string, bool>>;  // entry and check mark

const std::string kHeader(kSearchResultHeader);
const QString kNothingCollected =
    QString::fromUtf8("Das Verzeichnis der \"Neuen Dateien\" existiert nicht\noder enthält keine Dateien.");

using test_support::Named;
using test_support::ReadAll;

class NewFilesWindowTest : public test_support::WindowTest<> {
protected:
    NewFilesWindow& nf() { return *qobject_cast<NewFilesWindow*>(window->newFilesWindow()); }

    // Opens the window from the menu, lets `act` work in it while it is shown, then closes it
    // with its close box.
    void inWindow(const std::function<void(NewFilesWindow&)>& act) {
        bool shown = false;
        // The opening lets pending events run before the window shows: wait for it.
        std::function<void()> whenShown = [&] {
            if (!nf().isVisible()) return QTimer::singleShot(0, &nf(), whenShown);
            shown = nf().isModal();
            act(nf());
            nf().close();
        };
        QTimer::singleShot(0, &nf(), whenShown);
        window->showNewFilesWindow();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(nf().isVisible());
    }
    void addNewFilesFolder(const std::string& path) {
        prompts.folders.push_back(path);
        QTest::mouseClick(Named<QToolButton>(nf(), "browseButton"), Qt::LeftButton);
    }
    static QListWidget* folders(const NewFilesWindow& w) { return Named<QListWidget>(w, "folderList"); }
    static QCheckBox* modeBox(const NewFilesWindow& w) { return Named<QCheckBox>(w, "compareNewFilesBox"); }
    static Shown shown(const QListWidget* list) {
        Shown out;
        for (int i = 0; i < list->count(); ++i)
            out.emplace_back(list->item(i)->text().toStdString(), list->item(i)->checkState() == Qt::Checked);
        return out;
    }
    // The main directory list as shown: entry, check mark, and whether the user can reach it.
    std::vector<std::tuple<std::string, bool, bool>> mainEntries() const {
        std::vector<std::tuple<std::string, bool, bool>> out;
        for (int i = 0; i < window->directoryList()->count(); ++i) {
            const QListWidgetItem* item = window->directoryList()->item(i);
            out.emplace_back(item->text().toStdString(), item->checkState() == Qt::Checked,
                             item->flags().testFlag(Qt::ItemIsEnabled));
        }
        return out;
    }
    void start() { QTest::mouseClick(window->startButton(), Qt::LeftButton); }
};

TEST_F(NewFilesWindowTest, OpensBesideTheMainWindowWithTheStoreCopiedOnceAndVanishedEntriesDropped) {
    const std::string kept = tmp.mkdir("inbox"), other = tmp.mkdir("other");
    std::ofstream(tmp.at("store.ini")) << "[IncomingDir]\n0=\"" << tmp.at("gone") << "\"\n1=\"" << kept << "\"\n";
    open("store.ini");  // the main window is shown: the store reaches the window's list now
    EXPECT_TRUE(window->state().newFiles.storeCopied);
    EXPECT_EQ(window->state().newFiles.list.paths(), (Lines{tmp.at("gone"), kept}));
    EXPECT_FALSE(window->state().newFiles.mode);
    window->setStatus("alt");

    window->state().newFiles.directoryStore = {other};  // copied once only: this never reaches the window
    QPoint where;
    inWindow([&](NewFilesWindow& w) {
        where = w.pos();
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Neue Dateien überprüfen"));
        EXPECT_EQ(Named<QGroupBox>(w, "folderGroup")->title(), QString::fromUtf8("Verzeichnisse der neuen Dateien:"));
        EXPECT_EQ(modeBox(w)->text(), QString::fromUtf8("Neue Dateien vergleichen"));
        EXPECT_EQ(folders(w)->toolTip(), "Verzeichnisse einlesen");
        EXPECT_EQ(Named<QToolButton>(w, "browseButton")->toolTip(), "Durchsuchen");
        EXPECT_EQ(Named<QToolButton>(w, "removeButton")->toolTip(), "Eintrag entfernen");
        EXPECT_EQ(w.minimumSize(), QSize(500, 202));
        EXPECT_EQ(window->statusLabel()->text(), "");
        // Silently: no box for the vanished entry.
        EXPECT_EQ(shown(folders(w)), (Shown{{kept, false}}));
    });
    EXPECT_EQ(where, window->pos() + QPoint(70, 10));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(window->state().newFiles.directoryStore, Lines{kept});  // the store follows the list on closing

    // Not while a search runs.
    window->state().runState.searchRunning = true;
    bool opened = false;
    QTimer::singleShot(0, &nf(), [&] {
        opened = nf().isVisible();
        if (opened) nf().close();
    });
    window->showNewFilesWindow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    window->state().runState.searchRunning = false;
}

TEST_F(NewFilesWindowTest, DurchsuchenAndRemovingEntries) {
    const std::string a = tmp.mkdir("a"), b = tmp.mkdir("b"), ab = tmp.mkdir("a/b");
    const std::string longName = tmp.mkdir(std::string(120, 'n'));
    inWindow([&](NewFilesWindow& w) {
        EXPECT_EQ(w.scrollWidth(), 20);  // an empty list
        addNewFilesFolder(a + "/");
        addNewFilesFolder(ab);  // overlaps a
        addNewFilesFolder(tmp.at("x\ny"));
        addNewFilesFolder(b);
        prompts.folders.push_back(std::nullopt);  // the picker cancelled
        QTest::mouseClick(Named<QToolButton>(w, "browseButton"), Qt::LeftButton);
        EXPECT_EQ(shown(folders(w)), (Shown{{a, true}, {b, true}}));
        ASSERT_EQ(prompts.folderRequests.size(), 5u);
        EXPECT_EQ(prompts.folderRequests[0].initial, "");
        EXPECT_EQ(prompts.folderRequests[4].initial, b);
        EXPECT_EQ(prompts.folderRequests[0].position, w.pos() + QPoint(60, 20));
        EXPECT_EQ(prompts.asked[0].text, QString::fromUtf8("Verzeichnis wählen"));
        const auto boxes = prompts.messages();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0], QString::fromUtf8("Verzeichnis kann nicht hinzugefügt werden\nEs ist schon in der Liste "
                                              "enthalten."));
        EXPECT_EQ(boxes[1], QString::fromUtf8(kLineBreakWarning));

        addNewFilesFolder(longName);
        const QFontMetrics metrics(folders(w)->font());
        EXPECT_EQ(w.scrollWidth(), metrics.horizontalAdvance(QString::fromStdString(longName + "x")) + 20);

        // Delete acts only on a selected entry: the current row alone is no choice.
        folders(w)->setFocus();
        folders(w)->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        folders(w)->clearSelection();
        QTest::keyClick(folders(w), Qt::Key_Delete);
        EXPECT_EQ(window->state().newFiles.list.size(), 3u);
        folders(w)->setCurrentRow(2);
        QTest::keyClick(folders(w), Qt::Key_Delete);
        EXPECT_EQ(shown(folders(w)), (Shown{{a, true}, {b, true}}));
        EXPECT_LT(w.scrollWidth(), metrics.horizontalAdvance(QString::fromStdString(longName)));
        folders(w)->setCurrentRow(0);
        QTest::mouseClick(Named<QToolButton>(w, "removeButton"), Qt::LeftButton);
        EXPECT_EQ(shown(folders(w)), (Shown{{b, true}}));
    });
    EXPECT_EQ(window->state().newFiles.directoryStore, Lines{b});
}

TEST_F(NewFilesWindowTest, ModeBoxHoldsTheExclusionsAndACheckMarkToggleForgetsTheCollectedFiles) {
    const std::string in = tmp.mkdir("in");
    inWindow([&](NewFilesWindow& w) {
        addNewFilesFolder(in);
        modeBox(w)->click();
        EXPECT_FALSE(window->filterDialog()->excludedFolders()->isEnabled());
        window->state().newFiles.incomingFiles = {"/earlier"};
        folders(w)->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(window->state().newFiles.incomingFiles.empty());
        EXPECT_TRUE(window->state().newFiles.list.checkedPaths().empty());
        window->state().newFiles.incomingFiles = {"/earlier"};
        folders(w)->item(0)->setCheckState(Qt::Checked);
        EXPECT_TRUE(window->state().newFiles.incomingFiles.empty());
        modeBox(w)->click();
        EXPECT_TRUE(window->filterDialog()->excludedFolders()->isEnabled());
        modeBox(w)->click();
    });
    // The mode stays on between openings.
    inWindow([&](NewFilesWindow& w) { EXPECT_TRUE(modeBox(w)->isChecked()); });
    EXPECT_FALSE(window->filterDialog()->excludedFolders()->isEnabled());
}

TEST_F(NewFilesWindowTest, ClosingTakesOverlappingEntriesOutOfTheSearchUnlessAnExclusionCoversThem) {
    const std::string drive = tmp.mkdir("d"), inbox = tmp.mkdir("d/neu"), elsewhere = tmp.mkdir("e");
    addFolder(drive);
    addFolder(elsewhere);
    const auto mainShown = [&](bool driveChecked, bool driveEnabled) {
        return std::vector<std::tuple<std::string, bool, bool>>{{drive, driveChecked, driveEnabled},
                                                                {elsewhere, true, true}};
    };

    // With the mode off, closing changes nothing.
    inWindow([&](NewFilesWindow&) { addNewFilesFolder(inbox); });
    EXPECT_EQ(mainEntries(), mainShown(true, true));

    // An active exclusion that is a text prefix of the new-files directory covers it.
    window->state().settings.excludedDirs = {tmp.at("d/ne")};
    inWindow([&](NewFilesWindow& w) { modeBox(w)->click(); });
    EXPECT_EQ(mainEntries(), mainShown(true, true));

    // Without it, the overlapping entry is unchecked and out of reach, and no search scans it.
    window->state().settings.excludedDirs = {};
    inWindow([&](NewFilesWindow&) {});
    EXPECT_EQ(mainEntries(), mainShown(false, false));
    EXPECT_FALSE(window->state().directoryList.entries()[0].checked);
    QTest::mouseClick(window->directoryList()->viewport(), Qt::LeftButton, {},
                      window->directoryList()->visualItemRect(window->directoryList()->item(0)).topLeft() + QPoint(8, 8));
    EXPECT_FALSE(window->state().directoryList.entries()[0].checked);

    // The next opening gives the entry back, still unchecked; closing with the new-files
    // directory unchecked leaves it alone.
    inWindow([&](NewFilesWindow& w) {
        EXPECT_EQ(mainEntries(), mainShown(false, true));
        folders(w)->item(0)->setCheckState(Qt::Unchecked);
    });
    EXPECT_EQ(mainEntries(), mainShown(false, true));
}

TEST_F(NewFilesWindowTest, StartInNewFilesModeReportsOnlyBlocksThatHoldANewFile) {
    const std::string c1 = tmp.write("coll/a1", "old twins"), c2 = tmp.write("coll/sub/a2", "old twins");
    const std::string c3 = tmp.write("coll/b", "arrived again");
    const std::string n1 = tmp.write("in/b-copy", "arrived again");
    tmp.write("in/unique", "nothing like it");
    tmp.mkdir("empty");
    tmp.mkdir("hollow/sub");
    addFolder(tmp.at("coll"));
    inWindow([&](NewFilesWindow& w) {
        addNewFilesFolder(tmp.at("in"));
        addNewFilesFolder(tmp.at("empty"));
        modeBox(w)->click();
    });
    start();
    EXPECT_EQ(lines(), (Lines{kHeader, "", n1, c3}));
    // Three searched files were found; the new ones are not counted.
    ASSERT_FALSE(prompts.messages().empty());
    EXPECT_EQ(prompts.messages().back(), QString::fromUtf8(SummaryText(2, 3)));
    EXPECT_EQ(window->state().runState.runDirectories, (Lines{tmp.at("coll"), tmp.at("in"), tmp.at("empty")}));
    EXPECT_EQ(window->state().newFiles.incomingFiles.size(), 2u);

    // Nothing collected: the error, and no search.
    inWindow([&](NewFilesWindow& w) { folders(w)->item(0)->setCheckState(Qt::Unchecked); });
    prompts.asked.clear();
    start();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Error);
    EXPECT_EQ(prompts.asked[0].text, kNothingCollected);
    EXPECT_EQ(lines(), (Lines{kHeader, "", n1, c3}));

    // A directory holding only an empty sub-directory still starts a search.
    inWindow([&](NewFilesWindow&) { addNewFilesFolder(tmp.at("hollow")); });
    prompts.asked.clear();
    start();
    EXPECT_EQ(window->state().newFiles.incomingFiles, Lines{tmp.at("hollow/sub")});
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0], QString::fromUtf8(SummaryText(0, 3)));
    EXPECT_TRUE(lines().empty());
    (void)c1, (void)c2;
}

// One file in the collection and a new copy of it are a pair: the new file counts towards the two
// files a search needs. A name with a line break among the new files is offered in the access
// report after the summary.
TEST_F(NewFilesWindowTest, ACollectionOfOneFileIsComparedWithTheNewFiles) {
    const std::string old = tmp.write("coll/old.txt", "a\n"), copy = tmp.write("new/copy.txt", "a\n");
    tmp.write("new/x\ny", "b\n");
    addFolder(tmp.at("coll"));
    inWindow([&](NewFilesWindow& w) {
        addNewFilesFolder(tmp.at("new"));
        modeBox(w)->click();
    });
    prompts.asked.clear();
    start();
    EXPECT_EQ(lines(), (Lines{kHeader, "", copy, old}));
    EXPECT_EQ(prompts.messages(), (std::vector<QString>{QString::fromUtf8(SummaryText(2, 1)),
                                                        QString::fromUtf8(AccessReportQuestion(0, 1))}));
}

TEST_F(NewFilesWindowTest, StartDuringTheCollectionWalkStartsNothingInsideIt) {
    tmp.write("coll/a", "same");
    tmp.write("coll/b", "other");
    for (int i = 0; i < 20; ++i) tmp.write("in/f" + std::to_string(i), i == 0 ? "same" : "new " + std::to_string(i));
    addFolder(tmp.at("coll"));
    inWindow([&](NewFilesWindow& w) {
        addNewFilesFolder(tmp.at("in"));
        modeBox(w)->click();
    });
    prompts.asked.clear();
    // The walk lets events run, and no run is under way yet: a second Start must not begin one.
    bool duringWalk = false;
    QTimer::singleShot(0, window.get(), [&] {
        duringWalk = !window->state().runState.searchRunning;
        window->onStartClicked();
    });
    window->onStartClicked();
    EXPECT_TRUE(duringWalk);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0], QString::fromUtf8(SummaryText(2, 2)));
    EXPECT_EQ(lines().size(), 4u);
}

TEST_F(NewFilesWindowTest, ResultListFilesCarryTheNewFilesDirectoriesAndTheirCheckMarks) {
    const std::string coll = tmp.mkdir("coll"), in1 = tmp.mkdir("in1"), in2 = tmp.mkdir("in2");
    const std::string c = tmp.write("coll/x", "same"), n = tmp.write("in1/x", "same");
    tmp.write("coll/y", "other");  // a search needs two searched files
    addFolder(coll);
    inWindow([&](NewFilesWindow& w) {
        addNewFilesFolder(in1);
        addNewFilesFolder(in2);
        folders(w)->item(1)->setCheckState(Qt::Unchecked);
        modeBox(w)->click();
    });
    start();
    ASSERT_EQ(lines(), (Lines{kHeader, "", n, c}));

    prompts.files.push_back(tmp.at("list.txt"));
    window->exportResultList();
    const std::string bytes = ReadAll(tmp.at("list.txt"));
    EXPECT_NE(bytes.find("\r\n<NDVerzeichnisse>\r\n" + in1 + "\r\n" + in2 + "\r\n</NDVerzeichnisse>\r\n<Index>\r\n"
                         "(0)(ND0) (VT3)\r\n"),
              std::string::npos);

    // The import replaces the window's list and its marks, and leaves the mode box alone.
    inWindow([&](NewFilesWindow& w) {
        folders(w)->item(0)->setCheckState(Qt::Unchecked);
        folders(w)->setCurrentRow(1);
        w.onRemoveClicked();
        modeBox(w)->click();
    });
    prompts.files.push_back(tmp.at("list.txt"));
    window->importResultList();
    EXPECT_EQ(window->state().newFiles.list.checkedPaths(), Lines{in1});
    EXPECT_FALSE(window->state().newFiles.mode);
    EXPECT_EQ(lines(), (Lines{kHeader, "", n, c}));
    inWindow([&](NewFilesWindow& w) {
        EXPECT_EQ(shown(folders(w)), (Shown{{in1, true}, {in2, false}}));
        EXPECT_FALSE(modeBox(w)->isChecked());
    });
}

TEST_F(NewFilesWindowTest, TheStoreGoesThroughTheSettingsFile) {
    const std::string in1 = tmp.mkdir("in1"), in2 = tmp.mkdir("in2");
    inWindow([&](NewFilesWindow&) {
        addNewFilesFolder(in1);
        addNewFilesFolder(in2);
    });
    action("saveSettingsAction")->trigger();
    EXPECT_NE(ReadAll(tmp.at("dopplix.ini")).find("[IncomingDir]"), std::string::npos);

    open();
    EXPECT_EQ(window->state().newFiles.directoryStore, (Lines{in1, in2}));
    // Entries arrive unchecked, and the mode starts off.
    EXPECT_FALSE(window->state().newFiles.mode);
    inWindow([&](NewFilesWindow& w) { EXPECT_EQ(shown(folders(w)), (Shown{{in1, false}, {in2, false}})); });
}

}  // namespace
}  // namespace dopplix
