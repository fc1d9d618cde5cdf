// Defaults, comparator selection and the criteria code of a search.
#include "engine/search_settings.h"

namespace dopplix {

// Maps the four compare flags to one comparator, to that comparator's error digit and to a code
// string. Each function works from its arguments alone, so calls need no order; resetCriteria
// writes only the four flags.
void SearchSettings::resetCriteria() {
    compareName = false;
    compareSize = false;
    compareBinary = true;
    compareChecksum = false;
}

// Size changes the result only without content and checksum: size plus content still gives
// Content. Content together with checksum, or no flag at all, matches no line and ends as None.
ComparatorKind SelectComparator(const SearchSettings& s, bool mp3AudioOnly) {
    const bool n = s.compareName, sz = s.compareSize, b = s.compareBinary, c = s.compareChecksum;
    if (mp3AudioOnly) return ComparatorKind::Mp3Audio;
    if (c && !n && !b) return ComparatorKind::Checksum;
    if (n && c && !b) return ComparatorKind::NameChecksum;
    if (n && sz && !b && !c) return ComparatorKind::NameSize;
    if (sz && !n && !b && !c) return ComparatorKind::Size;
    if (n && !sz && !b && !c) return ComparatorKind::Name;
    if (b && !n && !c) return ComparatorKind::Content;
    if (n && b && !c) return ComparatorKind::NameContent;
    return ComparatorKind::None;
}

int ComparatorErrorCode(ComparatorKind kind) {
    switch (kind) {
        case ComparatorKind::Checksum: return 1;
        case ComparatorKind::NameChecksum: return 2;
        case ComparatorKind::NameSize: return 3;
        case ComparatorKind::Size: return 4;
        case ComparatorKind::Name: return 5;
        case ComparatorKind::Content: return 6;
        case ComparatorKind::NameContent: return 7;
        case ComparatorKind::None:
        case ComparatorKind::Mp3Audio: break;
    }
    return 0;
}

// Name plus content gives "13"; no criterion gives an empty string.
std::string CriteriaCode(const SearchSettings& s) {
    std::string code;
    if (s.compareName) code += '1';
    if (s.compareSize) code += '2';
    if (s.compareBinary) code += '3';
    if (s.compareChecksum) code += '5';
    return code;
}

// The suffix must be the sole entry and match exactly, case included; compareSize is ignored, as
// SelectComparator picks Content either way.
bool IsMp3Eligible(const SearchSettings& s) {
    return s.includeSuffixes.size() == 1 && s.includeSuffixes[0] == "*.mp3" && s.compareBinary &&
           !s.compareName && !s.compareChecksum;
}

}  // namespace dopplix
