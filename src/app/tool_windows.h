// How the main window opens the windows of the tools layer. The tools build on the app layer, so
// the main window cannot name their classes: the program's main hands it a ToolWindows that can.
#pragma once

#include <memory>

#include "app/new_files.h"

class QAction;
class QDialog;
class QWidget;

namespace dopplix {

class ToolWindows {
public:
    virtual ~ToolWindows() = default;
    // The new-files window, made once with the main window and kept while that lives.
    virtual QDialog* newFilesWindow(NewFilesHost& host, QWidget* mainWindow) = 0;
    // Made for each opening, so that nothing of an earlier use carries over.
    virtual std::unique_ptr<QDialog> emptyEntriesWindow(QWidget* mainWindow) = 0;
    virtual std::unique_ptr<QDialog> recoveryWindow(QWidget* mainWindow) = 0;
    virtual std::unique_ptr<QDialog> shortcutWindow(QWidget* mainWindow) = 0;
    virtual std::unique_ptr<QDialog> aboutBox(QWidget* mainWindow) = 0;
    // Shown without blocking: it deletes itself on closing, and `helpItem` is off while it is open.
    virtual void showHelp(QWidget* mainWindow, QAction* helpItem) = 0;
};

}  // namespace dopplix
