// Processing pending events from long loops, at most once per interval.
#include "platform/event_throttle.h"

#include <QCoreApplication>

namespace dopplix {

void EventThrottle::maybeProcess() {
    if (std::chrono::steady_clock::now() - last_ >= interval_) processNow();
}

void EventThrottle::processNow() {
    QCoreApplication::processEvents();
    // Measured after the events ran, so a slow repaint does not eat the next interval.
    last_ = std::chrono::steady_clock::now();
}

}  // namespace dopplix
