// The texts of dopplix-cli in the user's language, from the message catalogs of po/ (gettext):
// English as written here, German where the locale asks for it. The result list itself is a file
// format and is not translated. The texts dopplix-cli shares with a window carry, in German, the
// window's text exactly (tests/cli/cli_messages_test.cpp holds them equal).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run_host.h"

namespace dopplix {

struct RecoveryCounts;

// Takes the language the way every gettext program does (LANGUAGE, then LC_ALL, LC_MESSAGES,
// LANG) and the catalogs from beside the program: the build tree's locale/, or the installed
// share/locale. Only messages and their character set follow the locale; sorting and number
// formats stay the same in every language, so the output does not change with it.
void UseUserLanguage();
// The same with the catalogs in `localeDir`.
void UseUserLanguage(const std::string& localeDir);

// A message in the user's language; TrN picks the plural form for `n`.
const char* Tr(const char* msgid);
const char* TrN(const char* singular, const char* plural, unsigned long n);
// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The texts shared with the windows. A notice of how a search run ended (its summary, too few
// files, cancelled while reading) has none: the terminal says that in RunSummaryLines.
std::string NoticeText(const RunNotice& notice);
// Why a memo of earlier comparisons was not taken.
std::string MemoReasonText(const std::string& reason);
std::string StepLine(RunStep step);
std::string ReadProgressLine(const ReadProgress& progress);
// "Time: ..." in the units of the terminal ("ms", "s", "min"), in German too.
std::string ElapsedTimeLine(std::int64_t ms);

// A byte count: "1 byte", "1023 bytes", then as the window shows sizes ("2 KB", "1.50 MB"),
// with a point in every language.
std::string SizeText(std::int64_t bytes);

// What the terminal says at the end of a search run.
struct RunSummary {
    enum class End { Finished, Cancelled, CancelledWhileReading };
    End end = End::Finished;
    std::int64_t filesSearched = 0;  // the new files of a new-files check included
    std::int64_t groups = 0;
    std::int64_t filesInGroups = 0;
    std::int64_t copyBytes = 0;        // the space the copies beyond each group's first take
    PassedOver passedOver;
    std::int64_t unreadableFiles = 0;  // files that could not be opened for the comparison
    bool compared = false;             // the comparison ran, and took `elapsedMs`
    std::int64_t elapsedMs = 0;
};
// What was found ("9 files searched: 3 groups of duplicates with 8 files, ..."), what was
// passed over and why, the time, and a cancel; each a line.
std::vector<std::string> RunSummaryLines(const RunSummary& summary);
std::string AccessDeniedHeading();
std::string NoNewFilesText();
std::string DirectoryNotFoundLine();
std::vector<std::string> RecoveryReportLines(const RecoveryCounts& counts);
// A reason the engine or the recovery gives in words of its own, in the user's language; the
// system's error texts (strerror) already are, and pass unchanged.
std::string ReasonText(const std::string& reason);

// What a run passed over: "nicht lesbar:" and the like, before the path; empty for what is
// passed over by rule and only counted (links, special files, kernel file systems).
std::string SkipLabel(SkipReason reason);

}  // namespace dopplix
