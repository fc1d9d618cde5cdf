// Keys and rules of the three result list filters; every step is one pass over the lines.
#include "results/list_filters.h"

#include <algorithm>

#include "engine/result_list.h"

namespace dopplix {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

// The result is a view into the line and lives no longer than it. A line ending in "/" gives an
// empty name.
std::string_view FileNamePart(std::string_view line) {
    const auto slash = line.rfind('/');
    return slash == std::string_view::npos ? line : line.substr(slash + 1);
}

// Suffixes this long are names rather than types, and would only crowd the list.
constexpr std::size_t kLongestListedSuffix = 7;

}  // namespace

std::string SuffixKey(std::string_view line) {
    const std::string_view name = FileNamePart(line);
    // The dot is sought in the name only, so "/a.b/readme" has no suffix. ".profile" counts as
    // suffix from its first character on.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return LowerAscii(name.substr(dot));
}

std::string FileNameKey(std::string_view line) { return LowerAscii(FileNamePart(line)); }

std::string FolderKey(std::string_view line) {
    const auto slash = line.rfind('/');
    if (slash == std::string_view::npos) return {};
    // Cutting "/a.txt" at position 0 would give an empty key, which means "no folder" and is left
    // out of the value list.
    if (slash == 0) return "/";
    return std::string(line.substr(0, slash));
}

std::string FilterKey(FilterKind kind, std::string_view line) {
    switch (kind) {
        case FilterKind::Suffix: return SuffixKey(line);
        case FilterKind::FileName: return FileNameKey(line);
        case FilterKind::Folder: return FolderKey(line);
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

// An empty suffix is abnormal too, so with this test on, files without a dot are removed as well.
bool IsAbnormalSuffix(std::string_view suffix) {
    // Blanks as the trimming of the class library sees them: every control character and space.
    std::size_t first = 0, last = suffix.size();
    while (first < last && static_cast<unsigned char>(suffix[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(suffix[last - 1]) <= ' ') --last;
    // ".txt" followed by two blanks has 6 bytes; last drops to 4, so the length is 4 and the
    // suffix is normal. ".jpeg" has 5 and is abnormal. With nothing but blanks, first meets last
    // and the length is 0.
    const std::size_t length = last - first;
    return length == 0 || length > 4;
}

namespace {

// `keyText(i)` is a text that gives line i's key: the whole line, or (from a ResultList) the
// part of it the key is taken from, which is all a key looks at.
template <typename KeyText>
std::vector<std::string> FilterValuesOf(FilterKind kind, std::size_t count, bool searchResult, KeyText keyText) {
    std::vector<std::string> values;
    if (!searchResult) return values;
    std::unordered_set<std::string> seen;
    seen.reserve(count);
    for (std::size_t i = 1; i < count; ++i) {
        std::string key = FilterKey(kind, keyText(i));
        if (key.empty()) continue;
        // The size counts the dot: ".sqlite" with 7 is listed, ".torrent" with 8 is not.
        if (kind == FilterKind::Suffix && key.size() > kLongestListedSuffix) continue;
        // The set takes a copy, so the key is still whole when it is moved into the values. The
        // vector keeps the order first met, which the set does not.
        if (seen.insert(key).second) values.push_back(std::move(key));
    }
    return values;
}

template <typename Blank, typename KeyText>
std::vector<char> FilterRemovalsOf(FilterKind kind, std::size_t count, Blank blank, KeyText keyText,
                                   const std::unordered_set<std::string>& unchecked, bool removeAbnormal) {
    std::vector<char> remove(count, 0);
    const bool abnormalTest = kind == FilterKind::Suffix && removeAbnormal;
    // With nothing to match, the zero flags are returned without reading a line.
    if (unchecked.empty() && !abnormalTest) return remove;
    for (std::size_t i = 1; i < count; ++i) {
        // Blank lines must be passed over before the test: their suffix key is empty, which the
        // abnormal test would flag.
        if (blank(i)) continue;
        const std::string key = FilterKey(kind, keyText(i));
        // Keys compare exactly, so the unchecked values must have the form FilterKey gives,
        // lowered for suffixes and file names.
        remove[i] = unchecked.count(key) > 0 || (abnormalTest && IsAbnormalSuffix(key));
    }
    return remove;
}

// A folder key is cut at the line's last "/", which ends the list's folder part, so it is the
// same for every line of one folder of the list and is taken once per folder. The other keys
// look only at what follows, the name part.
std::vector<std::string> FolderValues(const ResultList& list) {
    std::vector<std::string> values;
    // One flag per folder index, so later lines of the same folder cost a lookup and no string.
    std::vector<char> met(list.folderCount(), 0);
    std::unordered_set<std::string> seen;
    for (std::size_t i = 1; i < list.size(); ++i) {
        const std::uint32_t folder = list.lineFolderIndex(i);
        if (met[folder]) continue;
        met[folder] = 1;
        std::string key = FolderKey(list.folderText(folder));
        // The set is still needed beside the flags: two folder indexes whose texts give the same
        // key are listed once.
        if (!key.empty() && seen.insert(key).second) values.push_back(std::move(key));
    }
    return values;
}

// Decides once per folder and reuses the verdict for its other lines, giving the same flags as the
// general version gives for folder keys.
std::vector<char> FolderRemovals(const ResultList& list, const std::unordered_set<std::string>& unchecked) {
    std::vector<char> remove(list.size(), 0);
    if (unchecked.empty()) return remove;
    enum : char { kUnknown, kKeep, kRemove };
    std::vector<char> verdict(list.folderCount(), kUnknown);
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list.lineEmpty(i)) continue;
        // A reference, so the verdict found at a folder's first non-blank line is stored for the
        // lines that follow.
        char& v = verdict[list.lineFolderIndex(i)];
        if (v == kUnknown) v = unchecked.count(FolderKey(list.lineFolder(i))) ? kRemove : kKeep;
        remove[i] = v == kRemove;
    }
    return remove;
}

}  // namespace

std::vector<std::string> FilterValues(FilterKind kind, const std::vector<std::string>& lines) {
    // The check for an empty vector must come first, as it guards lines[0].
    return FilterValuesOf(kind, lines.size(), !lines.empty() && lines[0] == kSearchResultHeader,
                          [&](std::size_t i) { return std::string_view(lines[i]); });
}

std::vector<std::string> FilterValues(FilterKind kind, const ResultList& list) {
    if (kind == FilterKind::Folder) return list.isSearchResult() ? FolderValues(list) : std::vector<std::string>{};
    // The name part is enough here, since suffix and file name keys ignore all up to the last "/".
    return FilterValuesOf(kind, list.size(), list.isSearchResult(), [&](std::size_t i) { return list.lineName(i); });
}

std::vector<char> FilterRemovals(FilterKind kind, const std::vector<std::string>& lines,
                                 const std::unordered_set<std::string>& unchecked, bool removeAbnormal) {
    return FilterRemovalsOf(
        kind, lines.size(), [&](std::size_t i) { return lines[i].empty(); },
        [&](std::size_t i) { return std::string_view(lines[i]); }, unchecked, removeAbnormal);
}

std::vector<char> FilterRemovals(FilterKind kind, const ResultList& list,
                                 const std::unordered_set<std::string>& unchecked, bool removeAbnormal) {
    // removeAbnormal is not passed on because it only concerns suffixes.
    if (kind == FilterKind::Folder) return FolderRemovals(list, unchecked);
    return FilterRemovalsOf(
        kind, list.size(), [&](std::size_t i) { return list.lineEmpty(i); },
        [&](std::size_t i) { return list.lineName(i); }, unchecked, removeAbnormal);
}

void SortFilterValues(std::vector<std::string>& values) {
    std::sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            // Compared as unsigned, bytes from 128 up (UTF-8 letters beyond ASCII) sort after the
            // ASCII ones even where char is signed.
            const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
            const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
            if (x != y) return x < y;
        }
        // Equal up to the shorter length: "/ab" comes before "/abc". At equal length the bytes
        // decide, so "/A" comes before "/a".
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
}

std::string ParentFolder(std::string_view folder) {
    std::string result(folder);
    if (result.size() > 1 && result.back() == '/') result.pop_back();
    const auto slash = result.rfind('/');
    if (slash == std::string::npos || result == "/") return result;
    // "/home/user/" has lost its end slash by now and is cut to "/home". For "/home" the slash is
    // at 0, and erasing from 1 leaves the root.
    result.erase(slash == 0 ? 1 : slash);
    return result;
}

std::vector<char> ChecksByPrefix(const std::vector<std::string>& values, std::string_view prefix, bool matching) {
    std::vector<char> checks(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // substr stops at the end of a shorter value, which then simply differs from the prefix.
        // An empty prefix matches every value.
        const bool begins = std::string_view(values[i]).substr(0, prefix.size()) == prefix;
        checks[i] = begins ? matching : !matching;
    }
    return checks;
}

}  // namespace dopplix
