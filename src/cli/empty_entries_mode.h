// dopplix-cli --empty-folders / --empty-files: the lists of the empty folders and files window.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "engine/run_host.h"

namespace dopplix {

enum class EmptyEntriesOutcome { Done, NotFound, Cancelled };

// Fills `paths` with the top-most empty folders (or the empty files) below `directory`, in the
// order the window shows them. Ctrl+C (`interrupted`) cancels. What the search could not look
// into goes to `reporter`.
EmptyEntriesOutcome ListEmptyEntries(bool files, const std::string& directory,
                                     volatile std::sig_atomic_t* interrupted, std::vector<std::string>& paths,
                                     RunHost& reporter);

}  // namespace dopplix
