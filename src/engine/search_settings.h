// What a search run compares and which files it looks at, and the rule that picks the comparator.
#pragma once

#include <string>
#include <vector>

namespace dopplix {

struct SearchSettings {
    bool CompareName = false;
    bool CompareSize = false;
    bool CompareBinary = true;
    bool CompareChecksum = false;

    bool EraseEmptyFolders = false;
    bool Recursive = true;
    bool IgnoreType = false;
    bool SimilarNames = false;
    bool SkipListedEntries = false;
    // Take what earlier content comparisons learnt of unchanged files (ComparisonMemo).
    bool ReuseComparisons = false;
    // Several names of one file (hard links) count as one file, listed under one of its names.
    bool HardLinksAsOneFile = false;

    std::vector<std::string> IncludeSuffixEntries;
    std::vector<std::string> IncludeSuffixes;
    std::vector<std::string> ExcludeSuffixes;
    std::vector<std::string> ExcludedDirEntries;
    std::vector<std::string> ExcludedDirs;

    // Restores the four criteria to their defaults (only content comparison on).
    void ResetCriteria();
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
