// The help window and the about box opened from the main window's "Info" menu.
#include "tools/help_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "app/comparison_dialog.h"
#include "app/filter_dialog.h"
#include "app/task_list_window.h"
#include "results/folder_filter_dialog.h"
#include "results/name_filter_dialog.h"
#include "results/suffix_filter_dialog.h"
#include "support/named_control.h"
#include "support/task_list_host.h"
#include "support/window_test.h"
#include "dopplix_version.h"
#include "platform/window_placement.h"
#include "tools/about_dialog.h"
#include "tools/empty_entries_window.h"
#include "tools/help_topics.h"
#include "tools/new_files_window.h"
#include "tools/recovery_window.h"
#include "tools/shortcut_window.h"

namespace dopplix {
namespace {

using test_support::Named;

// Both helpers go by object name, so renaming either widget in the help window breaks the tests
// here.
QTreeWidget* Topics(const HelpWindow* help) { return Named<QTreeWidget>(*help, "topicTree"); }
QPlainTextEdit* TopicText(const HelpWindow* help) { return Named<QPlainTextEdit>(*help, "topicText"); }

class HelpWindowTest : public test_support::WindowTest<> {
protected:
    HelpWindow* openHelp() {
        // Going through the action instead of calling showHelp() makes its enabled state count,
        // since triggering a disabled action does nothing. The window is then found as a child of
        // the main window, and the result is null if none opened.
        action("helpAction")->trigger();
        return window->findChild<HelpWindow*>();
    }
    QString select(HelpWindow* help, int index) {
        // The text is read right after the selection changes, without running the event loop, so
        // the window has to update it directly from the tree's signal.
        Topics(help)->setCurrentItem(help->node(index));
        return TopicText(help)->toPlainText();
    }
};

TEST_F(HelpWindowTest, ShowsTheTreeAndEachNodesOwnText) {
    HelpWindow* help = openHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    // The help must not block the main window, so that a user can read a topic while following it.
    EXPECT_FALSE(help->isModal());
    EXPECT_EQ(help->windowTitle(), "Hilfe");
    EXPECT_TRUE(help->windowFlags() & Qt::WindowStaysOnTopHint);
    // Beside the main window as far as the screen allows: the test's screen is narrower than both.
    const QRect area = help->screen()->availableGeometry();
    // The wanted place is 60 pixels right of and 10 below the main window. KeepInside() gives the
    // expected position after fitting that rectangle into the screen's free area, so the test
    // holds on small screens too.
    EXPECT_EQ(help->pos(), KeepInside(QRect(window->pos() + QPoint(60, 10), help->frameGeometry().size()), area));
    EXPECT_TRUE(area.contains(help->frameGeometry()));

    // Tree as built: the first topic selected and its text shown, all collapsed, the nesting of
    // the topic table.
    EXPECT_EQ(Topics(help)->currentItem(), help->node(0));
    // Qt keeps the current item and the selected items apart, so being current does not prove that
    // the topic is highlighted.
    EXPECT_TRUE(help->node(0)->isSelected());
    EXPECT_EQ(TopicText(help)->toPlainText().toStdString(), HelpTexts()[0]);
    const auto& tree = HelpTree();
    int count = 0;
    // The iterator visits a parent before its children and siblings in order, which is the order
    // of the flat topic table. One running count can therefore index both.
    for (QTreeWidgetItemIterator it(Topics(help)); *it; ++it, ++count) {
        int depth = 0;
        // The depth is the number of ancestors: a top-level item has no parent and gets 0.
        for (auto* p = (*it)->parent(); p; p = p->parent()) ++depth;
        EXPECT_EQ((*it)->text(0), QString::fromUtf8(tree[count].title)) << count;
        EXPECT_EQ(depth, tree[count].depth) << count;
        if ((*it)->childCount() > 0) {
            EXPECT_FALSE((*it)->isExpanded()) << count;
        }
    }
    // The loop compares only the items that exist, so a tree that ends early would pass without
    // this count.
    EXPECT_EQ(count, 56);

    // Every title is shown whole, however deep: a cut one ("Durch harte Links ers…") no longer
    // reads as the menu command it is named after.
    Topics(help)->expandAll();
    const QFontMetrics metrics(Topics(help)->font());
    // Qt's item views leave the style's focus frame margin plus one pixel on either side of the
    // text. With a frame margin of 2, a title needs its own width plus 6 pixels.
    const int margin = Topics(help)->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Topics(help)) + 1;
    for (QTreeWidgetItemIterator it(Topics(help)); *it; ++it) {
        // An item has a usable rectangle only while its ancestors are expanded, hence expandAll()
        // before. Its left edge already includes the indentation, so deeper titles have less room.
        const QRect rect = Topics(help)->visualItemRect(*it);
        EXPECT_LE(rect.left() + margin + metrics.horizontalAdvance((*it)->text(0)) + margin,
                  Topics(help)->viewport()->width())
            << (*it)->text(0).toStdString();
    }
    // Back to the collapsed state, so that the expansion checked below can come only from
    // selecting topics.
    Topics(help)->collapseAll();

    // Each node shows the text with its own number, so the two "Hinzufügen" differ.
    for (int i = 0; i < 56; ++i) EXPECT_EQ(select(help, i).toStdString(), HelpTexts()[i]) << i;
    // Selecting 10 first opens the main menu's branch, which the selection of 35 must then close
    // again.
    const QString underFile = select(help, 10);
    const QString underSingleFiles = select(help, 35);
    EXPECT_NE(underFile, underSingleFiles);
    EXPECT_TRUE(help->node(35)->parent()->isExpanded());
    EXPECT_FALSE(help->node(7)->isExpanded()) << "the other branch closes";
}

// The filter dialogs need a list to show; an empty one does.
class EmptyListHost : public ListFilterHost {
public:
    // Handed out by reference, so the host must outlive the dialogs built on it. The test declares
    // it before them, and locals are destroyed in reverse order.
    const ResultList& filterResults() const override { return list_; }
    void clearRegisteredMarks() override {}
    void refreshResults(const std::vector<char>&) override {}
    void resetMarkBookkeeping() override {}

private:
    ResultList list_;
};

// An entry without text, such as a separator, would add an empty string here, which the caption
// loop below refuses.
QStringList Captions(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions()) out << action->text();
    return out;
}

// The expected captions are read from live widgets instead of being typed in, so renaming a button
// or menu entry fails here until the help text follows.
TEST_F(HelpWindowTest, TextsNameMenusAndControlsAsTheWindowsShowThem) {
    // A topic that points the user at a menu entry or a check box must use its real caption, in
    // double quotes: a paraphrase ("Leere Verz.", "der letzte Eintrag") cannot be found on screen.
    EmptyListHost host;
    SuffixFilterDialog suffixes(host);
    NameFilterDialog names(host);
    FolderFilterDialog folders(host);
    EmptyEntriesWindow empty;
    RecoveryWindow recovery(window.get());
    // The task list needs a host. This one works on the main window's own state.
    test_support::StateTaskListHost taskHost(window->state());
    TaskListWindow tasks(taskHost, window.get());
    // Neither a parent nor real folders are needed, because only the captions are read and nothing
    // is applied.
    ShortcutWindow links(nullptr, ShortcutFolders{});
    // The comparison, filter and new files windows belong to the main window, so they are borrowed
    // here and not built like the ones above.
    const ComparisonDialog& comparison = *window->comparisonDialog();
    const FilterDialog& filter = *window->filterDialog();
    const NewFilesWindow& newFiles = *qobject_cast<NewFilesWindow*>(window->newFilesWindow());

    // The index is the topic's place in HelpTree() and HelpTexts(). The captions are what its text
    // has to quote.
    struct Topic {
        int index;
        QStringList captions;
    };
    const Topic topics[] = {
        {6, {menu("fileMenu")->title(), menu("editMenu")->title(), menu("settingsMenu")->title(),
             menu("toolsMenu")->title(), menu("infoMenu")->title()}},
        {7, Captions(menu("fileMenu"))},
        {11, Captions(menu("editMenu"))},
        {13, {suffixes.windowTitle(),
              Named<QCheckBox>(suffixes, "removeAbnormalBox")->text() + " " +
                  Named<QLabel>(suffixes, "abnormalLengthLabel")->text(),
              Named<QPushButton>(suffixes, "applyButton")->text()}},
        {14, {names.windowTitle(), Named<QPushButton>(names, "applyButton")->text()}},
        {15, {folders.windowTitle(), Named<QToolButton>(folders, "parentFolderButton")->toolTip(),
              Named<QCheckBox>(folders, "onlyThisFolderBox")->toolTip(),
              Named<QToolButton>(folders, "markAllButton")->text(),
              Named<QToolButton>(folders, "unmarkAllButton")->text(),
              Named<QToolButton>(folders, "invertButton")->text(),
              Named<QToolButton>(folders, "invertButton")->toolTip(),
              Named<QPushButton>(folders, "applyButton")->text()}},
        {17, Captions(menu("settingsMenu"))},
        {18, {comparison.nameBox()->text(), comparison.sizeBox()->text(), comparison.binaryBox()->text(),
              comparison.checksumBox()->text(), comparison.okButton()->text(), comparison.defaultsButton()->text()}},
        {23, {filter.windowTitle(), filter.eraseEmptyFoldersBox()->text(), filter.subfoldersBox()->text(),
              filter.ignoreTypeBox()->text(), filter.skipListedEntriesBox()->text(), filter.similarNamesBox()->text(),
              filter.okButton()->text()}},
        {24, {filter.addIncludeButton()->text(), filter.removeIncludeButton()->text(), filter.clearIncludeButton()->text()}},
        {26, {filter.addFolderButton()->toolTip(), filter.removeFolderButton()->toolTip(), Named<QCheckBox>(newFiles, "compareNewFilesBox")->text()}},
        {28, Captions(menu("toolsMenu"))},
        {29, {Named<QRadioButton>(empty, "foldersChoice")->text(), Named<QRadioButton>(empty, "filesChoice")->text(),
              Named<QToolButton>(empty, "browseButton")->toolTip()}},
        {30, {newFiles.windowTitle(), Named<QCheckBox>(newFiles, "compareNewFilesBox")->text()}},
        {31, {recovery.windowTitle(), Named<QToolButton>(recovery, "analyseButton")->toolTip(),
              Named<QToolButton>(recovery, "restoreButton")->toolTip(),
              Named<QToolButton>(recovery, "showMissingButton")->toolTip()}},
        {32, {tasks.windowTitle(), tasks.addTaskButton()->toolTip(), tasks.useTaskListBox()->text(),
              tasks.ignoreMp3TagsBox()->text(), window->shutdownBox()->text()}},
        {33, {links.windowTitle(), Named<QCheckBox>(links, "startMenuBox")->text(),
              Named<QCheckBox>(links, "desktopBox")->text(), Named<QPushButton>(links, "okButton")->text()}},
        {42, Captions(menu("resultMenu"))},
        {55, {tasks.ignoreMp3TagsBox()->text()}},
    };
    // The context menu's branch has a topic for each of its commands, in the menu's order.
    QStringList menuTopics;
    // The branch starts at 43 and goes on while the depth stays 2. "Weiteres" at 51 has depth 0
    // and ends it at the latest.
    for (std::size_t i = 43; i < HelpTree().size() && HelpTree()[i].depth == 2; ++i)
        menuTopics << QString::fromUtf8(HelpTree()[i].title);
    // Comparing whole lists covers number, order and spelling, so a command added to the context
    // menu needs a topic at the same place.
    EXPECT_EQ(menuTopics, Captions(menu("resultMenu")));
    for (const Topic& topic : topics) {
        const QString text = QString::fromUtf8(HelpTexts()[static_cast<std::size_t>(topic.index)]);
        for (const QString& caption : topic.captions) {
            // An empty caption would turn the search below into one for two quotes in a row, which
            // says nothing about the widget.
            ASSERT_FALSE(caption.isEmpty()) << topic.index;
            // The quotes must enclose exactly the caption, so part of a longer one is not enough:
            // the quoted "Vergleichen & Löschen" does not count for "Vergleich".
            EXPECT_TRUE(text.contains('"' + caption + '"')) << topic.index << ": " << caption.toStdString();
        }
    }
}

// The manual page tells of the window's commands and options beyond the search itself: the
// link commands of the result list's context menu, the comparison dialog's two options and the
// memo's file, by the captions the window shows.
TEST_F(HelpWindowTest, ManualPageNamesTheLinkCommandsAndTheComparisonOptions) {
    // This is the page's roff source, not its rendered text, so the searches below include the
    // markup.
    const std::string page = test_support::ReadAll(DOPPLIX_MANUAL_PAGE);
    const ComparisonDialog& comparison = *window->comparisonDialog();
    // \(lq and \(rq are roff's opening and closing quote marks. The plain double quotes inside
    // them keep a caption with spaces together as one macro argument, so the page must hold
    // exactly this sequence.
    for (const QString& caption : {action("hardLinksAction")->text(), action("reflinksAction")->text(),
                                   comparison.reuseBox()->text(), comparison.hardLinksBox()->text()})
        EXPECT_NE(page.find("\\(lq \"" + caption.toStdString() + "\" \\(rq"), std::string::npos) << caption.toStdString();
    // The second search starts at this heading, so naming the memo's path earlier in the page does
    // not count.
    const auto files = page.find(".SH FILES");
    ASSERT_NE(files, std::string::npos);
    // The line break at the end pins the whole path: "memo.db" would not match.
    EXPECT_NE(page.find(".I ~/.cache/dopplix/memo\n", files), std::string::npos);
}

TEST_F(HelpWindowTest, HelpMenuIsOffWhileOpenAndTheTextNeverKeepsTheFocus) {
    HelpWindow* help = openHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(action("helpAction")->isEnabled());
    // The action is off by now, so this second trigger must do nothing, and the count below stays
    // at one window.
    action("helpAction")->trigger();
    EXPECT_EQ(window->findChildren<HelpWindow*>().size(), 1);

    help->activateWindow();
    // focusWidget() reports a widget only in the active window, so the focus checks mean nothing
    // before the help window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    // This also expands the last branch, which matters at the end: a reopened window must not
    // remember it.
    select(help, 55);
    // The text could gain the focus by a click or by setFocus(), so both are tried. The click goes
    // to the viewport, the part of the text widget that receives the mouse.
    QTest::mouseClick(TopicText(help)->viewport(), Qt::LeftButton);
    TopicText(help)->setFocus();
    // Lets the window hand the focus back to the tree in case it does so through a queued event.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), Topics(help));
    EXPECT_TRUE(TopicText(help)->isReadOnly());
    // With this policy the text widget only emits a signal on a right click and does not open its
    // standard edit menu.
    EXPECT_EQ(TopicText(help)->contextMenuPolicy(), Qt::CustomContextMenu);

    help->close();
    QApplication::processEvents();
    EXPECT_TRUE(action("helpAction")->isEnabled());
    // processEvents() leaves deferred deletions waiting, so they are delivered by hand. Without
    // this the closed window would still be found as a child.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->findChildren<HelpWindow*>().isEmpty());
    // A second opening starts from a fresh tree, at the first topic.
    HelpWindow* again = openHelp();
    ASSERT_NE(again, nullptr);
    // Nothing of the last visit, which ended at topic 55, may carry over.
    EXPECT_EQ(Topics(again)->currentItem(), again->node(0));
    EXPECT_FALSE(again->node(55)->parent()->isExpanded());
    again->close();
}

TEST_F(HelpWindowTest, AboutBoxShowsTheRequirementsAndClosesWithOk) {
    bool seen = false;
    // Queued before the trigger because the box is modal: trigger() returns only once it has
    // closed, so the checks have to run inside its event loop.
    QTimer::singleShot(0, [&] {
        // A failed ASSERT leaves only the lambda, not the test. That is why "seen" is set after it
        // and checked at the end.
        auto* about = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        seen = true;
        EXPECT_EQ(about->windowTitle(), "Über");
        // Without this hint the title bar offers no close button, in line with "OK" being the only
        // way out.
        EXPECT_FALSE(about->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(about->pos(), window->pos() + QPoint(260, 10));
        EXPECT_EQ(Named<QLabel>(*about, "titleLabel")->text(), "Dopplix");
        EXPECT_EQ(Named<QLabel>(*about, "versionLabel")->text().toStdString(),
                  "Version " + std::string(kDopplixVersion));
        EXPECT_EQ(Named<QLabel>(*about, "requirementsLabel")->text(), "Systemvoraussetzungen:");
        EXPECT_TRUE(Named<QLabel>(*about, "systemLabel")->text().contains("Linux"));
        // QT_VERSION_STR is the Qt version this test was compiled with, so the box must be built
        // against the same one.
        EXPECT_TRUE(Named<QLabel>(*about, "libraryLabel")->text().contains(QT_VERSION_STR));
        // Only "OK" closes it.
        about->close();
        EXPECT_TRUE(about->isVisible());
        // Escape normally rejects a QDialog, so the box has to override that as well as the close
        // request.
        QTest::keyClick(about, Qt::Key_Escape);
        EXPECT_TRUE(about->isVisible());
        // This click has to end the modal loop, or the trigger below would never return.
        QTest::mouseClick(Named<QPushButton>(*about, "okButton"), Qt::LeftButton);
    });
    action("aboutAction")->trigger();
    // Catches the case where no box appeared and the lambda stopped at its first check.
    EXPECT_TRUE(seen);
}

TEST_F(HelpWindowTest, NeitherOpensWhileASearchRuns) {
    // Only the flag is set and no search is started, since the flag is what the two commands have
    // to respect.
    window->state().runState.searchRunning = true;
    // A box that did open would block; close it so the test reports instead of hanging.
    bool opened = false;
    QTimer::singleShot(0, [&] {
        // Runs inside the box's loop if one opened, otherwise in processEvents() below, where
        // there is no modal widget and "opened" stays false. accept() is used because close() does
        // not shut the about box.
        if (auto* modal = QApplication::activeModalWidget()) {
            opened = true;
            if (auto* about = qobject_cast<AboutDialog*>(modal)) about->accept();
        }
    });
    // Called directly, past the menu actions, so the refusal has to come from the methods
    // themselves.
    window->showAboutBox();
    window->showHelp();
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(window->findChildren<HelpWindow*>().isEmpty());
    // A refused opening must not switch the action off, since no window would ever close and
    // switch it on again.
    EXPECT_TRUE(action("helpAction")->isEnabled());
    // Put back so that the main window is not torn down in the belief that a search is running.
    window->state().runState.searchRunning = false;
}

}  // namespace
}  // namespace dopplix
