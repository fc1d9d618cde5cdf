// What the result list's keys and the word search do to the list and its marks.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result_list.h"
#include "results/mark_bookkeeping.h"

namespace dopplix {

// Ctrl+A: clears the registered marks, then marks and registers every non-blank line from
// line 2 on. A list of one line or none is left alone.
void MarkAll(ResultList& list, MarkBookkeeping& marks);

// Delete: forgets every registration without unmarking, and returns the refresh pass's test
// ("the line was marked", as the marks stood before the pass).
std::function<bool(std::size_t)> PrepareMarkedLineRemoval(const ResultList& list, MarkBookkeeping& marks);
// The whole of Delete on a search result without the window: the refresh pass over the marked
// lines, and a list left with 2 lines or fewer emptied.
void RemoveMarkedLines(ResultList& list, MarkBookkeeping& marks);
// The same for a list that keeps no bookkeeping (the recovery window's).
void RemoveMarkedLines(ResultList& list);

// Delete on the single-file list: removes every marked line and returns their texts, which
// leave the single-file list too. Nothing happens unless line 0 is the single-file header.
std::vector<std::string> RemoveMarkedSingleFileLines(ResultList& list);

// F3: from the first blank line at or below `top`, the first marked line of the first block
// whose entries are all marked; nothing when there is none.
std::optional<std::size_t> FindFullyMarkedBlock(const ResultList& list, std::size_t top);

// The folder of a line: everything up to and including its last "/" (empty without one).
std::string_view FolderOf(std::string_view line);

// Ctrl+M / Ctrl+D: marks (or unmarks) every line that starts with the focused line's folder,
// subfolders included, without registering. Paths compare as exact bytes. Returns false, and
// changes nothing, when the focused line has no folder or the folder does not exist.
bool MarkFolderEntries(ResultList& list, std::size_t focused);
bool UnmarkFolderEntries(ResultList& list, std::size_t focused);

// The word search's test: the word occurs in the line with the letters a to z folded on both
// sides; every other byte (umlauts included) compares as it is.
class WordMatcher {
public:
    explicit WordMatcher(std::string_view word);
    bool matches(std::string_view line) const;

private:
    std::string word_;  // upper-cased
};

}  // namespace dopplix
