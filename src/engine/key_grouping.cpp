// Open-addressing key numbering and group chains for the comparators.
#include "engine/key_grouping.h"

#include <utility>
#include <xxhash.h>

namespace dopplix {

// Turns equal byte strings into dense numbers, and lists of group numbers into one stretch of
// members per group. A key's end offset and hash sit at the index that is its number, and the slot
// table leads from a hash back to that number. Groups must be built before their members are read
// out. The progress meter stands apart and shares no state with either.
std::string_view KeyInterner::keyOf(std::int32_t id) const {
    std::uint64_t begin = id == 0 ? 0 : ends_[static_cast<std::size_t>(id) - 1];
    return std::string_view(arena_.data(), arena_.size()).substr(begin, ends_[static_cast<std::size_t>(id)] - begin);
}

namespace {
std::uint64_t SlotOf(std::uint64_t hash, std::size_t id) { return (hash & 0xffffffff00000000ULL) | (id + 1); }
}  // namespace

// The size stays a power of two, so `size - 1` works as a mask. Stored keys are distinct, so they
// are placed again by their saved hashes without comparing bytes.
void KeyInterner::grow() {
    std::size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
    FlatArray<std::uint64_t> fresh;  // not grown in place: the old slots are not kept
    fresh.assign(size, 0);
    slots_ = std::move(fresh);
    std::size_t mask = size - 1;
    for (std::size_t id = 0; id < hashes_.size(); ++id) {
        std::size_t pos = hashes_[id] & mask;
        while (slots_[pos] != 0) pos = (pos + 1) & mask;
        slots_[pos] = SlotOf(hashes_[id], id);
    }
}

std::int32_t KeyInterner::intern(std::string_view key) {
    // At most half the slots are ever filled, so a probe always meets an empty one: with 1024
    // slots, the call after 512 keys grows first. Growing moves every slot, so it must come before
    // `pos` is worked out.
    if ((hashes_.size() + 1) * 2 > slots_.size()) grow();
    std::uint64_t hash = XXH3_64bits(key.data(), key.size());
    std::size_t mask = slots_.size() - 1;
    std::size_t pos = hash & mask;
    const std::uint64_t tag = hash & 0xffffffff00000000ULL;
    while (slots_[pos] != 0) {
        const std::uint64_t slot = slots_[pos];
        if ((slot & 0xffffffff00000000ULL) == tag) {
            auto id = static_cast<std::int32_t>((slot & 0xffffffffULL) - 1);
            // Equal high halves don't prove equal keys; the full hash and then the bytes decide.
            if (hashes_[static_cast<std::size_t>(id)] == hash && keyOf(id) == key) return id;
        }
        pos = (pos + 1) & mask;
    }
    auto id = static_cast<std::int32_t>(hashes_.size());
    arena_.append(key.data(), key.size());
    ends_.push_back(arena_.size());
    hashes_.push_back(hash);
    slots_[pos] = SlotOf(hash, static_cast<std::size_t>(id));
    return id;
}

void KeyGroups::build(const std::vector<std::int32_t>& groupOf, std::int32_t groupCount) {
    const auto groups = static_cast<std::size_t>(groupCount);
    head.assign(groups, -1);
    count.assign(groups, 0);
    for (std::size_t i = 0; i < groupOf.size(); ++i) {
        const std::int32_t g = groupOf[i];
        if (g < 0) continue;
        // Entries come in ascending order, so the last write leaves the highest.
        head[static_cast<std::size_t>(g)] = static_cast<std::int32_t>(i);
        ++count[static_cast<std::size_t>(g)];
    }
    // Running sums with one extra end: counts 2, 0, 3 give 0, 2, 2, 5, and an empty group gets an
    // empty stretch.
    start_.assign(groups + 1, 0);
    for (std::size_t g = 0; g < groups; ++g) start_[g + 1] = start_[g] + static_cast<std::uint32_t>(count[g]);
    members_.assign(start_[groups], -1);
    // Filled from the highest entry down, so each group's stretch comes out descending.
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = groupOf.size(); i-- > 0;) {
        const std::int32_t g = groupOf[i];
        if (g >= 0) members_[fill[static_cast<std::size_t>(g)]++] = static_cast<std::int32_t>(i);
    }
}

std::vector<std::int32_t> KeyGroups::membersDescending(std::int32_t group) const {
    const auto g = static_cast<std::size_t>(group);
    return std::vector<std::int32_t>(members_.begin() + static_cast<std::ptrdiff_t>(start_[g]),
                                     members_.begin() + static_cast<std::ptrdiff_t>(start_[g + 1]));
}

void ProgressMeter::advanceTo(std::int64_t done) {
    if (done > total_) done = total_;
    if (done <= done_) return;
    // With a total of 1000 the step is 5: going from 3 to 12 reports 10 once, and 12 to 14 reports
    // nothing.
    std::int64_t mark = done / step_ * step_;
    if (done == total_) {
        control_.progressStep(total_, total_);
    } else if (mark > done_) {
        control_.progressStep(mark, total_);
    }
    done_ = done;
}

}  // namespace dopplix
