// The rules of the comparison and filter dialogs that need no window: suffix acceptance, list
// order, the "Ok" checks and what "Ok" writes into the settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/search_settings.h"

namespace dopplix {

// One entry of a check list, as the dialog shows it.
struct CheckedEntry {
    std::string text;
    bool checked = false;
};

// The warnings of the two dialogs' "Ok" (line breaks as "\n").
extern const char* const kNoCriterionWarning;
extern const char* const kBinaryAndChecksumWarning;
extern const char* const kIncludeAndExcludeWarning;
extern const char* const kDirectoryOverlapWarning;

// Whether `lowered` (the edit's text already in lower case, UTF-8) may join a suffix list that
// holds `existing`: "*." followed by two to seven characters, the first of them not "*", and not
// yet in the list.
bool IsAcceptableSuffix(std::string_view lowered, const std::vector<std::string>& existing);

// The check lists' order: alphabetical with ASCII letter case ignored; equal folds by bytes.
bool ListOrderLess(std::string_view a, std::string_view b);

// Where `text` goes into a list already in ListOrderLess order (after equal entries).
std::size_t SortedInsertPosition(const std::vector<std::string>& entries, std::string_view text);

// Whether `path` overlaps any entry (the overlap rule of the directory lists).
bool OverlapsAnyEntry(std::string_view path, const std::vector<std::string>& entries);

// The comparison dialog's "Ok": the warning that keeps it open, or nothing when it may close.
std::optional<std::string> CriteriaRefusal(const SearchSettings& settings);

// The filter dialog's "Ok": the warning when an include and an exclude suffix are both checked.
std::optional<std::string> FilterListsRefusal(const std::vector<CheckedEntry>& include,
                                              const std::vector<CheckedEntry>& exclude);

// Rebuilds the settings' suffix and directory lists from the dialog's lists, in their order.
void ApplyFilterLists(const std::vector<CheckedEntry>& include, const std::vector<CheckedEntry>& exclude,
                      const std::vector<CheckedEntry>& dirs, SearchSettings& settings);

}  // namespace dopplix
