// Dense numbering of equal keys and per-group member chains, the linear-time core of every comparator.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/flat_array.h"
#include "engine/run_control.h"

namespace dopplix {

// Gives every distinct key a number 0, 1, 2, ... in the order first seen. Keys are kept once
// in one buffer, so a hundred thousand file names cost little more than their bytes.
class KeyInterner {
public:
    std::int32_t intern(std::string_view key);
    std::int32_t count() const { return static_cast<std::int32_t>(hashes_.size()); }

private:
    std::string_view keyOf(std::int32_t id) const;
    void grow();

    FlatArray<char> arena_;
    FlatArray<std::uint64_t> ends_;
    FlatArray<std::uint64_t> hashes_;
    // Per slot: the key's number + 1 (0: empty) in the low half, the hash's high half above, so a
    // probe rarely looks beyond the slot itself.
    FlatArray<std::uint64_t> slots_;
};

// Members of each group, highest entry first, which is the order in which a walk from the end
// of the file list meets them. They are laid out group after group, so handing a group out reads
// one stretch of memory instead of following a chain through the whole list.
struct KeyGroups {
    std::vector<std::int32_t> head;   // per group: its highest entry
    std::vector<std::int32_t> count;  // per group: number of members

    // groupOf[i] is entry i's group, or -1 for an entry that matches nothing.
    void build(const std::vector<std::int32_t>& groupOf, std::int32_t groupCount);
    // The group's members, highest entry first.
    std::vector<std::int32_t> membersDescending(std::int32_t group) const;
    // Whether a walk from the end takes `group` (-1: none) as a block at `entry`: the entry is the
    // group's highest, and the group has another member.
    bool takesAt(std::int32_t group, std::int32_t entry) const {
        if (group < 0) return false;
        const auto g = static_cast<std::size_t>(group);
        return head[g] == entry && count[g] >= 2;
    }

private:
    std::vector<std::uint32_t> start_;   // per group: where its members begin in members_
    std::vector<std::int32_t> members_;  // each group's members, descending
};

// Blocks whose pivot (highest member) is known but that must wait for blocks with a higher pivot:
// a walk from the end writes blocks in the order of their pivots.
class PendingBlocks {
public:
    void push(std::vector<std::int32_t> membersDescending, bool lookAgain = true) {
        heap_.push_back({std::move(membersDescending), lookAgain});
        std::push_heap(heap_.begin(), heap_.end(), lowerPivot);
    }
    // Hands every block whose pivot lies above `index` to write(members, lookAgain), highest first.
    template <class Write>
    void flushAbove(std::int32_t index, Write&& write) {
        while (!heap_.empty() && heap_.front().members.front() > index) {
            std::pop_heap(heap_.begin(), heap_.end(), lowerPivot);
            write(heap_.back().members, heap_.back().lookAgain);
            heap_.pop_back();
        }
    }

private:
    struct Block {
        std::vector<std::int32_t> members;
        bool lookAgain;
    };
    static bool lowerPivot(const Block& a, const Block& b) { return a.members.front() < b.members.front(); }
    std::vector<Block> heap_;
};

// Lets the window breathe and asks the cancel question every `every` calls.
class Heartbeat {
public:
    Heartbeat(RunControl& control, int every) : control_(control), every_(every) {}
    // False once the run is cancelled.
    bool beat() {
        if (++calls_ < every_) return !control_.cancelled();
        calls_ = 0;
        control_.checkpoint();
        control_.pollCancel();
        return !control_.cancelled();
    }

private:
    RunControl& control_;
    int every_;
    int calls_ = 0;
};

// Feeds RunControl::progressStep from a count that may jump by more than one, hitting the
// same marks the one-by-one count would.
class ProgressMeter {
public:
    ProgressMeter(RunControl& control, std::int64_t total) : control_(control), total_(total) {
        step_ = total / 200;
        if (step_ == 0) step_ = 1;
    }
    void advanceTo(std::int64_t done);

private:
    RunControl& control_;
    std::int64_t total_;
    std::int64_t step_;
    std::int64_t done_ = 0;
};

}  // namespace dopplix
