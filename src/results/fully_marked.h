// Finding the first duplicate block that a move or delete would take away completely.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "engine/result_list.h"

namespace dopplix {

// Reads the marks themselves, not the bookkeeping. A block counts as fully marked when it holds a
// marked entry and no unmarked entry whose file still exists (`exists(i)`): an unmarked copy
// that was deleted outside the program keeps nothing safe. Only the first such block from the
// top is returned ([first, last] of its non-blank lines, by line index). In a list without blank
// lines the last two lines are looked at as one block, as the line-by-line rule has it.
std::optional<Block> FirstFullyMarkedBlock(const ResultList& list, const std::function<bool(std::size_t)>& exists);

}  // namespace dopplix
