// The empty-entry searches for the terminal: no status line, Ctrl+C as the cancel button.
#include "cli/empty_entries_mode.h"

#include <sys/stat.h>

#include "tools/empty_entries.h"

namespace dopplix {

namespace {

class InterruptHost : public EmptySearchHost {
public:
    explicit InterruptHost(volatile std::sig_atomic_t* interrupted) : interrupted_(interrupted) {}
    void setStatus(const std::string&) override {}
    void processEvents() override {}
    bool cancelled() override { return interrupted_ && *interrupted_; }

private:
    volatile std::sig_atomic_t* interrupted_;
};

}  // namespace

EmptyEntriesOutcome ListEmptyEntries(bool files, const std::string& directory,
                                     volatile std::sig_atomic_t* interrupted, std::vector<std::string>& paths) {
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return EmptyEntriesOutcome::NotFound;
    InterruptHost host(interrupted);
    paths = files ? FindEmptyFiles(host, directory) : FindEmptyFolders(host, directory);
    if (host.cancelled()) {
        paths.clear();
        return EmptyEntriesOutcome::Cancelled;
    }
    SortForDisplay(paths);
    return EmptyEntriesOutcome::Done;
}

}  // namespace dopplix
