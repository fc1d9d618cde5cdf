// dopplix-cli --check-list / --restore: the recovery window's analysis and restore on a terminal.
#pragma once

#include <csignal>
#include <string>

namespace dopplix {

// Prints the analysis of the saved result list `file`, or restores its missing files first when
// `restore` is set (each copy on standard output, each failure on standard error). Returns the
// exit status: 0 done, 1 unreadable or no result list file or a copy failed, 130 interrupted.
int RunRecoveryCommand(const std::string& file, bool restore, volatile std::sig_atomic_t* interrupted);

// Run by the interrupt handler just before it ends the program at once: set while a restore may
// be writing a copy, whose temporary file must not stay behind. Async-signal-safe only.
inline void (*volatile gBeforeImmediateExit)() noexcept = nullptr;

}  // namespace dopplix
