// Reference folders in the main window: the directory list's menu and key, the lock on the entry,
// how the protected result lines are drawn, and the flag through "Speichern" and a restart.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include "app/main_window.h"
#include "app/result_list_model.h"
#include "platform/file_operations.h"
#include "support/bind_mount.h"
#include "support/window_test.h"

namespace dopplix {
namespace {

using Rows = std::vector<std::size_t>;

class ReferenceWindowTest : public test_support::WindowTest<> {
protected:
    MainWindow& w() { return *window; }
    // A right click on the entry, as the user opens the directory list's menu.
    QMenu* openMenuOn(int row) {
        const QRect r = w().directoryList()->visualItemRect(w().directoryList()->item(row));
        QContextMenuEvent event(QContextMenuEvent::Mouse, r.center(), w().directoryList()->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(w().directoryList()->viewport(), &event);
        QApplication::processEvents();
        return menu("directoryMenu")->isVisible() ? menu("directoryMenu") : nullptr;
    }
    Rows marked() const {
        Rows out;
        for (std::size_t i = 0; i < window->state().results.size(); ++i)
            if (window->state().results.marked(i)) out.push_back(i);
        return out;
    }
};

TEST_F(ReferenceWindowTest, TheMenuAndCtrlRFlagTheEntryAndItsLinesShowIt) {
    const std::string orig = tmp.mkdir("orig"), copies = tmp.mkdir("copies");
    const std::string o = tmp.write("orig/x", "1"), c = tmp.write("copies/x", "1");
    addFolder(orig);
    addFolder(copies);
    showResults({std::string(kSearchResultHeader), "", o, c});
    QTest::keyClick(w().resultView(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(marked(), (Rows{2, 3}));

    QMenu* menu = openMenuOn(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(action("referenceFolderAction")->text(), "Als Referenz verwenden");
    EXPECT_TRUE(action("referenceFolderAction")->isEnabled());
    EXPECT_FALSE(action("referenceFolderAction")->isChecked());
    EXPECT_EQ(action("referenceFolderAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    action("referenceFolderAction")->trigger();
    menu->close();

    EXPECT_EQ(w().state().directoryList.referenceFolders(), std::vector<std::string>{orig});
    EXPECT_FALSE(w().directoryList()->item(0)->icon().isNull());
    EXPECT_TRUE(w().directoryList()->item(1)->icon().isNull());
    EXPECT_EQ(marked(), Rows{3});  // the mark the flag took off
    const ResultListModel& model = *w().resultModel();
    const QModelIndex protectedRow = model.index(2), copyRow = model.index(3);
    EXPECT_TRUE(model.data(protectedRow, Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(model.data(protectedRow, Qt::ForegroundRole).value<QBrush>().color(),
              QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_TRUE(model.data(protectedRow, Qt::ToolTipRole).toString().contains("Referenzordner"));
    EXPECT_FALSE(model.data(copyRow, Qt::FontRole).isValid());

    // The menu shows the flag; Ctrl+R in the list takes it off again.
    ASSERT_NE(menu = openMenuOn(0), nullptr);
    EXPECT_TRUE(action("referenceFolderAction")->isChecked());
    menu->close();
    QTest::keyClick(w().directoryList(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(w().state().directoryList.referenceFolders().empty());
    EXPECT_TRUE(w().directoryList()->item(0)->icon().isNull());
    EXPECT_FALSE(model.data(protectedRow, Qt::FontRole).isValid());
    QTest::keyClick(w().resultView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(marked(), (Rows{2, 3}));

    // While a run is going on the flag does not change.
    w().state().runState.searchRunning = true;
    w().directoryList()->setCurrentRow(1);
    QTest::keyClick(w().directoryList(), Qt::Key_R, Qt::ControlModifier);
    w().state().runState.searchRunning = false;
    EXPECT_TRUE(w().state().directoryList.referenceFolders().empty());
}

// "Löschen", "Verschieben" and "Durch harte Links ersetzen" go by the reference folders as the
// folders are when the command starts: a line marked while its path led to a copy is passed over
// once a bind mount has made it a name of the original, which keeps its inode and content.
TEST_F(ReferenceWindowTest, CommandsPassOverAnOriginalReachedUnderAnotherName) {
    const std::string content(3000, 'o');
    const std::string original = tmp.write("data/orig/1.txt", content);
    tmp.write("data/1.txt", content);
    const std::string view = tmp.mkdir("view");
    tmp.write("view/orig/1.txt", content);  // a copy until the mount hides it
    const std::string kept = tmp.at("view/1.txt"), seen = tmp.at("view/orig/1.txt"), other = tmp.at("view/2.txt");
    const std::string target = tmp.mkdir("target");
    w().state().directoryList.assignUnchecked({tmp.at("data/orig"), view});
    ASSERT_TRUE(w().state().directoryList.setReference(0, true));
    ASSERT_TRUE(w().state().applyReferenceFolders());
    struct stat before;
    ASSERT_EQ(::stat(original.c_str(), &before), 0);
    enum Command { Delete, Move, HardLinks };
    for (const Command command : {Delete, Move, HardLinks}) {
        SCOPED_TRACE(command);
        ::unlink(tmp.at("data/2.txt").c_str());
        tmp.write("data/2.txt", content);
        showResults({std::string(kSearchResultHeader), "", kept, seen, other});
        for (const std::size_t line : {3u, 4u}) {
            w().state().results.setMarked(line, true);
            w().state().marks.registerMark(line);
        }
        ASSERT_TRUE(w().state().results.marked(3));
        test_support::BindMount mount(tmp.at("data"), view);
        if (!mount.mounted()) GTEST_SKIP() << "no bind mount here: " << mount.refusal();
        prompts.answers = {PromptAnswer::Yes};
        // For good: the test's trash lies on another mount than the files.
        SetShiftKeyForTesting(true);
        if (command == Delete) w().deleteMarkedFiles();
        SetShiftKeyForTesting(std::nullopt);
        if (command == Move) {
            prompts.folders.push_back(target);
            w().moveMarkedFiles();
        }
        if (command == HardLinks) w().replaceMarkedByHardLinks();

        struct stat after;
        ASSERT_EQ(::stat(original.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(test_support::ReadAll(original), content);
        // The other marked copy was acted on: the command did run.
        struct stat otherNow, keptNow;
        const bool otherThere = ::stat(other.c_str(), &otherNow) == 0;
        EXPECT_EQ(otherThere, command == HardLinks);
        if (command == HardLinks) {
            ASSERT_EQ(::stat(kept.c_str(), &keptNow), 0);
            EXPECT_EQ(otherNow.st_ino, keptNow.st_ino);
        }
    }
}

TEST_F(ReferenceWindowTest, TheSingleFileEntryIsNoReferenceFolder) {
    const std::string file = tmp.write("single.txt", "1");
    drop({file});
    ASSERT_TRUE(w().state().directoryList.hasSingleFileEntry());
    QMenu* menu = openMenuOn(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(action("referenceFolderAction")->isEnabled());
    menu->close();
    QTest::keyClick(w().directoryList(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(w().state().directoryList.entries()[0].reference);
}

TEST_F(ReferenceWindowTest, TheFlagSurvivesSavingAndARestart) {
    const std::string orig = tmp.mkdir("orig"), copies = tmp.mkdir("copies");
    addFolder(orig);
    addFolder(copies);
    w().directoryList()->setCurrentRow(1);
    QTest::keyClick(w().directoryList(), Qt::Key_R, Qt::ControlModifier);
    w().saveSettings();
    open();
    ASSERT_EQ(w().state().directoryList.size(), 2u);
    EXPECT_EQ(w().state().directoryList.referenceFolders(), std::vector<std::string>{copies});
    EXPECT_FALSE(w().directoryList()->item(1)->icon().isNull());
}

}  // namespace
}  // namespace dopplix
