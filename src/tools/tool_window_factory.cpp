// ToolWindowFactory: each window as the main window's menu opens it.
#include "tools/tool_window_factory.h"

#include "tools/about_dialog.h"
#include "tools/empty_entries_window.h"
#include "tools/help_window.h"
#include "tools/new_files_window.h"
#include "tools/recovery_window.h"
#include "tools/shortcut_window.h"

namespace dopplix {

// Hands out a plain pointer, unlike its neighbours: nothing here keeps or deletes the window.
QDialog* ToolWindowFactory::newFilesWindow(NewFilesHost& host, QWidget* mainWindow) {
    return new NewFilesWindow(host, mainWindow);
}

// The caller owns the window; it is destroyed together with the returned pointer.
std::unique_ptr<QDialog> ToolWindowFactory::emptyEntriesWindow(QWidget* mainWindow) {
    return std::make_unique<EmptyEntriesWindow>(mainWindow);
}

std::unique_ptr<QDialog> ToolWindowFactory::recoveryWindow(QWidget* mainWindow) {
    return std::make_unique<RecoveryWindow>(mainWindow);
}

// The folders are left to the constructor's default argument, so they are resolved anew at each
// opening.
std::unique_ptr<QDialog> ToolWindowFactory::shortcutWindow(QWidget* mainWindow) {
    return std::make_unique<ShortcutWindow>(mainWindow);
}

std::unique_ptr<QDialog> ToolWindowFactory::aboutBox(QWidget* mainWindow) {
    return std::make_unique<AboutDialog>(mainWindow);
}

void ToolWindowFactory::showHelp(QWidget* mainWindow, QAction* helpItem) {
    // The window deletes itself on closing.
    auto* help = new HelpWindow(mainWindow, helpItem);
    // show() returns at once, so the window outlives this call and no owner is returned.
    help->show();
}

}  // namespace dopplix
