// The engine side of a search run: collect the candidate files, run the selected comparator,
// finish with the timing, the summary and the access report, and put the run state back.
#include "engine/search_run.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/comparators.h"
#include "engine/entry_keys.h"
#include "engine/mp3_audio.h"
#include "engine/path_rules.h"
#include "engine/path_set.h"
#include "engine/scanner.h"

namespace dopplix {

namespace {

std::string WithoutTrailingSlash(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Keeps the first path of every directory entry: a file listed twice (two texts through a
// symlinked or bind-mounted folder, or the same text twice) would be reported as its own
// duplicate, and deleting "the copy" would delete the only file. Returns the kept paths' keys.
std::unordered_set<std::string> RemoveRepeatedEntries(FileList& files, EntryKeys& keys) {
    std::unordered_set<std::string> seen;
    seen.reserve(files.size());
    std::vector<char> keep(files.size(), 0);
    for (std::size_t i = 0; i < files.size(); ++i) keep[i] = seen.insert(keys.keyOf(files.path(i))).second ? 1 : 0;
    files.keepOnly(keep);
    return seen;
}

// The new files, each entry once. A new file that was also collected as a searched file (its
// folder lies inside a searched one, or is reached through a link) takes part as a new file only,
// or it would be its own duplicate.
std::vector<std::string> SplitOffIncoming(const std::vector<std::string>& incoming, FileList& fileList,
                                          EntryKeys& keys) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> out;
    out.reserve(incoming.size());
    for (const auto& f : incoming)
        if (seen.insert(keys.keyOf(f)).second) out.push_back(f);
    std::vector<char> keep(fileList.size(), 0);
    for (std::size_t i = 0; i < fileList.size(); ++i) keep[i] = seen.count(keys.keyOf(fileList.path(i))) ? 0 : 1;
    fileList.keepOnly(keep);
    return out;
}

void RemoveListedEntries(FileList& fileList, const ResultList& previous) {
    // The set keeps views of whole lines, so the listed lines are laid end to end first.
    std::string text;
    std::vector<std::size_t> ends;
    std::size_t size = 0;
    for (std::size_t i = 2; i < previous.size(); ++i) size += previous.lineSize(i);
    text.reserve(size);
    ends.reserve(previous.size());
    for (std::size_t i = 2; i < previous.size(); ++i) {
        text += previous.lineFolder(i);
        text += previous.lineName(i);
        ends.push_back(text.size());
    }
    PathSet listed(previous.size());
    std::size_t start = 0;
    for (const std::size_t end : ends) {
        listed.insert(std::string_view(text).substr(start, end - start));
        start = end;
    }
    std::vector<char> keep(fileList.size(), 0);
    std::string path;
    for (std::size_t i = 0; i < fileList.size(); ++i) {
        path.clear();
        fileList.appendPath(i, path);
        keep[i] = listed.contains(path) ? 0 : 1;
    }
    fileList.keepOnly(keep);
}

void Tell(RunHost& host, RunNotice::Kind kind) {
    RunNotice notice;
    notice.kind = kind;
    host.tell(notice);
}

// Offers the files that could not be opened and the names no list line can hold (shown with
// their line breaks written out); on Yes they replace the result, which the host holds aside.
// Whether they did.
bool AccessReport(const std::vector<std::string>& denied, const std::vector<std::string>& unlistable,
                  ResultList& results, RunHost& host) {
    if (denied.empty() && unlistable.empty()) return false;
    RunQuestion question;
    question.kind = RunQuestion::Kind::ShowAccessReport;
    question.count = denied.size();
    question.unlistable = unlistable.size();
    if (!host.ask(question)) return false;
    // Held aside whole, with each line's mark and facts, for the window to bring back.
    ResultList heldAside = results;
    std::vector<std::string> shown;
    shown.reserve(denied.size() + unlistable.size() + 5);
    if (!denied.empty()) {
        shown.emplace_back(kAccessDeniedHeader);
        shown.emplace_back();
        shown.insert(shown.end(), denied.begin(), denied.end());
    }
    if (!unlistable.empty()) {
        if (!shown.empty()) shown.emplace_back();
        shown.emplace_back(kUnlistableHeader);
        shown.emplace_back();
        for (const std::string& path : unlistable) shown.push_back(ShellQuotedPath(path));
    }
    results.assign(std::move(shown));
    host.resultHeldAside(std::move(heldAside));
    host.resultListChanged();
    return true;
}

// Whether the run may use the memo and save it afterwards. Only the memo in the user's cache
// folder is the program's own to rebuild; a file named for it is left alone unless it is a sound
// memo.
bool LoadMemo(ComparisonMemo& memo, const std::string& path, RunHost& host) {
    RunNotice notice;
    const auto damaged = path == DefaultMemoPath() ? ComparisonMemo::Damaged::Rebuild : ComparisonMemo::Damaged::Refuse;
    switch (memo.load(path, notice.reason, damaged)) {
        case ComparisonMemo::Load::Loaded:
        case ComparisonMemo::Load::Missing: return true;
        case ComparisonMemo::Load::Unusable: notice.kind = RunNotice::Kind::MemoUnusable; break;
        case ComparisonMemo::Load::Refused: notice.kind = RunNotice::Kind::MemoRefused; break;
    }
    notice.path = path;
    host.tell(notice);
    return notice.kind == RunNotice::Kind::MemoUnusable;
}

void SaveMemo(ComparisonMemo& memo, const std::string& path, RunHost& host) {
    RunNotice notice;
    if (memo.save(path, notice.reason)) return;
    notice.kind = RunNotice::Kind::MemoNotSaved;
    notice.path = path;
    host.tell(notice);
}

// The left-out names of the files the list holds: those of files that no block took are of use
// to no one.
OtherNames OtherNamesOfListedFiles(OtherNames all, const ResultList& results) {
    OtherNames listed;
    if (all.empty()) return listed;
    std::string line;
    for (std::size_t i = 0; i < results.size(); ++i) {
        results.readLine(i, line);
        if (auto node = all.extract(line)) listed.insert(std::move(node));
    }
    return listed;
}

// What the collection of the new files passed over before the run, and the run since.
PassedOver PassedOverSoFar(const SearchRunInput& input, const PassedOverRecorder& host) {
    PassedOver all = input.passedOver;
    all.add(host.passedOver());
    return all;
}

void ResetRun(RunState& state, RunHost& host) {
    state.flags = RunFlags{};
    state.searchRunning = false;
    host.checkpoint();
}

// Every checked directory must exist, unless the single-file list stands in the list.
bool DirectoriesExist(const SearchRunInput& input, RunHost& host) {
    for (const auto& d : input.directories)
        if (d.singleFileList) return true;
    for (const auto& d : input.directories) {
        if (IsExistingDirectory(d.path)) continue;
        if (!input.unattended) Tell(host, RunNotice::Kind::DirectoryMissing);
        return false;
    }
    return true;
}

// Whether this run leaves out the entries the list already holds: SkipListedEntries, unless the
// user answers No to the question.
bool SkipsListedEntries(const SearchSettings& settings, const SearchRunInput& input, RunHost& host) {
    if (!settings.skipListedEntries || input.unattended) return settings.skipListedEntries;
    RunQuestion question;
    question.kind = RunQuestion::Kind::SkipListedEntries;
    return host.ask(question);
}

void NoteRunDirectories(const SearchSettings& settings, const SearchRunInput& input, RunState& state) {
    state.runDirectories.clear();
    for (const auto& d : input.directories)
        if (d.checked) state.runDirectories.push_back(d.path);
    for (const auto& d : input.checkedNewFilesDirectories) state.runDirectories.push_back(d);
    state.criteriaCode = CriteriaCode(settings);
}

// The steps of one search once its folders are known to exist: the candidate files, the
// comparison, and what the run tells at its end.
class SearchRun {
public:
    SearchRun(const SearchSettings& settings, bool skipListed, const SearchRunInput& input, ResultList& results,
              RunState& state, PassedOverRecorder& host, RunReport& report)
        : settings_(settings), skipListed_(skipListed), input_(input), results_(results), state_(state), host_(host),
          report_(report), previous_(results), ctx_(host, settings, results, state.flags) {
        ctx_.keepLineChecks = input.keepLineChecks;
        ctx_.keepOtherNames = input.keepOtherNames && settings.hardLinksAsOneFile;
        ctx_.references = ReferenceFolders(input.referenceFolders);
    }

    void run(std::chrono::steady_clock::time_point startTime) {
        state_.flags.cancelRequested = false;
        if (!input_.waitingLine.empty()) {
            results_.append(input_.waitingLine);
            host_.resultListChanged();
        }
        host_.showStep(RunStep::ReadingFolders);
        const bool comparingMarked = takeMarkedLines();
        clearList();
        const ComparatorKind comparator = SelectComparator(settings_, input_.mp3AudioOnly);
        const bool scanCancelled = scanFolders(comparingMarked);
        std::vector<std::string> incoming = addFilesFromElsewhere(comparingMarked, comparator);
        report_.foundCount = static_cast<std::int64_t>(fileList_.size());
        report_.newFilesCount = static_cast<std::int64_t>(incoming.size());
        if (skipListed_ && previous_.isSearchResult()) RemoveListedEntries(fileList_, previous_);
        host_.showStep(RunStep::None);
        if (scanCancelled) {
            state_.taskAbort = true;
            Tell(host_, RunNotice::Kind::ScanCancelled);
        } else if (fileList_.size() + incoming.size() < 2) {
            // The new files are compared as well: one file of the collection and one new file
            // are a pair to compare.
            tellNoFiles();
        } else {
            compare(comparator, std::move(incoming), startTime);
        }
        report_.scanCancelled = scanCancelled;
        report_.passedOver = PassedOverSoFar(input_, host_);
        previous_.clear();
        ResetRun(state_, host_);
        if (results_.size() <= 2) {
            results_.clear();
            host_.resultListChanged();
        }
    }

private:
    // Compare marked: the marked file lines of the list, from the last up, are the files. Whether
    // there are any.
    bool takeMarkedLines() {
        if (!input_.compareMarked) return false;
        host_.showStep(RunStep::ReadingList);
        host_.checkpoint();
        if (results_.size() >= 3)
            for (std::size_t i = results_.size() - 1; i >= 2; --i)
                if (results_.marked(i) && !results_.lineEmpty(i)) fileList_.addPath(results_.line(i));
        report_.comparedMarked = !fileList_.empty();
        return report_.comparedMarked;
    }

    void clearList() {
        host_.showStep(RunStep::ClearingList);
        host_.checkpoint();
        results_.clear();
        host_.resultListChanged();
        host_.showStep(RunStep::None);
        host_.checkpoint();
    }

    // The checked directories, unless the marked lines are compared. Whether the scan was cancelled.
    bool scanFolders(bool comparingMarked) {
        bool cancelled = false;
        ScanState scanState;
        for (const auto& d : input_.directories) {
            if (!d.checked || d.singleFileList || !IsExistingDirectory(d.path)) continue;
            if (!comparingMarked)
                ScanDirectory(ctx_, settings_, scanState, WithoutTrailingSlash(d.path), settings_.recursive, fileList_);
            if (state_.flags.cancelled) {
                cancelled = true;
                break;
            }
        }
        return cancelled;
    }

    // The single files join the list, and the new files are split off it. The scanner lists
    // every directory entry once; paths from elsewhere may repeat one.
    std::vector<std::string> addFilesFromElsewhere(bool comparingMarked, ComparatorKind comparator) {
        bool singleFilesChecked = false;
        for (const auto& d : input_.directories) singleFilesChecked |= d.checked && d.singleFileList;
        const bool withSingleFiles = input_.singleFileMode && singleFilesChecked && !input_.singleFiles.empty();
        EntryKeys keys;
        if (withSingleFiles || comparingMarked) {
            std::unordered_set<std::string> collected = RemoveRepeatedEntries(fileList_, keys);
            if (withSingleFiles)
                for (const auto& f : input_.singleFiles)
                    if (collected.insert(keys.keyOf(f)).second) fileList_.addPath(f);
        }
        // The MP3 comparison knows no new files: there they take part as the files they are.
        const bool splitOffIncoming = input_.newFilesMode && comparator != ComparatorKind::Mp3Audio;
        if (!splitOffIncoming) return {};
        return SplitOffIncoming(input_.incomingFiles, fileList_, keys);
    }

    // Fewer than two files to compare: the run says so and lists what it could not read.
    void tellNoFiles() {
        report_.noFiles = true;
        if (input_.unattended) return;
        Tell(host_, RunNotice::Kind::NoFiles);
        AccessReport({}, PassedOverSoFar(input_, host_).unlistable, results_, host_);
    }

    void compare(ComparatorKind comparator, std::vector<std::string> incoming,
                 std::chrono::steady_clock::time_point startTime) {
        results_.append(std::string(kSearchResultHeader));
        host_.resultListChanged();
        report_.comparator = comparator;
        runComparator(comparator, std::move(incoming));
        if (!state_.flags.cancelled) host_.setProgress(100, 100);
        appendPreviousResult();
        report_.elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime).count();
        host_.comparisonFinished(report_.elapsedMs);
        report_.duplicateCount = ctx_.duplicateCount;
        report_.accessDenied = ctx_.accessDenied();
        report_.cancelled = state_.flags.cancelled;
        report_.lineChecks = std::move(ctx_.lineChecks);
        report_.otherNames = OtherNamesOfListedFiles(std::move(ctx_.otherNames), results_);
        tellComparisonOver();
        host_.setProgress(0, 100);
    }

    void runComparator(ComparatorKind comparator, std::vector<std::string> incoming) {
        if (comparator == ComparatorKind::Mp3Audio) {
            if (settings_.hardLinksAsOneFile) KeepOneNamePerFile(ctx_, fileList_);
            std::vector<std::string> paths = fileList_.paths();
            fileList_.clear();
            Mp3AudioComparator(ctx_, paths);
            return;
        }
        if (comparator == ComparatorKind::None) return;
        ctx_.newFilesMode = input_.newFilesMode;
        if (input_.newFilesMode) ctx_.incomingFiles = std::move(incoming);
        ComparisonMemo memo;
        const bool withMemo =
            !input_.memoPath.empty() &&
            (comparator == ComparatorKind::Content || comparator == ComparatorKind::NameContent) &&
            LoadMemo(memo, input_.memoPath, host_);
        if (withMemo) ctx_.memo = &memo;
        RunComparator(comparator, ctx_, fileList_);
        ctx_.memo = nullptr;
        // What was read is known now, also when the run was cancelled half-way.
        if (withMemo) SaveMemo(memo, input_.memoPath, host_);
    }

    // The listed entries were left out of the search: the list they stand in stays below the new one.
    void appendPreviousResult() {
        if (!skipListed_ || previous_.size() <= 2 || !previous_.isSearchResult()) return;
        std::string line;
        for (std::size_t i = 1; i < previous_.size(); ++i) {
            if (!previous_.lineEmpty(i)) ++ctx_.duplicateCount;
            previous_.readLine(i, line);
            results_.append(line);
        }
        host_.resultListChanged();
    }

    void tellComparisonOver() {
        if (input_.unattended) {
            host_.showStep(RunStep::None);
            if (state_.flags.cancelled) state_.taskAbort = true;
            return;
        }
        RunNotice summary;
        summary.kind = RunNotice::Kind::Summary;
        summary.duplicates = ctx_.duplicateCount;
        summary.found = report_.foundCount;
        host_.tell(summary);
        host_.showStep(RunStep::None);
        // The lines to look at again were those of the result, which the access report replaced.
        if (AccessReport(ctx_.accessDenied(), PassedOverSoFar(input_, host_).unlistable, results_, host_))
            report_.lineChecks.clear();
    }

    const SearchSettings& settings_;
    const bool skipListed_;
    const SearchRunInput& input_;
    ResultList& results_;
    RunState& state_;
    PassedOverRecorder& host_;
    RunReport& report_;
    FileList fileList_;
    ResultList previous_;
    RunContext ctx_;
};

}  // namespace

RunReport RunSearch(const SearchSettings& settings, const SearchRunInput& input, ResultList& results, RunState& state,
                    RunHost& driver) {
    // Every part of the run tells the driver what it passes over through this one host.
    PassedOverRecorder host(driver);
    RunReport report;
    const auto startTime = std::chrono::steady_clock::now();
    state.flags.cancelRequested = false;
    if (!DirectoriesExist(input, host)) {
        report.refused = true;
        return report;
    }
    const bool skipListed = SkipsListedEntries(settings, input, host);
    report.skipListedEntriesDeclined = settings.skipListedEntries && !skipListed;
    NoteRunDirectories(settings, input, state);
    SearchRun run(settings, skipListed, input, results, state, host, report);
    state.searchRunning = true;
    host.runStarted();
    try {
        run.run(startTime);
    } catch (...) {
        report.failed = true;
        report.passedOver = PassedOverSoFar(input, host);
        if (!input.unattended) Tell(host, RunNotice::Kind::Failed);
        host.setProgress(0, 100);
        ResetRun(state, host);
        host.resultListChanged();
    }
    return report;
}

}  // namespace dopplix
