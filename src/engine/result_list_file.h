// The result list file: a saved result list with the directories and criteria it came from.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_writing.h"

namespace dopplix {

inline constexpr std::string_view kListFileBanner = "Dopplix V.1.5.2.2";
inline constexpr std::string_view kDirectoriesOpen = "<Verzeichnisse>";
inline constexpr std::string_view kDirectoriesClose = "</Verzeichnisse>";
inline constexpr std::string_view kNewFilesOpen = "<NDVerzeichnisse>";
inline constexpr std::string_view kNewFilesClose = "</NDVerzeichnisse>";
inline constexpr std::string_view kIndexOpen = "<Index>";
inline constexpr std::string_view kIndexClose = "</Index>";
// The reference folders, written only when there are any. Readers that do not know the section
// pass over its lines, as they pass over every line outside the sections they know.
inline constexpr std::string_view kReferencesOpen = "<Referenzen>";
inline constexpr std::string_view kReferencesClose = "</Referenzen>";
// The directory section's line for the single-file list, which the directory list keeps among
// its folders. It names no folder, so a reader never takes it for one.
inline constexpr std::string_view kSingleFileListLine = "DXTempFolder";

// What an export writes.
struct ListFileContent {
    std::vector<std::string> directories;          // the directory list, kSingleFileListLine included
    std::vector<std::string> newFilesDirectories;  // the new-files directory list
    std::vector<std::string> runDirectories;       // directories the last run searched
    std::string criteriaCode;                      // the last run's criteria digits
    std::vector<std::string> resultLines;          // the result list as shown
    std::vector<std::string> referenceFolders;     // the directories flagged as reference folders
};

// "(j)…(NDk)… (VTcode)": for each run directory, every directory-list position and then every
// new-files position holding exactly that path.
std::string IndexLine(const std::vector<std::string>& directories, const std::vector<std::string>& newFilesDirectories,
                      const std::vector<std::string>& runDirectories, const std::string& criteriaCode);

// The file's lines, in order, without line ends.
std::vector<std::string> ListFileLines(const ListFileContent& content);
// The file's bytes: every line, the last one included, ends with CR LF.
std::string ListFileText(const ListFileContent& content);

// Writes the file through a temporary file beside it that replaces the target only once it is
// completely on disk, so a failed write leaves any previous file as it was. A target that exists
// but is no regular file is handled as `nonRegular` says (see WriteFileAtomically). False with
// the reason in `error` when it fails.
bool WriteResultListFile(const std::string& path, const ListFileContent& content, std::string& error,
                         NonRegularTarget nonRegular = NonRegularTarget::Refuse);

// Splits text at CR LF, LF or CR. A line end after the last line adds no empty line.
std::vector<std::string> SplitListFileLines(std::string_view text);
// Reads and splits a file; nothing (with a reason in `error`) when it cannot be read or is no
// regular file.
std::optional<std::vector<std::string>> ReadListFileLines(const std::string& path, std::string& error);

// One criteria entry of the index line, as it leaves the four criteria.
struct CriteriaEntry {
    bool compareName = false;
    bool compareSize = false;
    bool compareBinary = true;
    bool compareChecksum = false;
    // No criterion was given (no digits, or not a number): the defaults stand and the user is told.
    bool restoredDefault = false;

    bool operator==(const CriteriaEntry&) const = default;
};

// What a file gives back.
struct ParsedListFile {
    std::vector<std::string> directories;  // the listed directories that still exist, in file order
    std::vector<bool> directoryChecked;
    std::vector<std::string> newFilesDirectories;
    std::vector<bool> newFilesChecked;
    std::vector<std::string> runDirectories;  // in the order the index first names them, each once
    std::vector<CriteriaEntry> criteria;      // the distinct criteria entries, by last appearance: the last counts
    std::vector<std::string> resultLines;     // from the header that starts the result part to the end
    std::vector<std::string> referenceFolders;  // as written, whether or not they still exist
};

// One index line applied to the directories read so far; malformed entries are skipped.
void ParseIndexLine(std::string_view line, ParsedListFile& file);

// Reads the lines of a file. Nothing when it is no result list file (fewer than 5 lines, or
// line 1 not beginning with "Dopplix"). `isDirectory` decides which listed directories are kept.
std::optional<ParsedListFile> ParseListFile(const std::vector<std::string>& lines,
                                            const std::function<bool(const std::string&)>& isDirectory);

}  // namespace dopplix
