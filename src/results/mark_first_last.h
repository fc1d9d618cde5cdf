// Marking all entries of every duplicate block but one: the first or the last copy stays.
#pragma once

#include "engine/result_list.h"
#include "results/mark_bookkeeping.h"

namespace dopplix {

enum class DuplicateMarking {
    Last,   // every entry with another entry directly above it: each block keeps its first
    First,  // every entry with another entry directly below it: each block keeps its last
};

// Clears the registered marks, then marks and registers, from the top down, the chosen entries
// of every block. Marks set without registration stay. A list of one line or none is left alone.
void MarkDuplicates(ResultList& list, MarkBookkeeping& marks, DuplicateMarking which);

}  // namespace dopplix
