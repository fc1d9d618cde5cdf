// Signal handlers that remove the temporary file of the moment, then end the program as the
// signal would have.
#include "cli/termination_cleanup.h"

#include <signal.h>

#include <csignal>
#include <cstddef>

#include "engine/file_writing.h"

namespace dopplix {

namespace {

extern "C" void RemoveThenEnd(int signal) {
    RemoveUnfinishedTemporaryFile();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

RemovalOnImmediateExit::RemovalOnImmediateExit() {
    for (std::size_t i = 0; i < kCount; ++i) {
        if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemoveThenEnd;
        sigemptyset(&action.sa_mask);
        installed_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
    gBeforeImmediateExit = RemoveUnfinishedTemporaryFile;
}

RemovalOnImmediateExit::~RemovalOnImmediateExit() {
    gBeforeImmediateExit = nullptr;
    for (std::size_t i = 0; i < kCount; ++i)
        if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
}

}  // namespace dopplix
