// List box behaviour on top of QListWidget.
#include "platform/list_box.h"

#include <QListWidget>

namespace dopplix {

QListWidgetItem* HighlightedItem(const QListWidget* list) {
    QListWidgetItem* item = list->currentItem();
    return (item && item->isSelected()) ? item : nullptr;
}

void SetHorizontalExtent(QListWidget* list, int extent) {
    list->setUniformItemSizes(true);
    if (list->count() == 0) return;
    // A uniform-size view measures one sample row for all (Qt takes the last one); the first
    // carries the size too, for a view that takes the first.
    for (QListWidgetItem* row : {list->item(0), list->item(list->count() - 1)}) {
        row->setData(Qt::SizeHintRole, QVariant());
        row->setSizeHint(QSize(extent, list->sizeHintForRow(list->row(row))));
    }
}

}  // namespace dopplix
