// A headless main window for a test: settings in the test's folder, prompts and file opening
// answered by fakes, events processed at every chance.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/result_list_model.h"
#include "engine/file_access.h"
#include "support/fake_prompts.h"
#include "support/fake_shell_open.h"
#include "support/temp_dir.h"

namespace dopplix::testing {

template <typename PromptsType = FakePrompts>
class WindowTest : public ::testing::Test {
protected:
    TempDir tmp;
    PromptsType prompts;
    FakeShellOpen shell;
    std::unique_ptr<TForm1> window;

    void SetUp() override {
        SetShellOpen(&shell);
        window = std::make_unique<TForm1>(nullptr, tmp.at("dopplix.ini"));
        window->setEventInterval(std::chrono::milliseconds(0));
        window->show();
    }
    void TearDown() override {
        window.reset();
        SetShellOpen(nullptr);
        SetOpenFailureForTesting({});
    }

    // Shows `lines` as the result list, with fresh mark bookkeeping.
    void showResults(const std::vector<std::string>& lines) {
        window->results().assign(lines);
        window->resultModel()->sync();
        window->ResetMarkBookkeeping(true);
    }
};

}  // namespace dopplix::testing
