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

class CliMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // C.UTF-8 is there on every glibc system, and honours LANGUAGE, as C does not.
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::setenv("LANGUAGE", "de", 1);
        UseUserLanguage(DOPPLIX_LOCALE_DIR);
        ASSERT_STREQ(Tr("Done"), "Fertig") << "no German catalog in " DOPPLIX_LOCALE_DIR;
    }
    void TearDown() override {
        ::unsetenv("LANGUAGE");
        ::setenv("LC_ALL", "C", 1);
        std::setlocale(LC_ALL, "C");
    }
};

TEST_F(CliMessagesTest, RunTextsAreTheWindowsTexts) {
    for (const auto kind : {RunNotice::Kind::DirectoryMissing, RunNotice::Kind::NoFiles,
                            RunNotice::Kind::ScanCancelled, RunNotice::Kind::Summary, RunNotice::Kind::Failed,
                            RunNotice::Kind::ComparatorFailed}) {
        RunNotice notice;
        notice.kind = kind;
        notice.duplicates = 1234;
        notice.found = 56789;
        notice.code = 7;
        EXPECT_EQ(NoticeText(notice), NoticeBox(notice).text);
    }
    EXPECT_EQ(SummaryLines(4, -1), SummaryText(4, -1));
    for (const auto step : {RunStep::None, RunStep::ReadingFolders, RunStep::ReadingList, RunStep::ClearingList,
                            RunStep::Waiting})
        EXPECT_EQ(StepLine(step), StepText(step));
    for (const auto kind : {ReadProgress::Kind::Checksum, ReadProgress::Kind::Comparison})
        for (const auto& [done, basis] : {std::pair<std::int64_t, std::int64_t>{2999, 10000}, {10, 10}, {5, 0}})
            EXPECT_EQ(ReadProgressLine({kind, done, basis}), ReadProgressText({kind, done, basis}));
    for (const std::int64_t ms : {0LL, 999LL, 1000LL, 59999LL, 60000LL, 75250LL, 3600000 * 25LL})
        EXPECT_EQ(ElapsedTimeLine(ms), ElapsedTimeText(ms)) << ms;
    EXPECT_EQ(AccessDeniedHeading(), kAccessDeniedHeader);
}

TEST_F(CliMessagesTest, ToolTextsAreTheWindowsTexts) {
    EXPECT_EQ(NoNewFilesText(), kNoNewFilesError);
    EXPECT_EQ(DirectoryNotFoundLine(), kDirectoryNotFoundText);

    RecoveryCounts cancelled;
    cancelled.performed = cancelled.cancelled = true;
    RecoveryCounts allUsable;
    allUsable.performed = true;
    allUsable.missingFiles = 3;
    RecoveryCounts oneUnusable = allUsable, someUnusable = allUsable;
    oneUnusable.unusableBlocks = 1;
    someUnusable.unusableBlocks = 12;
    for (const auto& counts : {RecoveryCounts{}, cancelled, allUsable, oneUnusable, someUnusable})
        EXPECT_EQ(RecoveryReportLines(counts), RecoveryReport(counts));

    for (const auto reason : {kSourceUnreadableReason, kInvalidTargetReason, kLinkInTargetReason, kTargetExistsReason})
        EXPECT_EQ(ReasonText(std::string(reason)), reason);
    // The engine's own reasons are English in the engine; the system's pass unchanged.
    EXPECT_EQ(ReasonText(std::string(kNotRegularFileReason)), "Keine reguläre Datei");
    EXPECT_EQ(ReasonText("Keine Berechtigung"), "Keine Berechtigung");
}

}  // namespace
}  // namespace dopplix
