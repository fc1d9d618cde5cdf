// Replacing copies of a result list by links: which member of each block is kept and which are
// replaced, and the run over them with its totals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/link_replacement.h"
#include "engine/result_list.h"

namespace dopplix {

// Whether a path is a reference file, one that is kept and never replaced. None is unless the
// caller says so.
using ReferenceTest = std::function<bool(const std::string& path)>;

// A copy (line index) to be replaced by a link to the kept member (line index) of its block.
struct LinkPair {
    std::size_t kept = 0;
    std::size_t copy = 0;
    bool operator==(const LinkPair&) const = default;
};

// Every block of a search result: its first reference member is kept, else its first member,
// and every other member that is no reference file is replaced.
std::vector<LinkPair> PlanBlockLinks(const ResultList& list, const ReferenceTest& isReference = {});

// The lines `selected` picks (marked lines of a search result), each with the kept member of its
// block: the first unmarked reference member, else the first unmarked member that `exists`. A
// selected reference file is never replaced; nor is a line of a block without an unmarked member
// that exists (the caller refuses such a block before).
std::vector<LinkPair> PlanMarkedLinks(const ResultList& list, const std::function<bool(std::size_t)>& selected,
                                      const std::function<bool(std::size_t)>& exists,
                                      const ReferenceTest& isReference = {});

// How a run over a plan talks to its window, dopplix-cli or a test.
class LinkHost {
public:
    virtual ~LinkHost() = default;
    // One copy is done, whatever came of it.
    virtual void linked(const std::string& /*kept*/, const std::string& /*copy*/, const LinkResult& /*result*/) {}
    // Let pending window messages run; asked after every copy.
    virtual void processEvents() {}
    virtual bool cancelRequested() { return false; }
};

struct LinkTotals {
    std::int64_t replaced = 0;
    std::int64_t alreadyLinked = 0;
    std::int64_t notReplaced = 0;  // changed, different, across file systems, no clones, failed
    std::int64_t failed = 0;       // of those, the failures with an error
    std::int64_t bytesFreed = 0;
    bool cancelled = false;
    // How the run's own acts moved the stamps (FileStampOf) of the files they touched, each to
    // the next, and the stamp that each replaced line's path held right after its act: what
    // FollowLinkedFacts follows.
    std::unordered_map<std::uint64_t, std::uint64_t> movedStamps;
    std::vector<std::pair<std::size_t, std::uint64_t>> replacedLines;
};

// Further names of a line's file that the search left out of the list (it lists a file with
// several names under one of them when asked to), each an absolute path.
using OtherNamesTest = std::function<std::vector<std::string>(std::size_t line)>;

// Replaces each copy of `plan` in order. `stampOf(line)`, when given, is the stamp (FileStampOf)
// the search saw of a line's file, or 0; the stamps that the run's own links change (the kept
// file's, and those of other names of a replaced copy) are followed from one act to the next.
// A copy's file is replaced under every name the plan and `otherNamesOf` give it, one after
// the other (each name counts as a file replaced): by hard links to the kept file, or by one
// clone that all of them name, so that names of one file stay names of one file.
// With LinkMode::CheckOnly nothing is made, and `replaced` and `bytesFreed` count what would be:
// a copy's blocks are freed once all of its names are replaced.
LinkTotals RunLinkPlan(const ResultList& list, const std::vector<LinkPair>& plan, LinkKind kind, LinkHost& host,
                       const std::function<std::uint64_t(std::size_t)>& stampOf = {}, LinkMode mode = LinkMode::Act,
                       const OtherNamesTest& otherNamesOf = {});

// The stamp of each line's facts (LineFacts), or 0: the stamps for RunLinkPlan.
std::uint64_t FactStampOf(const ResultList& list, std::size_t line);

// After RunLinkPlan over the stamps of the list's facts: every line whose file the run's acts
// changed (the kept file's link count and change time, the clone or kept file a replaced line's
// path names now, a copy that lost a name) takes its facts anew from the file, where the file is
// exactly as the acts left it (its stamp the one the acts followed to). Any other change stays
// visible to the next check.
void FollowLinkedFacts(ResultList& list, const LinkTotals& totals);

}  // namespace dopplix
