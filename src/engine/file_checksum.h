// The checksum text of a whole file, and the status texts while files are read.
#pragma once

#include <cstdint>
#include <string>

#include "engine/run_context.h"

namespace dopplix {

// "$" + 8 hex digits, or "-1" when the file cannot be opened or read, or the run was cancelled.
// A file that cannot be opened is added to the access-denied list. Set ctx.progressBasis first.
std::string FileChecksum(RunContext& ctx, const std::string& path);

}  // namespace dopplix
