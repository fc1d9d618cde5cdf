// The selection text: size display, the running total, the date column, creation dates.
#include "results/selection_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

#include "support/temp_dir.h"

namespace dopplix {
namespace {

// The unit is chosen from the byte count before rounding. 1048575 is still below 1 MB and rounds
// up to 1024 KB. The step to GB comes at 1000 MB, not 1024: 1048576000 bytes are exactly 1000 MB
// and show as 0,98 GB.
TEST(SizeDisplay, UnitsRoundingAndDecimalSeparator) {
    const std::pair<double, const char*> rows[] = {
        {0, "0 Byte"},
        {1023, "1023 Byte"},
        {1024, "1 KB"},
        {1536, "2 KB"},  // 1.5 -> 2
        {2560, "2 KB"},  // 2.5 -> 2: half to even
        {1048575, "1024 KB"},
        {1048576, "1,00 MB"},
        {1048575999, "1000,00 MB"},
        {1048576000, "0,98 GB"},
        {5.5 * 1073741824, "5,50 GB"},
    };
    for (const auto& [bytes, text] : rows) EXPECT_EQ(SizeDisplay(bytes, ","), text) << bytes;
    EXPECT_EQ(SizeDisplay(1048576, "."), "1.00 MB");
    EXPECT_EQ(SizeDisplay(-100, ","), "-100 Byte");  // a running total may drop below zero
}

// Made-up files: sizes and dates by path; every other path does not exist.
struct FakeFiles {
    std::map<std::string, std::int64_t> sizes;
    // The functions capture this, so the FakeFiles object must outlive every lookup made from it.
    SelectionLookup lookup() const {
        SelectionLookup l;
        // A size of -1 means that the file does not exist, which keeps it apart from an empty file
        // of size 0.
        l.fileSize = [this](const std::string& p) { return sizes.count(p) ? sizes.at(p) : -1; };
        l.isFile = [this](const std::string& p) { return sizes.count(p) != 0; };
        l.dateText = [this](const std::string& p) -> std::optional<std::string> {
            if (!sizes.count(p)) return std::nullopt;
            return "date of " + p;
        };
        l.decimalSeparator = ",";
        return l;
    }
};

ResultList Make(const std::vector<std::string>& lines, const std::set<std::size_t>& marked) {
    ResultList list;
    list.assign(lines);
    for (auto i : marked) list.setMarked(i, true);
    return list;
}

// The total starts at 0 and ends at the exact byte count, not at the rounded figure that is
// displayed.
TEST(SelectionText, OneMarkedEntryIsPaddedToTheDateColumn) {
    FakeFiles files{{{"/a", 1023}, {"/b", 2048}}};
    ResultList list = Make({"H", "", "/a", "/b"}, {2});
    double total = 0;
    const std::string text = BuildSelectionText(list, 2, total, files.lookup());
    // "Dateigröße: 1023 Byte" is 21 characters (22 bytes): 13 blanks reach column 34.
    EXPECT_EQ(text, "Dateigröße: 1023 Byte" + std::string(13, ' ') + "Erstellt: date of /a");
    EXPECT_EQ(total, 1023);
}

// Building starts the sum anew, so the 99 passed in is lost. /gone is marked but has size -1 and
// must not lower the sum: 1000 + 2000 = 3000 bytes, shown as 3 KB.
TEST(SelectionText, BuildSumsMarkedFilesAndShowsNoDateForSeveral) {
    FakeFiles files{{{"/a", 1000}, {"/b", 2000}, {"/c", 500}}};
    ResultList list = Make({"H", "", "/a", "/b", "/gone", "", "/c"}, {2, 3, 4});
    double total = 99;
    EXPECT_EQ(BuildSelectionText(list, 2, total, files.lookup()), "Dateigröße: 3 KB");
    EXPECT_EQ(total, 3000);

    // With nothing marked the text is empty, and the total is set back to 0 so that no old sum is
    // carried on.
    ResultList none = Make({"H", "", "/a"}, {});
    EXPECT_EQ(BuildSelectionText(none, 2, total, files.lookup()), "");
    EXPECT_EQ(total, 0);
    ResultList empty;
    total = 5;
    EXPECT_EQ(BuildSelectionText(empty, std::nullopt, total, files.lookup()), "");
    EXPECT_EQ(total, 0);
}

// The update changes the total by the focused line alone instead of summing all marks again. The
// caller therefore has to keep the same variable between calls and make one call after each change
// of a mark: 100, then 300, then 100 again.
TEST(SelectionText, UpdateFollowsCtrlClicksOnTheFocusedLine) {
    FakeFiles files{{{"/a", 100}, {"/b", 200}}};
    ResultList list = Make({"H", "", "/a", "/b"}, {});
    const auto lookup = files.lookup();
    double total = 12345;  // left over from earlier: a single mark on the focused line starts anew

    list.setMarked(2, true);
    EXPECT_TRUE(UpdateSelectionText(list, 2, total, lookup).starts_with("Dateigröße: 100 Byte  "));
    list.setMarked(3, true);
    EXPECT_EQ(UpdateSelectionText(list, 3, total, lookup), "Dateigröße: 300 Byte");
    // Unmarking /b again: the other's size with the date of the line just unmarked.
    list.setMarked(3, false);
    const std::string text = UpdateSelectionText(list, 3, total, lookup);
    // The size part is 20 characters long, so 14 blanks reach the same column 34 as in the built
    // text.
    EXPECT_EQ(text, "Dateigröße: 100 Byte" + std::string(14, ' ') + "Erstellt: date of /b");
    EXPECT_EQ(total, 100);
    // A focused line that is no file leaves the total alone.
    EXPECT_TRUE(UpdateSelectionText(list, 0, total, lookup).starts_with("Dateigröße: 100 Byte  "));
    EXPECT_EQ(total, 100);
}

TEST(SelectionText, CreationDateOfARealFileIsTodayInUtc) {
    test_support::TempDir tmp;
    const std::string path = tmp.write("f.txt", "abc");
    const auto lookup = DiskSelectionLookup(
        [](const CalendarDate& d) {
            return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
        },
        ",");
    // UtcDate takes whole seconds since 1970, so the clock's finer ticks are converted first.
    const auto today = UtcDate(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
    const std::string expected =
        std::to_string(today.year) + "-" + std::to_string(today.month) + "-" + std::to_string(today.day);
    EXPECT_EQ(lookup.dateText(path), expected);
    EXPECT_EQ(lookup.dateText(tmp.at("missing")), std::nullopt);
    EXPECT_EQ(lookup.fileSize(path), 3);
    // A folder counts as 0 bytes and not as missing, so it neither adds to a sum nor reads as -1.
    EXPECT_EQ(lookup.fileSize(tmp.path()), 0);
    EXPECT_EQ(lookup.fileSize(tmp.at("missing")), -1);

    const CalendarDate leap = UtcDate(951782400);  // 2000-02-29 00:00:00 UTC
    EXPECT_EQ(leap.year, 2000);
    EXPECT_EQ(leap.month, 2u);
    EXPECT_EQ(leap.day, 29u);
    // One second before midnight still belongs to 28 February, which pins the day boundary to UTC.
    EXPECT_EQ(UtcDate(951782399).day, 28u);
}

}  // namespace
}  // namespace dopplix
