// Processing pending events from long loops, at most once per interval.
#include "platform/event_throttle.h"

#include <QCoreApplication>
#include <algorithm>

namespace dopplix {

namespace {

// The callers come a microsecond apart (listing files) or milliseconds apart (reading large
// blocks). Reading the clock costs about as much as a short call's own work, so it is read every
// `stride` calls, the stride grown while reads come sooner than this and dropped to one call as
// soon as they come late. The cap bounds how far a sudden run of slow calls can overshoot.
constexpr std::chrono::microseconds kReadSpacing(100);
constexpr int kMaxStride = 8;

}  // namespace

bool EventThrottle::due() {
    if (countdown_ > 0) {
        --countdown_;
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (interval_.count() > 0) {
        const auto sinceRead = now - lastRead_;
        if (sinceRead < kReadSpacing)
            stride_ = std::min(stride_ * 2, kMaxStride);
        else if (sinceRead > 4 * kReadSpacing)
            stride_ = 1;
        countdown_ = stride_ - 1;
    }
    lastRead_ = now;
    return now - last_ >= interval_;
}

void EventThrottle::processNow() {
    QCoreApplication::processEvents();
    // Measured after the events ran, so a slow repaint does not eat the next interval.
    last_ = lastRead_ = std::chrono::steady_clock::now();
}

}  // namespace dopplix
