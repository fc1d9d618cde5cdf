// Window placement by the frame's corner, whether or not the window manager framed it yet.
#include "platform/window_placement.h"

#include <QWidget>

namespace dopplix {

namespace {

// Left border and title bar: from the frame's corner to the inside's.
QPoint FrameOffset(const QWidget* window) { return window->geometry().topLeft() - window->frameGeometry().topLeft(); }

}  // namespace

void PlaceFrameAt(QWidget* window, QPoint framePosition, const QWidget* reference) {
    QPoint frame = reference ? FrameOffset(reference->window()) : QPoint();
    // A window shown before knows its own frame.
    if (window->testAttribute(Qt::WA_WState_Created) && window->frameGeometry() != window->geometry())
        frame = FrameOffset(window);
    // Placing the inside sets the size too: the one showing would give it.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    window->setGeometry(QRect(framePosition + frame, window->size()));
}

void PlaceBeside(QWidget* window, const QWidget* mainWindow, QPoint offset) {
    PlaceFrameAt(window, mainWindow->frameGeometry().topLeft() + offset, mainWindow);
}

}  // namespace dopplix
