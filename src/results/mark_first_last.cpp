// The two markings of the "Liste" dialog, in one pass over the list.
#include "results/mark_first_last.h"

namespace dopplix {

void MarkDuplicates(ResultList& list, MarkBookkeeping& marks, DuplicateMarking which) {
    const std::size_t count = list.size();
    if (count <= 1) return;
    marks.clearRegisteredMarks(list);
    for (std::size_t i = 2; i < count; ++i) {
        if (list.lineEmpty(i) || marks.isRegistered(i)) continue;
        const bool neighbour = which == DuplicateMarking::Last ? !list.lineEmpty(i - 1)
                                                                 : (i + 1 < count && !list.lineEmpty(i + 1));
        if (!neighbour) continue;
        list.setMarked(i, true);
        marks.registerMark(i);
    }
}

}  // namespace dopplix
