// dopplix-cli's recovery: the same analysis and restore as the window, reported as lines.
#include "cli/recovery_command.h"

#include <csignal>
#include <cstdio>

#include "cli/cli_messages.h"
#include "engine/result_list_file.h"
#include "tools/recovery.h"

namespace dopplix {

namespace {

// Reads a saved result list, turns its lines into a recovery list and runs either the analysis or
// the restore over it. The host object goes along with the list and is how the engine reports
// back: it passes on the interrupt flag and prints copies on standard output and failures on
// standard error. The counts that come back then give the summary lines and the exit status.
class TerminalRecoveryHost : public RecoveryHost {
public:
    explicit TerminalRecoveryHost(volatile std::sig_atomic_t* interrupted) : interrupted_(interrupted) {}
    // A null pointer means that no interruption is possible; otherwise the flag is read afresh at
    // each call.
    bool cancelRequested() override { return interrupted_ && *interrupted_; }
    void copyFailed(const std::string& source, const std::string& target, const std::string& reason) override {
        std::fprintf(stderr, "%s\n",
                     Format(Tr("error copying %s to %s: %s"), source.c_str(), target.c_str(), ReasonText(reason).c_str())
                         .c_str());
    }
    void restored(const std::string& source, const std::string& target, bool alreadyThere) override {
        if (alreadyThere) std::printf("%s\n", Format(Tr("already there: %s"), target.c_str()).c_str());
        else std::printf("%s\n", Format(Tr("copied: %s -> %s"), source.c_str(), target.c_str()).c_str());
    }

private:
    volatile std::sig_atomic_t* interrupted_;
};

}  // namespace

int RunRecoveryCommand(const std::string& file, bool restore, volatile std::sig_atomic_t* interrupted) {
    std::string error;
    const auto lines = ReadListFileLines(file, error);
    if (!lines) {
        std::fprintf(stderr, "dopplix-cli: %s\n",
                     Format(Tr("cannot read %s: %s"), file.c_str(), ReasonText(error).c_str()).c_str());
        return 1;
    }
    const auto list = RecoveryListFromFile(*lines);
    if (!list) {
        std::fprintf(stderr, "dopplix-cli: %s\n", Format(Tr("%s is no result list file"), file.c_str()).c_str());
        return 1;
    }
    TerminalRecoveryHost host(interrupted);
    RecoveryCounts counts;
    if (restore) {
        // Being ended meanwhile must not leave a half-written copy.
        const RemovalOnImmediateExit removal;
        counts = RestoreRecoveryList(list->lines, host);
    } else {
        counts = AnalyseRecoveryList(list->lines, host);
    }
    if (!counts.performed) {
        std::fprintf(stderr, "dopplix-cli: %s\n", Format(Tr("%s holds no block to check"), file.c_str()).c_str());
        return 0;
    }
    for (const auto& text : RecoveryReportLines(counts)) std::printf("%s\n", text.c_str());
    // Output may still sit in the stdio buffer, so a full disk can first show here; that failure
    // outranks the two statuses below.
    if (std::fflush(stdout) != 0) return 1;
    // Interruption outranks failed copies: a cancelled run with 3 failures returns 130, which is
    // 128 plus SIGINT's number 2.
    if (counts.cancelled) return 130;
    return counts.failed > 0 ? 1 : 0;
}

}  // namespace dopplix
