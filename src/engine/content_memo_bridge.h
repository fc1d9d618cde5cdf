// Between the content comparison and what earlier runs learnt of its members (MemberMemo).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content_grouping.h"
#include "engine/content_job.h"

namespace dopplix {

// What the confirmation of one candidate group found: classes, and members read as one.
struct Confirmed {
    MemberClasses classes;
    MemberClasses collapsed;  // an earlier class's members, its representative first
};

// Members unchanged since an earlier comparison sorted them need not be read again: one member
// stands for its earlier class, and a group sorted whole in one comparison is answered without
// reading. Only whole files compared byte by byte use the memo; a checksum is always computed
// afresh.
class MemoBridge {
public:
    explicit MemoBridge(MemberMemo& memo) : memo_(memo) {}

    // The caller's thread. The job answered whole when every member was recalled and every group
    // of members alike in their block hashes was sorted in one earlier comparison; else nothing,
    // and `request` is left as it was.
    std::unique_ptr<ContentJob> answer(ContentGrouper::Job& request);
    // The caller's thread, before the job reaches the workers: what earlier runs knew of each member.
    void recall(ContentJob& job);
    // The caller's thread, once the job is done and `out` numbered: what the job established.
    void learn(const ContentJob& job, const ContentGrouper::Outcome& out);

    // A worker's: the recalled hash of member k's first or last block stands for the read.
    static bool recallFirstBlock(ContentJob& job, std::size_t k);
    static bool recallLastBlock(ContentJob& job, std::size_t k);
    // A worker's, for a fresh candidate group: collapses the members of each earlier class into
    // their representative. False when the group needs no reading (its classes are in `out`);
    // else `alive` keeps the representatives and the other members.
    static bool collapse(ContentJob& job, std::vector<std::int32_t>& alive, Confirmed& out);
    // The caller's, once the job is done: the collapsed members join their representative's class.
    static void expandCollapsed(ContentJob& job);

private:
    static bool applies(const ContentGrouper::Job& job);

    MemberMemo& memo_;
};

}  // namespace dopplix
