// Progress line, boxes and questions of dopplix-cli on a terminal.
#include "cli/terminal_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "app/run_messages.h"
#include "cli/cli_messages.h"
#include "engine/path_rules.h"

namespace dopplix {

namespace {
std::size_t TerminalWidth() {
    struct winsize ws;
    // Ten columns or fewer count as unknown too, so drawProgress() has at least 10 to work with
    // and its width - 3 cannot wrap below zero.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10) return ws.ws_col;
    return 80;
}
}  // namespace

void TerminalHost::setStatus(const std::string& text) {
    status_ = text;
    // Unforced, so the draw may be skipped; the text stays in status_ for the next one.
    drawProgress(false);
}

void TerminalHost::showStep(RunStep step) { setStatus(StepLine(step)); }

void TerminalHost::showReadProgress(const ReadProgress& progress) { setStatus(ReadProgressLine(progress)); }

void TerminalHost::showScanPath(const std::string& path) { setStatus(path); }

void TerminalHost::setProgress(std::int64_t position, std::int64_t maximum) {
    percent_ = PercentText(position, maximum);
    drawProgress(false);
}

void TerminalHost::checkpoint() {
    // Only ever raises the run's flag; before attachCancelFlag() an interrupt has nowhere to go.
    if (*interrupted_ && cancelRequested_) *cancelRequested_ = true;
}

bool TerminalHost::ask(const RunQuestion& question) { return question.kind == RunQuestion::Kind::CancelRun; }

void TerminalHost::tell(const RunNotice& notice) {
    const std::string text = NoticeText(notice);
    // Leaves before the progress line is erased for nothing.
    if (text.empty()) return;
    finishProgressLine();
    std::fprintf(stderr, "%s\n", text.c_str());
}

void TerminalHost::reportSkipped(SkipReason reason, const std::string& path) {
    const std::string label = SkipLabel(reason);
    if (label.empty()) return;
    finishProgressLine();
    // A line break in the path would pass for two lines of their own.
    const std::string shown = reason == SkipReason::Unlistable ? ShellQuotedPath(path) : path;
    std::fprintf(stderr, "%s %s\n", label.c_str(), shown.c_str());
}

void TerminalHost::drawProgress(bool force) {
    if (!showProgress_) return;
    auto now = std::chrono::steady_clock::now();
    // At most ten draws a second, however fast the run reports.
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    std::string line = percent_.empty() ? status_ : percent_ + "  " + status_;
    // One column stays free: a line that wrapped could not be erased by \r\033[K, which clears a
    // single row.
    std::size_t width = TerminalWidth() - 1;
    // Keeps the end, where a path's file name is: at 80 columns a 100-byte line loses its first 24
    // bytes and shows "..." plus the last 76.
    if (line.size() > width) line = "..." + line.substr(line.size() - (width - 3));
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    lineDrawn_ = true;
}

void TerminalHost::finishProgressLine() {
    // With no line drawn, no escape sequence reaches a redirected standard error.
    if (!lineDrawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    lineDrawn_ = false;
}

void TerminalHost::blockFound(const DuplicateBlock& block) {
    if (!output_) return;
    // status_ and percent_ survive this, so the next draw restores the line below the block.
    finishProgressLine();
    output_->add(block);
}

void TerminalHost::printAccessDenied(const std::vector<std::string>& files) {
    if (files.empty()) return;
    std::fprintf(stderr, "%s\n", AccessDeniedHeading().c_str());
    for (const auto& f : files) std::fprintf(stderr, "%s\n", f.c_str());
}

}  // namespace dopplix
