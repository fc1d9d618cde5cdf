// The RunHost of dopplix-cli: boxes become lines on standard error, questions are answered
// as a user at a terminal would want them, and Ctrl+C asks the run to stop.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "cli/result_output.h"
#include "engine/duplicate_block.h"
#include "engine/run_host.h"

namespace dopplix {

class TerminalHost : public RunHost {
public:
    // `quiet`: no progress line. What was passed over is named all the same: a user must learn of
    // a file that the run did not compare.
    TerminalHost(bool showProgress, bool quiet, volatile std::sig_atomic_t* interrupted)
        : showProgress_(showProgress && !quiet), interrupted_(interrupted) {}

    // Set by the run; the host raises it when Ctrl+C was pressed.
    void attachCancelFlag(std::atomic<bool>* cancelRequested) { cancelRequested_ = cancelRequested; }

    void showStep(RunStep step) override;
    void showReadProgress(const ReadProgress& progress) override;
    void showScanPath(const std::string& path) override;
    void setProgress(std::int64_t position, std::int64_t maximum) override;
    void checkpoint() override;
    // Ctrl+C leads to the cancel question only: its answer is Yes. The other questions are
    // answered No: the files that could not be opened are printed after the result instead.
    bool ask(const RunQuestion& question) override;
    // A notice is a line on standard error; how a search ended is said by its caller.
    void tell(const RunNotice& notice) override;
    // One line each: "unreadable:", "vanished:", "changed:", "path too long:", "not listable
    // (line break in the name):" with the path in bash's quoting (in German "nicht lesbar:",
    // "verschwunden:", "geändert:", "Pfad zu lang:", "nicht listbar (Zeilenumbruch im Namen):").
    // Links, special files and kernel file systems are passed over by rule and not named.
    void reportSkipped(SkipReason reason, const std::string& path) override;

    // Ends the progress line so that what follows starts on a line of its own.
    void finishProgressLine();

    // Prints each block the run lists through `output`: it leaves the program right after its
    // members' last look, however long the rest of the run takes. nullptr stops it.
    void printBlocksAsFound(ResultOutput* output) { output_ = output; }
    bool takesBlocks() const override { return output_ != nullptr; }
    // dopplix-cli's link replacement and export check the files by the run's own line checks.
    bool takesLineFacts() const override { return output_ && output_->needsFacts(); }
    void blockFound(const DuplicateBlock& block) override;
    void printAccessDenied(const std::vector<std::string>& files);

private:
    void setStatus(const std::string& text);
    void drawProgress(bool force);

    bool showProgress_;
    volatile std::sig_atomic_t* interrupted_;
    std::atomic<bool>* cancelRequested_ = nullptr;
    bool cancelForwarded_ = false;
    std::string status_;
    std::string percent_;
    bool lineDrawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
    ResultOutput* output_ = nullptr;
};

}  // namespace dopplix
