// MainWindow: the new-files check — opening its window, the first-show copy of the store, and the
// step of Start that collects the new files.
#include <QDialog>
#include <QShowEvent>

#include "app/filter_dialog.h"
#include "app/main_window.h"
#include "platform/prompts.h"
#include "platform/window_placement.h"
#include "app/tool_windows.h"

namespace dopplix {

namespace {

// The main window as the new-files window sees it.
class NewFilesHostOfWindow : public NewFilesHost {
public:
    NewFilesHostOfWindow(AppState& state, FilterDialog& filter) : state_(state), filter_(filter) {}
    NewFilesList& newFilesList() override { return state_.newFiles.list; }
    bool newFilesMode() const override { return state_.newFiles.mode; }
    void setNewFilesMode(bool on) override {
        state_.newFiles.mode = on;
        // While the check is on, the active exclusions that decided the closing rule must stay.
        filter_.setExcludedDirListEnabled(!on);
    }
    void newFilesChecksChanged() override {
        state_.newFiles.incomingFiles.clear();
        state_.newFiles.incomingPassedOver = {};
    }
    void newFilesWindowClosed() override { TakeNewFilesOutOfSearch(state_); }

private:
    AppState& state_;
    FilterDialog& filter_;
};

}  // namespace

void MainWindow::createNewFilesWindow() {
    newFilesHost_ = std::make_unique<NewFilesHostOfWindow>(state_, *filterDialog_);
    newFilesWindow_ = tools_.newFilesWindow(*newFilesHost_, this);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    state_.newFiles.copyStoreOnce();
}

void MainWindow::showNewFilesWindow() {
    if (state_.busy()) return;
    setStatus("");
    PlaceBeside(newFilesWindow_, this, QPoint(70, 10));
    state_.newFiles.copyStoreOnce();
    // Entries the last closing took out of the search come back; their check marks do not.
    state_.directoryList.enableAll();
    showDirectoryList();
    throttle_.processNow();
    newFilesWindow_->exec();
    state_.newFiles.directoryStore = state_.newFiles.list.paths();
    showDirectoryList();
}

bool MainWindow::collectNewFilesForStart() {
    if (!state_.newFiles.mode) return true;
    state_.newFiles.incomingFiles.clear();
    // The walk goes on the work thread while the window serves its events: the window is busy
    // meanwhile, so a second Start cannot begin a search inside it.
    const Running collecting(state_.collectingNewFiles);
    const std::vector<std::string> checked = state_.newFiles.list.checkedPaths();
    std::vector<std::string> incoming;
    PassedOver passedOver;
    const ResultList noLines;
    runOnWorkThread(noLines, [&](RunHost& host) { incoming = CollectIncomingFiles(host, checked, &passedOver); });
    state_.newFiles.incomingFiles = std::move(incoming);
    state_.newFiles.incomingPassedOver = std::move(passedOver);
    showPendingRunDisplay();
    if (!state_.newFiles.incomingFiles.empty()) return true;
    CurrentPrompts().inform(this, BoxKind::Error, QString::fromUtf8(kNoNewFilesError));
    return false;
}

void MainWindow::fillNewFilesInput(SearchRunInput& input) const {
    input.newFilesMode = state_.newFiles.mode;
    if (!input.newFilesMode) return;
    input.checkedNewFilesDirectories = state_.newFiles.list.checkedPaths();
    input.incomingFiles = state_.newFiles.incomingFiles;
    input.passedOver = state_.newFiles.incomingPassedOver;
}

}  // namespace dopplix
