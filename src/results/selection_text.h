// The status text for the marked result entries: their total size and the focused file's
// creation date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/result_list.h"

namespace dopplix {

// A byte count as the status label shows it ("1023 Byte", "2 KB", "1,00 MB", "0,98 GB"). Whole
// numbers round half to even; `decimalSeparator` is the locale's (the text itself never depends
// on the C library's locale).
std::string SizeDisplay(double bytes, const std::string& decimalSeparator);

struct CalendarDate {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
};

// The creation time of a path's own directory entry (links are not followed) in seconds since
// the epoch: the birth time where the file system keeps one, else the modification time.
std::optional<std::int64_t> CreationTime(const std::string& path);
// The UTC calendar date of a time in seconds since the epoch.
CalendarDate UtcDate(std::int64_t seconds);

// What the selection text needs to know about files, replaceable so the rules can be tested on
// made-up sizes and dates.
struct SelectionLookup {
    // The size of a path, -1 when nothing is found.
    std::function<std::int64_t(const std::string&)> fileSize;
    // Whether a path names an existing file.
    std::function<bool(const std::string&)> isFile;
    // The creation date of a path in the short date format; nothing when it cannot be found.
    std::function<std::optional<std::string>(const std::string&)> dateText;
    std::string decimalSeparator = ".";
};

// File lookups on the disk; `formatDate` writes a UTC creation date in the short date format.
SelectionLookup DiskSelectionLookup(std::function<std::string(const CalendarDate&)> formatDate,
                                    std::string decimalSeparator);

// Recomputes `runningTotal` over every marked line and returns the text.
std::string BuildSelectionText(const ResultList& list, std::optional<std::size_t> focused, double& runningTotal,
                               const SelectionLookup& lookup);
// Adjusts `runningTotal` by the focused line alone (added when it is marked, subtracted when not)
// and returns the text.
std::string UpdateSelectionText(const ResultList& list, std::optional<std::size_t> focused, double& runningTotal,
                                const SelectionLookup& lookup);

}  // namespace dopplix
