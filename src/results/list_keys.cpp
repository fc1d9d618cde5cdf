// Ctrl+A, Delete, F3, Ctrl+M / Ctrl+D and the word search's matching, each in one pass.
#include "results/list_keys.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "results/refresh_pass.h"

namespace dopplix {

namespace {

// Carries out the list's marking, deleting and searching commands on a ResultList. Marks live in
// the list, registrations in MarkBookkeeping, and the two change separately: MarkAll sets both,
// folder marking sets marks only, and deleting drops registrations before lines move. Deleting
// from a search result takes a snapshot of the marks and hands it to RefreshPass as a test.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A path that is missing or cannot be queried gives false; a symbolic link to a directory counts
// as one.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SetFolderMarks(ResultList& list, std::size_t focused, bool on) {
    if (focused >= list.size()) return false;
    // The folder keeps its last "/", so "/a/b/" does not match "/a/bc/x".
    const std::string folder(FolderOf(list.line(focused)));
    // An empty folder would be a prefix of every line, so it must be turned away before the loop.
    if (folder.empty() || !IsDirectory(folder)) return false;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list.lineStartsWith(i, folder)) list.setMarked(i, on);
    return true;
}

}  // namespace

void MarkAll(ResultList& list, MarkBookkeeping& marks) {
    if (list.size() <= 1) return;
    // Clearing first gives a fresh registration order from the top down. Marks set without
    // registration stay and are registered below.
    marks.clearRegisteredMarks(list);
    for (std::size_t i = 2; i < list.size(); ++i) {
        if (list.lineEmpty(i) || marks.isRegistered(i)) continue;
        list.setMarked(i, true);
        marks.registerMark(i);
    }
}

std::function<bool(std::size_t)> PrepareMarkedLineRemoval(const ResultList& list, MarkBookkeeping& marks) {
    // Registrations hold line numbers, which go stale once the pass removes lines.
    marks.forgetRegistrations();
    // A snapshot, so the test does not depend on how the pass moves lines and marks.
    std::vector<char> wasMarked(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) wasMarked[i] = list.marked(i) ? 1 : 0;
    // The test owns its snapshot and so outlives this function. It expects line numbers from
    // before the pass.
    return [wasMarked = std::move(wasMarked)](std::size_t i) { return i < wasMarked.size() && wasMarked[i] != 0; };
}

void RemoveMarkedLines(ResultList& list, MarkBookkeeping& marks) {
    marks.forgetRegistrations();
    RemoveMarkedLines(list);
}

void RemoveMarkedLines(ResultList& list) {
    std::vector<char> wasMarked(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) wasMarked[i] = list.marked(i) ? 1 : 0;
    RefreshPass(list, [&wasMarked](std::size_t i) { return i < wasMarked.size() && wasMarked[i] != 0; });
    if (list.size() <= 2) list.clear();
}

std::vector<std::string> RemoveMarkedSingleFileLines(ResultList& list) {
    std::vector<std::string> removed;
    if (!list.isSingleFileList()) return removed;
    std::vector<char> keep(list.size(), 1);
    for (std::size_t i = list.size(); i-- > 0;) {
        if (!list.marked(i)) continue;
        keep[i] = 0;
        removed.push_back(list.line(i));
    }
    if (!removed.empty()) list.compact(keep);
    return removed;
}

std::optional<std::size_t> FindFullyMarkedBlock(const ResultList& list, std::size_t top) {
    const std::size_t count = list.size();
    std::size_t s = top;
    // A block cut off at the top of the view is skipped: the scan starts at a blank line.
    while (s + 2 < count && !list.lineEmpty(s)) ++s;
    bool unmarkedSeen = false, markedSeen = false;
    std::size_t first = 0;
    for (std::size_t i = s; i < count; ++i) {
        const bool blank = list.lineEmpty(i);
        if (!blank) {
            if (!list.marked(i)) unmarkedSeen = true;
            else if (!markedSeen) first = i, markedSeen = true;
        }
        if (blank || i + 1 == count) {
            if (markedSeen && !unmarkedSeen) return first;
            unmarkedSeen = markedSeen = false;
        }
    }
    return std::nullopt;
}

std::string_view FolderOf(std::string_view line) {
    const auto slash = line.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : line.substr(0, slash + 1);
}

// Since nothing is registered, clearRegisteredMarks does not undo these marks.
bool MarkFolderEntries(ResultList& list, std::size_t focused) { return SetFolderMarks(list, focused, true); }
bool UnmarkFolderEntries(ResultList& list, std::size_t focused) { return SetFolderMarks(list, focused, false); }

WordMatcher::WordMatcher(std::string_view word) : word_(word) {
    std::transform(word_.begin(), word_.end(), word_.begin(), UpperAscii);
}

bool WordMatcher::matches(std::string_view line) const {
    // The predicate folds only its first argument, the line's character, as word_ is already
    // upper-cased. An empty word matches every line but an empty one.
    return std::search(line.begin(), line.end(), word_.begin(), word_.end(),
                       [](char a, char b) { return UpperAscii(a) == b; }) != line.end();
}

}  // namespace dopplix
