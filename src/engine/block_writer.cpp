// Blocks appended to the result list after a last look at their files, and the look again at
// every checked line before a list leaves the program.
#include "engine/block_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "engine/batched_lookups.h"
#include "engine/worker_threads.h"

namespace dopplix {

namespace {
// True for a file that is still the one the run saw; one that is not is named to the host.
bool Named(RunHost& host, const std::string& path, FileCheck verdict) {
    switch (verdict) {
        case FileCheck::Same: return true;
        case FileCheck::Vanished: host.reportSkipped(SkipReason::Vanished, path); break;
        case FileCheck::Changed: host.reportSkipped(SkipReason::Changed, path); break;
        case FileCheck::PathTooLong: host.reportSkipped(SkipReason::PathTooLong, path); break;
    }
    return false;
}

// CheckStillSame of the given lines, looked up in batches on every core: a list of a hundred
// thousand copies would otherwise wait for as many system calls one after another.
std::vector<FileCheck> CheckLines(const ResultList& results, const std::vector<LineCheck>& checks,
                                  const std::vector<std::size_t>& lines) {
    constexpr std::size_t kBatch = 1024;
    std::vector<FileCheck> verdicts(lines.size(), FileCheck::Same);
    std::atomic<std::size_t> nextBatch{0};
    auto work = [&] {
        std::vector<std::string> paths;
        std::vector<SizeLookup> lookups;
        for (;;) {
            const std::size_t begin = nextBatch.fetch_add(1) * kBatch;
            if (begin >= lines.size()) break;
            const std::size_t end = std::min(lines.size(), begin + kBatch);
            paths.resize(end - begin);
            lookups.assign(end - begin, SizeLookup{});
            for (std::size_t k = begin; k < end; ++k) {
                results.readLine(lines[k], paths[k - begin]);
                lookups[k - begin] = {.folderFd = AT_FDCWD, .name = paths[k - begin].c_str()};
            }
            LookUpSizesAt(lookups);
            for (std::size_t k = begin; k < end; ++k) {
                const SizeLookup& l = lookups[k - begin];
                const std::uint64_t seen = checks[lines[k]].stamp;
                if (l.size < 0 && l.error == ENAMETOOLONG) {
                    verdicts[k] = CheckStillSame(paths[k - begin], seen);  // walks a long path in pieces
                } else if (l.size < 0 || l.stamp == 0) {
                    verdicts[k] = FileCheck::Vanished;
                } else if (seen != 0 && l.stamp != seen) {
                    verdicts[k] = FileCheck::Changed;
                }
            }
        }
    };
    const std::size_t helpers =
        std::min<std::size_t>(WorkerThreads() - 1, lines.size() / kBatch);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    ReleaseBatchedLookups();
    return verdicts;
}

FileTime TimeOf(const struct timespec& t) { return {t.tv_sec, t.tv_nsec}; }

// A member's facts from its look. A member that was gone at it (it was there at its last look, or
// names and sizes were all that was compared) keeps only its path and role: the list holds it all
// the same, and whoever acts on it looks again first.
void Fill(BlockFile& file, const BlockWriter::MemberLook& look) {
    if (!look.found) return;
    const struct stat& st = look.st;
    file.size = static_cast<std::int64_t>(st.st_size);
    file.modified = TimeOf(st.st_mtim);
    file.changed = TimeOf(st.st_ctim);
    file.device = static_cast<std::uint64_t>(st.st_dev);
    file.inode = static_cast<std::uint64_t>(st.st_ino);
    file.linkCount = static_cast<std::uint64_t>(st.st_nlink);
    file.uid = static_cast<std::uint32_t>(st.st_uid);
    file.gid = static_cast<std::uint32_t>(st.st_gid);
}

// Blocks of the comparators that compare contents are confirmed byte by byte (from the memo, by
// an earlier run's comparison of the unchanged files); the MP3 comparison compares audio frames
// only, the others names, sizes or checksums.
bool ComparesBytes(ComparatorKind kind) {
    return kind == ComparatorKind::Content || kind == ComparatorKind::NameContent;
}
}  // namespace

BlockWriter::MemberLook BlockWriter::lookAt(const std::string& path) {
    MemberLook look;
    look.found = LstatAnyLength(path, look.st) == 0;
    return look;
}

bool BlockWriter::looksAtMembers() const { return host_.takesLineFacts(); }

template <typename Paths, typename Incoming>
void BlockWriter::finishBlock(std::size_t count, Paths paths, Incoming incoming, std::vector<MemberLook> looks) {
    const bool looking = looksAtMembers();
    if (!looking && !host_.takesBlocks()) return;
    // One look per member, the first one of a member listed unchecked. A host that takes blocks
    // but no facts gets the paths, and what a comparison's own last look saw.
    if (looks.empty()) {
        looks.resize(count);
        if (looking)
            for (std::size_t k = 0; k < count; ++k) looks[k] = lookAt(paths(k));
    }
    const std::size_t first = results_.size() - count;
    if (looking)
        for (std::size_t k = 0; k < count; ++k)
            if (looks[k].found) results_.setLineFacts(first + k, FactsOf(looks[k].st));
    if (!host_.takesBlocks()) return;
    DuplicateBlock block;
    block.criteria = comparator;
    block.confirmedByteByByte = ComparesBytes(comparator);
    block.members.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        BlockFile& file = block.members[k];
        file.path = paths(k);
        file.role = incoming(k)                   ? BlockFile::Role::NewFile
                    : references.covers(file.path) ? BlockFile::Role::BelowReference
                                                   : BlockFile::Role::Found;
        Fill(file, looks[k]);
    }
    host_.blockFound(block);
}

void BlockWriter::appendBlock(const std::vector<std::string>& block) { appendLines(block, nullptr, {}); }

void BlockWriter::keepChecks(std::size_t lines, const LineCheck* checks) {
    if (!keepLineChecks) return;
    // The lines before (the header, blocks of comparators without checks) count as unchecked.
    lineChecks.resize(results_.size() - lines);
    if (checks) {
        lineChecks.push_back(LineCheck{});  // the blank line
        lineChecks.insert(lineChecks.end(), checks, checks + (lines - 1));
    } else {
        lineChecks.resize(results_.size());
    }
}

void BlockWriter::appendLines(const std::vector<std::string>& block, const std::vector<LineCheck>* checks,
                              std::vector<MemberLook> looks) {
    if (references.coversAll(block)) return;
    results_.appendBlock(block);
    keepChecks(block.size() + 1, checks ? checks->data() : nullptr);
    finishBlock(
        block.size(), [&](std::size_t k) { return block[k]; },
        [&](std::size_t k) { return checks && (*checks)[k].incoming; }, std::move(looks));
    duplicateCount += static_cast<std::int64_t>(block.size());
    host_.resultListChanged();
}

void BlockWriter::appendBlock(const FileList& files, const std::vector<std::int32_t>& members,
                              const std::vector<char>& incoming) {
    if (numberedFiles_ != &files || numberedRebuilds_ != results_.rebuildCount()) {
        folderNumbers_.clear();
        numberedFiles_ = &files;
        numberedRebuilds_ = results_.rebuildCount();
    }
    if (!references.empty()) {
        std::vector<std::string> paths;
        paths.reserve(members.size());
        for (std::int32_t m : members) paths.push_back(files.path(static_cast<std::size_t>(m)));
        if (references.coversAll(paths)) return;
    }
    results_.append(std::string_view());
    for (std::int32_t m : members) {
        const auto i = static_cast<std::size_t>(m);
        const std::uint32_t f = files.folderOf(i);
        const std::string_view name = files.name(i);
        const std::string& folder = files.folder(f);
        // The shortcut holds for a plain name after a folder ending in "/" (a list's names never
        // hold one).
        if (folder.empty() || folder.back() != '/') {
            results_.append(folder, name);
            continue;
        }
        if (f >= folderNumbers_.size()) folderNumbers_.resize(files.folderCount(), 0);
        std::uint32_t& number = folderNumbers_[f];
        if (number == 0) number = results_.folderNumber(folder);
        results_.appendInFolder(number, name);
    }
    keepChecks(members.size() + 1, nullptr);
    finishBlock(
        members.size(), [&](std::size_t k) { return files.path(static_cast<std::size_t>(members[k])); },
        [&](std::size_t k) { return !incoming.empty() && incoming[k] != 0; }, {});
    duplicateCount += static_cast<std::int64_t>(members.size());
    host_.resultListChanged();
}

void BlockWriter::appendCheckedBlock(const std::vector<BlockMember>& members, bool needsIncoming) {
    std::vector<std::string> block;
    std::vector<LineCheck> checks;
    std::vector<MemberLook> looks;
    block.reserve(members.size());
    bool anyIncoming = false;
    const bool looking = looksAtMembers();
    for (const BlockMember& m : members) {
        // The look that lets the member in is the one its line keeps: a file that differs from
        // what was compared by the time its facts are taken never enters the list with them.
        MemberLook look;
        FileCheck verdict = m.verdict && (!looking || *m.verdict != FileCheck::Same)
                                ? *m.verdict
                                : CheckStillSame(*m.path, m.stamp, &look.st);
        look.found = looking && verdict == FileCheck::Same;
        if (!Named(host_, *m.path, verdict)) continue;
        block.push_back(*m.path);
        checks.push_back({m.stamp, true, m.incoming, needsIncoming});
        looks.push_back(look);
        anyIncoming |= m.incoming;
    }
    if (block.size() < 2 || (needsIncoming && !anyIncoming)) return;
    appendLines(block, &checks, std::move(looks));
}

bool LookAgainBeforeOutput(ResultList& results, std::vector<LineCheck>& checks, RunHost& host,
                           const ReferenceFolders& references) {
    if (checks.size() > results.size()) return false;
    const std::vector<Block> blocks = results.blocks();
    std::vector<std::size_t> lines;
    for (const Block& b : blocks) {
        if (b.last >= checks.size() || !checks[b.first].checked) continue;
        for (std::size_t i = b.first; i <= b.last; ++i) lines.push_back(i);
    }
    const std::vector<FileCheck> verdicts = CheckLines(results, checks, lines);
    std::vector<char> keep(results.size(), 1);
    std::string path;
    std::size_t next = 0;
    for (const Block& b : blocks) {
        if (b.last >= checks.size() || !checks[b.first].checked) continue;
        std::size_t left = 0;
        bool anyIncoming = false, anyOutsideReferences = false;
        for (std::size_t i = b.first; i <= b.last; ++i) {
            results.readLine(i, path);
            if (Named(host, path, verdicts[next++])) {
                ++left;
                anyIncoming |= checks[i].incoming;
                anyOutsideReferences |= !references.covers(path);
            } else {
                keep[i] = 0;
            }
        }
        if (left < 2 || (checks[b.first].needsIncoming && !anyIncoming) ||
            (!references.empty() && !anyOutsideReferences))
            for (std::size_t i = b.first - 1; i <= b.last; ++i) keep[i] = 0;
    }
    if (std::find(keep.begin(), keep.end(), 0) == keep.end()) return true;
    results.compact(keep);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < checks.size(); ++i)
        if (keep[i]) checks[kept++] = checks[i];
    checks.resize(kept);
    // A header left without blocks is no result.
    if (results.size() <= 2) {
        results.clear();
        checks.clear();
    }
    return true;
}

}  // namespace dopplix
