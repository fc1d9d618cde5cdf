// A headless main window for a test: settings in the test's folder, prompts, file opening and
// power-off answered by fakes, events processed at every chance.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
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
    std::unique_ptr<TForm1> window;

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
    TForm1& open(const std::string& settingsName = "dopplix.ini") {
        window.reset();
        window = std::make_unique<TForm1>(tools, nullptr, tmp.at(settingsName));
        // Every event break of a run really lets events run, so timers fire at a known point.
        window->setEventInterval(std::chrono::milliseconds(0));
        window->show();
        return *window;
    }

    // Shows `lines` as the result list, with fresh mark bookkeeping.
    void showResults(const std::vector<std::string>& lines) {
        window->state().results.assign(lines);
        window->resultModel()->sync();
        window->ResetMarkBookkeeping(true);
    }

    // "Durchsuchen" with `path` chosen in the folder picker.
    void addFolder(const std::string& path) {
        prompts.folders.push_back(path);
        QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    }

    // Drops `paths` on `target` (the main window by default) as a file manager does.
    void drop(const std::vector<std::string>& paths, QWidget* target = nullptr) {
        DropPaths(target ? target : window.get(), paths);
    }

    std::vector<std::string> lines() const { return window->state().results.lines(); }
};

}  // namespace dopplix::test_support
