// The seven comparators, grouped by key in linear time while keeping the exact block order of the
// pivot-by-pivot walk from the end of the file list.
//
// In that walk the "match" relation is an equivalence on the files that can match at all, so a
// pivot always is the highest-index member of its class and takes the whole class with it. The
// comparators therefore number the classes with hash maps and replay only the order of the walk:
// single-stage blocks come pivot by pivot from the end, members descending; the two-stage
// comparators first take the size class of the pivot, then hand its members out as the size
// bucket would (earliest found first).
#include "engine/comparators.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/batched_lookups.h"
#include "engine/content_grouping.h"
#include "engine/file_access.h"
#include "engine/key_grouping.h"
#include "engine/worker_threads.h"

namespace dopplix {

namespace {

constexpr int kBeatEvery = 256;

void AppendNameKey(std::string_view path, bool similarNames, bool ignoreType, std::string& key) {
    key.clear();
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (char ch : name) {
        if (similarNames && ch == ' ') continue;
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        key.push_back(ch);
    }
    if (ignoreType) {
        auto dot = key.rfind('.');
        if (dot != std::string::npos) key.resize(dot);
    }
}

bool IsDirectoryEntry(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string_view BytesOf(const std::int64_t& v) { return {reinterpret_cast<const char*>(&v), sizeof v}; }

// The run's file list, with the new files appended after the searched ones in new-files mode.
struct Entries {
    FileList& files;
    std::int32_t firstIncoming = -1;  // index of the first new file, -1 outside new-files mode
    // Per searched entry: its path is one of the new files' (a caller may list one twice).
    std::vector<char> incomingBefore;
    // Comparators that read the files take a last look at each member before its block is
    // written: reading takes long, and a file removed or rewritten meanwhile is no longer the one
    // compared. Those that compare names or sizes only finish in one quick pass over the list,
    // where one more lookup per listed file would double their time.
    bool recheck = false;
    // FileStampOf each entry at its size lookup, when rechecking; empty when none was looked up.
    std::vector<std::uint64_t> stamps;

    std::int32_t size() const { return static_cast<std::int32_t>(files.size()); }
    bool newFilesMode() const { return firstIncoming >= 0; }
    // Where the walk from the end stops: in new-files mode a pivot is always a new file, so the
    // searched files are only ever met as its matches.
    std::int32_t walkEnd() const { return newFilesMode() ? firstIncoming : 0; }
    // What the walk's percentage is taken of: in new-files mode the boundary between searched
    // and new files counts as one more entry, as it always has in the walk's progress.
    std::int64_t progressTotal() const { return newFilesMode() ? std::int64_t{size()} + 1 : size(); }
    // Where a size bucket puts an entry: among the new files when it is one of them.
    bool isIncoming(std::int32_t i) const {
        return newFilesMode() &&
               (i >= firstIncoming || (!incomingBefore.empty() && incomingBefore[static_cast<std::size_t>(i)] != 0));
    }
    std::string path(std::int32_t i) const { return files.path(static_cast<std::size_t>(i)); }
};

// `lookAgain` false: the members' classes came from the memo without opening one, so each is as
// the size lookup of this run saw it, a moment ago; the last look, one system call per listed
// file, would be most of what such a run costs (the comparators of names and sizes take none for
// the same reason). A list written after the run still gets its look (LookAgainBeforeOutput).
void AppendBlock(RunContext& ctx, const Entries& e, const std::vector<std::int32_t>& members, bool lookAgain = true) {
    if (!e.recheck) {
        std::vector<char> incoming;
        if (e.newFilesMode() && ctx.host().takesBlocks())
            for (std::int32_t i : members) incoming.push_back(e.isIncoming(i) ? 1 : 0);
        ctx.appendBlock(e.files, members, incoming);
        return;
    }
    std::vector<std::string> paths;
    paths.reserve(members.size());
    for (std::int32_t i : members) paths.push_back(e.path(i));
    std::vector<RunContext::BlockMember> block;
    block.reserve(members.size());
    for (std::size_t m = 0; m < members.size(); ++m) {
        const auto k = static_cast<std::size_t>(members[m]);
        const std::uint64_t stamp = e.stamps.empty() ? 0 : e.stamps[k];
        block.push_back({&paths[m], stamp, e.isIncoming(members[m]),
                         lookAgain ? e.files.checkStillSame(k, stamp) : FileCheck::Same});
    }
    ctx.appendCheckedBlock(block, e.newFilesMode());
}

// The size lookup of one entry, with its stamp, unless it was looked up already; a file gone
// since it was listed is named.
std::int64_t LookUpSize(RunContext& ctx, Entries& e, std::size_t i) {
    if (e.files.knownSize(i) == FileList::kSizeUnknown) {
        e.files.prepareForReading();
        e.files.layOutSizes();
        e.files.lookUpSize(i);
    }
    std::int64_t size = e.files.knownSize(i);
    if (e.recheck) {
        if (e.stamps.empty()) e.stamps.assign(e.files.size(), 0);
        e.stamps[i] = e.files.knownStamp(i);
    }
    if (size < 0) {
        ctx.host().reportSkipped(size == FileList::kPathTooLong ? SkipReason::PathTooLong : SkipReason::Vanished,
                                 e.files.path(i));
        size = -1;
    }
    return size;
}

// Every entry's size, looked up on all cores relative to the held folders, each thread handing
// the kernel a batch at a time: a million lookups are most of what the size comparison costs.
// False when cancelled.
bool LookUpAllSizes(RunContext& ctx, Entries& e) {
    // The memo knows files by their stamp and its check, which the lookups take along.
    if (ctx.memo) e.files.keepStampChecks();
    e.files.prepareForReading();
    e.files.layOutSizes();
    // The helpers' queues go with their threads; the run's own goes on the way out, also when a
    // range threw.
    struct ReleaseOwnQueue {
        ~ReleaseOwnQueue() { ReleaseBatchedLookups(); }
    } releaseOwnQueue;
    return ParallelRanges(ctx, e.files.size(), 1024, [&e](std::size_t begin, std::size_t end) {
        std::vector<std::size_t> wanted;
        wanted.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i)
            if (e.files.knownSize(i) == FileList::kSizeUnknown) wanted.push_back(i);
        e.files.lookUpSizes(wanted);
    });
}

// Several names of one file (hard links) are one file when the run asks for it: they share
// device, inode, size and both times, and so the stamp and its check (128 bits over those
// fields). Each such file keeps one name: a new file's (what the new-files check asks about),
// else one below a reference folder (the name that is never marked), else the first found. The
// sizes looked up on the way stay with the list for the comparator. False when cancelled.
bool KeepOneNamePerFile(RunContext& ctx, Entries& e) {
    e.files.keepStampChecks();
    if (!LookUpAllSizes(ctx, e)) return false;
    struct Identity {
        std::uint64_t stamp, check;
        bool operator==(const Identity&) const = default;
    };
    struct ByStamp {
        std::size_t operator()(const Identity& id) const { return static_cast<std::size_t>(id.stamp ^ (id.check << 1)); }
    };
    std::unordered_map<Identity, std::int32_t, ByStamp> kept;
    kept.reserve(e.files.size());
    auto rank = [&ctx, &e](std::int32_t i) {
        if (e.isIncoming(i)) return 0;
        return !ctx.references.empty() && ctx.references.covers(e.path(i)) ? 1 : 2;
    };
    std::vector<char> keep(e.files.size(), 1);
    bool dropped = false;
    // The names left out, for a driver that acts on a file under all of its names.
    std::vector<std::pair<Identity, std::int32_t>> leftOut;
    Heartbeat heartbeat(ctx, kBeatEvery);
    for (std::int32_t i = 0; i < e.size(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (e.files.knownSize(k) < 0 || e.files.knownStamp(k) == 0) continue;
        const Identity identity{e.files.knownStamp(k), e.files.knownStampCheck(k)};
        const auto [at, first] = kept.try_emplace(identity, i);
        if (!first) {
            std::int32_t& holder = at->second;
            const std::int32_t loser = rank(i) < rank(holder) ? std::exchange(holder, i) : i;
            keep[static_cast<std::size_t>(loser)] = 0;
            dropped = true;
            if (ctx.keepOtherNames) leftOut.emplace_back(identity, loser);
        }
        if (!heartbeat.beat()) return false;
    }
    if (!dropped) return true;
    for (const auto& [identity, name] : leftOut) {
        std::string holder = e.path(kept.at(identity)), other = e.path(name);
        if (other != holder) ctx.otherNames[std::move(holder)].push_back(std::move(other));
    }
    if (e.newFilesMode()) {
        std::int32_t firstIncoming = 0;
        std::vector<char> incomingBefore;
        for (std::int32_t i = 0; i < e.firstIncoming; ++i) {
            if (!keep[static_cast<std::size_t>(i)]) continue;
            ++firstIncoming;
            if (!e.incomingBefore.empty()) incomingBefore.push_back(e.incomingBefore[static_cast<std::size_t>(i)]);
        }
        e.firstIncoming = firstIncoming;
        e.incomingBefore = std::move(incomingBefore);
    }
    e.files.keepOnly(keep);
    return true;
}

// Opens the members of the content comparison relative to their folders.
class ListedFiles final : public MemberFiles {
public:
    explicit ListedFiles(FileList& files) : files_(files) { files_.prepareForReading(); }
    int open(std::int32_t index) const override { return files_.openForReading(static_cast<std::size_t>(index)); }

private:
    FileList& files_;
};

// The memo of earlier comparisons for the entries of the run's list: an entry is known by its
// stamp, and only on a file system whose stamps the memo trusts.
class ListedMemo final : public MemberMemo {
public:
    ListedMemo(ComparisonMemo& memo, const FileList& files) : memo_(memo), files_(files) {}

    bool recall(std::int32_t index, MemoFacts& facts) override {
        MemoKey key;
        return !memo_.recallsNothing() && keyOf(index, key) && memo_.recall(key, facts);
    }
    void learn(std::int32_t index, const MemoFacts& facts) override {
        MemoKey key;
        if (keyOf(index, key)) memo_.learn(key, facts);
    }
    std::uint64_t newGroup() override { return memo_.newGroup(); }

private:
    bool keyOf(std::int32_t index, MemoKey& key) {
        const auto i = static_cast<std::size_t>(index);
        key = {files_.knownStamp(i), files_.knownStampCheck(i)};
        return key.stamp != 0 && key.check != 0 && trusted(files_.folderOf(i));
    }
    // Asked once per folder.
    bool trusted(std::uint32_t folder) {
        if (folder >= trusted_.size()) trusted_.resize(files_.folderCount(), -1);
        signed char& t = trusted_[folder];
        if (t < 0) {
            const int fd = files_.folder(folder).empty() ? -1 : OpenDirectoryByParts(files_.folder(folder));
            t = fd >= 0 && MemoTrustsFileSystemOf(fd) ? 1 : 0;
            if (fd >= 0) ::close(fd);
        }
        return t == 1;
    }

    ComparisonMemo& memo_;
    const FileList& files_;
    std::vector<signed char> trusted_;
};

// Name keys numbered. False when cancelled.
bool NumberNameKeys(RunContext& ctx, const Entries& e, std::vector<std::int32_t>& nameOf, KeyInterner& names) {
    const auto& s = ctx.settings();
    Heartbeat heartbeat(ctx, kBeatEvery);
    nameOf.assign(e.files.size(), -1);
    std::string key;
    for (std::int32_t i = 0; i < e.size(); ++i) {
        AppendNameKey(e.files.name(static_cast<std::size_t>(i)), s.similarNames, s.ignoreType, key);
        nameOf[static_cast<std::size_t>(i)] = names.intern(key);
        if (!heartbeat.beat()) return false;
    }
    return true;
}

// Sizes greater than 0, numbered, with the size of each number when `sizeOfKey` is given; empty
// and missing files (size text "-1") get none. False when cancelled.
bool NumberSizes(RunContext& ctx, Entries& e, std::vector<std::int64_t>* sizeOfKey, std::vector<std::int32_t>& sizeOf,
                 KeyInterner& sizeKeys) {
    if (!LookUpAllSizes(ctx, e)) return false;
    Heartbeat heartbeat(ctx, kBeatEvery);
    sizeOf.assign(e.files.size(), -1);
    for (std::int32_t i = 0; i < e.size(); ++i) {
        std::int64_t size = LookUpSize(ctx, e, static_cast<std::size_t>(i));
        if (size > 0) {
            const std::int32_t key = sizeKeys.intern(BytesOf(size));
            sizeOf[static_cast<std::size_t>(i)] = key;
            if (sizeOfKey && static_cast<std::size_t>(key) == sizeOfKey->size()) sizeOfKey->push_back(size);
        }
        if (!heartbeat.beat()) return false;
    }
    return true;
}

// Replays the single-stage walk: pivots from the end, each taking its whole class, members
// descending; in new-files mode the walk ends when only searched files remain.
void EmitSingleStage(RunContext& ctx, const Entries& e, const std::vector<std::int32_t>& classOf, std::int32_t classCount) {
    KeyGroups groups;
    groups.build(classOf, classCount);
    ctx.showStep(RunStep::None);
    ProgressMeter progress(ctx, e.progressTotal());
    Heartbeat heartbeat(ctx, kBeatEvery);
    for (std::int32_t i = e.size() - 1; i >= e.walkEnd(); --i) {
        std::int32_t c = classOf[static_cast<std::size_t>(i)];
        if (groups.takesAt(c, i)) AppendBlock(ctx, e, groups.membersDescending(c));
        progress.advanceTo(e.size() - i);
        if (!heartbeat.beat()) return;
    }
}

void RunNameComparator(RunContext& ctx, Entries& e) {
    KeyInterner names;
    std::vector<std::int32_t> nameOf;
    if (!NumberNameKeys(ctx, e, nameOf, names)) return;
    EmitSingleStage(ctx, e, nameOf, names.count());
}

void RunSizeComparator(RunContext& ctx, Entries& e, bool withName) {
    KeyInterner sizeKeys;
    std::vector<std::int32_t> sizeOf;
    if (!NumberSizes(ctx, e, nullptr, sizeOf, sizeKeys)) return;
    if (!withName) {
        EmitSingleStage(ctx, e, sizeOf, sizeKeys.count());
        return;
    }
    KeyInterner names;
    std::vector<std::int32_t> nameOf;
    if (!NumberNameKeys(ctx, e, nameOf, names)) return;
    KeyInterner pairs;
    std::vector<std::int32_t> pairOf(e.files.size(), -1);
    for (std::size_t i = 0; i < pairOf.size(); ++i) {
        if (sizeOf[i] < 0 || nameOf[i] < 0) continue;
        std::int32_t both[2] = {nameOf[i], sizeOf[i]};
        pairOf[i] = pairs.intern(std::string_view(reinterpret_cast<const char*>(both), sizeof both));
    }
    EmitSingleStage(ctx, e, pairOf, pairs.count());
}

// Files that may be equal in content: per entry its group (-1: none), per group the size of its
// files, and the groups' members. The walk from the end compares a group at its highest member.
struct ContentCandidates {
    std::vector<std::int32_t> groupOf;
    std::vector<std::int64_t> sizeOfGroup;
    KeyGroups groups;
};

// The content grouper over the run's list, with the memo where the comparison may use it.
class ListedContent {
public:
    ListedContent(RunContext& ctx, Entries& e, bool byChecksum)
        : ctx_(ctx), e_(e), byChecksum_(byChecksum), files_(e.files),
          memo_(ctx.memo && !byChecksum ? std::optional<ListedMemo>(std::in_place, *ctx.memo, e.files) : std::nullopt),
          grouper_(ctx, files_, false, memo_ ? &*memo_ : nullptr) {}

    // Lets the workers read ahead: the groups in the order the walk compares them, each group's
    // members ordered by `order` (highest first when there is none).
    using MemberOrder = std::size_t (*)(const Entries& e, const std::vector<std::int32_t>& members,
                                        std::vector<std::int32_t>& ordered, std::vector<std::int32_t>& aside);
    void lookAhead(const ContentCandidates& candidates, MemberOrder order) {
        grouper_.lookAhead([this, &candidates, order, at = e_.size() - 1,
                            aside = std::vector<std::int32_t>()](ContentGrouper::Job& job) mutable {
            for (; at >= e_.walkEnd(); --at) {
                const std::int32_t g = candidates.groupOf[static_cast<std::size_t>(at)];
                if (!candidates.groups.takesAt(g, at)) continue;
                if (order) {
                    order(e_, candidates.groups.membersDescending(g), job.members, aside);
                } else {
                    job.members = candidates.groups.membersDescending(g);
                }
                job.length = candidates.sizeOfGroup[static_cast<std::size_t>(g)];
                job.byChecksum = byChecksum_;
                --at;
                return true;
            }
            return false;
        });
    }

    // The content classes of `members` (files of `size` bytes), each in the order of `members`,
    // numbered as in `outcome`; members that could not be opened join the access-denied list in
    // that order. False when cancelled.
    bool group(const std::vector<std::int32_t>& members, std::int64_t size, ContentGrouper::Outcome& outcome,
               std::vector<std::vector<std::int32_t>>& classes) {
        ctx_.progressBasis = size;
        const bool done = byChecksum_ ? grouper_.groupByChecksum(members, outcome)
                                      : grouper_.groupByBytes(members, {}, size, outcome);
        if (!done) return false;
        for (std::size_t k = 0; k < members.size(); ++k)
            if (outcome.openFailed[k]) ctx_.addAccessDenied(e_.path(members[k]));
        classes.assign(static_cast<std::size_t>(outcome.classCount), {});
        for (std::size_t k = 0; k < members.size(); ++k)
            if (outcome.classOf[k] >= 0) classes[static_cast<std::size_t>(outcome.classOf[k])].push_back(members[k]);
        return true;
    }

private:
    RunContext& ctx_;
    const Entries& e_;
    bool byChecksum_;
    ListedFiles files_;
    std::optional<ListedMemo> memo_;
    ContentGrouper grouper_;
};

// Files of equal name key and equal raw size form a group. Only files that share their name key
// with another are ever looked up. False when cancelled.
bool GroupByNameAndSize(RunContext& ctx, Entries& e, Heartbeat& heartbeat, ContentCandidates& out) {
    KeyInterner names;
    std::vector<std::int32_t> nameOf;
    if (!NumberNameKeys(ctx, e, nameOf, names)) return false;
    std::vector<std::int32_t> nameCount(static_cast<std::size_t>(names.count()), 0);
    for (std::int32_t c : nameOf)
        if (c >= 0) ++nameCount[static_cast<std::size_t>(c)];
    KeyInterner pairs;
    out.groupOf.assign(e.files.size(), -1);
    for (std::size_t i = 0; i < out.groupOf.size(); ++i) {
        if (nameOf[i] < 0 || nameCount[static_cast<std::size_t>(nameOf[i])] < 2) continue;
        std::int64_t size = LookUpSize(ctx, e, i);
        if (size < 0) continue;
        char key[sizeof(std::int32_t) + sizeof(std::int64_t)];
        std::memcpy(key, &nameOf[i], sizeof(std::int32_t));
        std::memcpy(key + sizeof(std::int32_t), &size, sizeof size);
        out.groupOf[i] = pairs.intern(std::string_view(key, sizeof key));
        if (static_cast<std::size_t>(out.groupOf[i]) == out.sizeOfGroup.size()) out.sizeOfGroup.push_back(size);
        if (!heartbeat.beat()) return false;
    }
    nameOf = {};
    out.groups.build(out.groupOf, pairs.count());
    return true;
}

// Name and checksum, name and content: the first pivot of a group meets every member, so that is
// when its unreadable files are listed (descending). Content classes inside a group come out in
// the global pivot order.
void RunNameContentComparator(RunContext& ctx, Entries& e, bool byChecksum) {
    Heartbeat heartbeat(ctx, kBeatEvery);
    ContentCandidates candidates;
    if (!GroupByNameAndSize(ctx, e, heartbeat, candidates)) return;
    ctx.showStep(RunStep::None);

    ListedContent content(ctx, e, byChecksum);
    content.lookAhead(candidates, nullptr);
    auto write = [&](const std::vector<std::int32_t>& members, bool lookAgain) { AppendBlock(ctx, e, members, lookAgain); };
    ContentGrouper::Outcome outcome;
    std::vector<std::vector<std::int32_t>> classes;
    PendingBlocks pending;
    ProgressMeter progress(ctx, e.progressTotal());
    for (std::int32_t i = e.size() - 1; i >= e.walkEnd(); --i) {
        const std::int32_t g = candidates.groupOf[static_cast<std::size_t>(i)];
        progress.advanceTo(e.size() - i);
        // Blocks of higher pivots are final; writing them now keeps a cancelled run's list a prefix.
        pending.flushAbove(i, write);
        if (!candidates.groups.takesAt(g, i)) {
            if (!heartbeat.beat()) return;
            continue;
        }
        const std::vector<std::int32_t> members = candidates.groups.membersDescending(g);
        if (!content.group(members, candidates.sizeOfGroup[static_cast<std::size_t>(g)], outcome, classes)) return;
        // In new-files mode a class of searched files alone never gets a pivot.
        for (auto& c : classes)
            if (c.front() >= e.walkEnd()) pending.push(std::move(c), !outcome.fromMemo);
    }
    pending.flushAbove(-1, write);
}

// The walk order of a size class: members found at the end of the bucket first. Outside new-files
// mode the sub-pivots are the members from the earliest found, and each walks the later ones; in
// new-files mode the new files come first, ascending, and then the searched files, descending.
// Returns the number of sub-pivots at the front of `walk`.
std::size_t WalkOrder(const Entries& e, const std::vector<std::int32_t>& members, std::vector<std::int32_t>& walk,
                      std::vector<std::int32_t>& searched) {
    walk.clear();
    searched.clear();
    if (!e.newFilesMode()) {
        walk.assign(members.rbegin(), members.rend());
        return walk.size();
    }
    for (std::size_t k = members.size(); k-- > 1;) {
        if (e.isIncoming(members[k])) walk.push_back(members[k]);
        else searched.push_back(members[k]);
    }
    walk.push_back(members.front());
    const std::size_t subPivots = walk.size();
    std::reverse(searched.begin(), searched.end());
    walk.insert(walk.end(), searched.begin(), searched.end());
    return subPivots;
}

// Each class of a size class is written when the first of its members in the walk comes up as a
// sub-pivot.
void AppendInWalkOrder(RunContext& ctx, const Entries& e, const std::vector<std::int32_t>& walk, std::size_t subPivots,
                       const ContentGrouper::Outcome& outcome, std::vector<std::vector<std::int32_t>>& classes) {
    for (std::size_t k = 0; k < subPivots; ++k) {
        std::int32_t cls = outcome.classOf[k];
        if (cls < 0) continue;
        auto& block = classes[static_cast<std::size_t>(cls)];
        if (block.empty() || block.front() != walk[k]) continue;
        AppendBlock(ctx, e, block, !outcome.fromMemo);
        block.clear();
    }
}

// Content and checksum: size classes in the order of their pivots (highest member, descending).
// Within one, the bucket order of the walk decides everything (WalkOrder); that is also the order
// in which the first sub-pivot meets (and opens) every member.
void RunTwoStageComparator(RunContext& ctx, Entries& e, bool byChecksum) {
    KeyInterner sizeKeys;
    ContentCandidates candidates;
    if (!NumberSizes(ctx, e, &candidates.sizeOfGroup, candidates.groupOf, sizeKeys)) return;
    candidates.groups.build(candidates.groupOf, sizeKeys.count());
    const KeyGroups& groups = candidates.groups;
    ctx.showStep(RunStep::None);

    ListedContent content(ctx, e, byChecksum);
    content.lookAhead(candidates, WalkOrder);
    ContentGrouper::Outcome outcome;
    ProgressMeter progress(ctx, e.progressTotal());
    Heartbeat heartbeat(ctx, kBeatEvery);
    std::vector<std::int32_t> walk;
    std::vector<std::int32_t> searched;
    std::vector<std::vector<std::int32_t>> classes;
    std::int64_t done = 0;
    for (std::int32_t i = e.size() - 1; i >= e.walkEnd(); --i) {
        std::int32_t c = candidates.groupOf[static_cast<std::size_t>(i)];
        if (c < 0 || groups.head[static_cast<std::size_t>(c)] != i) continue;
        std::int32_t count = groups.count[static_cast<std::size_t>(c)];
        done += count;
        if (count >= 2) {
            const std::size_t subPivots = WalkOrder(e, groups.membersDescending(c), walk, searched);
            if (!content.group(walk, candidates.sizeOfGroup[static_cast<std::size_t>(c)], outcome, classes)) return;
            AppendInWalkOrder(ctx, e, walk, subPivots, outcome, classes);
        }
        progress.advanceTo(done);
        if (!heartbeat.beat()) return;
    }
}

// The new files join the list after the searched ones; a searched file that is also one of them
// is marked as such where it stands.
void AppendIncoming(const RunContext& ctx, Entries& e) {
    const std::size_t searched = e.files.size();
    e.firstIncoming = static_cast<std::int32_t>(searched);
    // The new-files collection lists folders too; a folder is no file to compare (and would stand
    // in a block, or in the access report, as one).
    std::unordered_set<std::string_view> incoming;
    for (const auto& p : ctx.incomingFiles)
        if (!IsDirectoryEntry(p)) incoming.insert(p);
    for (std::size_t i = 0; i < searched && !incoming.empty(); ++i) {
        if (incoming.count(e.files.path(i)) == 0) continue;
        if (e.incomingBefore.empty()) e.incomingBefore.assign(searched, 0);
        e.incomingBefore[i] = 1;
    }
    for (const auto& p : ctx.incomingFiles)
        if (incoming.count(p) != 0) e.files.addPath(p);
}

bool ReadsContents(ComparatorKind kind) {
    switch (kind) {
        case ComparatorKind::NameChecksum:
        case ComparatorKind::NameContent:
        case ComparatorKind::Content:
        case ComparatorKind::Checksum: return true;
        default: return false;
    }
}

}  // namespace

std::string NameKey(std::string_view path, bool similarNames, bool ignoreType) {
    std::string key;
    AppendNameKey(path, similarNames, ignoreType, key);
    return key;
}

void RunComparator(ComparatorKind kind, RunContext& ctx, FileList& fileList) {
    try {
        ctx.duplicateCount = 0;
        ctx.comparator = kind;
        ctx.showStep(RunStep::Waiting);
        Entries e{fileList, -1, {}, ReadsContents(kind), {}};
        if (ctx.newFilesMode) AppendIncoming(ctx, e);
        if (fileList.size() >= static_cast<std::size_t>(INT32_MAX)) throw std::length_error("too many files");
        // Cancelled while the names of one file were sorted out: nothing to compare.
        const bool ready = !ctx.settings().hardLinksAsOneFile || KeepOneNamePerFile(ctx, e);
        switch (ready ? kind : ComparatorKind::None) {
            case ComparatorKind::Name: RunNameComparator(ctx, e); break;
            case ComparatorKind::Size: RunSizeComparator(ctx, e, false); break;
            case ComparatorKind::NameSize: RunSizeComparator(ctx, e, true); break;
            case ComparatorKind::NameChecksum: RunNameContentComparator(ctx, e, true); break;
            case ComparatorKind::NameContent: RunNameContentComparator(ctx, e, false); break;
            case ComparatorKind::Content: RunTwoStageComparator(ctx, e, false); break;
            case ComparatorKind::Checksum: RunTwoStageComparator(ctx, e, true); break;
            case ComparatorKind::None:
            case ComparatorKind::Mp3Audio: break;
        }
        if (!ctx.cancelled()) fileList.clear();
        ctx.showStep(RunStep::None);
    } catch (...) {
        ctx.showStep(RunStep::None);
        RunNotice notice;
        notice.kind = RunNotice::Kind::ComparatorFailed;
        notice.code = ComparatorErrorCode(kind);
        ctx.host().tell(notice);
    }
}

void KeepOneNamePerFile(RunContext& ctx, FileList& fileList) {
    Entries e{fileList, -1, {}, false, {}};
    if (fileList.size() >= static_cast<std::size_t>(INT32_MAX)) throw std::length_error("too many files");
    KeepOneNamePerFile(ctx, e);
}

void RunComparator(ComparatorKind kind, RunContext& ctx, std::vector<std::string>& fileList) {
    FileList list = FileList::fromPaths(fileList);
    RunComparator(kind, ctx, list);
    fileList = list.paths();
}

}  // namespace dopplix
