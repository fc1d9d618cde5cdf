// The message table of a search run: each text exactly as the program has always shown it.
#include "app/run_messages.h"

namespace dopplix {

// The switch has no default, so a compiler can warn when a new step lacks its text. A value
// outside the enumerators falls through to the empty text, the same as None.
std::string StepText(RunStep step) {
    switch (step) {
        case RunStep::None: return "";
        case RunStep::ReadingFolders: return "Verzeichnisstruktur wird gelesen";
        case RunStep::ReadingList: return "Liste einlesen";
        case RunStep::ClearingList: return "Liste löschen";
        case RunStep::Waiting: return "Bitte Warten";
    }
    return "";
}

std::string ReadProgressText(const ReadProgress& progress) {
    // A basis of 0 or less gives 0%, which also keeps a zero out of the divisor. Multiplying by
    // 100 comes first because an integer division would drop the fraction: with integer counts, 2
    // of 3 gives 66 here, cut off, where RoundedPercent gives 67. Nothing caps the value, so a
    // done above basis shows more than 100%.
    const std::string percent = std::to_string(progress.basis > 0 ? progress.done * 100 / progress.basis : 0) + "%";
    return progress.kind == ReadProgress::Kind::Checksum ? "Calculating Checksum:  " + percent
                                                         : "Comparing Files:   " + percent;
}

// The size picks the form: 999 gives "Zeit: 999 Ms", 1000 gives "Zeit: 1 Sek 0 Ms" and 61005 gives
// "Zeit: 1 Min 1 Sek 5 Ms". Minutes are the largest unit, so an hour reads as 60 Min.
std::string ElapsedTimeText(std::int64_t ms) {
    if (ms < 1000) return "Zeit: " + std::to_string(ms) + " Ms";
    if (ms < 60000) return "Zeit: " + std::to_string(ms / 1000) + " Sek " + std::to_string(ms % 1000) + " Ms";
    return "Zeit: " + std::to_string(ms / 60000) + " Min " + std::to_string((ms % 60000) / 1000) + " Sek " +
           std::to_string(ms % 1000) + " Ms";
}

int RoundedPercent(std::int64_t done, std::int64_t total) {
    // Without a total there is no share to show, and the division below would have a zero divisor.
    if (total <= 0) return 0;
    // Adding half the divisor before the integer division rounds to nearest, halves upward: 1 of 3
    // is 203 / 6 = 33, 2 of 3 is 403 / 6 = 67, 1 of 200 is 400 / 400 = 1. This needs done to be 0
    // or more, and done * 200 + total to fit in 64 bits.
    return static_cast<int>((done * 200 + total) / (2 * total));
}

std::string PercentText(std::int64_t position, std::int64_t maximum) {
    return std::to_string(RoundedPercent(position, maximum)) + "%";
}

// A foundCount of 0 is a known count and shows as 0; -1 gives "[Gefundene Dateien: ?]".
std::string SummaryText(std::int64_t duplicateCount, std::int64_t foundCount) {
    return "Anzahl der Duplikate: " + std::to_string(duplicateCount) + "\n[Gefundene Dateien: " +
           (foundCount < 0 ? std::string("?") : std::to_string(foundCount)) + "]\n\n(Systemdateien nicht gezählt!)";
}

namespace {
// Closes every wording of the access report. It is a plain pointer, and two character pointers
// cannot be added, so a text that starts with a literal needs a std::string in the sum, as in the
// singular text of AccessReportQuestion.
const char* const kAccessReportTail = "(Nach Löschen der Fehlerliste wird die Ergebnisliste erstellt)";

// The access report's question for n files that could not be opened, with `extra` (a line of its
// own, or nothing) before the question itself.
std::string DeniedFilesQuestion(std::size_t n, const std::string& extra) {
    // Only 1 takes the singular wording, since noun, verb and pronoun all change with the number.
    if (n == 1)
        return "1 Datei konnte nicht für den Vergleich\ngeöffnet werden. Der Zugriff wurde verweigert.\n" + extra +
               "Soll diese Datei angezeigt werden?\n" + kAccessReportTail;
    return std::to_string(n) + " Dateien konnten nicht für den Vergleich\ngeöffnet werden. "
           "Der Zugriff wurde verweigert.\n" + extra + "Sollen diese Dateien angezeigt werden?\n" + kAccessReportTail;
}

}  // namespace

// Names with a line break were never compared: without files that could not be opened, the
// question is about them alone; with such files, they add one line to its text.
std::string AccessReportQuestion(std::size_t denied, std::size_t unlistable) {
    if (unlistable == 0) return DeniedFilesQuestion(denied, std::string());
    const std::string m = std::to_string(unlistable);
    // The extra line brings its own line break, because DeniedFilesQuestion puts the question
    // directly behind it. Both counts choose singular or plural on their own: denied 1 with
    // unlistable 2 joins "1 Datei" with "Dazu wurden 2 Namen".
    if (denied > 0)
        return DeniedFilesQuestion(denied, unlistable == 1 ? "Dazu wurde 1 Name mit Zeilenumbruch nicht verglichen.\n"
                                                            : "Dazu wurden " + m +
                                                                  " Namen mit Zeilenumbruch nicht verglichen.\n");
    // From here on denied is 0 and unlistable at least 1.
    if (unlistable == 1)
        return "1 Name mit Zeilenumbruch wurde nicht verglichen,\nda keine Liste ihn aufnehmen kann.\n"
               "Soll dieser Name angezeigt werden?\n" + std::string(kAccessReportTail);
    return m + " Namen mit Zeilenumbruch wurden nicht verglichen,\nda keine Liste sie aufnehmen kann.\n"
               "Sollen diese Namen angezeigt werden?\n" + kAccessReportTail;
}

BoxText QuestionBox(const RunQuestion& question) {
    switch (question.kind) {
        case RunQuestion::Kind::CancelRun: return {BoxKind::Plain, "Vergleich abbrechen?"};
        case RunQuestion::Kind::SkipListedEntries:
            return {BoxKind::Confirmation,
                    "Sollen die in der Ergebnisliste bereits vorhandenen Einträge\n"
                    "wirklich vom Vergleich ausgeschlossen werden?"};
        case RunQuestion::Kind::ShowAccessReport:
            return {BoxKind::Information, AccessReportQuestion(question.count, question.unlistable)};
    }
    // Reached only when kind holds none of the enumerators; the result is then a Plain box without
    // text.
    return {};
}

BoxText NoticeBox(const RunNotice& notice) {
    switch (notice.kind) {
        case RunNotice::Kind::DirectoryMissing:
            return {BoxKind::Warning, "Fehler: Mindestens ein Verzeichnis existiert nicht"};
        case RunNotice::Kind::NoFiles:
            return {BoxKind::Warning,
                    "Fehler: Es konnten keine Dateien gefunden werden.\n\n- Kein Verzeichnis gewählt?\n"
                    "- Verzeichnis enthält keine Dateien?\n- Keine Dateien mit Filter-Suffix gefunden?"};
        case RunNotice::Kind::ScanCancelled: return {BoxKind::Plain, "Fertig"};
        case RunNotice::Kind::Summary: return {BoxKind::Plain, SummaryText(notice.duplicates, notice.found)};
        case RunNotice::Kind::Failed: return {BoxKind::Error, "Ein Fehler ist aufgetreten."};
        case RunNotice::Kind::ComparatorFailed:
            // The number follows "Code" without a space: 5 gives "(Code5)".
            return {BoxKind::Error, "Fehler beim Vergleich (Code" + std::to_string(notice.code) + ")"};
        case RunNotice::Kind::MemoUnusable:
            return {BoxKind::Information, "Die Datei der früheren Vergleiche ist unbrauchbar und wird neu angelegt: " +
                                              notice.path + " (" + notice.reason + ")"};
        case RunNotice::Kind::MemoRefused:
            return {BoxKind::Information, "Die Datei der früheren Vergleiche wird nicht verwendet und bleibt unverändert: " +
                                              notice.path + " (" + notice.reason + ")"};
        case RunNotice::Kind::MemoNotSaved:
            return {BoxKind::Warning, "Die Datei der früheren Vergleiche konnte nicht gespeichert werden: " +
                                          notice.path + " (" + notice.reason + ")"};
    }
    return {};
}

// A const at namespace scope is local to its source file by default. The extern declaration in the
// included header is what lets other files link to this one.
const char* const kLineBreakWarning =
    "Fehler: Der Pfad enthält einen Zeilenumbruch und kann nicht aufgenommen werden.";

}  // namespace dopplix
