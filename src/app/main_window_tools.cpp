// MainWindow: the windows of the menus "Tools" and "Info" that open fresh each time (the new-files
// window and the task list have files of their own).
#include <QDialog>

#include "app/main_window.h"
#include "app/tool_windows.h"
#include "platform/window_placement.h"

namespace dopplix {

void MainWindow::showEmptyEntriesWindow() {
    if (state_.busy()) return;
    setStatus("");
    // A fresh window every time: nothing of an earlier use carries over.
    const auto window = tools_.emptyEntriesWindow(this);
    PlaceBeside(window.get(), this, QPoint(120, 10));
    window->exec();
}

void MainWindow::showRecoveryWindow() {
    if (state_.busy()) return;
    setStatus("");
    tools_.recoveryWindow(this)->exec();
}

void MainWindow::showShortcutWindow() {
    if (state_.busy()) return;
    setStatus("");
    // A fresh window every time, reading the folders as they are now.
    const auto window = tools_.shortcutWindow(this);
    PlaceBeside(window.get(), this, QPoint(120, 10));
    window->exec();
}

void MainWindow::showHelp() {
    if (state_.busy()) return;
    // The window deletes itself on closing; the menu entry is off while it is open.
    tools_.showHelp(this, helpAction_);
}

void MainWindow::showAboutBox() {
    if (state_.busy()) return;
    tools_.aboutBox(this)->exec();
}

}  // namespace dopplix
