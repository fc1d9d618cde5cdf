// dopplix-cli's German is the window's where they say the same thing: every text the two share,
// run through the compiled German catalog, against the window's message table.
#include "cli/cli_messages.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdlib>

#include "app/new_files.h"
#include "app/run_messages.h"
#include "engine/file_writing.h"
#include "engine/result_list.h"
#include "tools/empty_entries.h"
#include "tools/recovery.h"

namespace dopplix {
namespace {

// Holds the command line's German texts to fixed wording after they pass through the compiled
// catalog. The language is process-wide state, so the fixture switches it to German before each
// test and back to C afterwards, and the tests call the text functions directly. Texts that the
// window shows too are compared with the window's own functions and constants, so neither side can
// be reworded alone. The run summary belongs to the terminal only and is compared with literal
// strings.
class CliMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // C.UTF-8 is there on every glibc system, and honours LANGUAGE, as C does not.
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::setenv("LANGUAGE", "de", 1);
        // Has to follow the two setenv calls, because the locale is chosen from the environment.
        UseUserLanguage(DOPPLIX_LOCALE_DIR);
        // gettext returns the English source text when it finds no catalog. A fatal failure here
        // keeps the test body from running, so a missing catalog shows up as such and not as a row
        // of wording mismatches.
        ASSERT_STREQ(Tr("Reading the list"), "Liste einlesen") << "no German catalog in " DOPPLIX_LOCALE_DIR;
    }
    void TearDown() override {
        ::unsetenv("LANGUAGE");
        ::setenv("LC_ALL", "C", 1);
        // Changing the environment does not alter a locale already in effect, so it is reset
        // explicitly.
        std::setlocale(LC_ALL, "C");
    }
};

TEST_F(CliMessagesTest, RunTextsAreTheWindowsTexts) {
    for (const auto kind : {RunNotice::Kind::DirectoryMissing, RunNotice::Kind::Failed,
                            RunNotice::Kind::ComparatorFailed}) {
        RunNotice notice;
        notice.kind = kind;
        // Both counts exceed 999, so a difference in digit grouping shows wherever a text prints
        // them.
        notice.duplicates = 1234;
        notice.found = 56789;
        notice.code = 7;
        EXPECT_EQ(NoticeText(notice), NoticeBox(notice).text);
    }
    for (const auto step : {RunStep::None, RunStep::ReadingFolders, RunStep::ReadingList, RunStep::ClearingList,
                            RunStep::Waiting})
        EXPECT_EQ(StepLine(step), StepText(step));
    // 2999 of 10000 is 29.99 percent, where rounding and truncating give different whole numbers;
    // a basis of 0 allows no division.
    for (const auto kind : {ReadProgress::Kind::Checksum, ReadProgress::Kind::Comparison})
        for (const auto& [done, basis] : {std::pair<std::int64_t, std::int64_t>{2999, 10000}, {10, 10}, {5, 0}})
            EXPECT_EQ(ReadProgressLine({kind, done, basis}), ReadProgressText({kind, done, basis}));
    EXPECT_EQ(AccessDeniedHeading(), kAccessDeniedHeader);
}

// How a search ended is the terminal's own text: what was found, what was passed over, the time
// in the terminal's units, a cancel. The window's boxes for it have no place on a terminal.
TEST_F(CliMessagesTest, RunSummaryInTheTerminalsWords) {
    for (const auto kind : {RunNotice::Kind::NoFiles, RunNotice::Kind::ScanCancelled, RunNotice::Kind::Summary}) {
        RunNotice notice;
        notice.kind = kind;
        EXPECT_EQ(NoticeText(notice), "");
    }
    // Leading units that are zero are left out: 75250 ms is 60000 + 15000 + 250, but 696 ms shows
    // no seconds.
    const std::pair<std::int64_t, const char*> times[] = {
        {0, "Zeit: 0 ms"}, {696, "Zeit: 696 ms"}, {59999, "Zeit: 59 s 999 ms"}, {75250, "Zeit: 1 min 15 s 250 ms"}};
    for (const auto& [ms, text] : times) EXPECT_EQ(ElapsedTimeLine(ms), text);
    // The unit changes exactly at 1024. 1572864 is 1.5 * 1024 * 1024, printed with a decimal point
    // in German too.
    const std::pair<std::int64_t, const char*> sizes[] = {
        {0, "0 Byte"}, {1, "1 Byte"}, {1023, "1023 Byte"}, {1024, "1 KB"}, {1572864, "1.50 MB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(SizeText(bytes), text);

    // Every count is 1 except the files in the group, which brings out the singular forms.
    RunSummary one;
    one.filesSearched = 1;
    one.groups = 1;
    one.filesInGroups = 2;
    one.copyBytes = 1;
    one.compared = true;
    one.elapsedMs = 5;
    // Recorded before the vanished entry but expected after it: the line has its own order, not
    // that of the add calls.
    one.passedOver.add(SkipReason::SystemFolder, "/proc");
    one.passedOver.add(SkipReason::Vanished, "/x");
    one.unreadableFiles = 1;
    one.end = RunSummary::End::Cancelled;
    EXPECT_EQ(RunSummaryLines(one),
              (std::vector<std::string>{"1 Datei durchsucht: 1 Gruppe von Duplikaten mit 2 Dateien, 1 Kopie außer der "
                                        "ersten Datei jeder Gruppe, 1 Byte in den Kopien",
                                        "Übergangen: 1 nicht lesbare Datei, 1 verschwundener Eintrag, 1 "
                                        "Kernel-Dateisystem (/proc, /sys, ...)",
                                        "Zeit: 5 ms", "Abgebrochen: die Liste enthält, was bis dahin gefunden wurde"}));
    RunSummary reading;
    // This end replaces the whole summary: neither a file count nor a time line is expected.
    reading.end = RunSummary::End::CancelledWhileReading;
    EXPECT_EQ(RunSummaryLines(reading),
              std::vector<std::string>{"Abgebrochen beim Lesen der Ordner: nichts wurde verglichen"});
    RunSummary none;
    none.filesSearched = 2;
    EXPECT_EQ(RunSummaryLines(none), std::vector<std::string>{"2 Dateien durchsucht: keine Duplikate"});
}

TEST_F(CliMessagesTest, ToolTextsAreTheWindowsTexts) {
    EXPECT_EQ(NoNewFilesText(), kNoNewFilesError);
    EXPECT_EQ(DirectoryNotFoundLine(), kDirectoryNotFoundText);

    RecoveryCounts cancelled;
    cancelled.performed = cancelled.cancelled = true;
    RecoveryCounts allUsable;
    allUsable.performed = true;
    allUsable.missingFiles = 3;
    // Copied after missingFiles is set, so both carry 3 missing files and differ only in the
    // unusable blocks, 1 for the singular and 12 for the plural.
    RecoveryCounts oneUnusable = allUsable, someUnusable = allUsable;
    oneUnusable.unusableBlocks = 1;
    someUnusable.unusableBlocks = 12;
    for (const auto& counts : {RecoveryCounts{}, cancelled, allUsable, oneUnusable, someUnusable})
        EXPECT_EQ(RecoveryReportLines(counts), RecoveryReport(counts));

    // These constants already carry their final wording and must come back unchanged.
    for (const auto reason : {kSourceUnreadableReason, kInvalidTargetReason, kLinkInTargetReason, kTargetExistsReason})
        EXPECT_EQ(ReasonText(std::string(reason)), reason);
    // The engine's own reasons are English in the engine; the system's pass unchanged.
    EXPECT_EQ(ReasonText(std::string(kNotRegularFileReason)), "Keine reguläre Datei");
    EXPECT_EQ(ReasonText("Keine Berechtigung"), "Keine Berechtigung");
}

}  // namespace
}  // namespace dopplix
