// The task list window's host over a bare application state, for tests that build the window
// without opening it from the main window's menu.
#pragma once

#include "app/app_state.h"
#include "app/task_list.h"

namespace dopplix::test_support {

class StateTaskListHost : public TaskListHost {
public:
    explicit StateTaskListHost(AppState& state) : state_(state) {}
    const SearchSettings& taskSettings() const override { return state_.settings; }
    const std::vector<DirectoryEntry>& taskDirectories() const override { return state_.directoryList.entries(); }
    const TaskList& taskStore() const override { return state_.taskStore; }
    bool taskListInUse() const override { return state_.taskListInUse; }
    void keepTasks(const TaskList& tasks, bool inUse) override {
        state_.taskStore = tasks;
        state_.taskListInUse = inUse;
    }
    void showShutdownBox(bool shown) override { shutdownBoxShown = shown; }

    bool shutdownBoxShown = false;

private:
    AppState& state_;
};

}  // namespace dopplix::test_support
