// Window placement by the frame's corner, whether or not the window manager framed it yet.
#include "platform/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace dopplix {

namespace {

// Left border and title bar: from the frame's corner to the inside's.
QPoint FrameOffset(const QWidget* window) { return window->geometry().topLeft() - window->frameGeometry().topLeft(); }

// What the frame adds to the inside's size.
QSize FrameGrowth(const QWidget* window) { return window->frameGeometry().size() - window->geometry().size(); }

// The screen a window placed at `point` opens on; a point beside every screen (a main window at
// the right edge of the rightmost one) counts for the main window's screen.
const QScreen* ScreenAt(QPoint point, const QWidget* reference) {
    if (const QScreen* screen = QGuiApplication::screenAt(point)) return screen;
    if (reference && reference->window()->screen()) return reference->window()->screen();
    return QGuiApplication::primaryScreen();
}

int KeepInside(int start, int length, int areaStart, int areaLength) {
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

}  // namespace

QPoint KeepInside(const QRect& frame, const QRect& area) {
    return QPoint(KeepInside(frame.x(), frame.width(), area.x(), area.width()),
                  KeepInside(frame.y(), frame.height(), area.y(), area.height()));
}

void PlaceFrameAt(QWidget* window, QPoint framePosition, const QWidget* reference) {
    QPoint frame = reference ? FrameOffset(reference->window()) : QPoint();
    QSize growth = reference ? FrameGrowth(reference->window()) : QSize();
    // A window shown before knows its own frame.
    if (window->testAttribute(Qt::WA_WState_Created) && window->frameGeometry() != window->geometry()) {
        frame = FrameOffset(window);
        growth = FrameGrowth(window);
    }
    // Placing the inside sets the size too: the one showing would give it.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    if (const QScreen* screen = ScreenAt(framePosition, reference))
        framePosition = KeepInside(QRect(framePosition, window->size() + growth), screen->availableGeometry());
    window->setGeometry(QRect(framePosition + frame, window->size()));
}

void PlaceBeside(QWidget* window, const QWidget* mainWindow, QPoint offset) {
    PlaceFrameAt(window, mainWindow->frameGeometry().topLeft() + offset, mainWindow);
}

}  // namespace dopplix
