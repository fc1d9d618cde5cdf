// Which copies are replaced by links to which kept file, and the run over them.
#include "results/link_plan.h"

#include <optional>
#include <unordered_map>

namespace dopplix {

namespace {

bool IsReference(const ReferenceTest& isReference, const ResultList& list, std::size_t line) {
    return isReference && isReference(list.line(line));
}

}  // namespace

std::vector<LinkPair> PlanBlockLinks(const ResultList& list, const ReferenceTest& isReference) {
    std::vector<LinkPair> plan;
    if (!list.isSearchResult()) return plan;
    for (const Block& block : list.blocks()) {
        if (block.size() < 2) continue;
        std::vector<char> reference(block.size());
        std::size_t kept = block.first;
        bool keptFound = false;
        for (std::size_t i = block.first; i <= block.last; ++i) {
            reference[i - block.first] = IsReference(isReference, list, i);
            if (reference[i - block.first] && !keptFound) kept = i, keptFound = true;
        }
        for (std::size_t i = block.first; i <= block.last; ++i)
            if (i != kept && !reference[i - block.first]) plan.push_back({kept, i});
    }
    return plan;
}

std::vector<LinkPair> PlanMarkedLinks(const ResultList& list, const std::function<bool(std::size_t)>& selected,
                                      const std::function<bool(std::size_t)>& exists,
                                      const ReferenceTest& isReference) {
    std::vector<LinkPair> plan;
    if (!list.isSearchResult()) return plan;
    for (const Block& block : list.blocks()) {
        std::vector<std::size_t> copies;
        std::optional<std::size_t> firstUnmarked, firstReference;
        for (std::size_t i = block.first; i <= block.last; ++i) {
            const bool reference = IsReference(isReference, list, i);
            if (selected(i) && !reference) copies.push_back(i);
            if (list.marked(i) || selected(i)) continue;
            if (reference && !firstReference && exists(i)) firstReference = i;
            if (!firstUnmarked && exists(i)) firstUnmarked = i;
        }
        const std::optional<std::size_t> kept = firstReference ? firstReference : firstUnmarked;
        if (!kept) continue;
        for (const std::size_t copy : copies) plan.push_back({*kept, copy});
    }
    return plan;
}

LinkTotals RunLinkPlan(const ResultList& list, const std::vector<LinkPair>& plan, LinkKind kind, LinkHost& host,
                       const std::function<std::uint64_t(std::size_t)>& stampOf, LinkMode mode) {
    LinkTotals totals;
    // A stamp the search saw, as the run's own acts have moved it since.
    std::unordered_map<std::uint64_t, std::uint64_t> moved;
    auto current = [&](std::size_t line) {
        std::uint64_t stamp = stampOf ? stampOf(line) : 0;
        for (int hops = 0; stamp != 0 && hops < 1000; ++hops) {
            const auto it = moved.find(stamp);
            if (it == moved.end()) break;
            stamp = it->second;
        }
        return stamp;
    };
    for (const LinkPair& pair : plan) {
        const std::string kept = list.line(pair.kept), copy = list.line(pair.copy);
        const std::uint64_t keptStamp = current(pair.kept);
        const LinkResult result = ReplaceByLink(kept, keptStamp, copy, current(pair.copy), kind, mode);
        if (keptStamp != 0 && result.keptStampAfter != 0 && result.keptStampAfter != keptStamp)
            moved[keptStamp] = result.keptStampAfter;
        if (result.copyStampBefore != 0 && result.copyStampAfter != 0 && result.copyStampAfter != result.copyStampBefore)
            moved[result.copyStampBefore] = result.copyStampAfter;
        switch (result.outcome) {
            case LinkOutcome::Replaced:
            case LinkOutcome::WouldReplace:
                ++totals.replaced;
                totals.bytesFreed += result.bytesFreed;
                break;
            case LinkOutcome::AlreadyLinked: ++totals.alreadyLinked; break;
            case LinkOutcome::Failed: ++totals.failed, ++totals.notReplaced; break;
            default: ++totals.notReplaced; break;
        }
        host.linked(kept, copy, result);
        host.processEvents();
        if (host.cancelRequested()) {
            totals.cancelled = true;
            break;
        }
    }
    return totals;
}

}  // namespace dopplix
