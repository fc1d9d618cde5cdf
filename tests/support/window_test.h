// A headless main window for a test: settings in the test's folder, prompts, file opening and
// power-off answered by fakes, events processed at every chance.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/result_list_model.h"
#include "engine/file_access.h"
#include "platform/power_off.h"
#include "support/drop_paths.h"
#include "support/fake_prompts.h"
#include "support/fake_shell_open.h"
#include "support/temp_dir.h"
#include "tools/tool_window_factory.h"

namespace dopplix::test_support {

// The main window's menus: those of its menu bar and its popup menus. A tool window open over it
// is passed over, so an action of the same name there is never taken for the main window's.
inline QList<QMenu*> MainWindowMenus(const MainWindow& window) {
    QList<QMenu*> menus = window.menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    menus += window.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    return menus;
}

// The main window's menu of that object name ("fileMenu"), or nullptr.
inline QMenu* MainWindowMenu(const MainWindow& window, const QString& name) {
    for (QMenu* menu : MainWindowMenus(window))
        if (menu->objectName() == name) return menu;
    return nullptr;
}

// The action of that object name ("deleteAction") in one of the main window's menus, or nullptr.
inline QAction* MainWindowAction(const MainWindow& window, const QString& name) {
    for (QMenu* menu : MainWindowMenus(window))
        for (QAction* action : menu->actions())
            if (action->objectName() == name) return action;
    return nullptr;
}

// Counts the requests; the machine stays on.
class FakePowerOff : public PowerOff {
public:
    int calls = 0;
    bool powerOff() override { return ++calls, true; }
};

template <typename PromptsType = FakePrompts>
class WindowTest : public ::testing::Test {
protected:
    TempDir tmp;
    PromptsType prompts;
    FakeShellOpen shell;
    FakePowerOff power;
    ToolWindowFactory tools;
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        SetShellOpen(&shell);
        SetPowerOff(&power);
        open();
    }
    void TearDown() override {
        window.reset();
        SetShellOpen(nullptr);
        SetPowerOff(nullptr);
        SetOpenFailureForTesting({});
    }

    // A new main window reading `settingsName` in the test's folder, in place of the old one.
    MainWindow& open(const std::string& settingsName = "dopplix.ini") {
        window.reset();
        window = std::make_unique<MainWindow>(tools, nullptr, tmp.at(settingsName));
        // Every event break of a run really lets events run, so timers fire at a known point.
        window->setEventInterval(std::chrono::milliseconds(0));
        window->show();
        return *window;
    }

    // Shows `lines` as the result list, with fresh mark bookkeeping.
    void showResults(const std::vector<std::string>& lines) {
        window->state().results.assign(lines);
        window->resultModel()->sync();
        window->resetMarkBookkeeping(true);
    }

    // "Durchsuchen" with `path` chosen in the folder picker.
    void addFolder(const std::string& path) {
        prompts.folders.push_back(path);
        QTest::mouseClick(window->addFolderButton(), Qt::LeftButton);
    }

    // Drops `paths` on `target` (the main window by default) as a file manager does.
    void drop(const std::vector<std::string>& paths, QWidget* target = nullptr) {
        DropPaths(target ? target : window.get(), paths);
    }

    std::vector<std::string> lines() const { return window->state().results.lines(); }

    // The main window's menus and actions by object name; a name it does not have fails the test.
    QMenu* menu(const char* name) const {
        QMenu* found = MainWindowMenu(*window, QString::fromLatin1(name));
        if (!found) ADD_FAILURE() << "the main window has no menu " << name;
        return found;
    }
    QAction* action(const char* name) const {
        QAction* found = MainWindowAction(*window, QString::fromLatin1(name));
        if (!found) ADD_FAILURE() << "the main window has no action " << name;
        return found;
    }
};

}  // namespace dopplix::test_support
