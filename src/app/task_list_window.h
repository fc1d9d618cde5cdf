// The task list window TForm12 "Aufgabenliste": tasks captured from the current settings, and
// whether Start runs them.
#pragma once

#include <QDialog>

#include "app/task_list.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QToolButton;

namespace dopplix {

class TForm12 : public QDialog {
    Q_OBJECT
public:
    // Filled from the host's task list store; closing writes the store back.
    TForm12(TaskListHost& host, QWidget* mainWindow);

    const TaskList& tasks() const { return tasks_; }

    QPlainTextEdit* Memo1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QToolButton* BitBtn1 = nullptr;  // "Hinzufügen"
    QToolButton* BitBtn2 = nullptr;  // "Entfernen"
    QToolButton* BitBtn3 = nullptr;  // "Liste löschen"
    QCheckBox* CheckBox1 = nullptr;  // "Benutze Aufgabenliste"
    QCheckBox* CheckBox2 = nullptr;  // "Mp3-Tags ignorieren"

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void CheckBox1Click();

public slots:
    // Every way of closing (close box, Escape) ends here.
    void done(int result) override;

private:
    void FormClose();
    // The memo and the drop-down list show tasks_; `select` is the name to select, -1 for none.
    void showTasks(int select);

    TaskListHost& host_;
    // The records as bytes: the memo only displays them, so names that are not UTF-8 survive.
    TaskList tasks_;
};

}  // namespace dopplix
