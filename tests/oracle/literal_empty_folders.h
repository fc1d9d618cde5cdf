// The ordering and test steps of the empty-folder search as first written: every pair of paths
// compared, kept to check the fast version against.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dopplix::oracle {

// `collected`: the folders in collection order (top folder first); `hasOwnFiles` tells whether
// a folder directly holds a file. Returns the top-most empty folders in the order left.
std::vector<std::string> LiteralTopMostEmptyFolders(std::vector<std::string> collected,
                                                    const std::function<bool(const std::string&)>& hasOwnFiles);

}  // namespace dopplix::oracle
