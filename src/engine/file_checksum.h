// The checksum text of a whole file and the byte comparison of two files of equal size.
#pragma once

#include <cstdint>
#include <string>

#include "engine/run_context.h"

namespace dopplix {

// "$" + 8 hex digits, or "-1" when the file cannot be opened or read, or the run was cancelled.
// A file that cannot be opened is added to the access-denied list. Set ctx.progressBasis first.
std::string FileChecksum(RunContext& ctx, const std::string& path);

// True when both files could be read and hold the same bytes. The caller makes sure the sizes
// are equal and sets ctx.progressBasis to that size. Two empty files count as not equal.
bool CompareFiles(RunContext& ctx, const std::string& first, const std::string& second);

}  // namespace dopplix
