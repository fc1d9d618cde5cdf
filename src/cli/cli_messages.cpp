// dopplix-cli's messages through gettext, and the texts it shares with the windows.
#include "cli/cli_messages.h"

#include <libintl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "engine/file_writing.h"
#include "results/selection_text.h"
#include "tools/recovery.h"

#ifndef DOPPLIX_LOCALE_FROM_BINDIR
// Used when the build passes no path of its own. It has to be a string literal, since
// CatalogFolder() joins it to another literal, and it is relative to the program's folder.
#define DOPPLIX_LOCALE_FROM_BINDIR "../share/locale"
#endif

namespace dopplix {

namespace {

// gettext looks for the catalog under this name: <folder>/<language>/LC_MESSAGES/dopplix.mo.
constexpr const char* kTextDomain = "dopplix";

// The folder of the running program, from the kernel: neither argv[0] nor PATH can mislead it.
std::string ProgramFolder() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink() neither ends the text with a zero nor reports that it was cut. A result that
    // fills the buffer may be incomplete and counts as a failure, so 4095 bytes is the longest
    // path accepted. The empty result passes through CatalogFolder() and leaves gettext with its
    // default folder.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    // "/usr/bin/dopplix-cli" becomes "/usr/bin", without a slash at the end.
    return path.substr(0, path.rfind('/'));
}

// Follows symbolic links. An error of another kind, such as a folder that may not be searched,
// also counts as "not there".
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The build tree keeps the catalogs beside the program; an installation in ../share/locale (as
// CMake's install directories place them), wherever its prefix is.
std::string CatalogFolder() {
    const std::string folder = ProgramFolder();
    if (folder.empty()) return {};
    // CMake writes this file at the top of a build tree, which tells that tree from an
    // installation.
    if (Exists(folder + "/CMakeCache.txt")) return folder + "/locale";
    // The two literals are joined at compile time: "/usr/bin" gives "/usr/bin/../share/locale"
    // with the default above.
    return folder + "/" DOPPLIX_LOCALE_FROM_BINDIR;
}

// Counts enter the messages as text through %s, so the format strings do not depend on which
// integer type int64_t is. The digits are not grouped.
std::string Count(std::int64_t n) { return std::to_string(n); }

}  // namespace

void UseUserLanguage() { UseUserLanguage(CatalogFolder()); }

// Must run before the first Tr() whose text is to be translated; until then the texts come out in
// English.
void UseUserLanguage(const std::string& localeDir) {
    // Only these two categories are set. LC_NUMERIC stays at "C", which keeps the decimal point,
    // and LC_COLLATE does too. LC_CTYPE is needed because gettext converts its texts to that
    // character set.
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    // gettext keeps its own copy of the path, so a temporary string will do. Without a folder its
    // built-in default applies.
    if (!localeDir.empty()) ::bindtextdomain(kTextDomain, localeDir.c_str());
    ::textdomain(kTextDomain);
}

// Returns the msgid itself when the catalog has no translation. The text belongs to gettext and
// must be neither changed nor freed. An empty msgid would return the catalog's header, so callers
// return {} where there is nothing to say.
const char* Tr(const char* msgid) { return ::gettext(msgid); }

// The catalog's own rule picks the form; without a catalog, n == 1 takes the singular and other
// numbers the plural. The number is not filled in: the result still holds its placeholders and
// goes through Format().
const char* TrN(const char* singular, const char* plural, unsigned long n) {
    return ::ngettext(singular, plural, n);
}

// Formats twice: the first pass only measures, the second writes into a string of the right size,
// so no length limit applies.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf() uses up its argument list, so the second pass needs a copy taken
    // beforehand.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    // Zero is an empty text and a negative value a formatting error; both return an empty string.
    if (n > 0) {
        // One byte more for the zero that vsnprintf() writes at the end, cut off again below: for
        // "abc", n is 3, the string grows to 4 and shrinks back to 3.
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return text;
}

// An empty result means that there is nothing to print for this notice.
std::string NoticeText(const RunNotice& notice) {
    switch (notice.kind) {
        case RunNotice::Kind::DirectoryMissing: return Tr("Error: At least one directory does not exist");
        // A search that ran, however it ended, is summed up by RunSummaryLines.
        case RunNotice::Kind::NoFiles:
        case RunNotice::Kind::ScanCancelled:
        case RunNotice::Kind::Summary: return {};
        case RunNotice::Kind::Failed: return Tr("An error occurred.");
        case RunNotice::Kind::ComparatorFailed: return Format(Tr("Error in the comparison (Code%d)"), notice.code);
        case RunNotice::Kind::MemoUnusable:
            // The temporary strings behind c_str() live until the whole expression is done, so
            // Format() can still read them.
            return Format(Tr("The file of earlier comparisons is unusable and is made anew: %s (%s)"),
                          notice.path.c_str(), MemoReasonText(notice.reason).c_str());
        case RunNotice::Kind::MemoRefused:
            return Format(Tr("The file of earlier comparisons is not used and stays as it is: %s (%s)"),
                          notice.path.c_str(), MemoReasonText(notice.reason).c_str());
        // A failed save takes its reason from ReasonText() directly; the table in MemoReasonText()
        // is for a memo that was not taken.
        case RunNotice::Kind::MemoNotSaved:
            return Format(Tr("The file of earlier comparisons could not be saved: %s (%s)"), notice.path.c_str(),
                          ReasonText(notice.reason).c_str());
    }
    return {};
}

// The table is built on each call, so its translations follow the language set at that time. Each
// English text stands twice: once to compare with, once as the msgid.
std::string MemoReasonText(const std::string& reason) {
    // As ComparisonMemo words them; a system error's text comes in the user's language already.
    const std::pair<const char*, const char*> known[] = {
        {"not a regular file", Tr("not a regular file")},
        {"owned by another user", Tr("owned by another user")},
        {"writable by other users", Tr("writable by other users")},
        {"truncated while read", Tr("truncated while read")},
        {"truncated", Tr("truncated")},
        {"not a memo file", Tr("not a memo file")},
        {"damaged header", Tr("damaged header")},
        {"written by another version", Tr("written by another version")},
        {"written by another user", Tr("written by another user")},
        {"damaged", Tr("damaged")},
        {"entries out of order", Tr("entries out of order")},
    };
    // Whole texts are compared, so "truncated" does not catch "truncated while read", whatever
    // their order in the table.
    for (const auto& [english, text] : known)
        if (reason == english) return text;
    // Leaves the other reasons to ReasonText(), which hands back unchanged what it does not know
    // either.
    return ReasonText(reason);
}

// Returns an empty string for RunStep::None, when no step is to be shown.
std::string StepLine(RunStep step) {
    switch (step) {
        case RunStep::None: return {};
        case RunStep::ReadingFolders: return Tr("Reading the folder structure");
        case RunStep::ReadingList: return Tr("Reading the list");
        case RunStep::ClearingList: return Tr("Clearing the list");
        case RunStep::Waiting: return Tr("Please wait");
    }
    return {};
}

std::string ReadProgressLine(const ReadProgress& progress) {
    // Multiplying first keeps the integer division useful: 1 of 3 gives 100 / 3 = 33, where
    // dividing first would give 0. A basis of zero shows 0% instead of dividing by zero.
    const long long percent = progress.basis > 0 ? progress.done * 100 / progress.basis : 0;
    return progress.kind == ReadProgress::Kind::Checksum ? Format(Tr("Calculating Checksum:  %lld%%"), percent)
                                                         : Format(Tr("Comparing Files:   %lld%%"), percent);
}

std::string ElapsedTimeLine(std::int64_t ms) {
    // Each part is what the larger unit leaves over: 83450 ms are 1 min, 23450 / 1000 = 23 s and
    // 450 ms. The long long type matches %lld in the formats.
    const long long minutes = ms / 60000, seconds = ms % 60000 / 1000, rest = ms % 1000;
    if (ms < 1000) return Format(Tr("Time: %lld ms"), rest);
    // Smaller units are shown even when they are zero: 1000 ms reads "1 s 0 ms".
    if (ms < 60000) return Format(Tr("Time: %lld s %lld ms"), seconds, rest);
    return Format(Tr("Time: %lld min %lld s %lld ms"), minutes, seconds, rest);
}

std::string SizeText(std::int64_t bytes) {
    // 1023 is the last value written as a plain count; from 1024 on SizeDisplay() chooses the
    // unit.
    if (bytes < 1024) return Format(TrN("%s byte", "%s bytes", static_cast<unsigned long>(bytes)), Count(bytes).c_str());
    return SizeDisplay(static_cast<double>(bytes), ".");
}

namespace {

// "2 names with a line break, 1 unreadable folder, ..." for what was passed over; empty for nothing.
std::string PassedOverList(const PassedOver& passed, std::int64_t unreadableFiles) {
    std::string list;
    // Adds one part, with a comma only when another stands before it. A count of zero adds
    // nothing, so the calls below need no checks of their own. The text arrives with its plural
    // form already chosen.
    auto add = [&](std::int64_t n, const char* text) {
        if (n <= 0) return;
        if (!list.empty()) list += ", ";
        list += Format(text, Count(n).c_str());
    };
    // ngettext() takes an unsigned long, hence the second form of each count beside the signed one
    // that is printed.
    auto n = [&](SkipReason reason) { return static_cast<unsigned long>(passed.count(reason)); };
    const auto files = static_cast<unsigned long>(unreadableFiles);
    using R = SkipReason;
    // The order of these calls is the order in the printed line. Two unlistable names and one
    // unreadable folder give "2 names with a line break, 1 unreadable folder".
    add(passed.count(R::Unlistable), TrN("%s name with a line break", "%s names with a line break", n(R::Unlistable)));
    add(passed.count(R::Unreadable), TrN("%s unreadable folder", "%s unreadable folders", n(R::Unreadable)));
    // Files that failed to open during the comparison are counted apart from PassedOver and
    // slipped in here, next to the unreadable folders.
    add(unreadableFiles, TrN("%s unreadable file", "%s unreadable files", files));
    add(passed.count(R::PathTooLong), TrN("%s path too long", "%s paths too long", n(R::PathTooLong)));
    add(passed.count(R::Vanished), TrN("%s vanished entry", "%s vanished entries", n(R::Vanished)));
    add(passed.count(R::Changed), TrN("%s changed file", "%s changed files", n(R::Changed)));
    add(passed.count(R::SymbolicLink), TrN("%s symbolic link", "%s symbolic links", n(R::SymbolicLink)));
    add(passed.count(R::SpecialFile), TrN("%s special file (device, FIFO, socket)",
                                          "%s special files (devices, FIFOs, sockets)", n(R::SpecialFile)));
    add(passed.count(R::SystemFolder), TrN("%s kernel file system (/proc, /sys, ...)",
                                           "%s kernel file systems (/proc, /sys, ...)", n(R::SystemFolder)));
    add(passed.count(R::LeftOverTemporaryFile), TrN("%s left-over temporary file", "%s left-over temporary files",
                                                    n(R::LeftOverTemporaryFile)));
    return list;
}

std::string FoundLine(const RunSummary& summary) {
    const auto files = static_cast<unsigned long>(summary.filesSearched);
    std::string line = Format(TrN("%s file searched", "%s files searched", files), Count(summary.filesSearched).c_str());
    line += ": ";
    // Without groups the line ends here, so the figures about copies are left out.
    if (summary.groups == 0) return line + Tr("no duplicates");
    // One file of each group does not count as a copy: 8 files in 3 groups leave 5 copies.
    const std::int64_t copies = summary.filesInGroups - summary.groups;
    // A message can follow only one number in its plural form; here that is the number of groups,
    // and the number of files is just filled in.
    line += Format(TrN("%s group of duplicates with %s files", "%s groups of duplicates with %s files",
                       static_cast<unsigned long>(summary.groups)),
                   Count(summary.groups).c_str(), Count(summary.filesInGroups).c_str());
    line += ", ";
    line += Format(TrN("%s copy beyond the first file of each group", "%s copies beyond the first file of each group",
                       static_cast<unsigned long>(copies)),
                   Count(copies).c_str());
    line += ", ";
    line += Format(Tr("%s in the copies"), SizeText(summary.copyBytes).c_str());
    return line;
}

}  // namespace

// The lines come in a fixed order: what was found, what was passed over, the time, then a cancel.
// Each of them can be missing, and a finished run adds no line about its end.
std::vector<std::string> RunSummaryLines(const RunSummary& summary) {
    std::vector<std::string> lines;
    // A run cancelled while reading has compared nothing, so "no duplicates" would be a false
    // statement.
    if (summary.end != RunSummary::End::CancelledWhileReading) lines.push_back(FoundLine(summary));
    if (const std::string passed = PassedOverList(summary.passedOver, summary.unreadableFiles); !passed.empty())
        lines.push_back(Format(Tr("Passed over: %s"), passed.c_str()));
    // elapsedMs has a meaning only when the comparison ran.
    if (summary.compared) lines.push_back(ElapsedTimeLine(summary.elapsedMs));
    switch (summary.end) {
        case RunSummary::End::Finished: break;
        case RunSummary::End::Cancelled: lines.emplace_back(Tr("Cancelled: the list holds what was found until then")); break;
        case RunSummary::End::CancelledWhileReading:
            lines.emplace_back(Tr("Cancelled while the folders were read: nothing was compared"));
            break;
    }
    return lines;
}

std::string AccessDeniedHeading() { return Tr("Access to the following files was denied:"); }

// The text holds a line break, so it prints as two lines.
std::string NoNewFilesText() {
    return Tr("The directory of the \"new files\" does not exist\nor holds no files.");
}

std::string DirectoryNotFoundLine() { return Tr("Directory not found"); }

// A recovery that was not performed yields no lines, and a cancelled one yields that single line
// without its counts.
std::vector<std::string> RecoveryReportLines(const RecoveryCounts& counts) {
    if (!counts.performed) return {};
    if (counts.cancelled) return {Tr("The operation was cancelled")};
    std::vector<std::string> lines{
        Format(Tr("Number of missing files: %s"), Count(counts.missingFiles).c_str())};
    // Zero gets a sentence of its own instead of "0 blocks not usable".
    if (counts.unusableBlocks == 0) {
        lines.emplace_back(Tr("All blocks usable"));
    } else {
        const auto n = static_cast<unsigned long>(counts.unusableBlocks);
        lines.push_back(Format(TrN("%s block not usable", "%s blocks not usable", n),
                               Count(counts.unusableBlocks).c_str()));
    }
    return lines;
}

// Compares by content with the constants that the engine and the recovery use as reasons. The
// English texts here are separate msgids and may be worded differently from the constants.
std::string ReasonText(const std::string& reason) {
    if (reason == kNotRegularFileReason) return Tr("Not a regular file");
    if (reason == kForeignLinkReason) return Tr("Symbolic link of another user in a shared folder, not followed");
    if (reason == kLinkAtTargetReason) return Tr("Symbolic link, not followed");
    if (reason == kSourceUnreadableReason) return Tr("Source not readable");
    if (reason == kInvalidTargetReason) return Tr("Invalid target path");
    if (reason == kLinkInTargetReason) return Tr("Link in the target path");
    if (reason == kTargetExistsReason) return Tr("Target exists already");
    // What matches no constant passes through unchanged, and MemoReasonText() relies on this for
    // the reasons it does not know.
    return reason;
}

// Labels six of the nine reasons that PassedOverList() counts. A new reason needs a place in both,
// or it is missing from the summary or from the named paths.
std::string SkipLabel(SkipReason reason) {
    switch (reason) {
        case SkipReason::Unreadable: return Tr("unreadable:");
        case SkipReason::Vanished: return Tr("vanished:");
        case SkipReason::Changed: return Tr("changed:");
        case SkipReason::PathTooLong: return Tr("path too long:");
        case SkipReason::LeftOverTemporaryFile: return Tr("left-over temporary file:");
        case SkipReason::Unlistable: return Tr("not listable (line break in the name):");
        // Passed over by rule, and many in any home folder: counted in the summary, not named.
        case SkipReason::SymbolicLink:
        case SkipReason::SpecialFile:
        case SkipReason::SystemFolder: return {};
    }
    // Reached only by a value outside the cases above; it is treated like a reason that is not
    // named.
    return {};
}

}  // namespace dopplix
