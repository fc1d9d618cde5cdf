// The message table of a search run: each typed step, question and notice becomes the text the
// program has always shown, in the box kind it has always used.
#include "app/run_messages.h"

#include <gtest/gtest.h>

namespace dopplix {
namespace {

// Each expectation pins a literal string, spacing and German wording included, so any change to a
// label or its padding fails here. Two percentage rules are tested side by side and must stay
// separate: ReadProgressText drops the fraction, while PercentText rounds to the nearest.
TEST(RunMessages, StatusTexts) {
    // The values sit on both sides of each unit boundary. A larger unit appears only once it is
    // reached, but the smaller ones then stay even at zero: 60000 gives "1 Min 0 Sek 0 Ms". 75250
    // splits into 60000 + 15000 + 250, hence 1 Min 15 Sek 250 Ms.
    const std::pair<std::int64_t, const char*> elapsed[] = {
        {0, "Zeit: 0 Ms"},          {999, "Zeit: 999 Ms"},
        {1000, "Zeit: 1 Sek 0 Ms"}, {59999, "Zeit: 59 Sek 999 Ms"},
        {60000, "Zeit: 1 Min 0 Sek 0 Ms"}, {75250, "Zeit: 1 Min 15 Sek 250 Ms"},
    };
    for (const auto& [ms, text] : elapsed) EXPECT_EQ(ElapsedTimeText(ms), text);

    // No step in progress maps to an empty text, not to a placeholder.
    EXPECT_EQ(StepText(RunStep::None), "");
    EXPECT_EQ(StepText(RunStep::ReadingFolders), "Verzeichnisstruktur wird gelesen");
    EXPECT_EQ(StepText(RunStep::ReadingList), "Liste einlesen");
    EXPECT_EQ(StepText(RunStep::ClearingList), "Liste löschen");
    EXPECT_EQ(StepText(RunStep::Waiting), "Bitte Warten");
    // The fraction is dropped, as the single-file routines always did.
    EXPECT_EQ(ReadProgressText({ReadProgress::Kind::Checksum, 2999, 1000 * 10}), "Calculating Checksum:  29%");
    EXPECT_EQ(ReadProgressText({ReadProgress::Kind::Comparison, 10, 10}), "Comparing Files:   100%");
    // A total of zero must yield 0% instead of a division by zero, even though 10 is already
    // counted as read.
    EXPECT_EQ(ReadProgressText({ReadProgress::Kind::Comparison, 10, 0}), "Comparing Files:   0%");
    // The bar's percentage rounds to the nearest.
    EXPECT_EQ(PercentText(1, 200), "1%");
    // 199 of 200 is 99.5%, so rounding shows 100% before the last item is done; dropping the
    // fraction would give 99%.
    EXPECT_EQ(PercentText(199, 200), "100%");
    // Nothing done out of nothing counts as 0%, so a zero total has to be caught before dividing.
    EXPECT_EQ(PercentText(0, 0), "0%");
}

TEST(RunMessages, BoxesKeepTheirTextsAndKinds) {
    // Here count is the number of files that could not be opened and unlistable the number of
    // names holding a line break. Both default to zero, so kinds that use neither can be built
    // from the kind alone.
    auto question = [](RunQuestion::Kind kind, std::size_t count = 0, std::size_t unlistable = 0) {
        RunQuestion q;
        q.kind = kind;
        q.count = count;
        q.unlistable = unlistable;
        return QuestionBox(q);
    };
    // Only the summary shows duplicates and found, and only the comparator failure shows code: 7
    // becomes "Code7".
    auto notice = [](RunNotice::Kind kind, std::int64_t duplicates = 0, std::int64_t found = 0, int code = 0) {
        RunNotice n;
        n.kind = kind;
        n.duplicates = duplicates;
        n.found = found;
        n.code = code;
        return NoticeBox(n);
    };
    // Singular and plural are chosen separately for each count. With 3 files and 2 names, the
    // added line reads "wurden 2 Namen", while the closing question follows the file count:
    // "Sollen diese Dateien". The question asks about names only when the file count is zero.
    const std::pair<BoxText, BoxText> cases[] = {
        {question(RunQuestion::Kind::CancelRun), {BoxKind::Plain, "Vergleich abbrechen?"}},
        {question(RunQuestion::Kind::SkipListedEntries),
         {BoxKind::Confirmation,
          "Sollen die in der Ergebnisliste bereits vorhandenen Einträge\nwirklich vom Vergleich ausgeschlossen werden?"}},
        {question(RunQuestion::Kind::ShowAccessReport, 1),
         {BoxKind::Information,
          "1 Datei konnte nicht für den Vergleich\ngeöffnet werden. Der Zugriff wurde verweigert.\n"
          "Soll diese Datei angezeigt werden?\n(Nach Löschen der Fehlerliste wird die Ergebnisliste erstellt)"}},
        {question(RunQuestion::Kind::ShowAccessReport, 3),
         {BoxKind::Information,
          "3 Dateien konnten nicht für den Vergleich\ngeöffnet werden. Der Zugriff wurde verweigert.\n"
          "Sollen diese Dateien angezeigt werden?\n(Nach Löschen der Fehlerliste wird die Ergebnisliste erstellt)"}},
        // Names that hold a line break: a text of their own, and a line added to the one above.
        {question(RunQuestion::Kind::ShowAccessReport, 0, 1),
         {BoxKind::Information,
          "1 Name mit Zeilenumbruch wurde nicht verglichen,\nda keine Liste ihn aufnehmen kann.\n"
          "Soll dieser Name angezeigt werden?\n(Nach Löschen der Fehlerliste wird die Ergebnisliste erstellt)"}},
        {question(RunQuestion::Kind::ShowAccessReport, 0, 4),
         {BoxKind::Information,
          "4 Namen mit Zeilenumbruch wurden nicht verglichen,\nda keine Liste sie aufnehmen kann.\n"
          "Sollen diese Namen angezeigt werden?\n(Nach Löschen der Fehlerliste wird die Ergebnisliste erstellt)"}},
        {question(RunQuestion::Kind::ShowAccessReport, 1, 1),
         {BoxKind::Information,
          "1 Datei konnte nicht für den Vergleich\ngeöffnet werden. Der Zugriff wurde verweigert.\n"
          "Dazu wurde 1 Name mit Zeilenumbruch nicht verglichen.\n"
          "Soll diese Datei angezeigt werden?\n(Nach Löschen der Fehlerliste wird die Ergebnisliste erstellt)"}},
        {question(RunQuestion::Kind::ShowAccessReport, 3, 2),
         {BoxKind::Information,
          "3 Dateien konnten nicht für den Vergleich\ngeöffnet werden. Der Zugriff wurde verweigert.\n"
          "Dazu wurden 2 Namen mit Zeilenumbruch nicht verglichen.\n"
          "Sollen diese Dateien angezeigt werden?\n(Nach Löschen der Fehlerliste wird die Ergebnisliste erstellt)"}},
        {notice(RunNotice::Kind::DirectoryMissing), {BoxKind::Warning, "Fehler: Mindestens ein Verzeichnis existiert nicht"}},
        {notice(RunNotice::Kind::NoFiles),
         {BoxKind::Warning,
          "Fehler: Es konnten keine Dateien gefunden werden.\n\n- Kein Verzeichnis gewählt?\n"
          "- Verzeichnis enthält keine Dateien?\n- Keine Dateien mit Filter-Suffix gefunden?"}},
        {notice(RunNotice::Kind::ScanCancelled), {BoxKind::Plain, "Fertig"}},
        {notice(RunNotice::Kind::Summary, 2, 3),
         {BoxKind::Plain, "Anzahl der Duplikate: 2\n[Gefundene Dateien: 3]\n\n(Systemdateien nicht gezählt!)"}},
        {notice(RunNotice::Kind::Failed), {BoxKind::Error, "Ein Fehler ist aufgetreten."}},
        {notice(RunNotice::Kind::ComparatorFailed, 0, 0, 7), {BoxKind::Error, "Fehler beim Vergleich (Code7)"}},
    };
    for (const auto& [got, want] : cases) {
        EXPECT_EQ(got.text, want.text);
        // The kind alone would not tell which row failed, so the expected text is printed with it.
        // As EXPECT does not stop the test, the remaining rows are still checked.
        EXPECT_EQ(got.kind, want.kind) << want.text;
    }
    // An import knows no count of files found.
    EXPECT_EQ(SummaryText(4, -1), "Anzahl der Duplikate: 4\n[Gefundene Dateien: ?]\n\n(Systemdateien nicht gezählt!)");
}

}  // namespace
}  // namespace dopplix
