// Checking listed files against their facts before a command acts on them.
#include "results/fact_checks.h"

#include <sys/stat.h>

#include <string>

#include "engine/line_facts.h"
#include "engine/path_rules.h"

namespace dopplix {

FactChecks::FactChecks(ResultList& list, std::vector<std::size_t> lines) : list_(list), lines_(std::move(lines)) {
    // Without facts the index stays empty, and acted() then finds nothing to refresh.
    if (!list_.hasFacts()) return;
    for (std::size_t i = 0; i < list_.size(); ++i) {
        const LineFacts facts = list_.lineFacts(i);
        if (facts.linkCount > 1) namesOf_[{facts.device, facts.inode}].push_back(i);
    }
}

FileCheck FactChecks::check(std::size_t k) const {
    const LineFacts facts = list_.lineFacts(lines_[k]);
    if (!facts.known()) return FileCheck::Same;
    return CheckFacts(list_.line(lines_[k]), facts);
}

void FactChecks::acted(std::size_t k) {
    const LineFacts facts = list_.lineFacts(lines_[k]);
    if (facts.linkCount <= 1) return;
    const auto it = namesOf_.find({facts.device, facts.inode});
    if (it == namesOf_.end()) return;
    // The line acted on keeps its old facts, so its device and inode still lead here if it is
    // looked up again.
    for (const std::size_t line : it->second)
        if (line != lines_[k]) RefreshFactsAfterOwnAct(list_, line);
}

bool StillAsListed(const ResultList& list, std::size_t line) {
    const std::string path = list.line(line);
    if (!IsExistingFile(path)) return false;
    const LineFacts facts = list.lineFacts(line);
    return !facts.known() || CheckFacts(path, facts) == FileCheck::Same;
}

bool RefreshFactsAfterOwnAct(ResultList& list, std::size_t line) {
    const LineFacts before = list.lineFacts(line);
    struct stat st;
    if (!before.known() || LstatAnyLength(list.line(line), st) != 0) return false;
    const LineFacts now = FactsOf(st);
    // Link count and change time are not compared, as losing a name alters both: a count going
    // from 3 to 2 passes, a size going from 100 to 120 does not.
    if (!now.known() || now.device != before.device || now.inode != before.inode || now.size != before.size ||
        now.modifiedNs != before.modifiedNs)
        return false;
    list.setLineFacts(line, now);
    return true;
}

}  // namespace dopplix
