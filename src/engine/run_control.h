// What every loop of a search run holds: the driver's host, the cancel poll and the progress.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "engine/run_host.h"

namespace dopplix {

// Flags a driver and a run share. The "Abbrechen" button (or Ctrl+C) sets cancelRequested, from
// the window's thread while the run goes on in its own; the next cancel poll asks and sets
// cancelled, which only the run's thread touches.
struct RunFlags {
    std::atomic<bool> cancelRequested = false;
    bool cancelled = false;

    RunFlags() = default;
    RunFlags(const RunFlags& other) : cancelRequested(other.cancelRequested.load()), cancelled(other.cancelled) {}
    RunFlags& operator=(const RunFlags& other) {
        cancelRequested = other.cancelRequested.load();
        cancelled = other.cancelled;
        return *this;
    }
};

// The run's line to whoever drives it. Stages that only read, walk or wait (the scanner, the
// content grouper, the parallel loops) take this much of the run and no more.
class RunControl {
public:
    RunControl(RunHost& host, RunFlags& flags) : host_(host), flags_(flags) {}

    RunHost& host() { return host_; }
    RunFlags& flags() { return flags_; }
    bool cancelled() const { return flags_.cancelled; }

    // Asks whether to cancel when a cancel was requested (`duringMp3`: the MP3 comparison asks).
    void pollCancel(bool duringMp3 = false);
    // Moves the progress bar at most about 200 times per pass.
    void progressStep(std::int64_t done, std::int64_t total);
    void checkpoint() { host_.checkpoint(); }
    void showStep(RunStep step) { host_.showStep(step); }

    // The size the file routines base their percentage on.
    std::int64_t progressBasis = 0;
    // How long a content comparison may keep the run waiting before it shows its progress.
    std::chrono::milliseconds comparisonProgressAfter{250};
    // Threads that read and hash the files of the content comparisons and look up sizes; 0: one
    // per core, and for the content comparison a few more once the files turn out to come from
    // disk rather than memory.
    int contentWorkers = 0;

private:
    RunHost& host_;
    RunFlags& flags_;
};

}  // namespace dopplix
