// The "Dateinamen-Filter" dialog (TForm15): thins the result list by file name.
#pragma once

#include "results/list_filter_dialog.h"

namespace dopplix {

class TForm15 : public ListFilterDialog {
    Q_OBJECT
public:
    // The value list is filled when the dialog is shown.
    TForm15(ListFilterHost& host, QWidget* parent = nullptr);

    QToolButton* BitBtn2 = nullptr;  // mark all
    QToolButton* BitBtn3 = nullptr;  // unmark all
    QToolButton* BitBtn4 = nullptr;  // invert
    QPushButton* BitBtn1 = nullptr;  // "Aktualisieren"

protected:
    void showEvent(QShowEvent* event) override;
    void afterApply() override;
};

// The bottom row of the sizeable filter dialogs: the three small buttons 40 pixels apart and
// the apply button; kept together by the layout whatever the width.
QLayout* FilterButtonRow(QWidget* markAll, QWidget* unmarkAll, QWidget* invert, QWidget* apply);

// Minimum size of the sizeable filter dialogs.
inline constexpr int kFilterDialogMinWidth = 297;
inline constexpr int kFilterDialogMinHeight = 294;

}  // namespace dopplix
