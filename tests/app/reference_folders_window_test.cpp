// Reference folders in the main window: the directory list's menu and key, the lock on the entry,
// how the protected result lines are drawn, and the flag through "Speichern" and a restart.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include "app/main_window.h"
#include "app/result_list_model.h"
#include "support/window_test.h"

namespace dopplix {
namespace {

using Rows = std::vector<std::size_t>;

class ReferenceWindowTest : public test_support::WindowTest<> {
protected:
    TForm1& w() { return *window; }
    // A right click on the entry, as the user opens the directory list's menu.
    QMenu* openMenuOn(int row) {
        const QRect r = w().CheckListBox1->visualItemRect(w().CheckListBox1->item(row));
        QContextMenuEvent event(QContextMenuEvent::Mouse, r.center(), w().CheckListBox1->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(w().CheckListBox1->viewport(), &event);
        QApplication::processEvents();
        return w().PopupMenu2->isVisible() ? w().PopupMenu2 : nullptr;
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
    QTest::keyClick(w().ListBox1, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(marked(), (Rows{2, 3}));

    QMenu* menu = openMenuOn(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(w().Referenz1->text(), "Als Referenz verwenden");
    EXPECT_TRUE(w().Referenz1->isEnabled());
    EXPECT_FALSE(w().Referenz1->isChecked());
    EXPECT_EQ(w().Referenz1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    w().Referenz1->trigger();
    menu->close();

    EXPECT_EQ(w().state().directoryList.referenceFolders(), std::vector<std::string>{orig});
    EXPECT_FALSE(w().CheckListBox1->item(0)->icon().isNull());
    EXPECT_TRUE(w().CheckListBox1->item(1)->icon().isNull());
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
    EXPECT_TRUE(w().Referenz1->isChecked());
    menu->close();
    QTest::keyClick(w().CheckListBox1, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(w().state().directoryList.referenceFolders().empty());
    EXPECT_TRUE(w().CheckListBox1->item(0)->icon().isNull());
    EXPECT_FALSE(model.data(protectedRow, Qt::FontRole).isValid());
    QTest::keyClick(w().ListBox1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(marked(), (Rows{2, 3}));

    // While a run is going on the flag does not change.
    w().state().runState.searchRunning = true;
    w().CheckListBox1->setCurrentRow(1);
    QTest::keyClick(w().CheckListBox1, Qt::Key_R, Qt::ControlModifier);
    w().state().runState.searchRunning = false;
    EXPECT_TRUE(w().state().directoryList.referenceFolders().empty());
}

TEST_F(ReferenceWindowTest, TheSingleFileEntryIsNoReferenceFolder) {
    const std::string file = tmp.write("single.txt", "1");
    drop({file});
    ASSERT_TRUE(w().state().directoryList.hasSingleFileEntry());
    QMenu* menu = openMenuOn(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(w().Referenz1->isEnabled());
    menu->close();
    QTest::keyClick(w().CheckListBox1, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(w().state().directoryList.entries()[0].reference);
}

TEST_F(ReferenceWindowTest, TheFlagSurvivesSavingAndARestart) {
    const std::string orig = tmp.mkdir("orig"), copies = tmp.mkdir("copies");
    addFolder(orig);
    addFolder(copies);
    w().CheckListBox1->setCurrentRow(1);
    QTest::keyClick(w().CheckListBox1, Qt::Key_R, Qt::ControlModifier);
    w().Speichern1Click();
    open();
    ASSERT_EQ(w().state().directoryList.size(), 2u);
    EXPECT_EQ(w().state().directoryList.referenceFolders(), std::vector<std::string>{copies});
    EXPECT_FALSE(w().CheckListBox1->item(1)->icon().isNull());
}

}  // namespace
}  // namespace dopplix
