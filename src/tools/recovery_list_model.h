// The recovery window's list: the result list model, with missing members drawn in silver.
#pragma once

#include "app/result_list_model.h"

namespace dopplix {

class RecoveryListModel : public ResultListModel {
public:
    using ResultListModel::ResultListModel;
    // Asked at paint time, so a file restored meanwhile loses its grey at its next repaint.
    QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace dopplix
