// The memo file: a header with its own checksum, then fixed-size entries sorted by key.
//
// Layout (native byte order; the version says which):
//   header, 48 bytes: "DPXMEMO" and a NUL, version u32, entry size u32, owner's uid u32,
//                     run u32, entry count u64, XXH3-64 of the entries u64, XXH3-64 of the
//                     header's first 40 bytes u64
//   entry, 48 bytes:  stamp u64, check u64, first-block hash u64, last-block hash u64,
//                     group u64, class u32 (bit 31: the last-block hash is set), last run
//                     that saw the file u32
#include "engine/comparison_memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <xxhash.h>

#include "engine/file_writing.h"

namespace dopplix {

namespace {

constexpr char kMagic[8] = {'D', 'P', 'X', 'M', 'E', 'M', 'O', '\0'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 48;
constexpr std::uint32_t kHasTail = 0x80000000u;
// More entries than any collection holds: a count beyond it is a damaged header.
constexpr std::uint64_t kMaxEntries = std::uint64_t{1} << 32;

template <class T>
void Put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T Take(const char*& p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

// Reads `size` bytes; false when the file ends before.
bool ReadFull(int fd, void* to, std::size_t size) {
    auto* out = static_cast<char*>(to);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Whether the file open at `fd` is one of this user's that carries the memo's header, or holds
// nothing at all (what a crash may leave of an unsynced file): the only kind a memo may stand in
// for. False with the reason else.
bool IsOwnMemoFile(int fd, const struct stat& st, std::string& reason) {
    if (!S_ISREG(st.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        reason = "owned by another user";
        return false;
    }
    if (st.st_size == 0) return true;
    char magic[sizeof kMagic];
    if (::pread(fd, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic) ||
        std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
        reason = "not a memo file";
        return false;
    }
    return true;
}

}  // namespace

ComparisonMemo::Load ComparisonMemo::load(const std::string& path, std::string& reason, Damaged damaged) {
    entries_.clear();
    kept_ = 0;
    index_.clear();
    run_ = 1;
    mayReplaceEmpty_ = false;
    // Not through a link at its place: another user's link there would make us trust their file,
    // and a save would replace what it points to.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return Load::Missing;
        const int failure = errno;
        struct stat st;
        reason = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? std::string(kLinkAtTargetReason)
                                                                         : std::string(std::strerror(failure));
        return Load::Refused;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return Load::Refused;
    }
    if (!IsOwnMemoFile(fd, st, reason)) {
        ::close(fd);
        return Load::Refused;
    }
    // A memo of ours that cannot be used: only the program's own memo is started anew over it.
    auto unusable = [&](const char* why) {
        ::close(fd);
        entries_.clear();
        reason = why;
        if (damaged == Damaged::Refuse) return Load::Refused;
        mayReplaceEmpty_ = st.st_size == 0;
        return Load::Unusable;
    };
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return unusable("writable by other users");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    char header[kHeaderBytes];
    if (size < kHeaderBytes) return unusable("truncated");
    if (!ReadFull(fd, header, kHeaderBytes)) return unusable("truncated while read");
    const char* p = header;
    if (std::memcmp(p, kMagic, sizeof kMagic) != 0) return unusable("not a memo file");
    p += sizeof kMagic;
    const auto version = Take<std::uint32_t>(p);
    const auto entryBytes = Take<std::uint32_t>(p);
    const auto uid = Take<std::uint32_t>(p);
    const auto run = Take<std::uint32_t>(p);
    const auto count = Take<std::uint64_t>(p);
    const auto bodyHash = Take<std::uint64_t>(p);
    const auto headerHash = Take<std::uint64_t>(p);
    if (XXH3_64bits(header, kHeaderBytes - sizeof headerHash) != headerHash) return unusable("damaged header");
    if (version != kVersion || entryBytes != kEntryBytes) return unusable("written by another version");
    if (uid != ::geteuid()) return unusable("written by another user");
    if (count > kMaxEntries || size != kHeaderBytes + count * kEntryBytes) return unusable("truncated");
    // Straight into the entries: they are laid out as the file holds them.
    const auto n = static_cast<std::size_t>(count);
    Entry* body = entries_.extend(n);
    if (!ReadFull(fd, body, n * kEntryBytes)) return unusable("truncated while read");
    if (XXH3_64bits(body, n * kEntryBytes) != bodyHash) return unusable("damaged");
    for (std::size_t i = 1; i < n; ++i)
        if (!(body[i - 1].key < body[i].key)) return unusable("entries out of order");
    ::close(fd);
    kept_ = n;
    if (kept_ > 0) rebuildIndex();
    run_ = run + 1;
    return Load::Loaded;
}

void ComparisonMemo::rebuildIndex() {
    // At most half full, so that a probe for a file the memo does not know ends soon.
    std::size_t slots = 16;
    while (slots < kept_ * 2) slots *= 2;
    index_.assign(slots, 0);
    for (std::size_t i = 0; i < kept_; ++i) place(i);
}

void ComparisonMemo::place(std::size_t entry) {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(entries_[entry].key.stamp) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<std::uint32_t>(entry + 1);
}

const ComparisonMemo::Entry* ComparisonMemo::find(const MemoKey& key) const {
    if (index_.empty()) {
        // Not indexed since the last save, after which a memo is rarely asked again: the file's
        // entries are sorted.
        const Entry* const begin = entries_.data();
        const Entry* const end = begin + kept_;
        const Entry* e =
            std::lower_bound(begin, end, key, [](const Entry& a, const MemoKey& k) { return a.key < k; });
        return e != end && e->key == key ? e : nullptr;
    }
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(key.stamp) & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
        const Entry& e = entries_[index_[slot] - 1];
        if (e.key == key) return &e;
    }
    return nullptr;
}

ComparisonMemo::Entry* ComparisonMemo::find(const MemoKey& key) {
    return const_cast<Entry*>(static_cast<const ComparisonMemo*>(this)->find(key));
}

void ComparisonMemo::arrange() {
    Entry* const all = entries_.data();
    std::size_t n = entries_.size();
    const auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    bool moved = false;
    if (kept_ < n) {
        std::sort(all + kept_, all + n, byKey);
        // A file learnt of twice in this run (under two names, or listed twice) is kept once:
        // what each comparison found of it is true of it.
        n = static_cast<std::size_t>(
            std::unique(all + kept_, all + n, [](const Entry& a, const Entry& b) { return a.key == b.key; }) - all);
        if (kept_ > 0) std::inplace_merge(all, all + kept_, all + n, byKey);
        moved = true;
    }
    Entry* const end =
        std::remove_if(all, all + n, [this](const Entry& e) { return run_ - e.lastSeen >= kKeptRuns; });
    if (end != all + entries_.size()) {
        entries_.resize(static_cast<std::size_t>(end - all));
        moved = true;
    }
    kept_ = entries_.size();
    if (moved) index_ = {};
}

bool ComparisonMemo::save(const std::string& path, std::string& error) {
    arrange();
    const std::string_view body(reinterpret_cast<const char*>(entries_.data()), entries_.size() * kEntryBytes);
    std::string header(kMagic, sizeof kMagic);
    Put(header, kVersion);
    Put(header, static_cast<std::uint32_t>(kEntryBytes));
    Put(header, static_cast<std::uint32_t>(::geteuid()));
    Put(header, run_);
    Put(header, static_cast<std::uint64_t>(entries_.size()));
    Put(header, XXH3_64bits(body.data(), body.size()));
    Put(header, XXH3_64bits(header.data(), header.size()));
    // A cache, checked whole whenever it is read: one cut short or damaged by a crash is found
    // out and rebuilt, so the run does not wait for the disk to have it. It replaces a memo file
    // of ours only, as it is just before the rename: never a file that took its place meanwhile.
    const std::string_view pieces[] = {header, body};
    return WriteCacheFileAtomically(path, pieces, error, [this](int fd, std::string& reason) {
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            reason = std::strerror(errno);
            return false;
        }
        if (!IsOwnMemoFile(fd, st, reason)) return false;
        if (st.st_size == 0 && !mayReplaceEmpty_) {
            reason = "not a memo file";
            return false;
        }
        return true;
    });
}

bool ComparisonMemo::recall(const MemoKey& key, MemoFacts& facts) const {
    const Entry* e = find(key);
    if (!e) return false;
    facts.firstHash = e->firstHash;
    facts.tailHash = e->tailHash;
    facts.group = e->group;
    facts.cls = e->cls & ~kHasTail;
    facts.hasTail = (e->cls & kHasTail) != 0;
    return true;
}

void ComparisonMemo::learn(const MemoKey& key, const MemoFacts& facts) {
    Entry* e = find(key);
    if (!e) {
        // Not looked up again in this run: recall() answers from earlier runs only.
        e = entries_.extend(1);
        e->key = key;
    }
    e->firstHash = facts.firstHash;
    e->tailHash = facts.tailHash;
    e->group = facts.group;
    e->cls = facts.cls | (facts.hasTail ? kHasTail : 0);
    e->lastSeen = run_;
}

std::uint64_t ComparisonMemo::newGroup() { return (static_cast<std::uint64_t>(run_) << 32) | ++groups_; }

std::string DefaultMemoPath() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/') return std::string(cache) + "/dopplix/memo";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.cache/dopplix/memo";
}

bool MemoTrustsFileSystemOf(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    // Local file systems with inode numbers that stay with a file and a change time that no
    // user can set. Everything else (FAT and exFAT without a change time, network file systems
    // and FUSE that may make inode numbers up) is read as if the memo were empty.
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0x01021994:  // tmpfs
        case 0xF2F52010:  // f2fs
        case 0x2FC12FC1:  // zfs
        case 0xCA451A4E:  // bcachefs
            return true;
        default: return false;
    }
}

}  // namespace dopplix
