// Keys and rules of the three result list filters (by suffix, by file name, by folder).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace dopplix {

class ResultList;

enum class FilterKind { Suffix, FileName, Folder };

// From the last "." of the file name on, dot included, A-Z lowered; empty without a dot.
std::string SuffixKey(std::string_view line);
// The part after the last "/", A-Z lowered.
std::string FileNameKey(std::string_view line);
// The part before the last "/", case kept. A file directly in the root gives "/" (the root
// keeps its slash); a line without any "/" gives an empty key.
std::string FolderKey(std::string_view line);
std::string FilterKey(FilterKind kind, std::string_view line);

// A suffix that, trimmed of blanks, is empty or longer than 4 characters (dot included).
bool IsAbnormalSuffix(std::string_view suffix);

// The distinct non-empty keys of lines 1.., in the order first met; suffixes of 8 characters
// or more are left out. Empty unless line 0 is the search result header.
std::vector<std::string> FilterValues(FilterKind kind, const std::vector<std::string>& lines);
std::vector<std::string> FilterValues(FilterKind kind, const ResultList& list);

// The value list's order: ASCII letters folded, ties broken by the exact bytes so that two
// folders differing only in case always stand in the same order.
void SortFilterValues(std::vector<std::string>& values);

// Which lines the filter removes: lines 1.. that are not blank and whose key is one of
// `unchecked`, or (suffix filter with `removeAbnormal`) whose suffix is abnormal.
std::vector<char> FilterRemovals(FilterKind kind, const std::vector<std::string>& lines,
                                 const std::unordered_set<std::string>& unchecked, bool removeAbnormal);
std::vector<char> FilterRemovals(FilterKind kind, const ResultList& list,
                                 const std::unordered_set<std::string>& unchecked, bool removeAbnormal);

// The parent of a selected folder: one trailing "/" goes (not the root's own), then the text
// is cut at its last "/". A folder directly below the root ("/home") gives the root "/", as
// a top folder on a drive gives the drive; the root and texts without "/" stay as they are.
std::string ParentFolder(std::string_view folder);

// "Only this folder" marking: entries that begin with `prefix` (exact bytes) get the check
// state `matching`, all others the opposite.
std::vector<char> ChecksByPrefix(const std::vector<std::string>& values, std::string_view prefix, bool matching);

}  // namespace dopplix
