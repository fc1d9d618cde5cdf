// Task records: building, removing with renumbering, reading back, and the run over them.
#include "app/task_list.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "app/settings_file.h"
#include "engine/result_list_file.h"

namespace dopplix {

namespace {

// Section markers of a task record, in the order TaskRecord writes them and ReadTask demands them.
// They are compared as whole lines, so a changed marker makes records stored with the old one
// unreadable.
const char* const kComparison = "COMPARISON:";
const char* const kIncludeSuffix = "INCLUDESUFFIX:";
const char* const kExcludeSuffix = "EXCLUDESUFFIX:";
const char* const kIncludeDir = "INCLUDEDIR:";
const char* const kExcludeDir = "EXCLUDEDIR:";
const char* const kMp3Support = "MP3SUPPORT:";

std::string StartLine(std::size_t n) { return "<TASK" + std::to_string(n) + ">"; }
std::string EndLine(std::size_t n) { return "</TASK" + std::to_string(n) + ">"; }

// Takes ASCII digits only: empty text, a sign, a space or a number too large for size_t gives
// nothing. Leading zeros pass, so "01" reads as 1.
std::optional<std::size_t> Number(std::string_view digits) {
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

// The number of a start or end line ("<TASKn>" or "</TASKn>"), and which of the two it is.
struct RecordMark {
    bool end = false;
    std::size_t n = 0;
};

// Strips the prefix and the closing bracket and hands the rest to Number: "</TASK12>" leaves "12"
// and gives an end mark with n 12. A line with anything but digits in between is no mark.
std::optional<RecordMark> MarkOf(std::string_view line) {
    RecordMark mark;
    if (line.starts_with("</TASK")) {
        mark.end = true;
        line.remove_prefix(6);
    } else if (line.starts_with("<TASK")) {
        line.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    if (!line.ends_with('>')) return std::nullopt;
    line.remove_suffix(1);
    const auto n = Number(line);
    if (!n) return std::nullopt;
    mark.n = *n;
    return mark;
}

}  // namespace

// The form RemoveTask takes apart again, so both have to change together.
std::string TaskName(std::size_t n) { return "TASK" + std::to_string(n); }

// Each marker is written even when its section is empty, because ReadTask rejects a record that
// lacks one.
std::vector<std::string> TaskRecord(std::size_t n, const SearchSettings& settings,
                                    const std::vector<DirectoryEntry>& directories, bool mp3AudioOnly) {
    std::vector<std::string> out;
    out.push_back(StartLine(n));
    out.emplace_back(kComparison);
    if (settings.compareName) out.emplace_back("Dateiname");
    if (settings.compareSize) out.emplace_back("Dateigröße");
    if (settings.compareBinary) out.emplace_back("Binär");
    if (settings.compareChecksum) out.emplace_back("Crc32");
    out.emplace_back(kIncludeSuffix);
    out.insert(out.end(), settings.includeSuffixes.begin(), settings.includeSuffixes.end());
    out.emplace_back(kExcludeSuffix);
    out.insert(out.end(), settings.excludeSuffixes.begin(), settings.excludeSuffixes.end());
    out.emplace_back(kIncludeDir);
    // Unchecked directories are left out: the record has no place for the check mark, and
    // ApplyTask checks whatever it reads back.
    for (const auto& d : directories)
        if (d.checked) out.push_back(d.path);
    out.emplace_back(kExcludeDir);
    out.insert(out.end(), settings.excludedDirs.begin(), settings.excludedDirs.end());
    out.emplace_back(kMp3Support);
    out.emplace_back(mp3AudioOnly ? "Enabled" : "Disabled");
    out.push_back(EndLine(n));
    return out;
}

void AddTask(TaskList& tasks, const SearchSettings& settings, const std::vector<DirectoryEntry>& directories,
             bool mp3AudioOnly) {
    // The number comes from the names, not from the lines, so both lists must describe the same
    // tasks. With two names the new record becomes TASK3.
    const std::size_t n = tasks.names.size() + 1;
    const auto record = TaskRecord(n, settings, directories, mp3AudioOnly);
    tasks.lines.insert(tasks.lines.end(), record.begin(), record.end());
    tasks.names.push_back(TaskName(n));
}

// Returns false, with nothing changed, when the name holds no number or the record's start or end
// line is not found. All checks come before the erase for that reason.
bool RemoveTask(TaskList& tasks, const std::string& name) {
    if (tasks.empty() || !name.starts_with("TASK")) return false;
    const auto k = Number(std::string_view(name).substr(4));
    if (!k) return false;
    const auto first = std::find(tasks.lines.begin(), tasks.lines.end(), StartLine(*k));
    if (first == tasks.lines.end()) return false;
    const auto last = std::find(first, tasks.lines.end(), EndLine(*k));
    if (last == tasks.lines.end()) return false;
    // Kept as an index to the first line behind the removed record; the renumbering starts there,
    // since earlier records keep their numbers.
    const auto removedAt = tasks.lines.erase(first, last + 1) - tasks.lines.begin();

    // Names are numbered without gaps, so the last one goes, whichever task was removed: taking
    // TASK2 out of three leaves TASK1 and TASK2, and the old third record is renumbered to match.
    if (!tasks.names.empty()) tasks.names.pop_back();
    if (tasks.lines.empty()) tasks.names.clear();
    for (auto i = static_cast<std::size_t>(removedAt); i < tasks.lines.size(); ++i) {
        const auto mark = MarkOf(tasks.lines[i]);
        // Lines between the marks stay as they are. A mark numbered 0 is passed over because
        // subtracting 1 from an unsigned 0 would wrap to a huge number.
        if (!mark || mark->n == 0) continue;
        tasks.lines[i] = mark->end ? EndLine(mark->n - 1) : StartLine(mark->n - 1);
    }
    return true;
}

// Relies on records being numbered from 1 without gaps, as AddTask and RemoveTask keep them, so
// the last end line's number is the count. If the last line is anything else, even an empty one,
// there is no count.
std::optional<std::size_t> TaskCount(const std::vector<std::string>& lines) {
    if (lines.empty()) return std::nullopt;
    const auto mark = MarkOf(lines.back());
    if (!mark || !mark->end) return std::nullopt;
    return mark->n;
}

// Gives nothing unless the start line, the end line and all six markers are there in order; a
// partly readable record is never returned.
std::optional<Task> ReadTask(const std::vector<std::string>& lines, std::size_t k) {
    const auto first = std::find(lines.begin(), lines.end(), StartLine(k));
    if (first == lines.end()) return std::nullopt;
    const auto end = std::find(first, lines.end(), EndLine(k));
    if (end == lines.end()) return std::nullopt;
    // The reading position, shared by the section calls below. Each call moves it to the next
    // marker, so they must run in record order.
    auto at = first + 1;
    // The lines after `marker` up to the next marker `until`.
    auto section = [&](const char* marker, const char* until) -> std::optional<std::vector<std::string>> {
        // With "COMPARISON:", "Binär", "INCLUDESUFFIX:" the result is the single line "Binär", and
        // the position then rests on "INCLUDESUFFIX:". Two markers in a row give an empty section,
        // which is valid, unlike a missing marker.
        if (at == end || *at != marker) return std::nullopt;
        const auto stop = std::find(at + 1, end, std::string(until));
        if (stop == end) return std::nullopt;
        std::vector<std::string> out(at + 1, stop);
        at = stop;
        return out;
    };
    const auto criteria = section(kComparison, kIncludeSuffix);
    if (!criteria) return std::nullopt;
    auto include = section(kIncludeSuffix, kExcludeSuffix);
    if (!include) return std::nullopt;
    auto exclude = section(kExcludeSuffix, kIncludeDir);
    if (!exclude) return std::nullopt;
    auto dirs = section(kIncludeDir, kExcludeDir);
    if (!dirs) return std::nullopt;
    auto excludedDirs = section(kExcludeDir, kMp3Support);
    if (!excludedDirs) return std::nullopt;

    Task task;
    // These texts must match those written by TaskRecord; any other line is ignored.
    for (const auto& c : *criteria) {
        if (c == "Dateiname") task.compareName = true;
        if (c == "Dateigröße") task.compareSize = true;
        if (c == "Binär") task.compareBinary = true;
        if (c == "Crc32") task.compareChecksum = true;
    }
    task.includeSuffixes = std::move(*include);
    task.excludeSuffixes = std::move(*exclude);
    task.directories = std::move(*dirs);
    task.excludedDirs = std::move(*excludedDirs);
    // The last section call left the position on the MP3 marker. A missing line behind it, or any
    // text but "Enabled", counts as off.
    task.mp3AudioOnly = at + 1 < end && *(at + 1) == "Enabled";
    return task;
}

namespace {

// What a task and a saved setup hold of the search settings: the criteria, the suffixes and the
// excluded folders. `From` and `To` are any two of SearchSettings, SearchSetup and Task.
template <class From, class To>
void CopySearchFields(const From& from, To& to) {
    // Fields are matched by name across the three types. A new criterion has to be added here, or
    // saving, restoring and applying a task would lose it. Directories are left to the callers, as
    // they are held differently.
    to.compareName = from.compareName;
    to.compareSize = from.compareSize;
    to.compareBinary = from.compareBinary;
    to.compareChecksum = from.compareChecksum;
    to.includeSuffixes = from.includeSuffixes;
    to.excludeSuffixes = from.excludeSuffixes;
    to.excludedDirs = from.excludedDirs;
}

}  // namespace

SearchSetup SaveSearchSetup(const SearchSettings& settings, const DirectoryList& dirList) {
    SearchSetup setup;
    CopySearchFields(settings, setup);
    setup.directories = dirList.entries();
    setup.referenceFolders = dirList.referenceFolders();
    return setup;
}

// The counterpart of SaveSearchSetup. The directories are assigned first, so that the reference
// flags meet the list they were saved with.
void RestoreSearchSetup(const SearchSetup& setup, SearchSettings& settings, DirectoryList& dirList) {
    CopySearchFields(setup, settings);
    dirList.assignEntriesUnchecked(setup.directories);
    dirList.flagReferences(setup.referenceFolders);
}

// Overwrites the criteria, suffixes, excluded folders and directory list. The task's mp3AudioOnly
// is not applied here; RunTasks passes it to the search.
void ApplyTask(const Task& task, SearchSettings& settings, DirectoryList& dirList) {
    CopySearchFields(task, settings);
    // The record names the single-file list by its line, as the result list file does.
    std::vector<DirectoryEntry> entries;
    entries.reserve(task.directories.size());
    for (const auto& d : task.directories)
        entries.push_back(d == kSingleFileListLine ? SingleFileListEntry() : DirectoryEntry{d});
    dirList.assignEntriesUnchecked(std::move(entries));
    // A record lists only directories that were checked when it was made, so all of them are
    // checked again.
    for (std::size_t i = 0; i < dirList.size(); ++i) dirList.setChecked(i, true);
}

// For "/opt/x/prog" this is "/opt/x" if that folder is writable; for "/usr/bin/prog" it is always
// `documents`.
std::string SuggestedResultFolder(const std::string& executablePath, const std::string& documents) {
    const std::string own = ProgramFolder(executablePath);
    return ProgramFolderTakesFiles(own) ? own : documents;
}

std::string ResultFolder(std::string folder) {
    if (!folder.ends_with('/')) folder += '/';
    return folder;
}

// Joins the parts without a separator, so the folder must already end with a slash, as
// ResultFolder ensures: "/tmp/" and 2 give "/tmp/Task2.txt".
std::string TaskResultPath(const std::string& folder, std::size_t k) {
    return folder + "Task" + std::to_string(k) + ".txt";
}

// Runs tasks 1 to n in order and returns how many got as far as the export. The caller's settings
// and directory list are overwritten and keep the last applied task's values.
std::size_t RunTasks(const std::vector<std::string>& lines, std::size_t n, const std::string& folder,
                     SearchSettings& settings, DirectoryList& dirList, ResultList& results, RunState& state,
                     TaskRunSteps& steps) {
    std::size_t ran = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        const auto task = ReadTask(lines, k);
        // An unreadable task is skipped without a file and is not counted, but numbers do not
        // shift: if task 2 of 3 fails to read, Task1.txt and Task3.txt are exported and the result
        // is 2.
        if (!task) continue;
        ApplyTask(*task, settings, dirList);
        steps.settingsApplied();
        const RunReport report = steps.search(task->mp3AudioOnly);
        if (report.refused) {
            // A missing directory refuses the run and leaves the list and the last run's index as
            // they were: the file would pass off the previous task's result (or the user's own
            // list) as this task's. It names this task's directories and criteria, and no result.
            results.clear();
            steps.resultListChanged();
            state.runDirectories.clear();
            for (const auto& d : dirList.entries())
                if (d.checked) state.runDirectories.push_back(d.path);
            state.criteriaCode = CriteriaCode(settings);
        }
        steps.exportTo(TaskResultPath(folder, k));
        ++ran;
        // Checked after the export, so the task during which the abort came still gets its export
        // and counts; only later ones are dropped.
        if (state.taskAbort) break;
    }
    return ran;
}

}  // namespace dopplix
