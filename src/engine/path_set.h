// A set of byte strings held elsewhere (paths of a file list), for membership tests over a
// million paths: open addressing over indices, with no allocation per entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dopplix {

class PathSet {
public:
    explicit PathSet(std::size_t expected = 0);
    // Adds the string unless an equal one is present; true when it was added. The bytes must
    // stay alive and unchanged as long as the set is used.
    bool insert(std::string_view s);
    bool contains(std::string_view s) const;
    std::size_t size() const { return keys_.size(); }

private:
    std::size_t find(std::string_view s, std::uint64_t hash) const;
    void grow();

    std::vector<std::string_view> keys_;
    std::vector<std::uint32_t> slots_;  // 0: empty; else index into keys_ + 1
    std::vector<std::uint32_t> tags_;   // the low 32 bits of the slot's key hash
    std::size_t mask_ = 0;
};

}  // namespace dopplix
