// MainWindow: moving and deleting the marked files, and the refresh pass in its frame.
#include "app/main_window.h"

#include <unistd.h>

#include <QListView>
#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/result_list_model.h"
#include "engine/file_access.h"
#include "engine/path_rules.h"
#include "engine/reference_folders.h"
#include "platform/file_operations.h"
#include "platform/prompts.h"
#include "results/fact_checks.h"
#include "results/fully_marked.h"
#include "results/refresh_pass.h"

namespace dopplix {

namespace {

// The files a command acts on: their paths and the line of each.
struct Operations {
    std::vector<std::string> paths;
    std::vector<std::size_t> lines;
};

// Registered and marked lines naming existing files, from the last registered to the first.
// Lines marked without being registered (Ctrl+M) are not taken, nor, whatever their mark says,
// lines below a reference folder as the folders are now (a bind mount or link may have come
// since the line was marked), nor lines whose folder cannot be looked at.
Operations OperationList(const ResultList& list, const MarkBookkeeping& marks) {
    Operations out;
    std::unordered_set<std::size_t> taken;
    const ReferenceFolders references = list.protection().lookedUpAnew();
    const auto& order = marks.order();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const std::size_t line = *it;
        if (line >= list.size() || !list.marked(line) || list.lineProtected(line) ||
            references.mightCover(list.lineFolder(line)) || !taken.insert(line).second)
            continue;
        if (std::string path = list.line(line); IsExistingFile(path)) {
            out.paths.push_back(std::move(path));
            out.lines.push_back(line);
        }
    }
    return out;
}

// Each file checked against its line's facts just before it is deleted or moved: one that is no
// longer the file that was compared stays where it is and is named in the error box.
class FactGuard : public ActGuard {
public:
    FactGuard(ResultList& list, const Operations& operations) : checks_(list, operations.lines) {}

    Verdict beforeActing(std::size_t index) override {
        switch (checks_.check(index)) {
            case FileCheck::Same: return {};
            case FileCheck::Changed: return {false, "Seit der Suche verändert"};
            case FileCheck::Vanished: return {false, "Datei nicht gefunden"};
            case FileCheck::PathTooLong: return {false, "Name zu lang"};
        }
        return {false, "Seit der Suche verändert"};
    }
    void acted(std::size_t index) override { checks_.acted(index); }

private:
    FactChecks checks_;
};

// Only each file's own folder is tried, never its parents; a folder that is not empty stays.
void RemoveEmptyFolders(MainWindow& window, const std::vector<std::string>& paths) {
    window.setStatus("Leere Verzeichnisse löschen...");
    for (const auto& path : paths) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) continue;
        ::rmdir(path.substr(0, slash).c_str());
    }
    window.setStatus("");
}

}  // namespace

bool MainWindow::stoppedAtFullyMarkedBlock() {
    // An unmarked copy changed since the search is no copy to keep.
    const auto block = FirstFullyMarkedBlock(state_.results, [this](std::size_t i) { return StillAsListed(state_.results, i); });
    if (!block) return false;
    const QString text = QStringLiteral(
        "Mindestens ein Dateiblock wurde vollständig markiert.\n"
        "Alle Duplikate dieses Blocks werden verschoben/gelöscht.\n"
        "Soll der Vorgang dennoch fortgesetzt werden?\n"
        "(Durch wiederholtes drücken der F3-Taste werden\n"
        "vollständig markierte Blöcke angezeigt. Näheres\n"
        "hierzu in der Online-Hilfe)");
    // Enter keeps the block's files: "Abbrechen" is the default button.
    return CurrentPrompts().messageWithDefault(this, BoxKind::Warning, text, PromptButtons::YesCancel,
                                               PromptAnswer::Cancel) != PromptAnswer::Yes;
}

void MainWindow::moveMarkedFiles() {
    setStatus("");
    if (stoppedAtFullyMarkedBlock()) return;
    std::string folder =
        CurrentPrompts()
            .chooseFolder(this, QStringLiteral("Verzeichnis wählen:"), moveTarget_, pos() + QPoint(120, 20))
            .value_or(std::string());
    std::vector<std::string> operations;
    if (IsExistingDirectory(folder)) {
        moveTarget_ = folder;
        const Operations chosen = OperationList(state_.results, state_.marks);
        operations = chosen.paths;
        FactGuard guard(state_.results, chosen);
        if (!CurrentFileOperations().move(this, operations, folder, &guard).completed) {
            refreshAfterCancel(operations);
            return;
        }
        state_.marks.clearRegisteredMarks(state_.results);
        resultModel()->refreshAll();
    }
    if (state_.settings.eraseEmptyFolders) RemoveEmptyFolders(*this, operations);
    operations.clear();
    runRefreshPass([this](std::size_t i) { return !IsExistingFile(state_.results.line(i)); });
    resetMarkBookkeeping(false);
}

void MainWindow::deleteMarkedFiles() {
    setStatus("");
    if (stoppedAtFullyMarkedBlock()) return;
    const Operations chosen = OperationList(state_.results, state_.marks);
    std::vector<std::string> operations = chosen.paths;
    FactGuard guard(state_.results, chosen);
    // Shift is read as the operation starts, as the shell reads it.
    if (!CurrentFileOperations().remove(this, operations, ShiftKeyHeld(), &guard).completed) {
        refreshAfterCancel(operations);
        return;
    }
    state_.marks.clearRegisteredMarks(state_.results);
    resultModel()->refreshAll();
    if (state_.settings.eraseEmptyFolders) RemoveEmptyFolders(*this, operations);
    operations.clear();
    runRefreshPass([this](std::size_t i) { return !IsExistingFile(state_.results.line(i)); });
    resetMarkBookkeeping(true);
}

void MainWindow::refreshAfterCancel(const std::vector<std::string>& operations) {
    // Files done before the cancel are gone from their place: their lines go as after a finished
    // operation, and blocks left with one file with them. The other marks stay, registered, for
    // another try.
    if (std::all_of(operations.begin(), operations.end(), [](const std::string& p) { return IsExistingFile(p); }))
        return;
    const std::vector<char> keep = runRefreshPass([this](std::size_t i) { return !IsExistingFile(state_.results.line(i)); });
    if (state_.results.empty())
        state_.marks.reset(0, true);
    else
        state_.marks.followRemoval(keep);
    resultModel()->refreshAll();
}

std::vector<char> MainWindow::runRefreshPass(const std::function<bool(std::size_t)>& remove) {
    // "aktualiesieren" is no typo to mend: it is the program's own status text as specified.
    setStatus("Liste aktualiesieren...");
    const int top = resultView_->indexAt(QPoint(0, 0)).row();
    resultView_->setUpdatesEnabled(false);
    std::vector<char> keep = RefreshPass(state_.results, remove);
    resultModel()->sync();
    if (top > 0 && top < resultModel()->rowCount())
        resultView_->scrollTo(resultModel()->index(top), QAbstractItemView::PositionAtTop);
    resultView_->setUpdatesEnabled(true);
    setStatus("");
    if (state_.results.size() <= 2) {
        state_.results.clear();
        resultModel()->sync();
    }
    updateResultScrollWidth();
    return keep;
}

}  // namespace dopplix
