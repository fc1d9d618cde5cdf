// The new-files check: the list of new-files directories, the rule that takes overlapping
// directories out of the main search, and the collection of the new files at Start.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/run_host.h"
#include "engine/search_run.h"

namespace dopplix {

extern const char* const kNoNewFilesError;

// The new-files directories with their check marks, in list order.
class NewFilesList {
public:
    const std::vector<DirectoryEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    void setChecked(std::size_t i, bool checked) { entries_[i].checked = checked; }

    // Replaces the list; entries are taken as they are, checked as `checked` says (unchecked
    // where it says nothing).
    void assign(const std::vector<std::string>& directories, const std::vector<bool>& checked = {});
    // A folder chosen in the picker: appended and checked unless it overlaps an entry or holds
    // a line break (false: the caller says why).
    bool addChosenDirectory(const std::string& path);
    void removeAt(std::size_t i);
    // Drops every entry that is no longer an existing directory.
    void removeVanished(const std::function<bool(const std::string&)>& isDirectory);

    // The folder picker's initial folder: the last entry, or nothing for an empty list.
    std::string lastEntry() const;
    std::vector<std::string> paths() const;
    std::vector<std::string> checkedPaths() const;

private:
    std::vector<DirectoryEntry> entries_;
};

// Whether an active exclusion keeps the scanner out of `directory`: some excluded directory's
// text is a prefix of its text.
bool CoveredByExclusion(const std::string& directory, const std::vector<std::string>& excludedDirs);

// Closing the window with the check on: the rows of the main directory list that overlap a
// checked new-files directory, to be unchecked and disabled so that the searched collection does
// not take in the new files as its own. None when every checked new-files directory is covered
// by an exclusion (the scanner skips them then) or none is checked.
std::vector<std::size_t> RowsToTakeOutOfSearch(const std::vector<std::string>& checkedNewFilesDirectories,
                                               const std::vector<DirectoryEntry>& directoryList,
                                               const std::vector<std::string>& excludedDirs);

// The Start step: every entry below the checked directories, in list order, sub-directories
// included. What the walk passed over is named to `host` and, when asked, kept in `passedOver`
// for the run to report with its own.
std::vector<std::string> CollectIncomingFiles(RunHost& host, const std::vector<std::string>& checkedDirectories,
                                              PassedOver* passedOver = nullptr);

// The main window as the new-files window sees it.
class NewFilesHost {
public:
    virtual ~NewFilesHost() = default;
    // The new-files directories with their check marks, which the window shows and changes.
    virtual NewFilesList& newFilesList() = 0;
    // "Neue Dateien vergleichen".
    virtual bool newFilesMode() const = 0;
    virtual void setNewFilesMode(bool on) = 0;
    // A check mark changed: what the last Start collected belongs to the old choice.
    virtual void newFilesChecksChanged() = 0;
    // The window closes: with the check on, the searched directories that overlap the new ones
    // leave the search.
    virtual void newFilesWindowClosed() = 0;
};

}  // namespace dopplix
