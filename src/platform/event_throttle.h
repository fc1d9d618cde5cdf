// Lets pending window events run a few times per 100 ms from inside long loops, so the window
// repaints and "Abbrechen" works without slowing the work down.
#pragma once

#include <chrono>

namespace dopplix {

class EventThrottle {
public:
    explicit EventThrottle(std::chrono::milliseconds interval = std::chrono::milliseconds(30)) : interval_(interval) {}
    // Processes pending events when the interval has passed since the last time.
    void maybeProcess();
    // Processes pending events now.
    void processNow();

private:
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace dopplix
