// The new-files check: its directory list, the closing rule and the collection at Start.
#include "app/new_files.h"

#include <algorithm>

#include "engine/path_rules.h"
#include "engine/scanner.h"

namespace dopplix {

// Decoded with QString::fromUtf8 in MainWindow::collectNewFilesForStart, so the literal must stay
// UTF-8. It is also shown when no directory is checked, because the collection is then empty too.
const char* const kNoNewFilesError =
    "Das Verzeichnis der \"Neuen Dateien\" existiert nicht\noder enthält keine Dateien.";

void NewFilesList::assign(const std::vector<std::string>& directories, const std::vector<bool>& checked) {
    entries_.clear();
    // The bounds test must come before checked[i]: three directories with checked = {true} give
    // one checked entry and two unchecked ones, without reading past the end.
    for (std::size_t i = 0; i < directories.size(); ++i)
        entries_.push_back({directories[i], i < checked.size() && checked[i]});
}

bool NewFilesList::addChosenDirectory(const std::string& path) {
    if (HasLineBreak(path)) return false;
    // Unchecked entries count as well, so a folder can be refused because of an entry that is
    // currently switched off.
    if (std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return PathsOverlap(e.path, path); }))
        return false;
    entries_.push_back({path, true});
    return true;
}

void NewFilesList::removeAt(std::size_t i) {
    // An index past the end is ignored here, whereas setChecked indexes without a test and relies
    // on its caller.
    if (i < entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
}

void NewFilesList::removeVanished(const std::function<bool(const std::string&)>& isDirectory) {
    // Path and check mark sit in one entry, so the remaining entries keep their marks and their
    // order.
    std::erase_if(entries_, [&](const DirectoryEntry& e) { return !isDirectory(e.path); });
}

std::string NewFilesList::lastEntry() const { return entries_.empty() ? std::string() : entries_.back().path; }

std::vector<std::string> NewFilesList::paths() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.path);
    return out;
}

std::vector<std::string> NewFilesList::checkedPaths() const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (e.checked) out.push_back(e.path);
    return out;
}

bool CoveredByExclusion(const std::string& directory, const std::vector<std::string>& excludedDirs) {
    // Exact bytes, as everywhere paths are compared: /a/B and /a/b are different folders.
    return std::any_of(excludedDirs.begin(), excludedDirs.end(),
                       [&](const std::string& excluded) { return directory.starts_with(excluded); });
}

std::vector<std::size_t> RowsToTakeOutOfSearch(const std::vector<std::string>& checkedNewFilesDirectories,
                                               const std::vector<DirectoryEntry>& directoryList,
                                               const std::vector<std::string>& excludedDirs) {
    // all_of is true for an empty range, so having nothing checked also ends in the early return.
    // A single uncovered directory is enough to go on, and then the covered ones are compared with
    // the rows too: with /n/a/ and /n/b/ checked and only /n/a/ excluded, a row overlapping /n/a/
    // is still returned.
    const bool allCovered = std::all_of(checkedNewFilesDirectories.begin(), checkedNewFilesDirectories.end(),
                                        [&](const std::string& d) { return CoveredByExclusion(d, excludedDirs); });
    std::vector<std::size_t> rows;
    if (allCovered) return rows;
    // Skipped rows still advance the index, so the results are ascending positions in
    // directoryList itself.
    for (std::size_t row = 0; row < directoryList.size(); ++row) {
        // The single-file list's entry names no folder and cannot hold a new-files directory.
        if (directoryList[row].singleFileList) continue;
        const std::string& entry = directoryList[row].path;
        if (std::any_of(checkedNewFilesDirectories.begin(), checkedNewFilesDirectories.end(),
                        [&](const std::string& d) { return PathsOverlap(d, entry); }))
            rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> CollectIncomingFiles(RunHost& host, const std::vector<std::string>& checkedDirectories,
                                              PassedOver* passedOver) {
    // One recorder serves all the directories, so what it holds at the end covers the whole walk.
    // MainWindow runs this on the work thread.
    PassedOverRecorder recorder(host);
    std::vector<std::string> out;
    for (const auto& d : checkedDirectories) CollectNewFiles(recorder, d, "*.*", true, out);
    if (passedOver) *passedOver = recorder.passedOver();
    return out;
}

}  // namespace dopplix
