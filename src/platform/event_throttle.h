// Lets pending window events run a few times per 100 ms from inside long loops, so the window
// repaints and "Abbrechen" works without slowing the work down.
#pragma once

#include <chrono>

namespace dopplix {

class EventThrottle {
public:
    explicit EventThrottle(std::chrono::milliseconds interval = std::chrono::milliseconds(30)) : interval_(interval) {}
    // True when the interval has passed since events last ran. Loops call this for every file and
    // every block they read, so most calls only count down; see event_throttle.cpp.
    bool due();
    // Processes pending events when the interval has passed since the last time.
    void maybeProcess() {
        if (due()) processNow();
    }
    // Processes pending events now.
    void processNow();
    // The time due() or processNow() last read, so a caller need not read the clock again.
    std::chrono::steady_clock::time_point lastClockRead() const { return lastRead_; }

private:
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point last_{};
    std::chrono::steady_clock::time_point lastRead_{};
    int stride_ = 1;
    int countdown_ = 0;
};

}  // namespace dopplix
