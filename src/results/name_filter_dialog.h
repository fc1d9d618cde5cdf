// The "Dateinamen-Filter" dialog: thins the result list by file name.
#pragma once

#include "results/list_filter_dialog.h"

namespace dopplix {

class NameFilterDialog : public ListFilterDialog {
    Q_OBJECT
public:
    // The value list is filled when the dialog is shown.
    NameFilterDialog(ListFilterHost& host, QWidget* parent = nullptr);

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
