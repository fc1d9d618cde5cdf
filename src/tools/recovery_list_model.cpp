// RecoveryListModel: existence is looked up only for the rows being painted.
#include "tools/recovery_list_model.h"

#include <QColor>

#include "tools/recovery.h"

namespace dopplix {

QVariant RecoveryListModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::ForegroundRole && index.isValid() && static_cast<std::size_t>(index.row()) < list().size() &&
        IsMissingEntry(list(), static_cast<std::size_t>(index.row())))
        return QColor(0xC0, 0xC0, 0xC0);
    return ResultListModel::data(index, role);
}

}  // namespace dopplix
