// What a Windows list box does that a QListWidget does differently: the highlighted entry, the
// horizontal scroll extent, and rows tall enough for every letter of the font.
#pragma once

class QFont;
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

// The height of one list row in `font`. Common fonts put the dots of "Ö" and the ring of "Å"
// above their ascent, so a row of the font's height cuts them off (or the row above paints over
// them). The item views centre the text, so what stands out on one side is added on both, and
// a pixel of air above and below.
int ListRowHeight(const QFont& font);

// Makes every list, tree and item view of the program lay out its rows at ListRowHeight: a
// style over the application's own, installed once before the first window is created.
void UseFullHeightListRows();

}  // namespace dopplix
