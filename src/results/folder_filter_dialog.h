// The "Verzeichnis-Filter" dialog: thins the result list by folder, and marks one
// folder tree alone.
#pragma once

#include <string>

#include "results/list_filter_dialog.h"

class QCheckBox;
class QLabel;

namespace dopplix {

class FolderFilterDialog : public ListFilterDialog {
    Q_OBJECT
public:
    // The value list is filled when the dialog is shown.
    FolderFilterDialog(ListFilterHost& host, QWidget* parent = nullptr);

    // The folder last clicked or reached with the parent button (raw bytes).
    const std::string& selectedFolder() const { return selectedFolder_; }

public slots:
    // The highlighted entry becomes the selected folder.
    void onFolderClicked();
    // Opens the highlighted entry in the file manager when it is an existing directory.
    void onFolderDoubleClicked();
    // Steps the selected folder up to its parent.
    void onParentFolderClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void markAll() override;
    void unmarkAll() override;
    void afterApply() override;

private:
    void showSelectedFolder();

    QCheckBox* onlyThisFolderBox_ = nullptr;
    QLabel* selectedFolderLabel_ = nullptr;  // the selected folder, shortened
    std::string selectedFolder_;
};

}  // namespace dopplix
