// MainWindow: "Durch harte Links ersetzen" and "Durch Reflinks ersetzen" for the marked lines: the
// refusal of a block without a file to keep, the question, the run and its report.
#include <QLocale>
#include <QString>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/result_list_model.h"
#include "platform/prompts.h"
#include "results/fact_checks.h"
#include "results/fully_marked.h"
#include "results/link_plan.h"
#include "results/selection_text.h"

namespace dopplix {

namespace {

// At most this many files are named in the report; the rest are counted.
constexpr std::size_t kNamedFailures = 20;

QString FullyMarkedRefusal() {
    return QStringLiteral(
        "Mindestens ein Dateiblock wurde vollständig markiert.\n"
        "In diesem Block bliebe keine Datei, auf die ein Link zeigen kann.\n"
        "Es wird keine Datei ersetzt.\n"
        "(Durch wiederholtes Drücken der F3-Taste werden\n"
        "vollständig markierte Blöcke angezeigt. Näheres\n"
        "hierzu in der Online-Hilfe)");
}

QString Question(LinkKind kind, std::size_t count) {
    const bool one = count == 1;
    QString text = one ? QStringLiteral("Möchten Sie diese Datei wirklich durch ")
                       : QStringLiteral("Möchten Sie diese %1 Dateien wirklich durch ").arg(count);
    if (kind == LinkKind::Hard) {
        text += one ? QStringLiteral("einen harten Link ersetzen?") : QStringLiteral("harte Links ersetzen?");
        text += one ? QStringLiteral("\nDer Pfad erhält dabei Eigentümer, Rechte und Zeiten der behaltenen Datei.")
                    : QStringLiteral("\nJeder Pfad erhält dabei Eigentümer, Rechte und Zeiten der behaltenen Datei.");
    } else {
        text += one ? QStringLiteral("einen Reflink ersetzen?") : QStringLiteral("Reflinks ersetzen?");
    }
    return text;
}

QString Reason(const std::string& kept, const LinkResult& result) {
    switch (result.outcome) {
        case LinkOutcome::Changed: return QStringLiteral("geändert");
        case LinkOutcome::Different: return QStringLiteral("Inhalt verschieden");
        case LinkOutcome::CrossDevice: return QStringLiteral("anderes Dateisystem");
        case LinkOutcome::NoReflinkSupport: return QStringLiteral("Dateisystem ohne Reflinks");
        case LinkOutcome::DifferentRights: return QStringLiteral("andere Rechte");
        case LinkOutcome::OtherNames: return QStringLiteral("weitere harte Links");
        case LinkOutcome::AttributesNotCarried:
            return QStringLiteral("erweiterte Attribute nicht übertragbar (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(result.error)));
        case LinkOutcome::Failed:
            // The file whose path holds the link is named: it may be the kept one.
            if (result.error == ELOOP && result.side == LinkSide::Kept)
                return QStringLiteral("Verknüpfung im Pfad der behaltenen Datei ") + DisplayPath(kept);
            if (result.error == ELOOP) return QStringLiteral("Verknüpfung im Pfad");
            return QString::fromLocal8Bit(std::strerror(result.error));
        case LinkOutcome::Replaced:
        case LinkOutcome::AlreadyLinked:
        case LinkOutcome::WouldReplace: break;
    }
    return {};
}

// Collects the copies that were not replaced, for the report, and moves the progress bar. It
// lives on the work thread; the window reads what it collected once the run is over.
class WindowLinkHost : public LinkHost {
public:
    WindowLinkHost(RunHost& progress, std::int64_t total, const std::atomic<bool>& cancel)
        : progress_(progress), total_(total), cancel_(cancel) {}
    void linked(const std::string& kept, const std::string& copy, const LinkResult& result) override {
        progress_.setProgress(++done_, total_);
        const QString reason = Reason(kept, result);
        if (reason.isEmpty()) return;
        if (notReplaced.size() < kNamedFailures) notReplaced.push_back(DisplayPath(copy) + QStringLiteral(": ") + reason);
        else ++unnamed;
    }
    // "Abbrechen" stops between two copies: each replacement is whole or not begun.
    bool cancelRequested() override { return cancel_; }
    std::vector<QString> notReplaced;
    std::size_t unnamed = 0;

private:
    RunHost& progress_;
    std::int64_t total_ = 0;
    std::int64_t done_ = 0;
    const std::atomic<bool>& cancel_;
};

QString Report(const LinkTotals& totals, const std::vector<QString>& notReplaced, std::size_t unnamed,
               const std::string& decimalSeparator) {
    QString text = QStringLiteral("Ersetzte Dateien: %1\nFreigegebener Speicherplatz: %2")
                       .arg(totals.replaced)
                       .arg(QString::fromStdString(SizeDisplay(static_cast<double>(totals.bytesFreed), decimalSeparator)));
    if (totals.alreadyLinked > 0) text += QStringLiteral("\nSchon verlinkt: %1").arg(totals.alreadyLinked);
    if (!notReplaced.empty()) {
        text += QStringLiteral("\n\nNicht ersetzt:");
        for (const QString& line : notReplaced) text += QStringLiteral("\n") + line;
        if (unnamed > 0) text += QStringLiteral("\n... und %1 weitere").arg(unnamed);
    }
    return text;
}

}  // namespace

void MainWindow::replaceMarkedByHardLinks() { replaceMarkedByLinks(LinkKind::Hard); }
void MainWindow::replaceMarkedByReflinks() { replaceMarkedByLinks(LinkKind::Reflink); }

void MainWindow::replaceMarkedByLinks(LinkKind kind) {
    setStatus("");
    if (state_.busy()) return;
    ResultList& results = state_.results;
    // A file changed since the search is no file to keep: the links would give its copies its
    // new content.
    const auto exists = [&](std::size_t i) { return StillAsListed(results, i); };
    // A link needs a file to point to: a block without one is refused, not merely warned of.
    if (FirstFullyMarkedBlock(results, exists)) {
        CurrentPrompts().inform(this, BoxKind::Warning, FullyMarkedRefusal());
        return;
    }
    // As with "Löschen", only the lines the program's own commands marked; Ctrl+M marks stay.
    const auto selected = [&](std::size_t i) { return results.marked(i) && state_.marks.isRegistered(i); };
    // A block keeps its file below a reference folder where it has one.
    const ReferenceFolders references = results.protection().lookedUpAnew();
    const ReferenceTest isReference = [&](const std::string& path) { return references.mightCover(path); };
    const std::vector<LinkPair> plan = PlanMarkedLinks(results, selected, exists, isReference);
    if (plan.empty()) return;
    // Enter keeps the files: "Nein" is the default button.
    if (CurrentPrompts().messageWithDefault(this, BoxKind::Confirmation, Question(kind, plan.size()),
                                            PromptButtons::YesNo, PromptAnswer::No) != PromptAnswer::Yes)
        return;

    // The names that the last run left out of the list for a file it lists ("Harte Links als eine
    // Datei behandeln"), other than reference files. Each act makes sure that a name still names
    // that file.
    const OtherNames& leftOut = state_.lastReport.otherNames;
    const OtherNamesTest otherNamesOf = [&](std::size_t line) {
        std::vector<std::string> names;
        const auto it = leftOut.find(results.line(line));
        if (it == leftOut.end()) return names;
        for (const std::string& name : it->second)
            if (!isReference(name)) names.push_back(name);
        return names;
    };

    setStatus("Dateien ersetzen...");
    // Each file as the search saw it: a copy or kept file changed since is not linked on the
    // strength of the old comparison. What the links change of the files (the kept file's link
    // count and change time, the file a replaced path names) the lines' facts follow.
    const auto stampOf = [&](std::size_t line) { return FactStampOf(results, line); };
    // The run goes on the work thread, reading the list the window paints; nothing writes the
    // list meanwhile, as the window is locked like a search's, "Abbrechen" included.
    LinkTotals totals;
    std::vector<QString> notReplaced;
    std::size_t unnamed = 0;
    lockWindow();
    state_.runState.searchRunning = true;
    state_.runState.flags.cancelRequested = false;
    const ResultList noLines;
    runOnWorkThread(noLines, [&](RunHost& relay) {
        WindowLinkHost host(relay, static_cast<std::int64_t>(plan.size()), state_.runState.flags.cancelRequested);
        totals = RunLinkPlan(results, plan, kind, host, stampOf, LinkMode::Act, otherNamesOf);
        notReplaced = std::move(host.notReplaced);
        unnamed = host.unnamed;
    });
    state_.runState.searchRunning = false;
    state_.runState.flags.cancelRequested = false;
    setProgress(0, 100);
    unlockWindow(state_.errorListShown);
    FollowLinkedFacts(results, totals);
    setStatus("");
    // Every path is still there, as a link or as the copy it was: the list stays, the marks go.
    state_.marks.clearRegisteredMarks(results);
    resultModel()->refreshAll();
    resetMarkBookkeeping(true);
    CurrentPrompts().inform(this, totals.notReplaced > 0 ? BoxKind::Warning : BoxKind::Information,
                            Report(totals, notReplaced, unnamed, QLocale::system().decimalPoint().toStdString()));
}

}  // namespace dopplix
