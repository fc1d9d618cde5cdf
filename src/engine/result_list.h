// The result list: the one store of results, as lines of raw bytes with one mark flag each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dopplix {

inline constexpr std::string_view kSearchResultHeader = "Folgende Dateien sind identisch:";
inline constexpr std::string_view kReverseModeHeader =
    "REVERSE-MODE - Folgende Dateien sind nur einfach vorhanden (keine Duplikate):";
inline constexpr std::string_view kSingleFileHeader = "Dateien für Vergleich hinzufügen:";
inline constexpr std::string_view kAccessDeniedHeader = "Der Zugriff auf folgende Dateien wurde verweigert:";
inline constexpr std::string_view kWaitingLine = "Warten...";

// A block: the non-blank lines [first, last] that follow a blank line. Line `first` is its pivot.
struct Block {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t size() const { return last - first + 1; }
};

class ResultList {
public:
    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    const std::string& line(std::size_t i) const { return lines_[i]; }
    const std::vector<std::string>& lines() const { return lines_; }

    bool marked(std::size_t i) const { return marks_[i] != 0; }
    void setMarked(std::size_t i, bool on) { marks_[i] = on ? 1 : 0; }

    void append(std::string line);
    // Appends a blank line and then the block's lines.
    void appendBlock(const std::vector<std::string>& block);
    void clear();
    void assign(std::vector<std::string> lines);
    // Removes every line (and its mark) for which keep[i] is false.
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

private:
    std::vector<std::string> lines_;
    std::vector<char> marks_;
    std::uint64_t rebuilds_ = 0;
};

}  // namespace dopplix
