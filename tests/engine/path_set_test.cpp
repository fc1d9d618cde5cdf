// PathSet against std::set on many strings, through its growth.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/path_set.h"

namespace dopplix {
namespace {

TEST(PathSet, AgreesWithAnOrderedSet) {
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i) keys.push_back("/d" + std::to_string(rng() % 5000) + "/f\xff" + std::to_string(i % 700));
    keys.push_back("");
    PathSet set;  // no size hint: it has to grow
    std::set<std::string> reference;
    for (const auto& k : keys) EXPECT_EQ(set.insert(k), reference.insert(k).second) << k;
    EXPECT_EQ(set.size(), reference.size());
    for (const auto& k : keys) EXPECT_TRUE(set.contains(k));
    EXPECT_FALSE(set.contains("/not/there"));
}

}  // namespace
}  // namespace dopplix
