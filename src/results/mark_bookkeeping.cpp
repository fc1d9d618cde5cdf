// Registering marks and clearing them again in reverse order.
#include "results/mark_bookkeeping.h"

namespace dopplix {

// Keeps registrations in two views that must agree: order_ lists the lines as registered, and
// slots_ gives each line's position there. Clearing and forgetting walk order_ backwards to reset
// the slots, but only clearing unmarks lines.
void MarkBookkeeping::reset(std::size_t lineCount, bool clearOrder) {
    slots_.assign(lineCount, -1);
    if (clearOrder) order_.clear();
}

void MarkBookkeeping::registerMark(std::size_t line) {
    // Lines added without a slot (the single-file list) get one when they are registered.
    if (line >= slots_.size()) slots_.resize(line + 1, -1);
    order_.push_back(line);
    slots_[line] = static_cast<std::int64_t>(order_.size() - 1);
}

void MarkBookkeeping::clearRegisteredMarks(ResultList& list) {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        // After a reset that kept the order, order_ may name lines beyond the list or the slots,
        // hence both checks.
        if (*it < list.size()) list.setMarked(*it, false);
        if (*it < slots_.size()) slots_[*it] = -1;
    }
    order_.clear();
}

void MarkBookkeeping::followRemoval(const std::vector<char>& keep) {
    std::vector<std::size_t> newIndex(keep.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        // Flags 1, 0, 1 give new indexes 0, 1, 1; the removed line's entry is never used.
        newIndex[i] = kept;
        if (keep[i]) ++kept;
    }
    std::vector<std::size_t> order;
    for (const std::size_t line : order_)
        if (line < keep.size() && keep[line]) order.push_back(newIndex[line]);
    slots_.assign(kept, -1);
    order_.clear();
    // Registering anew rebuilds both views without gaps.
    for (const std::size_t line : order) registerMark(line);
}

void MarkBookkeeping::forgetRegistrations() {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it)
        if (*it < slots_.size()) slots_[*it] = -1;
    order_.clear();
}

}  // namespace dopplix
