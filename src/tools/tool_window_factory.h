// The tools layer's windows for the main window's menus "Tools" and "Info".
#pragma once

#include "app/tool_windows.h"

namespace dopplix {

class ToolWindowFactory : public ToolWindows {
public:
    QDialog* newFilesWindow(NewFilesHost& host, QWidget* mainWindow) override;
    std::unique_ptr<QDialog> emptyEntriesWindow(QWidget* mainWindow) override;
    std::unique_ptr<QDialog> recoveryWindow(QWidget* mainWindow) override;
    std::unique_ptr<QDialog> shortcutWindow(QWidget* mainWindow) override;
    std::unique_ptr<QDialog> aboutBox(QWidget* mainWindow) override;
    void showHelp(QWidget* mainWindow, QAction* helpItem) override;
};

}  // namespace dopplix
