// Progress line, boxes and questions of dopplix-cli on a terminal.
#include "cli/terminal_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "app/run_messages.h"

namespace dopplix {

namespace {
std::size_t TerminalWidth() {
    struct winsize ws;
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10) return ws.ws_col;
    return 80;
}
}  // namespace

void TerminalHost::setStatus(const std::string& text) {
    status_ = text;
    drawProgress(false);
}

void TerminalHost::showStep(RunStep step) { setStatus(StepText(step)); }

void TerminalHost::showReadProgress(const ReadProgress& progress) { setStatus(ReadProgressText(progress)); }

void TerminalHost::showScanPath(const std::string& path) { setStatus(path); }

void TerminalHost::setProgress(std::int64_t position, std::int64_t maximum) {
    percent_ = PercentText(position, maximum);
    drawProgress(false);
}

void TerminalHost::processEvents() {
    if (*interrupted_ && cancelRequested_) *cancelRequested_ = true;
}

bool TerminalHost::ask(const RunQuestion& question) { return question.kind == RunQuestion::Kind::CancelRun; }

void TerminalHost::tell(const RunNotice& notice) {
    finishProgressLine();
    std::fprintf(stderr, "%s\n", NoticeBox(notice).text.c_str());
}

void TerminalHost::reportSkipped(SkipReason reason, const std::string& path) {
    if (quiet_) return;
    const char* label = "";
    switch (reason) {
        case SkipReason::Unreadable: label = "nicht lesbar:"; break;
        case SkipReason::Vanished: label = "verschwunden:"; break;
        case SkipReason::Changed: label = "geändert:"; break;
        case SkipReason::PathTooLong: label = "Pfad zu lang:"; break;
    }
    finishProgressLine();
    std::fprintf(stderr, "%s %s\n", label, path.c_str());
}

void TerminalHost::drawProgress(bool force) {
    if (!showProgress_) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    std::string line = percent_.empty() ? status_ : percent_ + "  " + status_;
    std::size_t width = TerminalWidth() - 1;
    if (line.size() > width) line = "..." + line.substr(line.size() - (width - 3));
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    lineDrawn_ = true;
}

void TerminalHost::finishProgressLine() {
    if (!lineDrawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    lineDrawn_ = false;
}

void TerminalHost::printResultsAsTheyGrow(const ResultList* results, std::function<void(std::string_view)> write) {
    results_ = results;
    write_ = std::move(write);
    printed_ = 0;
}

void TerminalHost::resultListChanged() {
    if (!results_) return;
    // Before its first block the list holds only the header (or the run's "Warten..."), which is
    // not printed: a run without duplicates prints nothing.
    if (results_->size() < printed_) printed_ = results_->size();
    if (results_->size() < 3 || !results_->isSearchResult() || printed_ == results_->size()) return;
    finishProgressLine();
    std::string out;
    for (; printed_ < results_->size(); ++printed_) {
        out += results_->lineFolder(printed_);
        out += results_->lineName(printed_);
        out += '\n';
        if (out.size() > (1u << 20)) {
            write_(out);
            out.clear();
        }
    }
    write_(out);
}

void TerminalHost::printAccessDenied(const std::vector<std::string>& files) {
    if (files.empty()) return;
    std::fprintf(stderr, "Der Zugriff auf folgende Dateien wurde verweigert:\n");
    for (const auto& f : files) std::fprintf(stderr, "%s\n", f.c_str());
}

}  // namespace dopplix
