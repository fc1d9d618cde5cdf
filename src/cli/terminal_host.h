// The RunHost of dopplix-cli: boxes become lines on standard error, questions are answered
// as a user at a terminal would want them, and Ctrl+C asks the run to stop.
#pragma once

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "engine/run_host.h"

namespace dopplix {

class TerminalHost : public RunHost {
public:
    // `quiet`: neither the progress line nor the folders and files passed over.
    TerminalHost(bool showProgress, bool quiet, volatile std::sig_atomic_t* interrupted)
        : showProgress_(showProgress && !quiet), quiet_(quiet), interrupted_(interrupted) {}

    // Set by the run; the host raises it when Ctrl+C was pressed.
    void attachCancelFlag(bool* cancelRequested) { cancelRequested_ = cancelRequested; }

    void setStatus(const std::string& text) override;
    void setProgress(std::int64_t position, std::int64_t maximum, const std::string& percentText) override;
    void processEvents() override;
    bool askYesNo(BoxKind kind, const std::string& text) override;
    void showBox(BoxKind kind, const std::string& text) override;
    // One line each: "nicht lesbar:", "verschwunden:", "geändert:", "Pfad zu lang:".
    void reportSkipped(SkipReason reason, const std::string& path) override;

    // Ends the progress line so that what follows starts on a line of its own.
    void finishProgressLine();
    void printAccessDenied(const std::vector<std::string>& files);

private:
    void drawProgress(bool force);

    bool showProgress_;
    bool quiet_;
    volatile std::sig_atomic_t* interrupted_;
    bool* cancelRequested_ = nullptr;
    bool cancelForwarded_ = false;
    std::string status_;
    std::string percent_;
    bool lineDrawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace dopplix
