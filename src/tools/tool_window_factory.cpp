// ToolWindowFactory: each window as the main window's menu opens it.
#include "tools/tool_window_factory.h"

#include "tools/about_dialog.h"
#include "tools/empty_entries_window.h"
#include "tools/help_window.h"
#include "tools/link_manager_window.h"
#include "tools/new_files_window.h"
#include "tools/recovery_window.h"

namespace dopplix {

QDialog* ToolWindowFactory::newFilesWindow(NewFilesHost& host, QWidget* mainWindow) {
    return new TForm14(host, mainWindow);
}

std::unique_ptr<QDialog> ToolWindowFactory::emptyEntriesWindow(QWidget* mainWindow) {
    return std::make_unique<TForm9>(mainWindow);
}

std::unique_ptr<QDialog> ToolWindowFactory::recoveryWindow(QWidget* mainWindow) {
    return std::make_unique<TForm7>(mainWindow);
}

std::unique_ptr<QDialog> ToolWindowFactory::linkManagerWindow(QWidget* mainWindow) {
    return std::make_unique<TForm6>(mainWindow);
}

std::unique_ptr<QDialog> ToolWindowFactory::aboutBox(QWidget* mainWindow) { return std::make_unique<TForm4>(mainWindow); }

void ToolWindowFactory::showHelp(QWidget* mainWindow, QAction* helpItem) {
    // The window deletes itself on closing.
    auto* help = new TForm3(mainWindow, helpItem);
    help->show();
}

}  // namespace dopplix
