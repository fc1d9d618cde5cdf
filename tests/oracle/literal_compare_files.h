// The byte comparison of two files of equal size as specified, read by read with its status text
// and cancel poll: what the literal comparators compare with.
#pragma once

#include <string>

#include "engine/run_context.h"

namespace dopplix::oracle {

// True when both files could be read and hold the same bytes. The caller makes sure the sizes
// are equal and sets ctx.progressBasis to that size. Two empty files count as not equal.
bool CompareFiles(RunContext& ctx, const std::string& first, const std::string& second);

}  // namespace dopplix::oracle
