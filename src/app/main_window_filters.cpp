// MainWindow: the three list filters and comparing marked entries again.
#include "app/main_window.h"

#include <QPushButton>
#include <memory>

#include "app/result_list_model.h"
#include "engine/file_access.h"
#include "engine/file_checksum.h"
#include "engine/path_rules.h"
#include "platform/prompts.h"
#include "platform/window_placement.h"
#include "results/folder_filter_dialog.h"
#include "results/name_filter_dialog.h"
#include "results/suffix_filter_dialog.h"

namespace dopplix {

namespace {

// The main window as the filter dialogs see it.
class FilterHostOfWindow : public ListFilterHost {
public:
    // The host holds only a reference. Each filter method creates it on its own stack before the
    // dialog and leaves dialog.exec() before it goes, so the window outlives it.
    explicit FilterHostOfWindow(MainWindow& window) : window_(window) {}
    const ResultList& filterResults() const override { return window_.state().results; }
    // Marks and their bookkeeping change outside the model, so the model has to be told to refresh
    // every row afterwards.
    void clearRegisteredMarks() override {
        window_.state().marks.clearRegisteredMarks(window_.state().results);
        window_.resultModel()->refreshAll();
    }
    void refreshResults(const std::vector<char>& remove) override {
        // The vector holds one flag per result line. The bounds test comes first, so a line past
        // its end counts as not flagged: with 10 flags, index 10 yields false.
        window_.runRefreshPass([&remove](std::size_t i) { return i < remove.size() && remove[i] != 0; });
    }
    void resetMarkBookkeeping() override { window_.resetMarkBookkeeping(true); }

private:
    MainWindow& window_;
};

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Gives the part after the last slash: "/a/b.txt" becomes "b.txt". A path without a slash comes
// back whole, and one that ends in a slash gives an empty name.
std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Any negative size becomes the text "-1", which CompareTwoFiles takes as "could not be read".
std::string SizeText(const std::string& path) {
    const std::int64_t size = FileSize(path);
    return size < 0 ? "-1" : std::to_string(size);
}

// Sizes first, checksums only for equal sizes, inside the busy state with "Abbrechen".
void CompareTwoFiles(MainWindow& window, const std::string& upper, const std::string& lower) {
    RunState& state = window.state().runState;
    window.lockWindow();
    window.setStatus("Bitte Warten");
    // Cleared before any reading starts, so that a request left from an earlier run does not end
    // this one at once.
    state.flags.cancelRequested = false;
    try {
        const std::string upperSize = SizeText(upper);
        const std::string lowerSize = SizeText(lower);
        auto plain = [&window](const char* text) { CurrentPrompts().inform(&window, BoxKind::Plain, QString::fromUtf8(text)); };
        // Two unreadable files both give "-1" and would look equal, hence the second test. Sizes
        // 1200 and 1300 end here without a byte of content being read.
        if (upperSize != lowerSize || upperSize == "-1") {
            plain("Dateien sind verschieden");
        } else {
            // The checksums are read on the work thread; the cancel question comes to the window.
            std::string upperSum, lowerSum;
            // A copy, so the work thread reads its own settings and not those the window holds.
            const SearchSettings settings = window.state().settings;
            ResultList noLines;  // a checksum adds none
            window.runOnWorkThread(noLines, [&](RunHost& host) {
                RunContext ctx(host, settings, noLines, state.flags);
                // Both sizes are equal at this point, so the size of the upper file serves as the
                // basis for either checksum.
                ctx.progressBasis = FileSize(upper);
                upperSum = FileChecksum(ctx, upper);
                // A cancel during the first checksum skips the second; lowerSum then stays empty
                // and is not compared, as the verdict below is given only without a cancel.
                if (!state.flags.cancelled) lowerSum = FileChecksum(ctx, lower);
            });
            if (!state.flags.cancelled)
                plain(upperSum != lowerSum || upperSum == "-1" ? "Dateien sind verschieden" : "Dateien sind identisch");
        }
        if (state.flags.cancelled) plain("Vergleich wurde abgebrochen!");
    } catch (const std::exception& e) {
        CurrentPrompts().inform(&window, BoxKind::Error, QString::fromUtf8(e.what()));
    }
    // Reached after a verdict, a cancel or a caught exception alike, so the flags and the window
    // lock are put back on each of these ways.
    state.flags.cancelled = false;
    state.flags.cancelRequested = false;
    window.setStatus("");
    window.unlockWindow(window.state().errorListShown);
}

}  // namespace

// The three filter methods share one pattern: refuse while busy, clear the status, then run a
// modal dialog that works on the list through the host. The host is declared before the dialog, so
// it is destroyed after it.
void MainWindow::filterBySuffix() {
    if (state_.busy()) return;
    setStatus("");
    FilterHostOfWindow host(*this);
    SuffixFilterDialog dialog(host, this);
    PlaceBeside(&dialog, this, QPoint(120, 10));
    dialog.exec();
}

void MainWindow::filterByName() {
    if (state_.busy()) return;
    setStatus("");
    FilterHostOfWindow host(*this);
    NameFilterDialog dialog(host, this);
    // The dialog may not grow beyond the current size of the main window.
    dialog.setMaximumSize(size());
    PlaceBeside(&dialog, this, QPoint(120, 10));
    dialog.exec();
}

void MainWindow::filterByFolder() {
    if (state_.busy()) return;
    setStatus("");
    FilterHostOfWindow host(*this);
    FolderFilterDialog dialog(host, this);
    dialog.setMaximumSize(size());
    PlaceBeside(&dialog, this, QPoint(60, 10));
    dialog.exec();
}

void MainWindow::compareTwoMarkedFiles() {
    // A second command from the popup while the check reads would find the window busy.
    if (state_.busy()) return;
    // Stays set through the checks, the message boxes and the comparison, and is cleared at the
    // single exit below. CompareTwoFiles catches std::exception itself, so such a failure still
    // gets there.
    state_.runState.searchRunning = true;
    std::size_t count = 0;
    std::string upper, lower;
    // Looks at lines from index 2 on and skips empty ones, even when they are marked.
    for (std::size_t i = 2; i < state_.results.size(); ++i) {
        if (!state_.results.marked(i) || state_.results.lineEmpty(i)) continue;
        if (++count == 1) upper = state_.results.line(i);
        lower = state_.results.line(i);
    }
    if (count != 2) {
        CurrentPrompts().inform(this, BoxKind::Warning, QStringLiteral("Es können nur zwei Dateien verglichen werden"));
    } else if (SamePath(upper, lower)) {
        CurrentPrompts().inform(this, BoxKind::Warning, QStringLiteral("Fehler: Gleicher Pfad"));
    } else if (!IsExistingFile(upper) || !IsExistingFile(lower)) {
        // Each file is tested by itself, so two missing files bring two messages.
        if (!IsExistingFile(upper))
            CurrentPrompts().inform(this, BoxKind::Warning,
                                    Utf8("Fehler: Datei existiert nicht\n (" + FileNameOf(upper) + " )"));
        if (!IsExistingFile(lower))
            CurrentPrompts().inform(this, BoxKind::Warning,
                                    Utf8("Fehler: Datei existiert nicht\n( " + FileNameOf(lower) + " )"));
    } else {
        CompareTwoFiles(*this, upper, lower);
    }
    state_.runState.searchRunning = false;
}

void MainWindow::compareMarkedEntries() {
    if (state_.busy()) return;
    if (!CurrentPrompts().askYes(this, BoxKind::Warning,
                                 QStringLiteral("Sollten wirkliche alle markierten Einträge\nmiteinander verglichen "
                                                "werden?\n(Die Ergebnisliste wird gelöscht!)")))
        return;
    // The request must be set before the start handler is called, since that call takes no
    // argument to tell this run from an ordinary one.
    state_.compareMarkedRequest = true;
    onStartClicked();
}

}  // namespace dopplix
