// TForm1: opening the task list window and running the task list unattended.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <exception>

#include "app/main_window.h"
#include "app/task_list_window.h"
#include "platform/path_shortening.h"
#include "platform/prompts.h"
#include "platform/user_folders.h"
#include "platform/window_placement.h"

namespace dopplix {

void TForm1::MultiTask1Click() {
    if (runState_.searchRunning || taskRunActive_) return;
    setStatus("");
    TForm12 dialog(*this);
    PlaceBeside(&dialog, this, QPoint(120, 10));
    dialog.exec();
}

std::optional<TaskRunSummary> TForm1::RunTaskList() {
    if (taskStore.empty()) {
        CurrentPrompts().inform(this, BoxKind::Information, QStringLiteral("Aufgabenliste ist leer"));
        return std::nullopt;
    }
    const std::string program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    const auto chosen = CurrentPrompts().chooseFolder(
        this, QStringLiteral("In welchem Verzeichnis sollen die Ergebnislisten gespeichert werden?"),
        SuggestedResultFolder(program, DocumentsFolder()), pos() + QPoint(120, 20));
    if (!chosen || chosen->empty()) return std::nullopt;
    TaskRunSummary summary;
    summary.folder = ResultFolder(*chosen);
    // The run works on its own copy: the store cannot change under it, but a copy costs nothing.
    const std::vector<std::string> lines = taskStore.lines;
    const SearchSetup saved = SaveSearchSetup(settings_, dirList_);
    summary.count = TaskCount(lines).value_or(0);
    CurrentPrompts().inform(this, BoxKind::Information,
                            QStringLiteral("Anzahl der Aufgaben: ") + QString::number(summary.count));

    // Local, so that it may reach the window's own steps.
    class Steps : public TaskRunSteps {
    public:
        explicit Steps(TForm1& w) : w_(w) {}
        void settingsApplied() override {
            w_.showDirectoryList();
            w_.UpdateDirListScrollWidth();
        }
        RunReport search(bool mp3AudioOnly) override {
            w_.Mp3AudioOnly = mp3AudioOnly;
            w_.StartAuslagerung();
            return w_.lastReport_;
        }
        void resultListChanged() override {
            w_.syncResultView();
            w_.UpdateResultScrollWidth();
        }
        void exportTo(const std::string& path) override {
            // A long task list writes a run's list well after its comparison: a block must not
            // name a file gone or changed since.
            if (LookAgainBeforeOutput(w_.results_, w_.lastReport_.lineChecks, w_)) {
                w_.syncResultView();
                w_.UpdateResultScrollWidth();
            }
            w_.ExportierenAuslagerung(path);
        }

    private:
        TForm1& w_;
    } steps(*this);

    runState_.taskAbort = false;
    UnattendedRun = true;
    taskRunActive_ = true;
    QString failure;
    try {
        summary.ran = RunTasks(lines, summary.count, summary.folder, settings_, dirList_, results_, runState_, steps);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    summary.cancelled = runState_.taskAbort || !failure.isEmpty();
    // However the run ended, the user's list and settings come back.
    results_.clear();
    syncResultView();
    UpdateResultScrollWidth();
    RestoreSearchSetup(saved, settings_, dirList_);
    showDirectoryList();
    UpdateDirListScrollWidth();
    UnattendedRun = false;
    taskRunActive_ = false;
    if (!failure.isEmpty()) CurrentPrompts().inform(this, BoxKind::Error, failure);
    return summary;
}

void TForm1::showTaskRunSummary(const TaskRunSummary& summary) {
    const QString head =
        summary.cancelled
            ? QStringLiteral("Aufgabenliste abgebrochen nach %1 von %2 Aufgaben – Ergebnislisten in ").arg(summary.ran).arg(summary.count)
            : QStringLiteral("Aufgaben erledigt: %1 – Ergebnislisten in ").arg(summary.ran);
    // The folder gives way to the label's width, never the count.
    const QFontMetrics metrics = Label5->fontMetrics();
    const QString folder =
        ShortenPath(DisplayPath(summary.folder), metrics, Label5->width() - metrics.horizontalAdvance(head));
    setStatus((head + folder).toStdString());
}

}  // namespace dopplix
