// The help window and the about box opened from the main window's "Info" menu.
#include "tools/help_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "support/window_test.h"
#include "tools/about_dialog.h"
#include "tools/help_topics.h"

namespace dopplix {
namespace {

class HelpWindowTest : public testing::WindowTest<> {
protected:
    TForm3* openHelp() {
        window->Hilfe1->trigger();
        return window->findChild<TForm3*>();
    }
    QString select(TForm3* help, int index) {
        help->TreeView1->setCurrentItem(help->node(index));
        return help->Memo1->toPlainText();
    }
};

TEST_F(HelpWindowTest, ShowsTheTreeAndEachNodesOwnText) {
    TForm3* help = openHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());
    EXPECT_EQ(help->windowTitle(), "Hilfe");
    EXPECT_TRUE(help->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(help->pos(), window->pos() + QPoint(60, 10));

    // Tree as built: nothing selected, all collapsed, the nesting of the topic table.
    EXPECT_EQ(help->TreeView1->currentItem(), nullptr);
    EXPECT_TRUE(help->Memo1->toPlainText().isEmpty());
    const auto& tree = HelpTree();
    int count = 0;
    for (QTreeWidgetItemIterator it(help->TreeView1); *it; ++it, ++count) {
        int depth = 0;
        for (auto* p = (*it)->parent(); p; p = p->parent()) ++depth;
        EXPECT_EQ((*it)->text(0), QString::fromUtf8(tree[count].title)) << count;
        EXPECT_EQ(depth, tree[count].depth) << count;
        EXPECT_FALSE((*it)->isExpanded()) << count;
    }
    EXPECT_EQ(count, 54);

    // Each node shows the text with its own number, so the two "Hinzufügen" differ.
    for (int i = 0; i < 54; ++i) EXPECT_EQ(select(help, i).toStdString(), HelpTexts()[i]) << i;
    const QString underFile = select(help, 10);
    const QString underSingleFiles = select(help, 35);
    EXPECT_NE(underFile, underSingleFiles);
    EXPECT_TRUE(help->node(35)->parent()->isExpanded());
    EXPECT_FALSE(help->node(7)->isExpanded()) << "the other branch closes";
}

TEST_F(HelpWindowTest, HelpMenuIsOffWhileOpenAndTheTextNeverKeepsTheFocus) {
    TForm3* help = openHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(window->Hilfe1->isEnabled());
    window->Hilfe1->trigger();
    EXPECT_EQ(window->findChildren<TForm3*>().size(), 1);

    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    select(help, 53);
    QTest::mouseClick(help->Memo1->viewport(), Qt::LeftButton);
    help->Memo1->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), help->TreeView1);
    EXPECT_TRUE(help->Memo1->isReadOnly());
    EXPECT_EQ(help->Memo1->contextMenuPolicy(), Qt::CustomContextMenu);

    help->close();
    QApplication::processEvents();
    EXPECT_TRUE(window->Hilfe1->isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->findChildren<TForm3*>().isEmpty());
    // A second opening starts from a fresh tree.
    TForm3* again = openHelp();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->TreeView1->currentItem(), nullptr);
    again->close();
}

TEST_F(HelpWindowTest, AboutBoxShowsTheRequirementsAndClosesWithOk) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TForm4*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        seen = true;
        EXPECT_EQ(about->windowTitle(), "Über");
        EXPECT_FALSE(about->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(about->pos(), window->pos() + QPoint(260, 10));
        EXPECT_EQ(about->Label1->text(), "Dopplix");
        EXPECT_EQ(about->Label2->text(), "Systemvoraussetzungen:");
        EXPECT_TRUE(about->Label3->text().contains("Linux"));
        EXPECT_TRUE(about->Label4->text().contains(QT_VERSION_STR));
        // Only "OK" closes it.
        about->close();
        EXPECT_TRUE(about->isVisible());
        QTest::keyClick(about, Qt::Key_Escape);
        EXPECT_TRUE(about->isVisible());
        QTest::mouseClick(about->Button1, Qt::LeftButton);
    });
    window->ueber1->trigger();
    EXPECT_TRUE(seen);
}

TEST_F(HelpWindowTest, NeitherOpensWhileASearchRuns) {
    window->runState().searchRunning = true;
    // A box that did open would block; close it so the test reports instead of hanging.
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto* modal = QApplication::activeModalWidget()) {
            opened = true;
            if (auto* about = qobject_cast<TForm4*>(modal)) about->accept();
        }
    });
    window->ueber1Click();
    window->Hilfe1Click();
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(window->findChildren<TForm3*>().isEmpty());
    EXPECT_TRUE(window->Hilfe1->isEnabled());
    window->runState().searchRunning = false;
}

}  // namespace
}  // namespace dopplix
