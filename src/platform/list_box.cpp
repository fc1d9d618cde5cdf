// List box behaviour on top of QListWidget.
#include "platform/list_box.h"

#include <QListWidget>

namespace dopplix {

QListWidgetItem* HighlightedItem(const QListWidget* list) {
    QListWidgetItem* item = list->currentItem();
    return (item && item->isSelected()) ? item : nullptr;
}

}  // namespace dopplix
