// The "Suffix-Filter" dialog: thins the result list by file suffix.
#pragma once

#include "results/list_filter_dialog.h"

class QCheckBox;

namespace dopplix {

class SuffixFilterDialog : public ListFilterDialog {
    Q_OBJECT
public:
    // Fills the value list at once from the host's result list.
    SuffixFilterDialog(ListFilterHost& host, QWidget* parent = nullptr);

protected:
    bool removeAbnormalSuffixes() const override;
    void setExtraControlsEnabled(bool enabled) override;
    void afterApply() override {}

private:
    QCheckBox* removeAbnormalBox_ = nullptr;  // "Entferne Dateien mit" "abnormer Suffix-Länge"
};

}  // namespace dopplix
