// The directory list (directories a search looks into, each with a check mark) and the
// single-file list that stands in it as a pseudo entry.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/result_list.h"
#include "engine/search_run.h"

namespace dopplix {

class DirectoryList {
public:
    const std::vector<DirectoryEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    void setChecked(std::size_t i, bool checked) { entries_[i].checked = checked; }
    // The new-files check's hold on entries that overlap its directories.
    void takeOutOfSearch(std::size_t i) {
        entries_[i].checked = false;
        entries_[i].enabled = false;
    }
    void enableAll() {
        for (auto& e : entries_) e.enabled = true;
    }

    // The highlighted entry, -1 for none.
    int highlighted() const { return highlighted_; }
    void setHighlighted(int row) { highlighted_ = row; }

    bool singleFileMode() const { return singleFileMode_; }
    const std::vector<std::string>& singleFiles() const { return singleFiles_; }

    // Replaces the list by directories, all unchecked (as the settings file gives them); the
    // single-file list ends. An entry keeps the reference flag its path had before, so that an
    // import or a task run never takes the protection off a folder the user gave it.
    void assignUnchecked(const std::vector<std::string>& directories);
    // The same for entries that may include the single-file list's entry (a task, a saved setup):
    // it stays that entry, without files.
    void assignEntriesUnchecked(std::vector<DirectoryEntry> entries);

    // Reference folders. The single-file list's entry is none; false when the entry cannot be one.
    bool setReference(std::size_t i, bool on);
    // Flags every directory entry whose path is one of `paths` (the others keep theirs).
    void flagReferences(const std::vector<std::string>& paths);
    // The flagged entries' paths, in list order.
    std::vector<std::string> referenceFolders() const;

    bool hasSingleFileEntry() const;
    // The folder picker's initial folder: the last entry, or nothing for an empty list.
    std::string lastEntry() const;
    bool overlapsAny(const std::string& path) const;

    // A folder chosen in the picker: appended and checked unless it overlaps an entry or holds a
    // line break (false: the caller shows the warning).
    bool addChosenDirectory(const std::string& path);
    // Removes the highlighted entry; removing the single-file list's entry discards that list and
    // empties a result list that shows it. True when the result list changed.
    bool removeHighlighted(ResultList& results);
    // A click on the single-file list's entry while the result list is empty shows the single-file
    // list again, without the files deleted meanwhile. True when the result list changed.
    bool showSingleFiles(ResultList& results);
    // The directory a double click opens, if the highlighted entry is one.
    std::optional<std::string> folderToOpen() const;

    // One file for the comparison; refusals are silent (a path with a line break is refused too,
    // the caller says why). True when it was added.
    bool addSingleFile(const std::string& path, ResultList& results);
    // Removes every single file equal (exact bytes) to one of `paths`.
    void removeSingleFiles(const std::vector<std::string>& paths);
    // Dropped paths in the order delivered: new directories are listed, files go through
    // addSingleFile, paths with a line break are passed over. True when the result list changed.
    bool dropPaths(const std::vector<std::string>& paths, ResultList& results);

    // The entries the settings file keeps: every directory, never the single-file list's entry.
    std::vector<std::string> entriesToSave() const;
    // The directory and single-file part of a search run's input.
    void fillRunInput(SearchRunInput& input) const;

private:
    std::vector<DirectoryEntry> entries_;
    int highlighted_ = -1;
    bool singleFileMode_ = false;
    std::vector<std::string> singleFiles_;
};

// The pixel width of the widest entry with an "x" appended, plus 20: the horizontal scroll
// range. `textWidth` measures a text in the list's font.
int DirListScrollWidth(const std::vector<DirectoryEntry>& entries,
                       const std::function<int(const std::string&)>& textWidth);

// A folder path as the list keeps it: no trailing "/" except for the root.
std::string WithoutTrailingSlash(std::string path);

}  // namespace dopplix
