// dopplix-cli's clean-up of a temporary file when the program is ended at once: by a second
// Ctrl+C, or from outside (kill, a closed terminal, Ctrl+\).
#pragma once

#include <signal.h>

#include <csignal>
#include <cstddef>

namespace dopplix {

// Run by the interrupt handler just before it ends the program at once: set while a temporary
// file may stand under its temporary name. Async-signal-safe only.
inline void (*volatile gBeforeImmediateExit)() noexcept = nullptr;

// While it lives, the temporary file noted for removal from a signal handler
// (RemoveUnfinishedTemporaryFile) goes before the program ends at once: through
// gBeforeImmediateExit, and on SIGTERM, SIGHUP and SIGQUIT, each of which then ends the program
// as it would have. A signal the caller's parent set to be ignored (nohup) stays ignored.
class RemovalOnImmediateExit {
public:
    RemovalOnImmediateExit();
    ~RemovalOnImmediateExit();
    RemovalOnImmediateExit(const RemovalOnImmediateExit&) = delete;
    RemovalOnImmediateExit& operator=(const RemovalOnImmediateExit&) = delete;

private:
    static constexpr std::size_t kCount = 3;
    static constexpr int kSignals[kCount] = {SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction previous_[kCount];
    bool installed_[kCount] = {};
};

}  // namespace dopplix
