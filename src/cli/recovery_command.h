// dopplix-cli --check-list / --restore: the recovery window's analysis and restore on a terminal.
#pragma once

#include <csignal>
#include <string>

#include "cli/termination_cleanup.h"

namespace dopplix {

// Prints the analysis of the saved result list `file`, or restores its missing files first when
// `restore` is set (each copy on standard output, each failure on standard error). Returns the
// exit status: 0 done, 1 unreadable or no result list file or a copy failed, 130 interrupted.
int RunRecoveryCommand(const std::string& file, bool restore, volatile std::sig_atomic_t* interrupted);

}  // namespace dopplix
