// The engine side of a search run: collect the candidate files, run the selected comparator,
// finish with the timing, the summary and the access report, and put the run state back.
#include "engine/search_run.h"

#include <chrono>
#include <unordered_set>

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
// their line breaks written out); on Yes they replace the result, which is held aside.
void AccessReport(const std::vector<std::string>& denied, const std::vector<std::string>& unlistable,
                  ResultList& results, RunState& state, RunHost& host) {
    if (denied.empty() && unlistable.empty()) return;
    RunQuestion question;
    question.kind = RunQuestion::Kind::ShowAccessReport;
    question.count = denied.size();
    question.unlistable = unlistable.size();
    if (!host.ask(question)) return;
    state.heldAsideResult = results.lines();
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
    state.errorListShown = true;
    host.resultListChanged();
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
    host.processEvents();
}

}  // namespace

RunReport StartAuslagerung(SearchSettings& settings, const SearchRunInput& input, ResultList& results,
                           RunState& state, RunHost& driver) {
    // Every part of the run tells the driver what it passes over through this one host.
    PassedOverRecorder host(driver);
    RunReport report;
    const auto startTime = std::chrono::steady_clock::now();
    bool scanCancelled = false;
    state.flags.cancelRequested = false;

    bool hasSingleFileEntry = false;
    for (const auto& d : input.directories) hasSingleFileEntry |= d.singleFileList;
    if (!hasSingleFileEntry) {
        for (const auto& d : input.directories) {
            if (IsExistingDirectory(d.path)) continue;
            if (!input.unattended) Tell(host, RunNotice::Kind::DirectoryMissing);
            report.refused = true;
            return report;
        }
    }

    if (settings.SkipListedEntries && !input.unattended) {
        RunQuestion question;
        question.kind = RunQuestion::Kind::SkipListedEntries;
        if (!host.ask(question)) settings.SkipListedEntries = false;
    }

    state.runDirectories.clear();
    for (const auto& d : input.directories)
        if (d.checked) state.runDirectories.push_back(d.path);
    for (const auto& d : input.checkedNewFilesDirectories) state.runDirectories.push_back(d);
    state.criteriaCode = CriteriaCode(settings);

    FileList fileList;
    ResultList previous = results;
    RunContext ctx(host, settings, results, state.flags);
    ctx.keepLineChecks = input.keepLineChecks;
    ctx.keepOtherNames = input.keepOtherNames && settings.HardLinksAsOneFile;
    ctx.references = ReferenceFolders(input.referenceFolders);

    state.searchRunning = true;
    host.runStarted();
    try {
        state.flags.cancelRequested = false;
        results.append(std::string(kWaitingLine));
        host.resultListChanged();
        host.showStep(RunStep::ReadingFolders);

        if (state.compareMarkedRequest) {
            host.showStep(RunStep::ReadingList);
            host.processEvents();
            if (results.size() >= 3)
                for (std::size_t i = results.size() - 1; i >= 2; --i)
                    if (results.marked(i) && !results.lineEmpty(i)) fileList.addPath(results.line(i));
            if (fileList.empty()) state.compareMarkedRequest = false;
        }
        const bool comparingMarked = state.compareMarkedRequest;

        host.showStep(RunStep::ClearingList);
        host.processEvents();
        results.clear();
        host.resultListChanged();
        host.showStep(RunStep::None);
        host.processEvents();

        const ComparatorKind comparator = SelectComparator(settings, input.mp3AudioOnly);
        ScanState scanState;
        for (const auto& d : input.directories) {
            if (!d.checked || !IsExistingDirectory(d.path)) continue;
            if (!state.compareMarkedRequest)
                ScanDirectory(ctx, scanState, WithoutTrailingSlash(d.path), settings.Recursive, fileList);
            if (state.flags.cancelled) {
                scanCancelled = true;
                break;
            }
        }
        state.compareMarkedRequest = false;

        bool singleFilesChecked = false;
        for (const auto& d : input.directories) singleFilesChecked |= d.checked && d.singleFileList;
        const bool withSingleFiles = input.singleFileMode && singleFilesChecked && !input.singleFiles.empty();
        // The scanner lists every directory entry once; paths from elsewhere may repeat one.
        EntryKeys keys;
        if (withSingleFiles || comparingMarked) {
            std::unordered_set<std::string> collected = RemoveRepeatedEntries(fileList, keys);
            if (withSingleFiles)
                for (const auto& f : input.singleFiles)
                    if (collected.insert(keys.keyOf(f)).second) fileList.addPath(f);
        }
        // The MP3 comparison knows no new files: there they take part as the files they are.
        const bool splitOffIncoming = input.newFilesMode && comparator != ComparatorKind::Mp3Audio;
        std::vector<std::string> incoming;
        if (splitOffIncoming) incoming = SplitOffIncoming(input.incomingFiles, fileList, keys);

        report.foundCount = static_cast<std::int64_t>(fileList.size());
        report.newFilesCount = static_cast<std::int64_t>(incoming.size());
        if (settings.SkipListedEntries && previous.isSearchResult())
            RemoveListedEntries(fileList, previous);
        host.showStep(RunStep::None);

        if (scanCancelled) {
            state.taskAbort = true;
            Tell(host, RunNotice::Kind::ScanCancelled);
        } else if (fileList.size() + incoming.size() < 2) {
            // The new files are compared as well: one file of the collection and one new file are
            // a pair to compare.
            report.noFiles = true;
            if (!input.unattended) {
                Tell(host, RunNotice::Kind::NoFiles);
                AccessReport({}, PassedOverSoFar(input, host).unlistable, results, state, host);
            }
        } else {
            results.append(std::string(kSearchResultHeader));
            host.resultListChanged();
            report.comparator = comparator;
            if (report.comparator == ComparatorKind::Mp3Audio) {
                if (settings.HardLinksAsOneFile) KeepOneNamePerFile(ctx, fileList);
                std::vector<std::string> paths = fileList.paths();
                fileList.clear();
                Mp3AudioComparator(ctx, paths);
            } else if (report.comparator != ComparatorKind::None) {
                ctx.newFilesMode = input.newFilesMode;
                if (input.newFilesMode) ctx.incomingFiles = std::move(incoming);
                ComparisonMemo memo;
                const bool withMemo = !input.memoPath.empty() &&
                                      (report.comparator == ComparatorKind::Content ||
                                       report.comparator == ComparatorKind::NameContent) &&
                                      LoadMemo(memo, input.memoPath, host);
                if (withMemo) ctx.memo = &memo;
                RunComparator(report.comparator, ctx, fileList);
                ctx.memo = nullptr;
                // What was read is known now, also when the run was cancelled half-way.
                if (withMemo) SaveMemo(memo, input.memoPath, host);
            }

            if (!state.flags.cancelled) host.setProgress(100, 100);
            if (settings.SkipListedEntries && previous.size() > 2 && previous.isSearchResult()) {
                std::string line;
                for (std::size_t i = 1; i < previous.size(); ++i) {
                    if (!previous.lineEmpty(i)) ++ctx.duplicateCount;
                    previous.readLine(i, line);
                    results.append(line);
                }
                host.resultListChanged();
            }
            report.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - startTime)
                                   .count();
            host.comparisonFinished(report.elapsedMs);
            report.duplicateCount = ctx.duplicateCount;
            report.accessDenied = ctx.accessDenied();
            report.cancelled = state.flags.cancelled;
            report.lineChecks = std::move(ctx.lineChecks);
            report.otherNames = OtherNamesOfListedFiles(std::move(ctx.otherNames), results);
            if (input.unattended) {
                host.showStep(RunStep::None);
                if (state.flags.cancelled) state.taskAbort = true;
            } else {
                RunNotice summary;
                summary.kind = RunNotice::Kind::Summary;
                summary.duplicates = ctx.duplicateCount;
                summary.found = report.foundCount;
                host.tell(summary);
                host.showStep(RunStep::None);
                AccessReport(ctx.accessDenied(), PassedOverSoFar(input, host).unlistable, results, state, host);
                if (state.errorListShown) report.lineChecks.clear();
            }
            host.setProgress(0, 100);
        }
        report.scanCancelled = scanCancelled;
        report.passedOver = PassedOverSoFar(input, host);

        previous.clear();
        ResetRun(state, host);
        if (results.size() <= 2) {
            results.clear();
            host.resultListChanged();
        }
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
