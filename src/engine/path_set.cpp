// PathSet: linear probing over a power-of-two table kept at most half full.
#include "engine/path_set.h"

#include <xxhash.h>

namespace dopplix {

namespace {
std::uint64_t Hash(std::string_view s) { return XXH3_64bits(s.data(), s.size()); }
}  // namespace

// Doubles from 16 until at least twice the expected count fits: for 100 paths that is 256 slots,
// as 128 is below 200. The power of two lets mask_ stand in for a modulo.
PathSet::PathSet(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, 0);
    tags_.assign(capacity, 0);
    mask_ = capacity - 1;
    keys_.reserve(expected);
}

std::size_t PathSet::find(std::string_view s, std::uint64_t hash) const {
    const auto tag = static_cast<std::uint32_t>(hash);
    // The high half of the hash picks the start slot and the low half is the tag, so most unequal
    // keys are passed over without comparing bytes. The walk ends because at least half the slots
    // are empty.
    for (std::size_t i = static_cast<std::size_t>(hash >> 32) & mask_;; i = (i + 1) & mask_) {
        const std::uint32_t slot = slots_[i];
        if (slot == 0 || (tags_[i] == tag && keys_[slot - 1] == s)) return i;
    }
}

bool PathSet::insert(std::string_view s) {
    // Growing comes before find, since a slot index taken earlier would be wrong in the larger
    // table. With 16 slots the ninth key triggers it.
    if ((keys_.size() + 1) * 2 > slots_.size()) grow();
    const std::uint64_t hash = Hash(s);
    const std::size_t i = find(s, hash);
    if (slots_[i] != 0) return false;
    keys_.push_back(s);
    slots_[i] = static_cast<std::uint32_t>(keys_.size());
    tags_[i] = static_cast<std::uint32_t>(hash);
    return true;
}

bool PathSet::contains(std::string_view s) const { return slots_[find(s, Hash(s))] != 0; }

void PathSet::grow() {
    std::vector<std::uint32_t> oldSlots(slots_.size() * 2, 0);
    oldSlots.swap(slots_);
    tags_.assign(slots_.size(), 0);
    mask_ = slots_.size() - 1;
    // The keys are already distinct, so each goes to the first empty slot without a comparison.
    for (std::uint32_t slot : oldSlots) {
        if (slot == 0) continue;
        const std::uint64_t hash = Hash(keys_[slot - 1]);
        std::size_t i = static_cast<std::size_t>(hash >> 32) & mask_;
        while (slots_[i] != 0) i = (i + 1) & mask_;
        slots_[i] = slot;
        tags_[i] = static_cast<std::uint32_t>(hash);
    }
}

}  // namespace dopplix
