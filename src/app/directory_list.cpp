// Adding, removing and showing entries of the directory list and the single-file list.
#include "app/directory_list.h"

#include <algorithm>
#include <unordered_set>

#include "engine/path_rules.h"
#include "engine/reference_folders.h"

namespace dopplix {

void DirectoryList::assignUnchecked(const std::vector<std::string>& directories) {
    // The "DXTempFolder" entry goes with the old entries, and the single-file list with it.
    singleFiles_.clear();
    singleFileMode_ = false;
    const std::vector<std::string> references = referenceFolders();
    entries_.clear();
    for (const auto& d : directories) entries_.push_back({d, false});
    flagReferences(references);
    highlighted_ = -1;
}

bool DirectoryList::setReference(std::size_t i, bool on) {
    if (i >= entries_.size() || entries_[i].path == kSingleFileFolder) return false;
    entries_[i].reference = on;
    return true;
}

void DirectoryList::flagReferences(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // Also an entry that is the same folder under another name (a link, a bind mount), as a list
    // written by dopplix-cli may name it.
    const ReferenceFolders flagged(paths);
    for (auto& e : entries_)
        if (e.path != kSingleFileFolder && flagged.isOneOf(e.path)) e.reference = true;
}

std::vector<std::string> DirectoryList::referenceFolders() const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (e.reference && e.path != kSingleFileFolder) out.push_back(e.path);
    return out;
}

bool DirectoryList::hasSingleFileEntry() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return e.path == kSingleFileFolder; });
}

std::string DirectoryList::lastEntry() const { return entries_.empty() ? std::string() : entries_.back().path; }

bool DirectoryList::overlapsAny(const std::string& path) const {
    // "DXTempFolder" is no path; comparing against it would refuse a folder of that name.
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) {
        return e.path != kSingleFileFolder && PathsOverlap(e.path, path);
    });
}

bool DirectoryList::addChosenDirectory(const std::string& path) {
    if (HasLineBreak(path) || overlapsAny(path)) return false;
    entries_.push_back({path, true});
    return true;
}

bool DirectoryList::removeHighlighted(ResultList& results) {
    if (highlighted_ < 0 || static_cast<std::size_t>(highlighted_) >= entries_.size()) return false;
    bool resultsChanged = false;
    if (entries_[static_cast<std::size_t>(highlighted_)].path == kSingleFileFolder) {
        singleFiles_.clear();
        singleFileMode_ = false;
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
    std::erase_if(singleFiles_, [&](const std::string& f) { return gone.count(f) != 0; });
}

bool DirectoryList::showSingleFiles(ResultList& results) {
    if (highlighted_ < 0 || static_cast<std::size_t>(highlighted_) >= entries_.size()) return false;
    if (entries_[static_cast<std::size_t>(highlighted_)].path != kSingleFileFolder || !results.empty()) return false;
    results.append(std::string(kSingleFileHeader));
    results.append(std::string());
    std::erase_if(singleFiles_, [](const std::string& f) { return !IsExistingFile(f); });
    for (const auto& f : singleFiles_) results.append(f);
    return true;
}

std::optional<std::string> DirectoryList::folderToOpen() const {
    if (highlighted_ < 0 || static_cast<std::size_t>(highlighted_) >= entries_.size()) return std::nullopt;
    const std::string& path = entries_[static_cast<std::size_t>(highlighted_)].path;
    if (path == kSingleFileFolder || !IsExistingDirectory(path)) return std::nullopt;
    return path;
}

bool DirectoryList::addSingleFile(const std::string& path, ResultList& results) {
    if (HasLineBreak(path)) return false;
    std::string line;
    for (std::size_t i = 0; i < results.size(); ++i) {
        results.readLine(i, line);
        if (SamePath(line, path)) return false;
    }
    if (results.empty() && hasSingleFileEntry()) return false;
    if (!IsExistingFile(path)) return false;
    if (results.empty()) {
        results.append(std::string(kSingleFileHeader));
        results.append(std::string());
        entries_.push_back({std::string(kSingleFileFolder), true});
        singleFiles_.clear();
        singleFileMode_ = true;
    }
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
        resultsChanged |= addSingleFile(path, results);
    }
    return resultsChanged;
}

std::vector<std::string> DirectoryList::entriesToSave() const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (e.path != kSingleFileFolder) out.push_back(e.path);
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
    for (const auto& e : entries) widest = std::max(widest, textWidth(e.path + "x"));
    return widest + 20;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace dopplix
