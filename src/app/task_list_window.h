// The task list window "Aufgabenliste": tasks captured from the current settings, and whether
// Start runs them.
#pragma once

#include <QDialog>

#include "app/task_list.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QToolButton;

namespace dopplix {

class TaskListWindow : public QDialog {
    Q_OBJECT
public:
    // Filled from the host's task list store; closing writes the store back.
    TaskListWindow(TaskListHost& host, QWidget* mainWindow);

    const TaskList& tasks() const { return tasks_; }

    // The controls, for tests.
    QPlainTextEdit* taskRecords() const { return taskRecords_; }
    QComboBox* taskNames() const { return taskNames_; }
    QToolButton* addTaskButton() const { return addTaskButton_; }
    QToolButton* removeTaskButton() const { return removeTaskButton_; }
    QToolButton* clearTasksButton() const { return clearTasksButton_; }
    QCheckBox* useTaskListBox() const { return useTaskListBox_; }
    QCheckBox* ignoreMp3TagsBox() const { return ignoreMp3TagsBox_; }

public slots:
    // Every way of closing (close box, Escape) ends here.
    void done(int result) override;

private:
    void onAddTaskClicked();
    void onRemoveTaskClicked();
    void onClearTasksClicked();
    // "Benutze Aufgabenliste" shows the main window's "Shutdown" box, or hides it.
    void onUseTaskListToggled();
    // The memo and the drop-down list show tasks_; `select` is the name to select, -1 for none.
    void showTasks(int select);

    TaskListHost& host_;
    // The records as bytes: the memo only displays them, so names that are not UTF-8 survive.
    TaskList tasks_;

    QPlainTextEdit* taskRecords_ = nullptr;  // the records, read-only
    QComboBox* taskNames_ = nullptr;
    QToolButton* addTaskButton_ = nullptr;     // "Hinzufügen"
    QToolButton* removeTaskButton_ = nullptr;  // "Entfernen"
    QToolButton* clearTasksButton_ = nullptr;  // "Liste löschen"
    QCheckBox* useTaskListBox_ = nullptr;      // "Benutze Aufgabenliste"
    QCheckBox* ignoreMp3TagsBox_ = nullptr;    // "Mp3-Tags ignorieren"
};

}  // namespace dopplix
