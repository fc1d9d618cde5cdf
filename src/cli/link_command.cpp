// dopplix-cli's replacement of copies by links, reported as lines.
#include "cli/link_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/termination_cleanup.h"

namespace dopplix {

namespace {

// Plans the replacement of copies from a result list, runs the plan and turns its totals into a
// summary and an exit status. While the plan runs, it calls back into the host, which prints a
// line per reported copy and passes the interrupt flag on as the cancel request. Two lambdas
// supply what the plan needs for a line of the list: its stamp and its further names. All text
// goes to standard error.
class TerminalLinkHost : public LinkHost {
public:
    TerminalLinkHost(LinkKind kind, volatile std::sig_atomic_t* interrupted) : kind_(kind), interrupted_(interrupted) {}
    void linked(const std::string& kept, const std::string& copy, const LinkResult& result) override {
        std::fprintf(stderr, "%s\n", LinkOutcomeLine(kept, copy, result, kind_).c_str());
    }
    bool cancelRequested() override { return interrupted_ && *interrupted_; }

private:
    LinkKind kind_;
    volatile std::sig_atomic_t* interrupted_;
};

}  // namespace

// The copy stands before the arrow and the kept file after it: for kept /a/x and copy /b/x, a
// replaced hard link reads "linked: /b/x -> /a/x" in English.
std::string LinkOutcomeLine(const std::string& kept, const std::string& copy, const LinkResult& result, LinkKind kind) {
    const char* c = copy.c_str();
    switch (result.outcome) {
        case LinkOutcome::Replaced:
            return Format(kind == LinkKind::Hard ? Tr("linked: %s -> %s") : Tr("cloned: %s -> %s"), c, kept.c_str());
        case LinkOutcome::WouldReplace:
            return Format(kind == LinkKind::Hard ? Tr("would link: %s -> %s") : Tr("would clone: %s -> %s"), c,
                          kept.c_str());
        case LinkOutcome::AlreadyLinked: return Format(Tr("already linked: %s -> %s"), c, kept.c_str());
        case LinkOutcome::Changed: return Format(Tr("not replaced, changed: %s"), c);
        case LinkOutcome::Different: return Format(Tr("not replaced, contents differ: %s"), c);
        case LinkOutcome::CrossDevice: return Format(Tr("not replaced, on another file system: %s"), c);
        case LinkOutcome::NoReflinkSupport: return Format(Tr("not replaced, the file system has no reflinks: %s"), c);
        case LinkOutcome::DifferentRights: return Format(Tr("not replaced, different owner, mode or attributes: %s"), c);
        case LinkOutcome::OtherNames: return Format(Tr("not replaced, has further hard links: %s"), c);
        case LinkOutcome::AttributesNotCarried:
            return Format(Tr("not replaced, extended attributes not carried over: %s: %s"), c,
                          std::strerror(result.error));
        case LinkOutcome::Failed:
            // Here the link lies on the kept file's path, so that path is named too; the copy
            // alone would point the user to the wrong place.
            if (result.error == ELOOP && result.side == LinkSide::Kept)
                return Format(Tr("not replaced, symbolic link on the path of the kept file %s: %s"), kept.c_str(), c);
            if (result.error == ELOOP) return Format(Tr("not replaced, symbolic link on the path: %s"), c);
            return Format(Tr("not replaced: %s: %s"), c, std::strerror(result.error));
    }
    // The switch has no default: an outcome without a case of its own ends here as an empty text.
    return {};
}

int RunLinkCommand(const ResultList& results, const std::vector<std::uint64_t>& stamps, const OtherNames& otherNames,
                   LinkKind kind, bool dryRun, const ReferenceTest& isReference,
                   volatile std::sig_atomic_t* interrupted) {
    TerminalLinkHost host(kind, interrupted);
    // With an empty `stamps` every line gets 0, so no index is read past the end.
    const auto stampOf = [&](std::size_t line) -> std::uint64_t { return line < stamps.size() ? stamps[line] : 0; };
    // A name of a reference file is as much an original as the name the search listed.
    const OtherNamesTest otherNamesOf = [&](std::size_t line) {
        std::vector<std::string> names;
        const auto it = otherNames.find(results.line(line));
        if (it == otherNames.end()) return names;
        for (const std::string& name : it->second)
            if (!isReference || !isReference(name)) names.push_back(name);
        return names;
    };
    // Must be a named object declared before the plan runs: an unnamed temporary would be
    // destroyed at the end of its own statement, before the first replacement.
    const RemovalOnImmediateExit removal;
    const LinkTotals totals = RunLinkPlan(results, PlanBlockLinks(results, isReference), kind, host, stampOf,
                                          dryRun ? LinkMode::CheckOnly : LinkMode::Act, otherNamesOf);
    // The cast matches the %lu in the texts; the same number also chooses between "file" and
    // "files".
    const auto n = static_cast<unsigned long>(totals.replaced);
    const std::string size = SizeText(totals.bytesFreed);
    const char* summary = dryRun ? TrN("%lu file would be replaced, %s would be freed",
                                       "%lu files would be replaced, %s would be freed", n)
                                 : TrN("%lu file replaced, %s freed", "%lu files replaced, %s freed", n);
    std::fprintf(stderr, "%s\n", Format(summary, n, size.c_str()).c_str());
    // Cancellation outranks refusals: an interrupted run with 3 copies not replaced returns 130,
    // not 1. The summary has been printed by then in either case.
    if (totals.cancelled) return 130;
    return totals.notReplaced > 0 ? 1 : 0;
}

}  // namespace dopplix
