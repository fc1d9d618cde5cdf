// What a search run compares and which files it looks at, and the rule that picks the comparator.
#pragma once

#include <string>
#include <vector>

namespace dopplix {

struct SearchSettings {
    bool compareName = false;
    bool compareSize = false;
    bool compareBinary = true;
    bool compareChecksum = false;

    bool eraseEmptyFolders = false;
    bool recursive = true;
    bool ignoreType = false;
    bool similarNames = false;
    bool skipListedEntries = false;
    // Take what earlier content comparisons learnt of unchanged files (ComparisonMemo).
    bool reuseComparisons = false;
    // Several names of one file (hard links) count as one file, listed under one of its names.
    bool hardLinksAsOneFile = false;

    std::vector<std::string> includeSuffixEntries;
    std::vector<std::string> includeSuffixes;
    std::vector<std::string> excludeSuffixes;
    std::vector<std::string> excludedDirEntries;
    std::vector<std::string> excludedDirs;

    // Restores the four criteria to their defaults (only content comparison on).
    void resetCriteria();
};

enum class ComparatorKind {
    None,
    Mp3Audio,
    Checksum,         // Code1
    NameChecksum,     // Code2
    NameSize,         // Code3
    Size,             // Code4
    Name,             // Code5
    Content,          // Code6
    NameContent,      // Code7
};

ComparatorKind SelectComparator(const SearchSettings& settings, bool mp3AudioOnly);

// The digit in "Fehler beim Vergleich (CodeN)"; 0 for None and Mp3Audio.
int ComparatorErrorCode(ComparatorKind kind);

// "1" name, "2" size, "3" binary, "5" checksum, in that order.
std::string CriteriaCode(const SearchSettings& settings);

bool IsMp3Eligible(const SearchSettings& settings);

}  // namespace dopplix
