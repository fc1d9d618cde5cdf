// Size display, creation dates and the selection text of the status label.
#include "results/selection_text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cmath>

namespace dopplix {

namespace {

// std::to_chars ignores the C locale, which Qt sets from the environment at start-up.
std::string Fixed(double value, int decimals) {
    if (value == 0) value = 0;  // no "-0"
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the string is cut at the end pointer it returns.
    return std::string(buffer, result.ptr);
}

// Whole numbers round half to even, as the default floating-point rounding does.
std::string Whole(double value) { return Fixed(std::nearbyint(value), 0); }

// Fixed writes a point whatever the locale; the first one is swapped for the separator, which may
// be several bytes long. With "," the value 1.5 becomes "1,50".
std::string TwoDecimals(double value, const std::string& separator) {
    std::string text = Fixed(value, 2);
    const auto dot = text.find('.');
    if (dot != std::string::npos) text.replace(dot, 1, separator);
    return text;
}

// Characters, not bytes: "ö" and a multi-byte separator count once.
std::size_t Utf8Length(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "Dateigröße: " is 14 bytes
    // but counts as 12.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::size_t MarkedCount(const ResultList& list) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < list.size(); ++i) n += list.marked(i) ? 1 : 0;
    return n;
}

// No mark gives an empty text, one mark gives size and date, several give the size alone. The date
// belongs to the focused line, whichever line carries the mark; it stays blank when the lookup
// finds none.
std::string Compose(double total, std::size_t markedCount, const std::string& focusedText,
                    const SelectionLookup& lookup) {
    const std::string sizeText = SizeDisplay(total, lookup.decimalSeparator);
    std::string dateText;
    if (!focusedText.empty())
        if (auto date = lookup.dateText(focusedText)) dateText = *date;
    std::string text;
    if (markedCount > 0) text = "Dateigröße: " + sizeText;
    if (markedCount == 1) {
        // Pads the size part to 34 characters so that the date starts at the same column:
        // "Dateigröße: 2 KB" has 16 and gets 18 spaces. The test also keeps the unsigned
        // subtraction from wrapping on longer texts.
        const std::size_t length = Utf8Length(text);
        if (length < 34) text.append(34 - length, ' ');
        text += "Erstellt: " + dateText;
    }
    return text;
}

// No focus, an index past the end and a blank line all come back as an empty string, which the
// callers take as "no file".
std::string FocusedText(const ResultList& list, std::optional<std::size_t> focused) {
    if (!focused || *focused >= list.size()) return {};
    return list.line(*focused);
}

}  // namespace

// The unit is chosen before rounding, so 1048575 still reads "1024 KB". Half to even makes both
// 1536 (1.5) and 2560 (2.5) "2 KB".
std::string SizeDisplay(double x, const std::string& decimalSeparator) {
    if (x < 1024) return Whole(x) + " Byte";
    if (x < 1048576) return Whole(x / 1024) + " KB";
    // The switch to GB comes at 1000 MB, not at 1024 MB.
    if (x < 1048576000) return TwoDecimals(x / 1048576, decimalSeparator) + " MB";
    return TwoDecimals(x / 1073741824, decimalSeparator) + " GB";
}

std::optional<std::int64_t> CreationTime(const std::string& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &st) != 0)
        return std::nullopt;
    // The request mask is only a wish; stx_mask tells which fields the file system really filled
    // in.
    if (st.stx_mask & STATX_BTIME) return st.stx_btime.tv_sec;
    return st.stx_mtime.tv_sec;
}

CalendarDate UtcDate(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds(seconds)};
    // floor goes to the earlier day, so times before 1970 come out right: -1 second is 31 December
    // 1969, where truncation would give 1 January 1970.
    const year_month_day date{floor<days>(time)};
    return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())};
}

SelectionLookup DiskSelectionLookup(std::function<std::string(const CalendarDate&)> formatDate,
                                    std::string decimalSeparator) {
    SelectionLookup lookup;
    lookup.fileSize = [](const std::string& path) -> std::int64_t {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) return -1;
        // lstat looks at the entry itself, so a link counts as 0 bytes even where isFile, which
        // follows links, accepts it.
        return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    };
    lookup.isFile = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    lookup.dateText = [format = std::move(formatDate)](const std::string& path) -> std::optional<std::string> {
        const auto time = CreationTime(path);
        if (!time) return std::nullopt;
        return format(UtcDate(*time));
    };
    lookup.decimalSeparator = std::move(decimalSeparator);
    return lookup;
}

std::string BuildSelectionText(const ResultList& list, std::optional<std::size_t> focused, double& runningTotal,
                               const SelectionLookup& lookup) {
    if (list.empty()) {
        runningTotal = 0;
        return {};
    }
    std::size_t n = 0;
    double total = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Each marked line counts towards n, blank or not found included, while only existing
        // files add to the total. Thus n decides the layout of the text and not how many sizes
        // were summed.
        if (!list.marked(i)) continue;
        ++n;
        const std::string& path = list.line(i);
        if (path.empty() || !lookup.isFile(path)) continue;
        const std::int64_t size = lookup.fileSize(path);
        if (size > 0) total += static_cast<double>(size);
    }
    runningTotal = total;
    return Compose(total, n, FocusedText(list, focused), lookup);
}

// Works from the total the previous call left behind, so it suits one call per changed mark on the
// focused line; a repeated call adds or subtracts the size again. With 3000 stored, unmarking a
// file of 1000 leaves 2000.
std::string UpdateSelectionText(const ResultList& list, std::optional<std::size_t> focused, double& runningTotal,
                                const SelectionLookup& lookup) {
    double total = runningTotal;
    const std::size_t n = MarkedCount(list);
    const std::string f = FocusedText(list, focused);
    if (!f.empty() && lookup.isFile(f)) {
        // Dereferencing is valid here: a non-empty f means that focused holds an index inside the
        // list.
        const bool focusedMarked = list.marked(*focused);
        // A single mark on the focused line starts a new selection.
        if (n == 1 && focusedMarked) total = 0;
        // Leaves before the total is stored, so runningTotal keeps its earlier value.
        if (list.size() < 2) return {};
        const std::int64_t size = lookup.fileSize(f);
        if (size > 0) total += focusedMarked ? static_cast<double>(size) : -static_cast<double>(size);
    }
    runningTotal = total;
    return Compose(total, n, f, lookup);
}

}  // namespace dopplix
