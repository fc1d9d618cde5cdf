// dopplix-cli --link: every copy of the blocks found replaced by a hard link to, or a clone of,
// the member its block keeps, each change and each refusal one line on standard error.
#pragma once

#include <csignal>
#include <cstdint>
#include <vector>

#include "engine/result_list.h"
#include "engine/run_context.h"
#include "results/link_plan.h"

namespace dopplix {

// Replaces the copies of every block of `results` (a search result), keeping each block's first
// reference member, else its first member. `stamps` holds per line what the search saw of the
// file (FileStampOf), or is empty; `otherNames` the names of listed files that the search left
// out of the list (-H), which are replaced with them unless they are reference files. Returns
// the exit status: 0 when every copy is a link now, 1 when any was not replaced, 130 when
// interrupted. A temporary name is removed also when the program is ended meanwhile.
// With `dryRun` every copy is looked at and compared, but nothing is made.
int RunLinkCommand(const ResultList& results, const std::vector<std::uint64_t>& stamps, const OtherNames& otherNames,
                   LinkKind kind, bool dryRun, const ReferenceTest& isReference,
                   volatile std::sig_atomic_t* interrupted);

// The line for one copy, in the user's language.
std::string LinkOutcomeLine(const std::string& kept, const std::string& copy, const LinkResult& result, LinkKind kind);

}  // namespace dopplix
