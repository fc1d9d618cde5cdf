// Suffix acceptance, list order and the "Ok" checks of the comparison and filter dialogs.
#include "app/filter_rules.h"

#include <algorithm>

#include "engine/path_rules.h"

namespace dopplix {

// Decides which suffixes a list takes, where an entry goes and whether "Ok" may go through. The
// functions keep no state and work on the lists or settings handed in. A refusal comes back as the
// warning text, and nullopt means go ahead. ApplyFilterLists checks nothing itself, so
// FilterListsRefusal has to be asked before it.
const char* const kNoCriterionWarning = "Fehler: Es muss mindestens eine Vergleichsform gewählt werden";
const char* const kBinaryAndChecksumWarning = "Fehler: Binär und CRC dürfen nicht gleichzeitig aktiviert sein";
const char* const kIncludeAndExcludeWarning =
    "Fehler: Include-Filter und Exclude-Filter\ndürfen nicht parallel verwendet werden.";
const char* const kDirectoryOverlapWarning =
    "Verzeichnis kann nicht hinzugefügt werden\nEs ist schon in der Liste enthalten.";

namespace {

// Characters, not bytes: "*.äöü" is five characters like "*.abc".
std::size_t CharacterCount(std::string_view utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx; leaving them out counts one byte per
    // character, so "ä" with its two bytes counts once.
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Works on unsigned values so that UTF-8 bytes from 0x80 up sort after all ASCII, whether or not
// char is signed; "ä" thus comes after "z".
unsigned char FoldAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

std::vector<std::string> CheckedTexts(const std::vector<CheckedEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        if (e.checked) out.push_back(e.text);
    return out;
}

std::vector<std::string> AllTexts(const std::vector<CheckedEntry>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.text);
    return out;
}

bool AnyChecked(const std::vector<CheckedEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const CheckedEntry& e) { return e.checked; });
}

}  // namespace

bool IsAcceptableSuffix(std::string_view lowered, const std::vector<std::string>& existing) {
    // The size test comes first because the three index accesses rely on it.
    if (lowered.size() < 3 || lowered[0] != '*' || lowered[1] != '.' || lowered[2] == '*') return false;
    const std::size_t length = CharacterCount(lowered);
    // The count includes "*.", so 4 to 9 characters pass: "*.c" has 3 and is refused, "*.jpeg" has
    // 6 and is accepted.
    if (length <= 3 || length >= 10) return false;
    // Compares exact bytes, so duplicates are found only if the existing entries are in lower case
    // too.
    return std::find(existing.begin(), existing.end(), lowered) == existing.end();
}

bool ListOrderLess(std::string_view a, std::string_view b) {
    const bool folded = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                     [](char x, char y) { return FoldAscii(x) < FoldAscii(y); });
    if (folded) return true;
    // Neither text being less in folded form means they are equal apart from case. The byte
    // comparison then gives "A" before "a", which keeps the order strict for the binary search.
    const bool foldedReverse = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) { return FoldAscii(x) < FoldAscii(y); });
    if (foldedReverse) return false;
    return a < b;
}

std::size_t SortedInsertPosition(const std::vector<std::string>& entries, std::string_view text) {
    // Finds the first entry greater than the text: "*.gif" goes to index 1 in {"*.bmp", "*.jpg"}.
    // An empty list gives 0, and an unsorted one breaks the search.
    const auto it = std::upper_bound(entries.begin(), entries.end(), text,
                                     [](std::string_view t, const std::string& e) { return ListOrderLess(t, e); });
    return static_cast<std::size_t>(it - entries.begin());
}

bool OverlapsAnyEntry(std::string_view path, const std::vector<std::string>& entries) {
    return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return PathsOverlap(path, e); });
}

std::optional<std::string> CriteriaRefusal(const SearchSettings& s) {
    if (!s.compareName && !s.compareSize && !s.compareBinary && !s.compareChecksum) return kNoCriterionWarning;
    if (s.compareBinary && s.compareChecksum) return kBinaryAndChecksumWarning;
    return std::nullopt;
}

std::optional<std::string> FilterListsRefusal(const std::vector<CheckedEntry>& include,
                                              const std::vector<CheckedEntry>& exclude) {
    // Unchecked entries don't count, so both lists may be filled as long as one has no check mark.
    if (AnyChecked(include) && AnyChecked(exclude)) return kIncludeAndExcludeWarning;
    return std::nullopt;
}

void ApplyFilterLists(const std::vector<CheckedEntry>& include, const std::vector<CheckedEntry>& exclude,
                      const std::vector<CheckedEntry>& dirs, SearchSettings& settings) {
    // With "*.jpg" checked and "*.png" unchecked, includeSuffixes gets the first alone, while
    // includeSuffixEntries gets both and so remembers the unchecked one.
    settings.includeSuffixes = CheckedTexts(include);
    settings.includeSuffixEntries = AllTexts(include);
    settings.excludeSuffixes = CheckedTexts(exclude);
    settings.excludedDirs = CheckedTexts(dirs);
    settings.excludedDirEntries = AllTexts(dirs);
}

}  // namespace dopplix
