// The "Verzeichnis-Filter" dialog (TForm16): thins the result list by folder, and marks one
// folder tree alone.
#pragma once

#include <string>

#include "results/list_filter_dialog.h"

class QCheckBox;
class QLabel;

namespace dopplix {

class TForm16 : public ListFilterDialog {
    Q_OBJECT
public:
    // The value list is filled when the dialog is shown.
    TForm16(ListFilterHost& host, QWidget* parent = nullptr);

    // The folder last clicked or reached with the parent button (raw bytes).
    const std::string& selectedFolder() const { return selectedFolder_; }

    // The highlighted entry becomes the selected folder.
    void CheckListBox1Click();
    // Opens the highlighted entry in the file manager when it is an existing directory.
    void CheckListBox1DblClick();
    // Steps the selected folder up to its parent.
    void BitBtn4Click();

    QToolButton* BitBtn1 = nullptr;  // mark all
    QToolButton* BitBtn2 = nullptr;  // unmark all
    QToolButton* BitBtn3 = nullptr;  // invert
    QPushButton* Button1 = nullptr;  // "Aktualisieren"
    QToolButton* BitBtn4 = nullptr;  // parent folder
    QCheckBox* CheckBox1 = nullptr;  // only this folder
    QLabel* Panel1 = nullptr;        // the selected folder, shortened

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void markAll() override;
    void unmarkAll() override;
    void afterApply() override;

private:
    void showSelectedFolder();
    std::string selectedFolder_;
};

}  // namespace dopplix
