// The state that the windows share: what a search looks into and how, the result list with its
// mark bookkeeping, the run state, the task list, the new-files check, and what is running. The
// main window owns it; the other windows reach it through small host interfaces.
#pragma once

#include <string>
#include <vector>

#include "app/directory_list.h"
#include "app/new_files.h"
#include "app/task_list.h"
#include "engine/result_list.h"
#include "engine/search_run.h"
#include "engine/search_settings.h"
#include "results/mark_bookkeeping.h"

namespace dopplix {

// The new-files check's part of the state.
struct NewFilesState {
    // The directories of the settings file. They reach `list` once, when the main window is first
    // shown (or the new-files window opens before); afterwards `list` is the one that counts, and
    // the store follows it whenever the new-files window closes.
    std::vector<std::string> directoryStore;
    bool storeCopied = false;
    // The directories the new-files window shows, with their check marks.
    NewFilesList list;
    // "Neue Dateien vergleichen": Start collects the new files and reports only blocks with one.
    bool mode = false;
    // The entries collected below the checked directories at the last Start.
    std::vector<std::string> incomingFiles;
    // What that collection passed over: the run reports it with its own.
    PassedOver incomingPassedOver;

    void copyStoreOnce();
};

struct AppState {
    SearchSettings settings;
    DirectoryList directoryList;
    ResultList results;
    // Which result lines the program's own commands marked, and in what order.
    MarkBookkeeping marks;
    RunState runState;
    RunReport lastReport;
    // "Vergleich" of the marked entries: the next search compares the marked lines. A run that
    // began uses it up; one refused for a missing directory leaves it for the next Start.
    bool compareMarkedRequest = false;
    // The access report stands in the result list; the result it replaced waits here until
    // "Löschen" brings it back.
    bool errorListShown = false;
    ResultList heldAsideResult;

    TaskList taskStore;  // the task list window's records while it is closed; never saved
    bool taskListInUse = false;
    // How the next search runs: a task run's searches ask nothing, and keep what a later export
    // needs to look at the files again.
    bool unattendedRun = false;
    bool mp3AudioOnly = false;
    bool shutdownOnClose = false;

    NewFilesState newFiles;

    // What is running besides a search (runState.searchRunning, which the search run, the
    // comparison of two entries and the selection text raise). Each lets events run between its
    // steps, so a click can reach any command meanwhile.
    bool fileTransferRunning = false;  // an import or an export
    bool taskRunActive = false;        // a task run, its unlocked gaps between searches included
    bool collectingNewFiles = false;   // Start's walk below the new-files directories

    // Whether a command must refuse to start: every command that changes the state asks this.
    bool busy() const { return runState.searchRunning || fileTransferRunning || taskRunActive || collectingNewFiles; }
    // The same apart from a task run: for the task run's own steps (its exports), which run
    // inside it.
    bool busyBesideTaskRun() const { return runState.searchRunning || fileTransferRunning || collectingNewFiles; }

    // Hands the directory list's reference folders to the result list, which then lets no
    // command mark a file below one. True when they changed (the view redraws the lines).
    bool applyReferenceFolders();
};

// Raises one of the activity flags above for its own lifetime, however the work ends.
class Running {
public:
    explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
    ~Running() { flag_ = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& flag_;
};

// Closing the new-files window with the check on: the searched directories that overlap a
// checked new-files directory leave the search (unchecked and out of reach) until the window
// opens again, unless active exclusions keep the scanner out of every new-files directory.
void TakeNewFilesOutOfSearch(AppState& state);

}  // namespace dopplix
