// Splits files of equal length into classes of identical bytes or identical CRC-32, reading each file about once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/comparison_memo.h"
#include "engine/run_control.h"

namespace dopplix {

struct ContentJob;
class ContentScheduler;
class MemoBridge;

// How the grouper reaches the run's files: by their index in the run's list.
class MemberFiles {
public:
    virtual ~MemberFiles() = default;
    // Opens entry `index` for reading like OpenForReading (-1 when it cannot be opened). Called
    // from several threads at once.
    virtual int open(std::int32_t index) const = 0;
};

// What earlier runs learnt of the members (ComparisonMemo), and where this run's facts go. Only
// whole files compared byte by byte use it: a checksum is always computed afresh.
class MemberMemo {
public:
    virtual ~MemberMemo() = default;
    // The facts of entry `index` when it is unchanged since they were learnt. Caller's thread.
    virtual bool recall(std::int32_t index, MemoFacts& facts) = 0;
    // What this run established of entry `index`. Caller's thread.
    virtual void learn(std::int32_t index, const MemoFacts& facts) = 0;
    // A token for the classes of one job.
    virtual std::uint64_t newGroup() = 0;
};

// The run's list as full paths.
class PathMemberFiles final : public MemberFiles {
public:
    explicit PathMemberFiles(const std::vector<std::string>& paths) : paths_(paths) {}
    int open(std::int32_t index) const override;

private:
    const std::vector<std::string>& paths_;
};

// Reads and hashes on worker threads (ContentScheduler, ContentRefinement); the caller's thread
// alone talks to the host (checkpoints, the cancel poll, the progress), and takes the outcomes in the
// order it asks for them.
class ContentGrouper {
public:
    struct Outcome {
        // Per member: its class, numbered from 0 in the order of the classes' first members, or
        // -1 when it equals no other member (unique, unreadable, or a read failed).
        std::vector<std::int32_t> classOf;
        // Per member: the file could not be opened. The caller lists these in the order it needs.
        std::vector<char> openFailed;
        std::int32_t classCount = 0;
        // The memo answered for every member: none was opened, each is as its stamp says (taken
        // by the caller's size lookup in this run).
        bool fromMemo = false;
    };

    // One call of groupByBytes or groupByChecksum, as the caller is going to make it.
    struct Job {
        std::vector<std::int32_t> members;
        std::vector<std::int64_t> starts;
        std::int64_t length = 0;
        bool byChecksum = false;
    };
    // Fills in the next job and returns true, or returns false when there are no more.
    using JobSource = std::function<bool(Job&)>;

    // `mp3Comparison`: the MP3 comparison asks its own cancel question (RunQuestion::duringMp3).
    // The worker threads: as control.contentWorkers says. With a `memo`, a member recalled there
    // is not read for its first or last block, and members of one earlier class are read only as
    // one, or not at all when every member of a candidate group was sorted in one comparison.
    ContentGrouper(RunControl& control, const MemberFiles& files, bool mp3Comparison = false,
                   MemberMemo* memo = nullptr);
    ~ContentGrouper();
    ContentGrouper(const ContentGrouper&) = delete;
    ContentGrouper& operator=(const ContentGrouper&) = delete;

    // Lets the workers run ahead of the caller: `source` yields the calls the caller will make,
    // in its order. It is called on the caller's thread only. A call that does not match the
    // next job is still answered, only without the head start.
    void lookAhead(JobSource source);

    // `members` are indices into the run's list. Member k's range starts at starts[k] (at 0 when
    // `starts` is empty) and is `length` bytes long. Every member is opened, so that unreadable
    // files are known; ranges of length 0 never count as equal. A class is confirmed byte by
    // byte against its first member; hashes only pick the candidates. False when cancelled.
    bool groupByBytes(const std::vector<std::int32_t>& members, const std::vector<std::int64_t>& starts,
                      std::int64_t length, Outcome& out);

    // Classes of equal CRC-32 over whole files. False when cancelled.
    bool groupByChecksum(const std::vector<std::int32_t>& members, Outcome& out);

private:
    bool take(Job job, Outcome& out);
    void readAhead();
    ContentJob* next(Job job);
    ContentJob* answerOrSubmit(Job job, bool first);
    std::unique_ptr<ContentJob> takeAnswered(ContentJob* job);
    bool waitShowingProgress(ContentJob& job);
    bool finish(ContentJob& job, Outcome& out);
    bool beat();

    RunControl& control_;
    bool mp3Comparison_;
    std::unique_ptr<MemoBridge> memo_;  // none without a memo
    std::unique_ptr<ContentScheduler> scheduler_;
    // The look-ahead, the caller's thread's alone: jobs handed to the workers and not yet taken,
    // in the caller's order.
    JobSource source_;
    std::deque<ContentJob*> ahead_;
    std::size_t aheadMembers_ = 0;
    // Jobs the memo answered on the caller's thread, not yet taken.
    std::vector<std::unique_ptr<ContentJob>> answered_;
};

// The worker count a run uses when it sets none: one per core.
int DefaultContentWorkers();

}  // namespace dopplix
