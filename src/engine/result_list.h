// The result list: the one store of results, as lines of raw bytes with one mark flag each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/flat_array.h"
#include "engine/line_facts.h"
#include "engine/reference_folders.h"

namespace dopplix {

inline constexpr std::string_view kSearchResultHeader = "Folgende Dateien sind identisch:";
inline constexpr std::string_view kReverseModeHeader =
    "REVERSE-MODE - Folgende Dateien sind nur einfach vorhanden (keine Duplikate):";
inline constexpr std::string_view kSingleFileHeader = "Dateien für Vergleich hinzufügen:";
inline constexpr std::string_view kAccessDeniedHeader = "Der Zugriff auf folgende Dateien wurde verweigert:";
// The access report's part for names that hold a line break, each shown as ShellQuotedPath does.
inline constexpr std::string_view kUnlistableHeader =
    "Folgende Namen enthalten einen Zeilenumbruch und wurden nicht verglichen:";

// A block: the non-blank lines [first, last] that follow a blank line. Line `first` is its pivot.
struct Block {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t size() const { return last - first + 1; }
};

// A result list holds up to a few million paths, most of them in a few thousand folders, so a
// line is kept as its folder (the text up to and including its last "/", stored once in a table
// of distinct folders) and its name (the bytes after that, in one character arena). A line
// without "/" has the empty folder. Lines are arbitrary bytes and come back byte for byte.
//
// Beside each file line the list may keep its facts (LineFacts), taken when the run listed it,
// which a command checks just before it acts on the file. Lines appended as text (an imported
// list, headers, blank lines) have none, and a list without any keeps no room for them.
//
// Views returned by `lineFolder` and `lineName` stay valid until the list is next changed.
class ResultList {
public:
    std::size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }

    // The line's bytes. Allocates: loops over many lines use the helpers below.
    std::string line(std::size_t i) const;
    // Replaces `out` with the line's bytes, reusing its storage.
    void readLine(std::size_t i, std::string& out) const;
    bool lineEmpty(std::size_t i) const { return folders_[i] == 0 && spans_[i] == 0; }
    std::size_t lineSize(std::size_t i) const { return folderSize(folders_[i]) + nameSize(spans_[i]); }
    bool lineEquals(std::size_t i, std::string_view text) const;
    bool lineStartsWith(std::size_t i, std::string_view prefix) const;
    // The line split at its last "/": the folder keeps the "/", the name is what follows.
    std::string_view lineFolder(std::size_t i) const { return folderText(folders_[i]); }
    std::string_view lineName(std::size_t i) const;
    // The folder table, for work done once per folder rather than once per line. Folder 0 is
    // the empty one; a line's folder text is folderText(lineFolderIndex(i)).
    std::uint32_t lineFolderIndex(std::size_t i) const { return folders_[i]; }
    std::size_t folderCount() const { return folderStart_.size() - 1; }
    std::string_view folderText(std::uint32_t folder) const {
        return {folderBytes_.data() + folderStart_[folder], folderSize(folder)};
    }
    // A copy of every line: for small lists and for handing a list over to code that keeps it.
    std::vector<std::string> lines() const;

    bool marked(std::size_t i) const { return marks_[i] != 0; }
    // Every command that marks a line comes through here, so a line below a reference folder
    // stays unmarked whichever command tried.
    void setMarked(std::size_t i, bool on) { marks_[i] = on && !folderProtected_[folders_[i]] ? 1 : 0; }

    // The file's facts as the run listed it, or nothing known.
    LineFacts lineFacts(std::size_t i) const { return facts_.empty() ? LineFacts{} : facts_[i]; }
    void setLineFacts(std::size_t i, const LineFacts& facts);
    // Whether any line has facts.
    bool hasFacts() const { return !facts_.empty(); }

    // The reference folders whose files no command may mark. They stay with the list through
    // clear, assign and compact (clear and assign look the folders up anew); setting them unmarks
    // the lines they cover. Each folder of the list is looked up once: a command that acts on
    // files asks ReferenceFolders::lookedUpAnew() for the folders as they are then.
    void setProtection(const ReferenceFolders& folders);
    const ReferenceFolders& protection() const { return protection_; }
    bool lineProtected(std::size_t i) const { return folderProtected_[folders_[i]] != 0; }

    void append(std::string_view line);
    // Appends the line folder + name, where `folder` is empty or ends in "/" and `name` holds no
    // "/": the split append() would find, without joining the two first.
    void append(std::string_view folder, std::string_view name);
    // The same with the folder's number in the table (as folderNumber gave it since the last
    // rebuild): lines of many folders need not look their folder up each time.
    std::uint32_t folderNumber(std::string_view folder) { return folderIndex(folder); }
    void appendInFolder(std::uint32_t folder, std::string_view name);
    // Appends a blank line and then the block's lines.
    void appendBlock(const std::vector<std::string>& block);
    // Appends lines [first, last) of `source` with their marks (as this list's reference folders
    // let them stand) and their facts: a list filled elsewhere handed over line by line.
    void appendFrom(const ResultList& source, std::size_t first, std::size_t last);
    void clear();
    void assign(const std::vector<std::string>& lines);
    // Removes every line (and its mark and facts) for which keep[i] is false.
    void compact(const std::vector<char>& keep);

    // Counts every change other than appending (clear, assign, compact), so a view can tell
    // "rows were added at the end" from "the list was rebuilt".
    std::uint64_t rebuildCount() const { return rebuilds_; }

    // Line 0 is the search result header (the reverse-mode header is accepted only where
    // `acceptReverse` is asked for: readers of saved lists).
    bool isSearchResult(bool acceptReverse = false) const;
    bool isSingleFileList() const;
    // Every block in order: the maximal runs of non-blank lines after a blank line.
    std::vector<Block> blocks() const;

    // Bytes held by the arena, and how many of them belong to lines still in the list.
    std::size_t arenaBytes() const { return arena_.size(); }
    std::size_t liveArenaBytes() const { return liveArena_; }

private:
    // A span packs the name's arena offset (high 40 bits) and length (low 24 bits). A name of
    // kLongName bytes or more keeps its length in 8 bytes in front of its bytes instead.
    static constexpr unsigned kLengthBits = 24;
    static constexpr std::uint64_t kLongName = (std::uint64_t{1} << kLengthBits) - 1;

    static std::size_t recordSize(std::size_t nameSize) {
        return nameSize < kLongName ? nameSize : nameSize + sizeof(std::uint64_t);
    }
    std::size_t nameSize(std::uint64_t span) const;
    std::size_t folderSize(std::uint32_t folder) const { return folderStart_[folder + 1] - folderStart_[folder]; }
    std::uint32_t folderIndex(std::string_view folder);
    void growFolderSlots();
    std::uint64_t storeName(FlatArray<char>& arena, std::string_view name);
    void rebuildStorage();
    // The per-line entries beside the name of a line just appended.
    void appendEntries(std::uint32_t folder, std::uint64_t span);

    FlatArray<std::uint32_t> folders_;  // per line: index into the folder table, 0 = no folder
    FlatArray<std::uint64_t> spans_;    // per line: the name in the arena
    FlatArray<char> marks_;
    FlatArray<LineFacts> facts_;  // per line once any line has facts, else empty
    FlatArray<char> arena_;
    std::size_t liveArena_ = 0;

    // The folder table. Folder 0 is the empty one; folder k's bytes are
    // folderBytes_[folderStart_[k], folderStart_[k + 1]).
    std::vector<char> folderBytes_;
    std::vector<std::size_t> folderStart_{0, 0};
    std::vector<std::uint32_t> folderSlots_;  // open addressing: 0 empty, else a folder index
    std::uint32_t lastFolder_ = 0;            // lines of one folder tend to come together
    // Per folder of the table: below a reference folder. Looked up once per folder, so marking a
    // million lines costs one load each.
    std::vector<char> folderProtected_{0};
    ReferenceFolders protection_;

    std::uint64_t rebuilds_ = 0;
};

}  // namespace dopplix
