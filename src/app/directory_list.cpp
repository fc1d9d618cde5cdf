// Adding, removing and showing entries of the directory list and the single-file list.
#include "app/directory_list.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/path_rules.h"
#include "engine/reference_folders.h"

namespace dopplix {

// Keeps the ordered list of search directories together with a second list of individual files,
// which stands among the directories as one pseudo entry. A file added singly goes both into
// singleFiles_ and, as a line, into the caller's ResultList, so the two have to be changed in
// step. Rows are addressed by index, and highlighted_ falls back to -1 when entries are replaced
// or removed. A search run takes its input from fillRunInput; entriesToSave gives the directories
// without the pseudo entry.
void DirectoryList::assignUnchecked(const std::vector<std::string>& directories) {
    std::vector<DirectoryEntry> entries;
    entries.reserve(directories.size());
    for (const auto& d : directories) entries.push_back({d, false});
    assignEntriesUnchecked(std::move(entries));
}

void DirectoryList::assignEntriesUnchecked(std::vector<DirectoryEntry> entries) {
    // The single-file list ends with the old entries, even where the new ones name its entry.
    singleFiles_.clear();
    singleFileMode_ = false;
    // Has to be read while entries_ still holds the old list. The loop below wipes the incoming
    // flags, so the old ones alone decide: with /a flagged before, a new list of two separate
    // folders /a and /b ends with just /a flagged.
    const std::vector<std::string> references = referenceFolders();
    for (auto& e : entries) {
        e.checked = false;
        e.enabled = true;
        e.reference = false;
    }
    entries_ = std::move(entries);
    flagReferences(references);
    highlighted_ = -1;
}

bool DirectoryList::setReference(std::size_t i, bool on) {
    if (i >= entries_.size() || entries_[i].singleFileList) return false;
    entries_[i].reference = on;
    return true;
}

void DirectoryList::flagReferences(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // Also an entry that is the same folder under another name (a link, a bind mount), as a list
    // written by dopplix-cli may name it.
    const ReferenceFolders flagged(paths);
    for (auto& e : entries_)
        if (!e.singleFileList && flagged.isOneOf(e.path)) e.reference = true;
}

std::vector<std::string> DirectoryList::referenceFolders() const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (e.reference && !e.singleFileList) out.push_back(e.path);
    return out;
}

bool DirectoryList::hasSingleFileEntry() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return e.singleFileList; });
}

std::string DirectoryList::lastEntry() const { return entries_.empty() ? std::string() : entries_.back().path; }

bool DirectoryList::overlapsAny(const std::string& path) const {
    // The single-file list's entry is no folder; its name would refuse a folder of that name.
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& e) { return !e.singleFileList && PathsOverlap(e.path, path); });
}

bool DirectoryList::addChosenDirectory(const std::string& path) {
    if (HasLineBreak(path) || overlapsAny(path)) return false;
    entries_.push_back({path, true});
    return true;
}

bool DirectoryList::removeHighlighted(ResultList& results) {
    // setHighlighted stores any row unchecked, so a negative or outdated index is possible here
    // and counts as no highlight.
    if (highlighted_ < 0 || static_cast<std::size_t>(highlighted_) >= entries_.size()) return false;
    bool resultsChanged = false;
    if (entries_[static_cast<std::size_t>(highlighted_)].singleFileList) {
        singleFiles_.clear();
        singleFileMode_ = false;
        // The results of a search stay on display; the result list is emptied only if it shows the
        // single files. This has to happen before the erase below, which removes the entry being
        // examined.
        if (results.isSingleFileList()) {
            results.clear();
            resultsChanged = true;
        }
    }
    entries_.erase(entries_.begin() + highlighted_);
    highlighted_ = -1;
    return resultsChanged;
}

void DirectoryList::removeSingleFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    const std::unordered_set<std::string> gone(paths.begin(), paths.end());
    // The pseudo entry and singleFileMode_ stay as they are even when the last file goes.
    std::erase_if(singleFiles_, [&](const std::string& f) { return gone.count(f) != 0; });
}

bool DirectoryList::showSingleFiles(ResultList& results) {
    if (highlighted_ < 0 || static_cast<std::size_t>(highlighted_) >= entries_.size()) return false;
    if (!entries_[static_cast<std::size_t>(highlighted_)].singleFileList || !results.empty()) return false;
    results.append(std::string(kSingleFileHeader));
    results.append(std::string());
    // Files deleted meanwhile leave singleFiles_ itself, not just the display.
    std::erase_if(singleFiles_, [](const std::string& f) { return !IsExistingFile(f); });
    for (const auto& f : singleFiles_) results.append(f);
    return true;
}

std::optional<std::string> DirectoryList::folderToOpen() const {
    if (highlighted_ < 0 || static_cast<std::size_t>(highlighted_) >= entries_.size()) return std::nullopt;
    const DirectoryEntry& entry = entries_[static_cast<std::size_t>(highlighted_)];
    if (entry.singleFileList || !IsExistingDirectory(entry.path)) return std::nullopt;
    return entry.path;
}

bool DirectoryList::addSingleFile(const std::string& path, ResultList& results) {
    if (HasLineBreak(path)) return false;
    std::string line;
    for (std::size_t i = 0; i < results.size(); ++i) {
        results.readLine(i, line);
        if (SamePath(line, path)) return false;
    }
    // The pseudo entry exists but its files are not on display: adding now would start a second
    // entry and drop the files kept. showSingleFiles has to bring them back first.
    if (results.empty() && hasSingleFileEntry()) return false;
    if (!IsExistingFile(path)) return false;
    // The first file starts the list, after all checks on the path, so a refused path leaves
    // nothing half set up. It makes three lines: header, blank line, path; the second file adds a
    // fourth.
    if (results.empty()) {
        results.append(std::string(kSingleFileHeader));
        results.append(std::string());
        entries_.push_back(SingleFileListEntry());
        singleFiles_.clear();
        singleFileMode_ = true;
    }
    // Refuses when the result list is filled with something else, such as the results of a search.
    if (!results.isSingleFileList()) return false;
    results.append(path);
    singleFiles_.push_back(path);
    return true;
}

bool DirectoryList::dropPaths(const std::vector<std::string>& paths, ResultList& results) {
    bool resultsChanged = false;
    for (const auto& raw : paths) {
        const std::string path = WithoutTrailingSlash(raw);
        if (HasLineBreak(path)) continue;
        if (!overlapsAny(path) && IsExistingDirectory(path)) entries_.push_back({path, true});
        // The |= evaluates its right side even when the flag is already true, so no path is
        // skipped after the first success.
        resultsChanged |= addSingleFile(path, results);
    }
    return resultsChanged;
}

std::vector<std::string> DirectoryList::entriesToSave() const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (!e.singleFileList) out.push_back(e.path);
    return out;
}

void DirectoryList::fillRunInput(SearchRunInput& input) const {
    input.directories = entries_;
    input.referenceFolders = referenceFolders();
    input.singleFileMode = singleFileMode_;
    input.singleFiles = singleFiles_;
}

int DirListScrollWidth(const std::vector<DirectoryEntry>& entries,
                       const std::function<int(const std::string&)>& textWidth) {
    int widest = 0;
    // With texts measuring 120 and 300 pixels the result is 320; an empty list gives 20.
    for (const auto& e : entries) widest = std::max(widest, textWidth(e.path + "x"));
    return widest + 20;
}

// "/a//" becomes "/a", while "/" and an empty path come back unchanged.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace dopplix
