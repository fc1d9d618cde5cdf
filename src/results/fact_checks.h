// The check a command makes just before it deletes or moves a listed file: still the file its
// line's facts describe, the one that was compared. Kept in step with the command's own acts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/file_access.h"
#include "engine/result_list.h"

namespace dopplix {

class FactChecks {
public:
    // `lines`: the list line of each file the command acts on, in the order it acts.
    FactChecks(ResultList& list, std::vector<std::size_t> lines);

    // Whether the k-th file may be acted on now: Same while its line's facts hold. A line without
    // facts (an imported list) is taken as it is, as the command took it before lines had facts.
    FileCheck check(std::size_t k) const;
    // The k-th file was deleted or moved just now. Its other listed names show one name fewer or
    // a new change time by that: their facts are taken anew, where nothing else changed (the same
    // file, size and modification time), so that this command or a later one does not refuse
    // them for the command's own act.
    void acted(std::size_t k);

private:
    ResultList& list_;
    std::vector<std::size_t> lines_;
    // The lines of each listed file with several names, by device and inode.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> namesOf_;
};

// Whether the file of `line` is still there as the search listed it: a regular file (IsExistingFile)
// and, where the line has facts, the file they describe. An unmarked copy that changed since the
// comparison keeps its marked partners' content no more than one deleted outside the program.
bool StillAsListed(const ResultList& list, std::size_t line);

// Takes anew the facts of `line` from its file as it is now, where that is the file of its facts
// with only its names and change time changed; true when it did.
bool RefreshFactsAfterOwnAct(ResultList& list, std::size_t line);

}  // namespace dopplix
