// MainWindow: opening the task list window and running the task list unattended.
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

namespace {

// The main window as the task list window sees it.
class TaskListHostOfWindow : public TaskListHost {
public:
    TaskListHostOfWindow(AppState& state, QCheckBox& shutdownBox) : state_(state), shutdownBox_(shutdownBox) {}
    const SearchSettings& taskSettings() const override { return state_.settings; }
    const std::vector<DirectoryEntry>& taskDirectories() const override { return state_.directoryList.entries(); }
    const TaskList& taskStore() const override { return state_.taskStore; }
    bool taskListInUse() const override { return state_.taskListInUse; }
    void keepTasks(const TaskList& tasks, bool inUse) override {
        state_.taskStore = tasks;
        state_.taskListInUse = inUse;
    }
    void showShutdownBox(bool shown) override { shutdownBox_.setVisible(shown); }

private:
    AppState& state_;
    QCheckBox& shutdownBox_;
};

}  // namespace

void MainWindow::showTaskListWindow() {
    if (state_.busy()) return;
    setStatus("");
    TaskListHostOfWindow host(state_, *shutdownBox_);
    TaskListWindow dialog(host, this);
    PlaceBeside(&dialog, this, QPoint(120, 10));
    dialog.exec();
}

std::optional<TaskRunSummary> MainWindow::runTaskList() {
    if (state_.taskStore.empty()) {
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
    const std::vector<std::string> lines = state_.taskStore.lines;
    const SearchSetup saved = SaveSearchSetup(state_.settings, state_.directoryList);
    summary.count = TaskCount(lines).value_or(0);
    CurrentPrompts().inform(this, BoxKind::Information,
                            QStringLiteral("Anzahl der Aufgaben: ") + QString::number(summary.count));

    // Local, so that it may reach the window's own steps.
    class Steps : public TaskRunSteps {
    public:
        explicit Steps(MainWindow& w) : w_(w) {}
        void settingsApplied() override {
            w_.showDirectoryList();
            w_.updateDirListScrollWidth();
        }
        RunReport search(bool mp3AudioOnly) override {
            w_.state_.mp3AudioOnly = mp3AudioOnly;
            w_.runSearch();
            return w_.state_.lastReport;
        }
        void resultListChanged() override {
            w_.syncResultView();
            w_.updateResultScrollWidth();
        }
        void exportTo(const std::string& path) override {
            // A long task list writes a run's list well after its comparison: a block must not
            // name a file gone or changed since.
            if (LookAgainBeforeOutput(w_.state_.results, w_.state_.lastReport.lineChecks, w_,
                                      ReferenceFolders(w_.state_.directoryList.referenceFolders()))) {
                w_.syncResultView();
                w_.updateResultScrollWidth();
            }
            w_.exportResultListTo(path);
        }

    private:
        MainWindow& w_;
    } steps(*this);

    state_.runState.taskAbort = false;
    state_.unattendedRun = true;
    state_.taskRunActive = true;
    QString failure;
    try {
        summary.ran = RunTasks(lines, summary.count, summary.folder, state_.settings, state_.directoryList, state_.results, state_.runState, steps);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    summary.cancelled = state_.runState.taskAbort || !failure.isEmpty();
    // However the run ended, the user's list and settings come back.
    state_.results.clear();
    syncResultView();
    updateResultScrollWidth();
    RestoreSearchSetup(saved, state_.settings, state_.directoryList);
    showDirectoryList();
    updateDirListScrollWidth();
    state_.unattendedRun = false;
    state_.taskRunActive = false;
    if (!failure.isEmpty()) CurrentPrompts().inform(this, BoxKind::Error, failure);
    return summary;
}

void MainWindow::showTaskRunSummary(const TaskRunSummary& summary) {
    const QString head =
        summary.cancelled
            ? QStringLiteral("Aufgabenliste abgebrochen nach %1 von %2 Aufgaben – Ergebnislisten in ").arg(summary.ran).arg(summary.count)
            : QStringLiteral("Aufgaben erledigt: %1 – Ergebnislisten in ").arg(summary.ran);
    // The folder gives way to the label's width, never the count.
    const QFontMetrics metrics = statusLabel_->fontMetrics();
    const QString folder =
        ShortenPath(DisplayPath(summary.folder), metrics, statusLabel_->width() - metrics.horizontalAdvance(head));
    setStatus((head + folder).toStdString());
}

}  // namespace dopplix
