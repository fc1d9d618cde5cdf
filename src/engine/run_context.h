// The state every loop of a search run shares: flags, cancel poll, progress step, access-denied list.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/comparison_memo.h"
#include "engine/file_access.h"
#include "engine/file_list.h"
#include "engine/reference_folders.h"
#include "engine/result_list.h"
#include "engine/run_host.h"
#include "engine/search_settings.h"

namespace dopplix {

inline constexpr std::string_view kIncomingMarker = "IncomingIndex";

struct LineCheck {
    std::uint64_t stamp = 0;     // FileStampOf as the run saw the file, or 0
    bool checked = false;        // a member of a block that was checked before it was listed
    bool incoming = false;       // one of the new files of the new-files check
    bool needsIncoming = false;  // its block is listed only while it holds a new file
};

// The names that a search counting names of one file as one (HardLinksAsOneFile) left out, by
// the name under which it kept the file.
using OtherNames = std::unordered_map<std::string, std::vector<std::string>>;

// Looks at every checked member of the result list again, as before it entered the list: members
// that vanished or changed are named to the host and left out, and so is every block left with
// fewer than two members, or without a new file where it needs one, or with only members below
// reference folders. Lines without a check stay.
// `checks` is kept in step with the list. False (and nothing changed) when it does not fit it.
bool LookAgainBeforeOutput(ResultList& results, std::vector<LineCheck>& checks, RunHost& host,
                           const ReferenceFolders& references = {});

// Flags a driver and a run share. The "Abbrechen" button (or Ctrl+C) sets cancelRequested;
// the next cancel poll asks and sets cancelled.
struct RunFlags {
    bool cancelRequested = false;
    bool cancelled = false;
};

class RunContext {
public:
    RunContext(RunHost& host, const SearchSettings& settings, ResultList& results, RunFlags& flags)
        : host_(host), settings_(settings), results_(results), flags_(flags) {}

    RunHost& host() { return host_; }
    const SearchSettings& settings() const { return settings_; }
    ResultList& results() { return results_; }
    RunFlags& flags() { return flags_; }
    bool cancelled() const { return flags_.cancelled; }

    // Asks whether to cancel when a cancel was requested (`duringMp3`: the MP3 comparison asks).
    void pollCancel(bool duringMp3 = false);
    // Moves the progress bar at most about 200 times per pass.
    void progressStep(std::int64_t done, std::int64_t total);
    void processEvents() { host_.processEvents(); }
    void showStep(RunStep step) { host_.showStep(step); }

    // Appends a blank line and the block to the result list and counts its file lines.
    void appendBlock(const std::vector<std::string>& block);
    // The same for entries of the run's file list, without building their paths.
    void appendBlock(const FileList& files, const std::vector<std::int32_t>& members);

    struct BlockMember {
        const std::string* path;
        std::uint64_t stamp;  // FileStampOf as the comparator saw the file, or 0
        bool incoming;        // one of the new files of the new-files check
        // The last look, when the caller took it itself (relative to a folder it holds open);
        // else the path is looked at.
        std::optional<FileCheck> verdict = std::nullopt;
    };
    // Appends the block after a last look at the disk: a member that vanished or changed since it
    // was compared is left out (and reported), and the block only when at least two members
    // remain, one of them a new file when `needsIncoming`. Files that changed under a run must
    // not be listed as copies, or "Löschen" would act on what nobody compared.
    void appendCheckedBlock(const std::vector<BlockMember>& members, bool needsIncoming = false);
    std::int64_t duplicateCount = 0;

    // A block whose members all lie below these folders is neither listed nor counted: it holds
    // originals only, and nothing in it is to be cleaned.
    ReferenceFolders references;

    // What a last look at the files (LookAgainBeforeOutput) needs of each line, kept while
    // keepLineChecks is set: lines of blocks that were checked before they entered the list are
    // checked again by the same rule before the list is printed or written.
    bool keepLineChecks = false;
    std::vector<LineCheck> lineChecks;  // per line of the result list, once any was kept

    // Whether to keep the names that HardLinksAsOneFile leaves out, for a driver that replaces a
    // listed file under all of its names.
    bool keepOtherNames = false;
    OtherNames otherNames;

    // Files that could not be opened, each once, in the order first met.
    void addAccessDenied(const std::string& path);
    const std::vector<std::string>& accessDenied() const { return accessDenied_; }
    void replaceAccessDenied(std::vector<std::string> paths);
    void clearAccessDenied();

    // The size the file routines base their percentage on.
    std::int64_t progressBasis = 0;

    // New-files mode: the comparators add the marker and these files to the file list.
    bool newFilesMode = false;
    std::vector<std::string> incomingFiles;

    // Threads that read and hash the files of the content comparisons; 0: one per core, and a
    // few more once the files turn out to come from disk rather than memory.
    int contentWorkers = 0;
    // What earlier runs learnt by reading files, when the run may use it (ComparisonMemo).
    ComparisonMemo* memo = nullptr;

    // How long a content comparison may keep the run waiting before it shows its progress.
    std::chrono::milliseconds comparisonProgressAfter{250};

private:
    // Appends a blank line and the lines with their checks (when kept).
    void appendLines(const std::vector<std::string>& block, const std::vector<LineCheck>* checks);
    void keepChecks(std::size_t lines, const LineCheck* checks);

    RunHost& host_;
    const SearchSettings& settings_;
    ResultList& results_;
    RunFlags& flags_;
    std::vector<std::string> accessDenied_;
    // The result list's folder number for each folder of the file list, while the list is not
    // rebuilt (0: not looked up yet, since a listed file's folder is never the empty one).
    std::vector<std::uint32_t> folderNumbers_;
    const FileList* numberedFiles_ = nullptr;
    std::uint64_t numberedRebuilds_ = 0;
    std::unordered_set<std::string> accessDeniedSet_;
};


}  // namespace dopplix
