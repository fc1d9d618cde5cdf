// Placing a window at a fixed offset from the main window, frames counted.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace dopplix {

// The top-left corner that brings `frame` into `area`, moving it as little as it can: unchanged
// when it lies inside; one larger than the area keeps its top-left corner (the title bar) in it.
QPoint KeepInside(const QRect& frame, const QRect& area);

// Places the top-level `window` so that its frame's top-left corner is at `framePosition`
// (screen coordinates), before it is shown. Qt's move() means the frame too, but a window that
// was never on screen has no known frame, and window managers that place such a window by its
// inside (Openbox among them) then put the title bar above the wanted place, over the main
// window's. So the inside is placed, one frame further: the window's own frame once it is
// known, else that of `reference`'s window (the main window), whose dialogs get the same
// title bar and border. The frame is then kept on the available part of the screen it opens on
// (KeepInside): a dialog beside a main window low on a small screen would leave its buttons below
// the screen's edge.
void PlaceFrameAt(QWidget* window, QPoint framePosition, const QWidget* reference);

// PlaceFrameAt `offset` from the top-left corner of `mainWindow`'s frame.
void PlaceBeside(QWidget* window, const QWidget* mainWindow, QPoint offset);

}  // namespace dopplix
