// Task records: their exact lines, removal with renumbering, and reading a record back.
#include "app/task_list.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace dopplix {
namespace {

using Lines = std::vector<std::string>;

TEST(TaskListTest, RecordHoldsCriteriaActiveFiltersCheckedDirectoriesAndMp3Choice) {
    SearchSettings s;
    s.compareName = true;
    s.compareSize = true;
    s.compareBinary = false;
    s.compareChecksum = true;
    s.includeSuffixEntries = {"*.jpg", "*.png"};  // offered entries are no part of a task
    s.includeSuffixes = {"*.jpg"};
    s.excludeSuffixes = {"*.tmp", "*.bak"};
    s.excludedDirEntries = {"/a/x", "/a/y"};
    s.excludedDirs = {"/a/y"};
    const std::vector<DirectoryEntry> dirs = {{"/a", true}, {"/b", false}, SingleFileListEntry(), {"/c", true}};
    EXPECT_EQ(TaskRecord(12, s, dirs, false),
              (Lines{"<TASK12>", "COMPARISON:", "Dateiname", "Dateigröße", "Crc32", "INCLUDESUFFIX:", "*.jpg",
                     "EXCLUDESUFFIX:", "*.tmp", "*.bak", "INCLUDEDIR:", "/a", "DXTempFolder", "/c", "EXCLUDEDIR:",
                     "/a/y", "MP3SUPPORT:", "Disabled", "</TASK12>"}));

    SearchSettings none;
    none.compareBinary = false;
    EXPECT_EQ(TaskRecord(1, none, {{"/a", true}}, true),
              (Lines{"<TASK1>", "COMPARISON:", "INCLUDESUFFIX:", "EXCLUDESUFFIX:", "INCLUDEDIR:", "/a", "EXCLUDEDIR:",
                     "MP3SUPPORT:", "Enabled", "</TASK1>"}));
}

TEST(TaskListTest, ReadingARecordGivesBackWhatWasCaptured) {
    SearchSettings s;
    s.compareName = true;
    s.compareBinary = true;
    s.excludeSuffixes = {"*.tmp"};
    s.excludedDirs = {"/a/skip"};
    TaskList tasks;
    AddTask(tasks, SearchSettings{}, {{"/z", true}}, false);
    AddTask(tasks, s, {{"/a", true}, {"/b\xff", true}}, true);
    EXPECT_EQ(TaskCount(tasks.lines), 2u);

    const auto task = ReadTask(tasks.lines, 2);
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->compareName && task->compareBinary && !task->compareSize && !task->compareChecksum);
    EXPECT_TRUE(task->includeSuffixes.empty());
    EXPECT_EQ(task->excludeSuffixes, Lines{"*.tmp"});
    EXPECT_EQ(task->directories, (Lines{"/a", "/b\xff"}));
    EXPECT_EQ(task->excludedDirs, Lines{"/a/skip"});
    EXPECT_TRUE(task->mp3AudioOnly);
    EXPECT_FALSE(ReadTask(tasks.lines, 1)->mp3AudioOnly);
    EXPECT_FALSE(ReadTask(tasks.lines, 3));

    // Applied, the task replaces the criteria, filters and directories (all checked); the saved
    // setup comes back with its directories unchecked.
    SearchSettings current;
    current.includeSuffixes = {"*.mp3"};
    DirectoryList dirs;
    dirs.assignUnchecked({"/u", "/v"});
    dirs.setChecked(1, true);
    dirs.setReference(0, true);  // a reference folder that no task names keeps its flag
    const SearchSetup saved = SaveSearchSetup(current, dirs);
    ApplyTask(*task, current, dirs);
    EXPECT_TRUE(current.compareName && current.compareBinary);
    EXPECT_TRUE(current.includeSuffixes.empty());
    EXPECT_EQ(current.excludedDirs, Lines{"/a/skip"});
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_TRUE(dirs.entries()[0].checked && dirs.entries()[1].checked);
    RestoreSearchSetup(saved, current, dirs);
    EXPECT_FALSE(current.compareName);
    EXPECT_EQ(current.includeSuffixes, Lines{"*.mp3"});
    EXPECT_TRUE(current.excludedDirs.empty());
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs.entries()[1].path, "/v");
    EXPECT_FALSE(dirs.entries()[0].checked || dirs.entries()[1].checked);
    EXPECT_EQ(dirs.referenceFolders(), Lines{"/u"});
}

// A record names the single-file list by its line; applied, the line is that entry again, and the
// setup saved around a task run gives it back as it was.
TEST(TaskListTest, TheSingleFileListsLineComesBackAsItsEntry) {
    TaskList tasks;
    AddTask(tasks, SearchSettings{}, {{"/a", true}, SingleFileListEntry()}, false);
    const auto task = ReadTask(tasks.lines, 1);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->directories, (Lines{"/a", "DXTempFolder"}));

    SearchSettings settings;
    DirectoryList dirs;
    ApplyTask(*task, settings, dirs);
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_FALSE(dirs.entries()[0].singleFileList);
    EXPECT_TRUE(dirs.entries()[1].singleFileList && dirs.entries()[1].checked);

    const SearchSetup saved = SaveSearchSetup(settings, dirs);
    dirs.assignUnchecked({"/u"});
    RestoreSearchSetup(saved, settings, dirs);
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_FALSE(dirs.entries()[0].singleFileList);
    EXPECT_TRUE(dirs.entries()[1].singleFileList);
    EXPECT_FALSE(dirs.entries()[1].checked);
}

// Twelve tasks, each with its own directory "/dK", so that a record shows where it came from.
TaskList TwelveTasks() {
    TaskList tasks;
    for (int k = 1; k <= 12; ++k) AddTask(tasks, SearchSettings{}, {{"/d" + std::to_string(k), true}}, false);
    return tasks;
}

// The directories of the records in order, and whether records 1..n are numbered without gaps.
Lines RecordDirectories(const TaskList& tasks) {
    Lines out;
    const std::size_t n = TaskCount(tasks.lines).value_or(0);
    for (std::size_t k = 1; k <= n; ++k) {
        const auto task = ReadTask(tasks.lines, k);
        out.push_back(task ? task->directories.at(0) : "missing");
    }
    return out;
}

TEST(TaskListTest, RemovingATaskRenumbersTheLaterOnes) {
    struct Case {
        std::string removed;
        Lines directoriesLeft;
    };
    Lines allButFirst, allButLast, allButSeventh;
    for (int k = 1; k <= 12; ++k) {
        const std::string d = "/d" + std::to_string(k);
        if (k != 1) allButFirst.push_back(d);
        if (k != 12) allButLast.push_back(d);
        if (k != 7) allButSeventh.push_back(d);
    }
    for (const Case& c : {Case{"TASK1", allButFirst}, Case{"TASK12", allButLast}, Case{"TASK7", allButSeventh}}) {
        SCOPED_TRACE(c.removed);
        TaskList tasks = TwelveTasks();
        const std::size_t before = tasks.lines.size();
        ASSERT_TRUE(RemoveTask(tasks, c.removed));
        EXPECT_EQ(tasks.lines.size(), before - 11);  // one record of eleven lines
        EXPECT_EQ(RecordDirectories(tasks), c.directoriesLeft);
        EXPECT_EQ(tasks.lines.front(), "<TASK1>");
        EXPECT_EQ(tasks.lines.back(), "</TASK11>");
        Lines names;
        for (int k = 1; k <= 11; ++k) names.push_back("TASK" + std::to_string(k));
        EXPECT_EQ(tasks.names, names);
    }

    TaskList two;
    AddTask(two, SearchSettings{}, {{"/a", true}}, false);
    AddTask(two, SearchSettings{}, {{"/b", true}}, false);
    ASSERT_TRUE(RemoveTask(two, "TASK1"));
    EXPECT_EQ(RecordDirectories(two), Lines{"/b"});
    EXPECT_EQ(two.names, Lines{"TASK1"});
    ASSERT_TRUE(RemoveTask(two, "TASK1"));
    EXPECT_TRUE(two.lines.empty());
    EXPECT_TRUE(two.names.empty());
    EXPECT_FALSE(RemoveTask(two, "TASK1"));
}

// Installed in /usr/bin, the program's folder would make every task fail for a user ("Fehler beim
// Speichern unter /usr/bin/Task1.txt") and fill a system folder for root: the question starts in
// the documents folder wherever the settings file would not be kept beside the program either.
TEST(TaskListTest, ResultFolderStartsBesideTheProgramOnlyWhereItsFolderTakesFiles) {
    test_support::TempDir tmp;
    const std::string documents = tmp.mkdir("Dokumente"), portable = tmp.mkdir("portable");
    const struct {
        std::string program, folder;
    } cases[] = {
        {portable + "/dopplix", portable},
        {"/usr/bin/dopplix", documents},
        {"/usr/local/bin/dopplix", documents},
        {"/bin/dopplix", documents},
        {tmp.at("gone") + "/dopplix", documents},  // no folder to write into
    };
    for (const auto& c : cases) EXPECT_EQ(SuggestedResultFolder(c.program, documents), c.folder) << c.program;
}

}  // namespace
}  // namespace dopplix
