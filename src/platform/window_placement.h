// Placing a window at a fixed offset from the main window, frames counted.
#pragma once

#include <QPoint>

class QWidget;

namespace dopplix {

// Places the top-level `window` so that its frame's top-left corner is at `framePosition`
// (screen coordinates), before it is shown. Qt's move() means the frame too, but a window that
// was never on screen has no known frame, and window managers that place such a window by its
// inside (Openbox among them) then put the title bar above the wanted place, over the main
// window's. So the inside is placed, one frame further: the window's own frame once it is
// known, else that of `reference`'s window (the main window), whose dialogs get the same
// title bar and border.
void PlaceFrameAt(QWidget* window, QPoint framePosition, const QWidget* reference);

// PlaceFrameAt `offset` from the top-left corner of `mainWindow`'s frame.
void PlaceBeside(QWidget* window, const QWidget* mainWindow, QPoint offset);

}  // namespace dopplix
