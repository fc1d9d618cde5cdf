// The empty-entry searches for the terminal: no status line, Ctrl+C as the cancel button.
#include "cli/empty_entries_mode.h"

#include <sys/stat.h>

#include "tools/empty_entries.h"

namespace dopplix {

namespace {

// Runs a search for empty files or for empty folders through a host that answers the search's
// cancel question from the interrupt flag and hands skipped paths on to the caller's reporter.
// Status texts are dropped. What was found is sorted only after the search has ended, then handed
// over as bare paths.
class InterruptHost : public EmptySearchHost {
public:
    InterruptHost(volatile std::sig_atomic_t* interrupted, RunHost& reporter)
        : interrupted_(interrupted), reporter_(reporter) {}
    void setStatus(const std::string&) override {}
    void checkpoint() override {}
    bool cancelled() override { return interrupted_ && *interrupted_; }
    void reportSkipped(SkipReason reason, const std::string& path) override { reporter_.reportSkipped(reason, path); }

private:
    volatile std::sig_atomic_t* interrupted_;
    RunHost& reporter_;
};

}  // namespace

EmptyEntriesOutcome ListEmptyEntries(bool files, const std::string& directory,
                                     volatile std::sig_atomic_t* interrupted, std::vector<std::string>& paths,
                                     RunHost& reporter) {
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return EmptyEntriesOutcome::NotFound;
    InterruptHost host(interrupted, reporter);
    auto found = files ? FindEmptyFiles(host, directory) : FindEmptyFolders(host, directory);
    // Emptied before the flag is looked at, so a cancelled search hands back neither partial finds
    // nor the caller's old entries.
    paths.clear();
    if (host.cancelled()) return EmptyEntriesOutcome::Cancelled;
    SortForDisplay(found);
    for (auto& entry : found) paths.push_back(std::move(entry.path));
    return EmptyEntriesOutcome::Done;
}

}  // namespace dopplix
