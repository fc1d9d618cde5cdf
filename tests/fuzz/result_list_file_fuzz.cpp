// Fuzz target: a result list file read as "Importieren" reads it (split into lines, directories,
// index line and result part, then the refresh of the result lines), with the export held
// against the reader and the import's refresh pass against the literal one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/result_list_import.h"
#include "engine/result_list.h"
#include "engine/result_list_file.h"
#include "fuzz_support.h"
#include "oracle/literal_refresh_pass.h"

namespace {

using namespace dopplix;
using fuzz::Require;

// The disk as the fuzzer sees it, so that a run depends on its input alone: a listed directory
// exists when it is an absolute path, a listed file when its last byte is odd.
bool IsDirectory(const std::string& line) { return !line.empty() && line.front() == '/'; }
bool IsFile(const std::string& line) { return !line.empty() && (static_cast<unsigned char>(line.back()) & 1) != 0; }

std::string CodeOf(const CriteriaEntry& c) {
    if (c.restoredDefault) return "";
    std::string code;
    if (c.compareName) code += '1';
    if (c.compareSize) code += '2';
    if (c.compareBinary) code += '3';
    if (c.compareChecksum) code += '5';
    return code;
}

bool IsSectionTag(const std::string& line) {
    return line == kDirectoriesOpen || line == kDirectoriesClose || line == kNewFilesOpen || line == kNewFilesClose ||
           line == kIndexOpen || line == kIndexClose || line == kReferencesOpen || line == kReferencesClose;
}

bool AllDistinct(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::set<std::string_view> seen;
    for (const auto* list : {&a, &b})
        for (const auto& entry : *list)
            if (!seen.insert(entry).second) return false;
    return true;
}

// An export of what was read gives it back. Tags inside the result part would open sections
// there, and a path listed twice is written with every position it has; both are left out.
void CheckExportReadsBack(const ParsedListFile& read) {
    if (std::any_of(read.resultLines.begin(), read.resultLines.end(), IsSectionTag)) return;
    ListFileContent content;
    content.directories = read.directories;
    content.newFilesDirectories = read.newFilesDirectories;
    content.runDirectories = read.runDirectories;
    content.criteriaCode = read.criteria.empty() ? "3" : CodeOf(read.criteria.back());
    content.resultLines = read.resultLines;
    const auto again = ParseListFile(SplitListFileLines(ListFileText(content)), IsDirectory);
    Require(again.has_value(), "an exported file is read as a result list file");
    Require(again->directories == read.directories, "exported directories read back");
    Require(again->newFilesDirectories == read.newFilesDirectories, "exported new-files directories read back");
    Require(again->resultLines == read.resultLines, "exported result lines read back");
    if (!AllDistinct(read.directories, read.newFilesDirectories)) return;
    Require(again->runDirectories == read.runDirectories, "exported searched directories read back");
    Require(again->directoryChecked == read.directoryChecked && again->newFilesChecked == read.newFilesChecked,
            "exported check marks read back");
    // An index line without any directory begins with a blank and is not read at all.
    if (!read.runDirectories.empty() && !read.criteria.empty())
        Require(!again->criteria.empty() && again->criteria.back() == read.criteria.back(), "exported criteria read back");

    // The reference folders come back, and their section changes nothing else a reader takes.
    // A folder written as a tag or a result header would be read as one; such are left out.
    const auto& references = read.referenceFolders;
    if (references.empty() || std::any_of(references.begin(), references.end(), [](const std::string& r) {
            return IsSectionTag(r) || r == kSearchResultHeader || r == kReverseModeHeader;
        }))
        return;
    content.referenceFolders = references;
    const auto flagged = ParseListFile(SplitListFileLines(ListFileText(content)), IsDirectory);
    Require(flagged.has_value() && flagged->referenceFolders == references, "exported reference folders read back");
    Require(flagged->directories == again->directories && flagged->directoryChecked == again->directoryChecked &&
                flagged->newFilesDirectories == again->newFilesDirectories &&
                flagged->newFilesChecked == again->newFilesChecked && flagged->runDirectories == again->runDirectories &&
                flagged->criteria == again->criteria && flagged->resultLines == again->resultLines,
            "the reference section changes nothing else that is read");
}

// The literal pass is quadratic; longer lists are left to the tests' generated cases.
constexpr std::size_t kLiteralPassLines = 2000;

void CheckImportRefresh(const std::vector<std::string>& collected) {
    const ImportedResult imported = RefreshImportedLines(collected, IsFile);
    (void)ImportSummaryText(imported.duplicateCount);
    if (collected.size() > kLiteralPassLines) return;
    std::vector<std::string> literal = collected;
    std::vector<char> marks(literal.size(), 0);
    const auto removed =
        oracle::LiteralRefreshPass(literal, marks, [&](std::size_t i) { return !IsFile(collected[i]); });
    Require(imported.lines == literal, "the import's refresh pass keeps what the literal pass keeps");
    const bool stale = std::any_of(removed.begin(), removed.end(),
                                   [&](std::size_t i) { return collected[i] != kSearchResultHeader; });
    Require(imported.stale == stale, "the list is stale exactly when a line other than the header vanished");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto lines = SplitListFileLines(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto read = ParseListFile(lines, IsDirectory);
    if (!read) return 0;
    CheckImportRefresh(read->resultLines);
    CheckExportReadsBack(*read);
    return 0;
}
