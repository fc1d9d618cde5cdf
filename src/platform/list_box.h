// What a Windows list box does that a QListWidget does differently.
#pragma once

class QListWidget;
class QListWidgetItem;

namespace dopplix {

// The entry the user highlighted: current and selected. Focus alone makes a row current without
// selecting it, and that must not count, or a key would act on an entry nobody chose.
QListWidgetItem* HighlightedItem(const QListWidget* list);

}  // namespace dopplix
