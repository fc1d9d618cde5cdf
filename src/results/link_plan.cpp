// Which copies are replaced by links to which kept file, and the run over them.
#include "results/link_plan.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "engine/file_access.h"
#include "engine/line_facts.h"

namespace dopplix {

namespace {

bool IsReference(const ReferenceTest& isReference, const ResultList& list, std::size_t line) {
    return isReference && isReference(list.line(line));
}

std::uint64_t FollowStamp(const std::unordered_map<std::uint64_t, std::uint64_t>& moved, std::uint64_t stamp) {
    for (int hops = 0; stamp != 0 && hops < 1000; ++hops) {
        const auto it = moved.find(stamp);
        if (it == moved.end()) break;
        stamp = it->second;
    }
    return stamp;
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

namespace {

// The copies of one block that are names of one file, in the order of the plan, with the names
// the search left out of the list for them.
struct NamesOfOneFile {
    std::size_t kept = 0;
    std::vector<std::string> names;
    std::vector<std::size_t> lines;  // the line of each name, or of the listed name it stands for
};

// The plan's copies gathered by file: names of one file in one block go together, so that the
// file is replaced under all of them one after the other. The look here only sorts; each act
// looks at its files again for itself.
std::vector<NamesOfOneFile> GatherNames(const ResultList& list, const std::vector<LinkPair>& plan,
                                        const OtherNamesTest& otherNamesOf) {
    std::vector<NamesOfOneFile> files;
    std::map<std::tuple<std::size_t, dev_t, ino_t>, std::size_t> fileOf;
    for (const LinkPair& pair : plan) {
        const std::string copy = list.line(pair.copy);
        std::size_t at = files.size();
        if (struct stat st; ::lstat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
            at = fileOf.try_emplace({pair.kept, st.st_dev, st.st_ino}, files.size()).first->second;
        if (at == files.size()) files.push_back({pair.kept, {}, {}});
        NamesOfOneFile& file = files[at];
        auto add = [&](const std::string& name) {
            if (std::find(file.names.begin(), file.names.end(), name) != file.names.end()) return;
            file.names.push_back(name);
            file.lines.push_back(pair.copy);
        };
        add(copy);
        if (otherNamesOf)
            for (const std::string& name : otherNamesOf(pair.copy)) add(name);
    }
    return files;
}

}  // namespace

LinkTotals RunLinkPlan(const ResultList& list, const std::vector<LinkPair>& plan, LinkKind kind, LinkHost& host,
                       const std::function<std::uint64_t(std::size_t)>& stampOf, LinkMode mode,
                       const OtherNamesTest& otherNamesOf) {
    LinkTotals totals;
    // A stamp the search saw, as the run's own acts have moved it since.
    std::unordered_map<std::uint64_t, std::uint64_t>& moved = totals.movedStamps;
    auto follow = [&](std::uint64_t stamp) { return FollowStamp(moved, stamp); };
    auto current = [&](std::size_t line) { return follow(stampOf ? stampOf(line) : 0); };
    auto noteMoves = [&](std::uint64_t keptStamp, const LinkResult& result) {
        if (keptStamp != 0 && result.keptStampAfter != 0 && result.keptStampAfter != keptStamp)
            moved[keptStamp] = result.keptStampAfter;
        if (result.copyStampBefore != 0 && result.copyStampAfter != 0 && result.copyStampAfter != result.copyStampBefore)
            moved[result.copyStampBefore] = result.copyStampAfter;
    };
    // For a dry run: how many names of each copy would be replaced so far. Its blocks are freed
    // with the last of its names, as the act frees them.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> namesReplaced;
    // Counts and reports one name's result; false when the run is to stop.
    auto report = [&](const std::string& kept, const std::string& name, LinkResult result) {
        switch (result.outcome) {
            case LinkOutcome::WouldReplace: {
                const std::uint64_t done = ++namesReplaced[{result.copyDevice, result.copyInode}];
                result.bytesFreed = done == result.copyLinks ? result.copyBytes : 0;
                [[fallthrough]];
            }
            case LinkOutcome::Replaced:
                ++totals.replaced;
                totals.bytesFreed += result.bytesFreed;
                break;
            case LinkOutcome::AlreadyLinked: ++totals.alreadyLinked; break;
            case LinkOutcome::Failed: ++totals.failed, ++totals.notReplaced; break;
            default: ++totals.notReplaced; break;
        }
        host.linked(kept, name, result);
        host.processEvents();
        if (host.cancelRequested()) totals.cancelled = true;
        return !totals.cancelled;
    };

    for (const NamesOfOneFile& file : GatherNames(list, plan, otherNamesOf)) {
        const std::string kept = list.line(file.kept);
        // With clones: the first name that takes one, which the file's other names then join.
        std::string clone;
        std::uint64_t cloneStamp = 0;
        for (std::size_t i = 0; i < file.names.size(); ++i) {
            const std::string& name = file.names[i];
            const std::uint64_t nameStamp = current(file.lines[i]);
            LinkResult result;
            if (kind == LinkKind::Hard) {
                const std::uint64_t keptStamp = current(file.kept);
                result = ReplaceByLink(kept, keptStamp, name, nameStamp, kind, mode);
                noteMoves(keptStamp, result);
            } else if (!clone.empty()) {
                result = ReplaceByLink(clone, cloneStamp, name, nameStamp, LinkKind::Hard, mode);
                noteMoves(cloneStamp, result);
                if (result.keptStampAfter != 0) cloneStamp = result.keptStampAfter;
            } else {
                std::vector<std::string> others = file.names;
                others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
                const std::uint64_t keptStamp = current(file.kept);
                result = ReplaceByLink(kept, keptStamp, name, nameStamp, kind, mode, others);
                noteMoves(keptStamp, result);
                if (result.outcome == LinkOutcome::Replaced) clone = name, cloneStamp = result.replacementStamp;
            }
            if (result.outcome == LinkOutcome::Replaced && name == list.line(file.lines[i]))
                totals.replacedLines.emplace_back(file.lines[i], result.replacementStamp);
            if (!report(kept, name, result)) return totals;
        }
    }
    return totals;
}

std::uint64_t FactStampOf(const ResultList& list, std::size_t line) { return StampOf(list.lineFacts(line)); }

void FollowLinkedFacts(ResultList& list, const LinkTotals& totals) {
    if (!list.hasFacts() || (totals.movedStamps.empty() && totals.replacedLines.empty())) return;
    std::unordered_map<std::size_t, std::uint64_t> replaced(totals.replacedLines.begin(), totals.replacedLines.end());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::uint64_t seen = FactStampOf(list, i);
        if (seen == 0) continue;
        const auto it = replaced.find(i);
        const std::uint64_t expected = FollowStamp(totals.movedStamps, it != replaced.end() ? it->second : seen);
        if (expected == seen || expected == 0) continue;
        struct stat st;
        if (LstatAnyLength(list.line(i), st) != 0) continue;
        const LineFacts now = FactsOf(st);
        if (StampOf(now) == expected) list.setLineFacts(i, now);
    }
}

}  // namespace dopplix
