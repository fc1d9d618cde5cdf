// The comparators and the MP3 comparison written exactly as specified: every pivot walks every
// remaining file. Kept only to check the fast versions against.
#pragma once

#include <string>
#include <vector>

#include "engine/run_context.h"
#include "engine/search_settings.h"

namespace dopplix::oracle {

// Same contract as dopplix::RunComparator.
void LiteralComparator(ComparatorKind kind, RunContext& ctx, std::vector<std::string>& fileList);

// Same contract as dopplix::Mp3AudioComparator.
void LiteralMp3AudioComparator(RunContext& ctx, std::vector<std::string>& fileList);

}  // namespace dopplix::oracle
