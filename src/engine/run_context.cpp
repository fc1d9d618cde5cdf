// The access-denied list of a search run.
#include "engine/run_context.h"

namespace dopplix {

void AccessDeniedList::addAccessDenied(const std::string& path) {
    if (accessDeniedSet_.insert(path).second) accessDenied_.push_back(path);
}

void AccessDeniedList::replaceAccessDenied(std::vector<std::string> paths) {
    clearAccessDenied();
    for (auto& p : paths) addAccessDenied(p);
}

void AccessDeniedList::clearAccessDenied() {
    accessDenied_.clear();
    accessDeniedSet_.clear();
}

}  // namespace dopplix
