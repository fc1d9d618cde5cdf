// Which result lines were marked by the program's own commands (registered), and in what order.
// Moving and deleting act only on lines that are both registered and marked; a plain click
// removes only registered marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/result_list.h"

namespace dopplix {

class MarkBookkeeping {
public:
    // After the result list was rebuilt: one empty slot per line; the order list is emptied too
    // when `clearOrder` is set (the main window's resetMarkBookkeeping).
    void reset(std::size_t lineCount, bool clearOrder);

    // Registers a line (it does not mark it).
    void registerMark(std::size_t line);
    bool isRegistered(std::size_t line) const { return line < slots_.size() && slots_[line] >= 0; }

    // Unmarks every line the order list names, from the last registered to the first, and empties
    // the bookkeeping.
    void clearRegisteredMarks(ResultList& list);
    // Empties the bookkeeping without touching any mark (the Delete key does this).
    void forgetRegistrations();
    // After lines were removed from the list (`keep`: one flag per line before, set for the
    // lines kept): the registrations of kept lines move with them, in their order; those of
    // removed lines go.
    void followRemoval(const std::vector<char>& keep);

    // Line numbers in registration order.
    const std::vector<std::size_t>& order() const { return order_; }
    std::size_t slotCount() const { return slots_.size(); }

private:
    std::vector<std::int64_t> slots_;  // -1: not registered; else the position in order_
    std::vector<std::size_t> order_;
};

}  // namespace dopplix
