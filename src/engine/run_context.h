// What a comparator works with: the run's control, the result list it fills, the access-denied
// list, and the settings and inputs of the comparison.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/block_writer.h"
#include "engine/comparison_memo.h"
#include "engine/result_list.h"
#include "engine/run_control.h"
#include "engine/run_host.h"
#include "engine/search_settings.h"

namespace dopplix {

// The names that a search counting names of one file as one (hardLinksAsOneFile) left out, by
// the name under which it kept the file.
using OtherNames = std::unordered_map<std::string, std::vector<std::string>>;

// Files that could not be opened, each once, in the order first met.
class AccessDeniedList {
public:
    void addAccessDenied(const std::string& path);
    const std::vector<std::string>& accessDenied() const { return accessDenied_; }
    void replaceAccessDenied(std::vector<std::string> paths);
    void clearAccessDenied();

private:
    std::vector<std::string> accessDenied_;
    std::unordered_set<std::string> accessDeniedSet_;
};

// The comparators need all of a run; each part is a base of its own, so that a stage that needs
// less is handed only its part: the scanner, the content grouper and the parallel loops a
// RunControl.
class RunContext : public RunControl, public BlockWriter, public AccessDeniedList {
public:
    RunContext(RunHost& host, const SearchSettings& settings, ResultList& results, RunFlags& flags)
        : RunControl(host, flags), BlockWriter(host, results), settings_(settings) {}

    const SearchSettings& settings() const { return settings_; }

    // Whether to keep the names that hardLinksAsOneFile leaves out, for a driver that replaces a
    // listed file under all of its names.
    bool keepOtherNames = false;
    OtherNames otherNames;

    // New-files mode: the files whose copies the comparators look for, among the searched files
    // and each other.
    bool newFilesMode = false;
    std::vector<std::string> incomingFiles;

    // What earlier runs learnt by reading files, when the run may use it (ComparisonMemo).
    ComparisonMemo* memo = nullptr;

private:
    const SearchSettings& settings_;
};

}  // namespace dopplix
