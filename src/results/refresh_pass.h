// The refresh pass: removes result lines by a test and tidies the blocks and blank lines after.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/result_list.h"

namespace dopplix {

// Removes every non-blank line below line 0 for which `remove(i)` holds (i: the line's index
// before the pass), and then, exactly as the line-by-line pass does: blocks left with a single
// entry together with their blank line, blocks left empty, runs of blank lines, and a blank
// line at the end. Line 0 is never tested and never removed. Marks move with their lines.
// Runs in one linear pass. Returns one flag per line before the pass: set for the lines kept.
std::vector<char> RefreshPass(ResultList& list, const std::function<bool(std::size_t)>& remove);

// The same over plain lines (an import refreshes the lines it read before they are shown).
// Returns the indices (before the pass) of the lines the test removed.
std::vector<std::size_t> RefreshPass(std::vector<std::string>& lines, const std::function<bool(std::size_t)>& remove);

}  // namespace dopplix
