// List box behaviour on top of QListWidget, and the row height every item view gets.
#include "platform/list_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <algorithm>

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

int ListRowHeight(const QFont& font) {
    const QFontMetrics metrics(font);
    // The tallest accents on capitals and the deepest descenders of the languages paths are
    // commonly named in.
    const QRect ink = metrics.tightBoundingRect(QStringLiteral("ÄÖÜÅÂÊÎÔÛÉÈÀÑŠŽĆ" "gjpqyÇŞĘ"));
    const int above = std::max(0, -ink.top() - metrics.ascent());
    const int below = std::max(0, ink.bottom() + 1 - metrics.descent());
    return metrics.height() + 2 * std::max(above, below) + 2;
}

namespace {

class FullHeightRowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_ItemViewItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
                result.setHeight(std::max(result.height(), ListRowHeight(item->font)));
        return result;
    }
};

}  // namespace

void UseFullHeightListRows() {
    if (dynamic_cast<FullHeightRowStyle*>(QApplication::style())) return;
    // Over the style the application would have used; the application takes ownership.
    QApplication::setStyle(new FullHeightRowStyle(QApplication::style()->name()));
}

}  // namespace dopplix
