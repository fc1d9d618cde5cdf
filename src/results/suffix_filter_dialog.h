// The "Suffix-Filter" dialog (TForm11): thins the result list by file suffix.
#pragma once

#include "results/list_filter_dialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;

namespace dopplix {

class TForm11 : public ListFilterDialog {
    Q_OBJECT
public:
    // Fills the value list at once from the host's result list.
    TForm11(ListFilterHost& host, QWidget* parent = nullptr);

    QGroupBox* GroupBox1 = nullptr;  // "Dateiendungen:"
    QGroupBox* GroupBox2 = nullptr;
    QToolButton* BitBtn3 = nullptr;  // mark all
    QToolButton* BitBtn4 = nullptr;  // unmark all
    QToolButton* BitBtn5 = nullptr;  // invert
    QPushButton* BitBtn2 = nullptr;  // "Aktualisieren"
    QCheckBox* CheckBox1 = nullptr;  // "Entferne Dateien mit"
    QLabel* Panel1 = nullptr;        // "abnormer Suffix-Länge"

protected:
    bool removeAbnormalSuffixes() const override;
    void setExtraControlsEnabled(bool enabled) override;
    void afterApply() override {}
};

}  // namespace dopplix
