// The task list: searches captured from the settings as numbered text records, and the
// unattended run that applies each one, searches and writes its result to a numbered file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/directory_list.h"
#include "engine/result_list.h"
#include "engine/search_run.h"
#include "engine/search_settings.h"

namespace dopplix {

// The records as the window's memo shows them, and one name per record beside them.
struct TaskList {
    std::vector<std::string> lines;
    std::vector<std::string> names;  // "TASK1" .. "TASKn"

    bool empty() const { return lines.empty(); }
    void clear() {
        lines.clear();
        names.clear();
    }
};

std::string TaskName(std::size_t n);

// The lines of record n, from "<TASKn>" to "</TASKn>".
std::vector<std::string> TaskRecord(std::size_t n, const SearchSettings& settings,
                                    const std::vector<DirectoryEntry>& directories, bool mp3AudioOnly);

// Appends the next record and its name. The caller has checked that a directory is checked.
void AddTask(TaskList& tasks, const SearchSettings& settings, const std::vector<DirectoryEntry>& directories,
             bool mp3AudioOnly);

// Removes the record called `name` and numbers the later ones down by one; the last name goes,
// since the names are numbered 1..n. False when there is no such record.
bool RemoveTask(TaskList& tasks, const std::string& name);

// The number of the last record, read from the list's last line.
std::optional<std::size_t> TaskCount(const std::vector<std::string>& lines);

// What a record asks of a search.
struct Task {
    bool compareName = false;
    bool compareSize = false;
    bool compareBinary = false;
    bool compareChecksum = false;
    std::vector<std::string> includeSuffixes;
    std::vector<std::string> excludeSuffixes;
    std::vector<std::string> directories;
    std::vector<std::string> excludedDirs;
    bool mp3AudioOnly = false;
};

// Record k of the list; nothing when it is not there whole.
std::optional<Task> ReadTask(const std::vector<std::string>& lines, std::size_t k);

// The settings a task run replaces, kept to be put back when the run is over.
struct SearchSetup {
    bool compareName = false;
    bool compareSize = false;
    bool compareBinary = false;
    bool compareChecksum = false;
    std::vector<std::string> includeSuffixes;
    std::vector<std::string> excludeSuffixes;
    std::vector<std::string> excludedDirs;
    std::vector<DirectoryEntry> directories;
    std::vector<std::string> referenceFolders;
};

SearchSetup SaveSearchSetup(const SearchSettings& settings, const DirectoryList& dirList);
// Puts the setup back; the directories come back unchecked.
void RestoreSearchSetup(const SearchSetup& setup, SearchSettings& settings, DirectoryList& dirList);
// The task's criteria, filters and directories (all checked) in place of the current ones.
void ApplyTask(const Task& task, SearchSettings& settings, DirectoryList& dirList);

// Where the result folder question starts: the program's own folder where that folder takes the
// user's files (ProgramFolderTakesFiles), else `documents`. An installed program's folder
// (/usr/bin) would make every task fail for a user, or fill a system folder for root.
std::string SuggestedResultFolder(const std::string& executablePath, const std::string& documents);

// The result folder as the run uses it: with a trailing "/".
std::string ResultFolder(std::string folder);
// folder + "Task" + k + ".txt"
std::string TaskResultPath(const std::string& folder, std::size_t k);

// What the run asks of the window for every task.
class TaskRunSteps {
public:
    virtual ~TaskRunSteps() = default;
    // The settings and the directory list were changed by a task.
    virtual void settingsApplied() = 0;
    // One search run, with the MP3 comparison or without.
    virtual RunReport search(bool mp3AudioOnly) = 0;
    // The result list was changed outside a run.
    virtual void resultListChanged() = 0;
    // Writes the result list file to `path`; failures are the window's to report.
    virtual void exportTo(const std::string& path) = 0;
};

// The main window as the task list window sees it.
class TaskListHost {
public:
    virtual ~TaskListHost() = default;
    // What "Hinzufügen" captures: the settings and the directory list of the moment.
    virtual const SearchSettings& taskSettings() const = 0;
    virtual const std::vector<DirectoryEntry>& taskDirectories() const = 0;
    // The records the window opens with and whether Start runs them; closing keeps both.
    virtual const TaskList& taskStore() const = 0;
    virtual bool taskListInUse() const = 0;
    virtual void keepTasks(const TaskList& tasks, bool inUse) = 0;
    // "Benutze Aufgabenliste" shows the main window's "Shutdown" box, and hides it again.
    virtual void showShutdownBox(bool shown) = 0;
};

// Tasks 1..n of `lines`, each applied, searched and exported into `folder` (ending in "/"),
// until a task is cancelled. Leaves the settings as the last task set them. Returns how many
// tasks ran, the cancelled one included.
std::size_t RunTasks(const std::vector<std::string>& lines, std::size_t n, const std::string& folder, SearchSettings& settings,
              DirectoryList& dirList, ResultList& results, RunState& state, TaskRunSteps& steps);

}  // namespace dopplix
