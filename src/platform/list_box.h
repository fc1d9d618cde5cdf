// What a Windows list box does that a QListWidget does differently: the highlighted entry and the
// horizontal scroll extent.
#pragma once

class QListWidget;
class QListWidgetItem;

namespace dopplix {

// The entry the user highlighted: current and selected. Focus alone makes a row current without
// selecting it, and that must not count, or a key would act on an entry nobody chose.
QListWidgetItem* HighlightedItem(const QListWidget* list);

// LB_SETHORIZONTALEXTENT: the list scrolls sideways over exactly `extent` pixels, whatever its
// rows would measure themselves. Every row takes one row's size (uniform item sizes), which also
// keeps long lists fast. Rows added afterwards may need the call again.
void SetHorizontalExtent(QListWidget* list, int extent);

}  // namespace dopplix
