// How a long operation talks to whoever drives it: the main window, dopplix-cli or a test's fake.
// Everything crosses as typed values; the texts a user reads are chosen on the other side, from
// the message table (app/run_messages.h), and each front end decides what it shows of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/duplicate_block.h"
#include "engine/result_list.h"

namespace dopplix {

// The kinds of message box a front end may show a text in.
enum class BoxKind { Warning, Error, Information, Confirmation, Plain };

// Why a run passed over a folder or file that it met.
enum class SkipReason {
    Unreadable,    // a folder that could not be opened
    Vanished,      // gone, or no longer a regular file, between listing and use
    Changed,       // no longer the file that was compared
    PathTooLong,   // longer than the system takes
    Unlistable,    // a file or folder whose name holds a line break, which no list line can hold
    SymbolicLink,  // never followed: it could make a file its own copy, or loop
    SpecialFile,   // a device, FIFO or socket: reading one can block or act on hardware
    SystemFolder,  // a kernel pseudo file system (/proc, /sys, ...), never entered
    LeftOverTemporaryFile,  // a temporary name of this program's that a run ended at once left
};

// What a run passed over: how many entries for each reason, and the names no list can hold,
// which a front end shows in a form of its own.
struct PassedOver {
    std::map<SkipReason, std::int64_t> counts;
    std::vector<std::string> unlistable;

    std::int64_t count(SkipReason reason) const {
        const auto it = counts.find(reason);
        return it == counts.end() ? 0 : it->second;
    }
    void add(SkipReason reason, const std::string& path) {
        ++counts[reason];
        if (reason == SkipReason::Unlistable) unlistable.push_back(path);
    }
    void add(const PassedOver& other) {
        for (const auto& [reason, n] : other.counts) counts[reason] += n;
        unlistable.insert(unlistable.end(), other.unlistable.begin(), other.unlistable.end());
    }
    bool empty() const { return counts.empty(); }
};

// The step a run is at, for the status line; None clears it.
enum class RunStep { None, ReadingFolders, ReadingList, ClearingList, Waiting };

// How far the reading of files has come: `done` bytes of `basis` (a file's size).
struct ReadProgress {
    enum class Kind { Checksum, Comparison };
    Kind kind = Kind::Comparison;
    std::int64_t done = 0;
    std::int64_t basis = 0;
};

// What a run asks; the answer is Yes or No.
struct RunQuestion {
    enum class Kind {
        CancelRun,          // after "Abbrechen" (or Ctrl+C): stop the run?
        SkipListedEntries,  // leave out the files the result list already holds?
        ShowAccessReport,   // show the files that could not be opened instead of the result?
    };
    Kind kind = Kind::CancelRun;
    std::size_t count = 0;  // ShowAccessReport: how many files could not be opened
    std::size_t unlistable = 0;  // ShowAccessReport: how many names hold a line break
    bool duringMp3 = false;  // CancelRun: asked by the MP3 comparison
};

// What a run has to say.
struct RunNotice {
    enum class Kind {
        DirectoryMissing,  // a checked directory does not exist: no run took place
        NoFiles,           // fewer than two files to compare
        ScanCancelled,     // cancelled while the folders were read
        Summary,           // the run is over: how many duplicates among how many files
        Failed,            // an unexpected failure ended the run
        ComparatorFailed,  // the comparator `code` failed; the run goes on to its end
        MemoUnusable,      // the memo file at `path` is not trusted (`reason`) and starts anew
        MemoRefused,       // the file at `path` is no memo to use or replace (`reason`): none is used
        MemoNotSaved,      // the memo file at `path` could not be written (`reason`)
    };
    Kind kind = Kind::Summary;
    std::int64_t duplicates = 0;
    std::int64_t found = 0;
    int code = 0;
    std::string path;
    std::string reason;
};

class RunHost {
public:
    virtual ~RunHost() = default;

    virtual void showStep(RunStep /*step*/) {}
    virtual void showReadProgress(const ReadProgress& /*progress*/) {}
    // A folder being read.
    virtual void showScanPath(const std::string& /*path*/) {}
    // The progress bar, at `position` of `maximum`.
    virtual void setProgress(std::int64_t /*position*/, std::int64_t /*maximum*/) {}
    // A moment between two steps of a long loop, a few times per 100 ms at most: dopplix-cli
    // turns a Ctrl+C into a cancel request here, and a test may act here. A window does nothing
    // here: its runs go on a thread of their own (RunHostRelay).
    virtual void checkpoint() {}
    virtual bool ask(const RunQuestion& question) = 0;
    virtual void tell(const RunNotice& notice) = 0;
    // Lines were appended to, or removed from, the result list.
    virtual void resultListChanged() {}
    // Whether the host takes blockFound. The members carry their facts when the host also
    // takesLineFacts (or a comparison's last look saw them), otherwise their paths only.
    virtual bool takesBlocks() const { return false; }
    // Whether the result list keeps each listed file's facts (LineFacts) beside its line, which a
    // command checks before it deletes, moves or links the file: one lstat per listed member that
    // the run would not make otherwise (the comparators of names and sizes, and a content
    // comparison answered by the memo, make no other look at a listed file). A host that only
    // prints or writes the list may do without; one that acts on it may not.
    virtual bool takesLineFacts() const { return true; }
    // A block appended to the result list, as a value, in the order of the list (only to a host
    // that takesBlocks). Blocks left out of the list are not found either.
    virtual void blockFound(const DuplicateBlock& /*block*/) {}
    // A folder or file the run passed over, each one once. The window says nothing of these
    // (its access report shows the unlistable names); dopplix-cli names them and counts them.
    virtual void reportSkipped(SkipReason /*reason*/, const std::string& /*path*/) {}

    // A search run has begun: its folders exist and the questions before it are answered.
    virtual void runStarted() {}
    // A search run's comparison is over after `elapsedMs`; its list is complete, the summary
    // and the access report follow.
    virtual void comparisonFinished(std::int64_t /*elapsedMs*/) {}
    // The access report took the result list's place; `result` is the list it replaced, which
    // only the driver can bring back.
    virtual void resultHeldAside(ResultList /*result*/) {}
};

// A host that keeps count of what is passed over on its way to another host, to which it hands
// on every call unchanged.
class PassedOverRecorder : public RunHost {
public:
    explicit PassedOverRecorder(RunHost& inner) : inner_(inner) {}
    const PassedOver& passedOver() const { return passedOver_; }

    void showStep(RunStep step) override { inner_.showStep(step); }
    void showReadProgress(const ReadProgress& progress) override { inner_.showReadProgress(progress); }
    void showScanPath(const std::string& path) override { inner_.showScanPath(path); }
    void setProgress(std::int64_t position, std::int64_t maximum) override { inner_.setProgress(position, maximum); }
    void checkpoint() override { inner_.checkpoint(); }
    bool ask(const RunQuestion& question) override { return inner_.ask(question); }
    void tell(const RunNotice& notice) override { inner_.tell(notice); }
    void resultListChanged() override { inner_.resultListChanged(); }
    bool takesBlocks() const override { return inner_.takesBlocks(); }
    bool takesLineFacts() const override { return inner_.takesLineFacts(); }
    void blockFound(const DuplicateBlock& block) override { inner_.blockFound(block); }
    void reportSkipped(SkipReason reason, const std::string& path) override {
        passedOver_.add(reason, path);
        inner_.reportSkipped(reason, path);
    }
    void runStarted() override { inner_.runStarted(); }
    void comparisonFinished(std::int64_t elapsedMs) override { inner_.comparisonFinished(elapsedMs); }
    void resultHeldAside(ResultList result) override { inner_.resultHeldAside(std::move(result)); }

private:
    RunHost& inner_;
    PassedOver passedOver_;
};

}  // namespace dopplix
