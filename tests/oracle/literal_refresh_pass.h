// The refresh pass exactly as written: one line at a time, deleting with vector::erase.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace dopplix::oracle {

// `marks` runs parallel to `lines` and moves with them. `remove(i)` gets the line's index before
// the pass. Returns the indices the test removed, ascending.
std::vector<std::size_t> LiteralRefreshPass(std::vector<std::string>& lines, std::vector<char>& marks,
                                            const std::function<bool(std::size_t)>& remove);

}  // namespace dopplix::oracle
