// MainWindow: exporting the result list to a file and importing it again.
#include <QListView>
#include <QListWidget>
#include <exception>

#include "app/comparison_dialog.h"
#include "app/main_window.h"
#include "app/result_list_import.h"
#include "app/result_list_model.h"
#include "engine/path_rules.h"
#include "engine/result_list_file.h"
#include "platform/prompts.h"

namespace dopplix {

namespace {

const QString kFileFilter = QStringLiteral("Textdatei (*.txt)");

// The size is passed along, so the text is converted in full and not just up to a zero byte.
QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A chosen name is used as typed only when it already ends in ".txt" exactly.
std::string WithTxtExtension(std::string name) {
    // The test respects case: "list" becomes "list.txt", "list.txt" stays, and "list.TXT" becomes
    // "list.TXT.txt".
    if (!name.ends_with(".txt")) name += ".txt";
    return name;
}

}  // namespace

void MainWindow::exportResultList() {
    if (state_.busy()) return;
    // An empty path stands for "ask the user"; exportResultListTo then opens the save dialog.
    exportResultListTo("");
}

// Collects the whole content first and then writes it, either to the given path or to one chosen
// in the dialog. A given path is used as it is, without adding an extension.
void MainWindow::exportResultListTo(const std::string& path) {
    // A task run writes each result through here, so the run itself does not count.
    if (state_.busyBesideTaskRun()) return;
    // With the access-denied list shown the window is already in its own partial lock.
    const bool lock = !state_.errorListShown;
    // The same constant decides about locking here and unlocking at the end, so a lock that was
    // not taken here is not released here either.
    if (lock) setFileTransferLock(true);
    setStatus("Exportieren");
    throttle_.processNow();
    try {
        // Directories, criteria and result lines are gathered before the dialog opens, so the file
        // holds the state from the moment of the command.
        ListFileContent content;
        for (const auto& e : state_.directoryList.entries()) content.directories.push_back(e.path);
        content.newFilesDirectories = state_.newFiles.list.paths();
        content.runDirectories = state_.runState.runDirectories;
        content.criteriaCode = state_.runState.criteriaCode;
        content.resultLines = state_.results.lines();
        content.referenceFolders = state_.directoryList.referenceFolders();
        std::string error;
        if (!path.empty()) {
            if (!WriteResultListFile(path, content, error))
                CurrentPrompts().inform(this, BoxKind::Information,
                                        QStringLiteral("Fehler beim Speichern unter\n") + DisplayPath(path));
        } else if (const auto chosen =
                       CurrentPrompts().saveFile(this, QStringLiteral("Ergebnisliste exportieren"), kFileFilter)) {
            // A cancelled dialog gives no value and an empty name is passed over; neither writes a
            // file or shows a message.
            if (!chosen->empty() && !WriteResultListFile(WithTxtExtension(*chosen), content, error))
                CurrentPrompts().inform(this, BoxKind::Information, QStringLiteral("Fehler beim Speichern"));
        }
    } catch (const std::exception& e) {
        CurrentPrompts().inform(this, BoxKind::Error, Text(e.what()));
    }
    // Exceptions from the block above are caught, so unlocking and clearing the status follow a
    // failed export too.
    if (lock) setFileTransferLock(false);
    setStatus("");
    throttle_.processNow();
}

void MainWindow::importResultList() {
    if (state_.busy()) return;
    const auto file = CurrentPrompts().openFile(this, QStringLiteral("Ergebnisliste importieren"), kFileFilter);
    // Leaves before the lock is taken and before anything in the window has changed.
    if (!file || file->empty()) return;
    setFileTransferLock(true);
    setStatus("Importieren");
    throttle_.processNow();

    // An error text is only collected here and shown at the very end, once the window is unlocked
    // again.
    QString failure;
    try {
        std::string error;
        const auto lines = ReadListFileLines(*file, error);
        if (!lines) failure = QStringLiteral("Fehler beim Lesen von\n") + DisplayPath(*file) + "\n\n" + Text(error);
        // IsExistingDirectory is handed in as the parser's test for folders. Without lines there
        // is nothing to parse, and the current lists stay as they are.
        const auto parsed = lines ? ParseListFile(*lines, IsExistingDirectory) : std::nullopt;
        if (parsed) {
            // The old results go only after the file has been read and parsed, so a file that
            // cannot be read does not cost the user the present list.
            if (state_.results.size() > 1) clearResultList();

            // The flags the entries had stay (a list written before a folder was flagged must
            // not take its protection away); the file's own flags are added.
            state_.directoryList.assignUnchecked(parsed->directories);
            state_.directoryList.flagReferences(parsed->referenceFolders);
            // The check marks are set by position, so the directories must already have been
            // assigned.
            for (std::size_t i = 0; i < parsed->directoryChecked.size(); ++i)
                state_.directoryList.setChecked(i, parsed->directoryChecked[i]);
            showDirectoryList();
            updateDirListScrollWidth();
            state_.newFiles.list.assign(parsed->newFilesDirectories, parsed->newFilesChecked);
            state_.runState.runDirectories = parsed->runDirectories;
            // The comparison settings are replaced only if the file brought criteria; the dialog
            // is then brought into line with them.
            for (const auto& c : parsed->criteria) {
                state_.settings.compareName = c.compareName;
                state_.settings.compareSize = c.compareSize;
                state_.settings.compareBinary = c.compareBinary;
                state_.settings.compareChecksum = c.compareChecksum;
                comparisonDialog_->syncFromSettings();
                if (c.restoredDefault) {
                    setStatus("");
                    CurrentPrompts().inform(
                        this, BoxKind::Error,
                        QStringLiteral("Ein Fehler ist aufgetreten. Der Standard-Vergleichtyp wurde wiederhergestellt!"));
                    // The status was cleared for the message box and is put back because the
                    // import goes on.
                    setStatus("Importieren");
                }
            }

            setStatus("Liste aktualisieren...");
            ImportedResult imported = RefreshImportedLines(parsed->resultLines, IsExistingFile);
            // Only the lines are moved out; the duplicate count and the stale flag in imported are
            // still read further down.
            state_.results.assign(std::move(imported.lines));
            // The list was replaced behind the view, so the two are matched before the summary box
            // opens over them.
            syncResultView();
            setStatus("");
            throttle_.processNow();
            CurrentPrompts().inform(this, BoxKind::Plain, Text(ImportSummaryText(imported.duplicateCount)));
            // A list of two lines or fewer is treated as having no results and is emptied. This
            // comes after the summary, which still reports the duplicates.
            if (state_.results.size() <= 2) {
                state_.results.clear();
                syncResultView();
            }
            updateResultScrollWidth();
            if (imported.stale)
                CurrentPrompts().inform(
                    this, BoxKind::Information,
                    QStringLiteral("Die geladene Ergebnisliste ist nicht mehr aktuell.\nDer Inhalt wurde angepasst."));
        }
    } catch (const std::exception& e) {
        // Whatever was assigned before the exception stays assigned; only the text is kept for the
        // message below.
        failure = Text(e.what());
    }

    setStatus("");
    // From here on the steps run for success and failure alike, so the mark bookkeeping is reset
    // and the lock released either way.
    resetMarkBookkeeping(false);
    throttle_.processNow();
    updateResultScrollWidth();
    setFileTransferLock(false);
    // An invalid index takes the caret off the list, so focusedLine() gives nothing until a line
    // is chosen again.
    resultView_->setCurrentIndex(QModelIndex());
    if (!failure.isEmpty()) CurrentPrompts().inform(this, BoxKind::Error, failure);
}

}  // namespace dopplix
