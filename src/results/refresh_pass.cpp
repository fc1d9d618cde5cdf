// Refresh pass (placeholder until written).
#include "results/refresh_pass.h"

namespace dopplix {
void RefreshPass(ResultList&, const std::function<bool(std::size_t)>&) {}
std::vector<std::size_t> RefreshPass(std::vector<std::string>&, const std::function<bool(std::size_t)>&) { return {}; }
}  // namespace dopplix
