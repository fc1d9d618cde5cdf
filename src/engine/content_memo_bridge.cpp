// The memo's part in a content comparison: answering a job from earlier classes, reading an
// earlier class as one member, and learning what a job established.
#include "engine/content_memo_bridge.h"

#include <algorithm>
#include <utility>

namespace dopplix {

namespace {

// Members tagged with their first and last block hashes.
using TaggedByHashes = std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, std::int32_t>>;

// What the memo alone says of a job whose members were all recalled.
struct MemoAnswer {
    std::vector<char> candidate;  // per member: it met others of its block hashes
    std::vector<char> tailKnown;  // per member: its last block counted
    MemberClasses classes;
};

// The run [c, d) of members alike in their block hashes, by the classes of the one earlier
// comparison that sorted them all. False when no single comparison did.
bool SortByEarlierClass(const TaggedByHashes& tagged, std::size_t c, std::size_t d, const std::vector<MemoFacts>& known,
                        MemoAnswer& answer) {
    std::vector<std::pair<std::uint32_t, std::int32_t>> byClass;
    const std::uint64_t group = known[static_cast<std::size_t>(tagged[c].second)].group;
    for (std::size_t t = c; t < d; ++t) {
        const auto k = static_cast<std::size_t>(tagged[t].second);
        if (group == 0 || known[k].group != group) return false;
        answer.candidate[k] = 1;
        byClass.emplace_back(known[k].cls, tagged[t].second);
    }
    std::sort(byClass.begin(), byClass.end());
    for (std::size_t e = 0; e < byClass.size();) {
        std::size_t f = e + 1;
        while (f < byClass.size() && byClass[f].first == byClass[e].first) ++f;
        if (f - e >= 2) {
            answer.classes.emplace_back();
            for (std::size_t g = e; g < f; ++g) answer.classes.back().push_back(byClass[g].second);
        }
        e = f;
    }
    return true;
}

// The classes of members that were all recalled, as the byte comparison would find them. False
// when the memo cannot tell: a last block that decides is not known, or members alike in their
// hashes were never compared with each other.
bool AnswerFromFacts(const std::vector<MemoFacts>& known, bool withTail, MemoAnswer& answer) {
    const std::size_t n = known.size();
    TaggedByHashes tagged(n);
    for (std::size_t k = 0; k < n; ++k)
        tagged[k] = {{known[k].firstHash, withTail ? known[k].tailHash : 0}, static_cast<std::int32_t>(k)};
    std::sort(tagged.begin(), tagged.end());
    answer.candidate.assign(n, 0);
    answer.tailKnown.assign(n, 0);
    for (std::size_t a = 0; a < n;) {
        std::size_t b = a + 1;
        while (b < n && tagged[b].first.first == tagged[a].first.first) ++b;
        // Members alike in their first block: their last blocks decide, and must be known.
        if (b - a >= 2 && withTail) {
            for (std::size_t t = a; t < b; ++t) {
                const auto k = static_cast<std::size_t>(tagged[t].second);
                if (!known[k].hasTail) return false;
                answer.tailKnown[k] = 1;
            }
        }
        for (std::size_t c = a; c < b;) {
            std::size_t d = c + 1;
            while (d < b && tagged[d].first == tagged[c].first) ++d;
            if (d - c >= 2 && !SortByEarlierClass(tagged, c, d, known, answer)) return false;
            c = d;
        }
        a = b;
    }
    return true;
}

}  // namespace

bool MemoBridge::applies(const ContentGrouper::Job& job) {
    return !job.byChecksum && job.starts.empty() && job.length > 0;
}

std::unique_ptr<ContentJob> MemoBridge::answer(ContentGrouper::Job& request) {
    if (!applies(request)) return nullptr;
    const std::size_t n = request.members.size();
    std::vector<MemoFacts> known(n);
    for (std::size_t k = 0; k < n; ++k)
        if (!memo_.recall(request.members[k], known[k])) return nullptr;
    MemoAnswer answer;
    if (!AnswerFromFacts(known, request.length > kBlockSize, answer)) return nullptr;
    auto job = std::make_unique<ContentJob>(std::move(request));
    job->tail.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        job->hash[k] = known[k].firstHash;
        if (answer.tailKnown[k]) job->tail[k] = known[k].tailHash;
    }
    job->status.assign(n, kHashed);
    job->memo.known = std::move(known);
    job->memo.recalled.assign(n, 1);
    job->memo.tailKnown = std::move(answer.tailKnown);
    job->memo.candidate = std::move(answer.candidate);
    job->classes = std::move(answer.classes);
    job->tasks.grouped = job->done = true;
    job->fromMemo = true;
    return job;
}

void MemoBridge::recall(ContentJob& job) {
    if (!applies(job.request)) return;
    const std::size_t n = job.size();
    RecalledMembers& memo = job.memo;
    memo.known.assign(n, MemoFacts{});
    memo.recalled.assign(n, 0);
    memo.tailKnown.assign(n, 0);
    memo.candidate.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) memo.recalled[k] = memo_.recall(job.request.members[k], memo.known[k]) ? 1 : 0;
}

// The block hashes of every member read or recalled go to the memo, and for the members of
// candidate groups the class they ended in (or one of their own), under a new token: in this
// comparison, members of one class were equal and of different classes different.
void MemoBridge::learn(const ContentJob& job, const ContentGrouper::Outcome& out) {
    if (!job.memo.used()) return;
    const std::uint64_t group = memo_.newGroup();
    std::uint32_t single = static_cast<std::uint32_t>(out.classCount);
    for (std::size_t k = 0; k < job.size(); ++k) {
        if (job.status[k] != kHashed) continue;
        MemoFacts facts;
        facts.firstHash = job.hash[k];
        facts.hasTail = job.memo.tailKnown[k] != 0;
        if (facts.hasTail) facts.tailHash = job.tail[k];
        if (job.memo.candidate[k]) {
            facts.group = group;
            facts.cls = out.classOf[k] >= 0 ? static_cast<std::uint32_t>(out.classOf[k]) : single++;
        }
        memo_.learn(job.request.members[k], facts);
    }
}

bool MemoBridge::recallFirstBlock(ContentJob& job, std::size_t k) {
    if (!job.memo.has(k)) return false;
    job.hash[k] = job.memo.known[k].firstHash;
    job.status[k] = kHashed;
    return true;
}

// Every member whose last block is hashed has it learnt, recalled or not.
bool MemoBridge::recallLastBlock(ContentJob& job, std::size_t k) {
    if (!job.memo.used()) return false;
    job.memo.tailKnown[k] = 1;
    if (!job.memo.recalled[k] || !job.memo.known[k].hasTail) return false;
    job.tail[k] = job.memo.known[k].tailHash;
    return true;
}

// Members of one earlier class (one group, one class) were equal when they were compared and are
// unchanged since, so one of them stands for all; members of one group and different classes were
// different. When every member was sorted in one earlier comparison, its classes are the answer.
bool MemoBridge::collapse(ContentJob& job, std::vector<std::int32_t>& alive, Confirmed& out) {
    RecalledMembers& memo = job.memo;
    for (std::int32_t k : alive) memo.candidate[static_cast<std::size_t>(k)] = 1;
    std::vector<std::pair<std::pair<std::uint64_t, std::uint32_t>, std::int32_t>> tagged;
    std::vector<std::int32_t> others;
    for (std::int32_t k : alive) {
        const auto pos = static_cast<std::size_t>(k);
        if (memo.recalled[pos] && memo.known[pos].group != 0) {
            tagged.push_back({{memo.known[pos].group, memo.known[pos].cls}, k});
        } else {
            others.push_back(k);
        }
    }
    if (tagged.size() < 2) return true;
    std::sort(tagged.begin(), tagged.end());
    MemberClasses classes;
    for (std::size_t a = 0; a < tagged.size();) {
        std::size_t b = a;
        classes.emplace_back();
        for (; b < tagged.size() && tagged[b].first == tagged[a].first; ++b) classes.back().push_back(tagged[b].second);
        a = b;
    }
    if (others.empty() && tagged.front().first.first == tagged.back().first.first) {
        for (auto& c : classes)
            if (c.size() >= 2) out.classes.push_back(std::move(c));
        return false;
    }
    alive = std::move(others);
    for (auto& c : classes) {
        alive.push_back(c.front());
        if (c.size() >= 2) out.collapsed.push_back(std::move(c));
    }
    std::sort(alive.begin(), alive.end());
    return true;
}

// A class whose representative found no partner, or could not be read, stays a class.
void MemoBridge::expandCollapsed(ContentJob& job) {
    if (job.memo.collapsed.empty()) return;
    std::vector<std::int32_t> classOfMember(job.size(), -1);
    for (std::size_t id = 0; id < job.classes.size(); ++id)
        for (std::int32_t k : job.classes[id]) classOfMember[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(id);
    for (auto& members : job.memo.collapsed) {
        const std::int32_t rep = members.front();
        const std::int32_t id = classOfMember[static_cast<std::size_t>(rep)];
        if (id >= 0) {
            auto& c = job.classes[static_cast<std::size_t>(id)];
            c.insert(c.end(), members.begin() + 1, members.end());
            continue;
        }
        if (job.status[static_cast<std::size_t>(rep)] == kLeft) members.erase(members.begin());
        if (members.size() >= 2) job.classes.push_back(std::move(members));
    }
}

}  // namespace dopplix
