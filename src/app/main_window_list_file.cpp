// TForm1: exporting the result list to a file and importing it again.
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
#include "tools/new_files_window.h"

namespace dopplix {

namespace {

const QString kFileFilter = QStringLiteral("Textdatei (*.txt)");

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A chosen name is used as typed only when it already ends in ".txt" exactly.
std::string WithTxtExtension(std::string name) {
    if (!name.ends_with(".txt")) name += ".txt";
    return name;
}

}  // namespace

void TForm1::Exportieren1Click() { ExportierenAuslagerung(""); }

void TForm1::ExportierenAuslagerung(const std::string& path) {
    if (runState_.searchRunning) return;
    // With the access-denied list shown the window is already in its own partial lock.
    const bool lock = !runState_.errorListShown;
    if (lock) setFileTransferLock(true);
    setStatus("Exportieren");
    throttle_.processNow();
    try {
        ListFileContent content;
        for (const auto& e : dirList_.entries()) content.directories.push_back(e.path);
        content.newFilesDirectories = form14_->list().paths();
        content.runDirectories = runState_.runDirectories;
        content.criteriaCode = runState_.criteriaCode;
        content.resultLines = results_.lines();
        std::string error;
        if (!path.empty()) {
            if (!WriteResultListFile(path, content, error))
                CurrentPrompts().inform(this, BoxKind::Information,
                                        QStringLiteral("Fehler beim Speichern unter\n") + DisplayPath(path));
        } else if (const auto chosen =
                       CurrentPrompts().saveFile(this, QStringLiteral("Ergebnisliste exportieren"), kFileFilter)) {
            if (!chosen->empty() && !WriteResultListFile(WithTxtExtension(*chosen), content, error))
                CurrentPrompts().inform(this, BoxKind::Information, QStringLiteral("Fehler beim Speichern"));
        }
    } catch (const std::exception& e) {
        CurrentPrompts().inform(this, BoxKind::Error, Text(e.what()));
    }
    if (lock) setFileTransferLock(false);
    setStatus("");
    throttle_.processNow();
}

void TForm1::Importieren1Click() {
    if (runState_.searchRunning) return;
    const auto file = CurrentPrompts().openFile(this, QStringLiteral("Ergebnisliste importieren"), kFileFilter);
    if (!file || file->empty()) return;
    setFileTransferLock(true);
    setStatus("Importieren");
    throttle_.processNow();

    QString failure;
    try {
        std::string error;
        const auto lines = ReadListFileLines(*file, error);
        if (!lines) failure = QStringLiteral("Fehler beim Lesen von\n") + DisplayPath(*file) + "\n\n" + Text(error);
        const auto parsed = lines ? ParseListFile(*lines, IsExistingDirectory) : std::nullopt;
        if (parsed) {
            if (results_.size() > 1) ClearResultList();

            dirList_.assignUnchecked(parsed->directories);
            for (std::size_t i = 0; i < parsed->directoryChecked.size(); ++i)
                dirList_.setChecked(i, parsed->directoryChecked[i]);
            showDirectoryList();
            UpdateDirListScrollWidth();
            form14_->list().assign(parsed->newFilesDirectories, parsed->newFilesChecked);
            form14_->showList();
            runState_.runDirectories = parsed->runDirectories;
            for (const auto& c : parsed->criteria) {
                settings_.CompareName = c.CompareName;
                settings_.CompareSize = c.CompareSize;
                settings_.CompareBinary = c.CompareBinary;
                settings_.CompareChecksum = c.CompareChecksum;
                form2_->syncFromSettings();
                if (c.restoredDefault) {
                    setStatus("");
                    CurrentPrompts().inform(
                        this, BoxKind::Error,
                        QStringLiteral("Ein Fehler ist aufgetreten. Der Standard-Vergleichtyp wurde wiederhergestellt!"));
                    setStatus("Importieren");
                }
            }

            setStatus("Liste aktualisieren...");
            ImportedResult imported = RefreshImportedLines(parsed->resultLines, IsExistingFile);
            results_.assign(std::move(imported.lines));
            syncResultView();
            setStatus("");
            throttle_.processNow();
            CurrentPrompts().inform(this, BoxKind::Plain, Text(ImportSummaryText(imported.duplicateCount)));
            if (results_.size() <= 2) {
                results_.clear();
                syncResultView();
            }
            UpdateResultScrollWidth();
            if (imported.stale)
                CurrentPrompts().inform(
                    this, BoxKind::Information,
                    QStringLiteral("Die geladene Ergebnisliste ist nicht mehr aktuell.\nDer Inhalt wurde angepasst."));
        }
    } catch (const std::exception& e) {
        failure = Text(e.what());
    }

    setStatus("");
    ResetMarkBookkeeping(false);
    throttle_.processNow();
    UpdateResultScrollWidth();
    setFileTransferLock(false);
    ListBox1->setCurrentIndex(QModelIndex());
    if (!failure.isEmpty()) CurrentPrompts().inform(this, BoxKind::Error, failure);
}

}  // namespace dopplix
