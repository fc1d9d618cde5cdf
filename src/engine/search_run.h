// One search run from the directory check to the finished result list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/result_list.h"
#include "engine/result_list_file.h"
#include "engine/run_context.h"
#include "engine/run_host.h"
#include "engine/search_settings.h"

namespace dopplix {

struct DirectoryEntry {
    // The folder; for the single-file list the name it goes by in the window and in every list
    // and file that names the searched directories (kSingleFileListLine).
    std::string path;
    bool checked = true;
    // Window state: an entry the new-files check took out of the search stays unchecked, its
    // check mark out of reach, until the new-files window opens again. Runs read `checked` only.
    bool enabled = true;
    // A folder of originals ("Als Referenz verwenden"): the window passes these as the run's
    // reference folders and never lets a file below one be marked.
    bool reference = false;
    // The pseudo entry that stands for the single-file list, not a folder. Ask this, never the
    // path: a real folder may carry the same name.
    bool singleFileList = false;
};

// The directory list's entry for the single-file list, checked.
inline DirectoryEntry SingleFileListEntry() {
    DirectoryEntry entry;
    entry.path = kSingleFileListLine;
    entry.singleFileList = true;
    return entry;
}

// What a run reads from the window that starts it.
struct SearchRunInput {
    std::vector<DirectoryEntry> directories;
    bool singleFileMode = false;
    std::vector<std::string> singleFiles;
    // New-files check: the checked new-files directories and the files collected below them.
    bool newFilesMode = false;
    std::vector<std::string> checkedNewFilesDirectories;
    std::vector<std::string> incomingFiles;
    // Folders whose files are originals: a block made only of their files is not listed. They
    // need not be among the searched directories.
    std::vector<std::string> referenceFolders;
    bool unattended = false;
    bool mp3AudioOnly = false;
    // Compare the marked file lines of the result list instead of the checked directories; with
    // none marked, the directories are searched as usual.
    bool compareMarked = false;
    // A line put below the list as the run begins, for a window to show until the run clears the
    // list for its result; none when empty.
    std::string waitingLine;
    // Keep what LookAgainBeforeOutput needs (RunReport::lineChecks): for drivers that print or
    // write the list after the run rather than show it as it grows.
    bool keepLineChecks = false;
    // Keep the names of listed files that hardLinksAsOneFile left out (RunReport::otherNames).
    bool keepOtherNames = false;
    // The memo of earlier comparisons (ComparisonMemo): read before and written after a content
    // comparison; empty for none.
    std::string memoPath;
    // What the collection of the new files passed over (PassedOverRecorder), told with the run's own.
    PassedOver passedOver;
};

// Run state the window keeps between runs.
struct RunState {
    RunFlags flags;
    bool searchRunning = false;
    bool taskAbort = false;
    std::vector<std::string> runDirectories;
    std::string criteriaCode;
};

// What the last run did, for drivers that report it their own way (dopplix-cli, tests).
struct RunReport {
    bool refused = false;       // a directory was missing: no run took place
    bool noFiles = false;       // fewer than 2 candidate files
    bool scanCancelled = false;
    bool cancelled = false;
    bool failed = false;        // "Ein Fehler ist aufgetreten."
    // The user answered No to leaving out the listed entries: the run compared them again, and
    // SkipListedEntries is meant to be off from now on.
    bool skipListedEntriesDeclined = false;
    bool comparedMarked = false;  // the marked lines were the files, not the directories
    ComparatorKind comparator = ComparatorKind::None;
    std::int64_t foundCount = 0;     // without the new files, as "Gefundene Dateien" counts
    std::int64_t newFilesCount = 0;  // the new files that took part, each entry once
    std::int64_t duplicateCount = 0;
    std::int64_t elapsedMs = 0;
    std::vector<std::string> accessDenied;
    // Everything the run passed over, the input's included; the access report offers the names
    // that hold a line break.
    PassedOver passedOver;
    std::vector<LineCheck> lineChecks;  // when the input asked for them
    OtherNames otherNames;              // when the input asked for them: of listed files only
};

// Runs one search. A No to the re-compare question holds for this run only; the report says so,
// and the driver switches SkipListedEntries off in its own settings. An unattended run asks
// nothing and tells nothing but a cancel while the folders are read. The driver keeps its own
// controls locked for the call (RunHost::runStarted says when the search begins) and unlocks them
// when it returns.
RunReport RunSearch(const SearchSettings& settings, const SearchRunInput& input, ResultList& results, RunState& state,
                    RunHost& host);

}  // namespace dopplix
