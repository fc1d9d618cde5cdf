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
#include <filesystem>
#include <optional>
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

// The whole file, read without following a link at its place (another user's link there would
// make us trust their file), and only when it is a regular file of ours that only we may write.
std::optional<std::string> ReadOwnFile(const std::string& path, std::string& reason, bool& missing) {
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT;
        reason = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st;
    std::optional<std::string> data;
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        reason = "not a regular file";
    } else if (st.st_uid != ::geteuid()) {
        reason = "owned by another user";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "writable by other users";
    } else {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got == bytes.size()) {
            data = std::move(bytes);
        } else {
            reason = "truncated while read";
        }
    }
    ::close(fd);
    return data;
}

bool CreateOwnFolder(const std::string& path, std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) return true;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    // Created for this user alone: what a memo knows of files is nobody else's business.
    const mode_t previous = ::umask(077);
    std::filesystem::create_directories(folder, ec);
    ::umask(previous);
    if (ec) error = ec.message();
    return !ec;
}

}  // namespace

ComparisonMemo::Load ComparisonMemo::load(const std::string& path, std::string& reason) {
    kept_.clear();
    index_.clear();
    added_.clear();
    run_ = 1;
    bool missing = false;
    const std::optional<std::string> data = ReadOwnFile(path, reason, missing);
    if (!data) return missing ? Load::Missing : Load::Unusable;
    auto unusable = [&](const char* why) {
        reason = why;
        return Load::Unusable;
    };
    if (data->size() < kHeaderBytes) return unusable("truncated");
    const char* p = data->data();
    if (std::memcmp(p, kMagic, sizeof kMagic) != 0) return unusable("not a memo file");
    p += sizeof kMagic;
    const auto version = Take<std::uint32_t>(p);
    const auto entryBytes = Take<std::uint32_t>(p);
    const auto uid = Take<std::uint32_t>(p);
    const auto run = Take<std::uint32_t>(p);
    const auto count = Take<std::uint64_t>(p);
    const auto bodyHash = Take<std::uint64_t>(p);
    const auto headerHash = Take<std::uint64_t>(p);
    if (XXH3_64bits(data->data(), kHeaderBytes - sizeof headerHash) != headerHash) return unusable("damaged header");
    if (version != kVersion || entryBytes != kEntryBytes) return unusable("written by another version");
    if (uid != ::geteuid()) return unusable("written by another user");
    if (count > kMaxEntries || data->size() != kHeaderBytes + count * kEntryBytes) return unusable("truncated");
    if (XXH3_64bits(data->data() + kHeaderBytes, data->size() - kHeaderBytes) != bodyHash) return unusable("damaged");
    std::vector<Entry> entries(static_cast<std::size_t>(count));
    for (Entry& e : entries) {
        e.key.stamp = Take<std::uint64_t>(p);
        e.key.check = Take<std::uint64_t>(p);
        e.facts.firstHash = Take<std::uint64_t>(p);
        e.facts.tailHash = Take<std::uint64_t>(p);
        e.facts.group = Take<std::uint64_t>(p);
        const auto cls = Take<std::uint32_t>(p);
        e.facts.cls = cls & ~kHasTail;
        e.facts.hasTail = (cls & kHasTail) != 0;
        e.lastSeen = Take<std::uint32_t>(p);
    }
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (!(entries[i - 1].key < entries[i].key)) return unusable("entries out of order");
    kept_ = std::move(entries);
    buildIndex();
    run_ = run + 1;
    return Load::Loaded;
}

void ComparisonMemo::buildIndex() {
    std::size_t slots = 16;
    while (slots < kept_.size() * 2) slots *= 2;
    index_.assign(slots, 0);
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        std::size_t slot = static_cast<std::size_t>(kept_[i].key.stamp) & (slots - 1);
        while (index_[slot] != 0) slot = (slot + 1) & (slots - 1);
        index_[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

const ComparisonMemo::Entry* ComparisonMemo::findKept(const MemoKey& key) const {
    if (index_.empty()) return nullptr;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(key.stamp) & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
        const Entry& e = kept_[index_[slot] - 1];
        if (e.key == key) return &e;
    }
    return nullptr;
}

ComparisonMemo::Entry* ComparisonMemo::findKept(const MemoKey& key) {
    return const_cast<Entry*>(static_cast<const ComparisonMemo*>(this)->findKept(key));
}

bool ComparisonMemo::save(const std::string& path, std::string& error) const {
    // The file's entries are sorted already: the new ones are sorted alone and merged in.
    std::vector<const Entry*> added;
    added.reserve(added_.size());
    for (const auto& [key, e] : added_) added.push_back(&e);
    std::sort(added.begin(), added.end(), [](const Entry* a, const Entry* b) { return a->key < b->key; });
    std::vector<const Entry*> out;
    out.reserve(size());
    auto next = added.begin();
    for (const Entry& e : kept_) {
        for (; next != added.end() && (*next)->key < e.key; ++next) out.push_back(*next);
        if (run_ - e.lastSeen < kKeptRuns) out.push_back(&e);
    }
    out.insert(out.end(), next, added.end());

    std::string body;
    body.reserve(out.size() * kEntryBytes);
    for (const Entry* e : out) {
        Put(body, e->key.stamp);
        Put(body, e->key.check);
        Put(body, e->facts.firstHash);
        Put(body, e->facts.tailHash);
        Put(body, e->facts.group);
        Put(body, e->facts.cls | (e->facts.hasTail ? kHasTail : 0));
        Put(body, e->lastSeen);
    }
    std::string file(kMagic, sizeof kMagic);
    Put(file, kVersion);
    Put(file, static_cast<std::uint32_t>(kEntryBytes));
    Put(file, static_cast<std::uint32_t>(::geteuid()));
    Put(file, run_);
    Put(file, static_cast<std::uint64_t>(out.size()));
    Put(file, XXH3_64bits(body.data(), body.size()));
    Put(file, XXH3_64bits(file.data(), file.size()));
    file += body;
    if (!CreateOwnFolder(path, error)) return false;
    return WriteFileAtomically(path, file, error);
}

const MemoFacts* ComparisonMemo::recall(const MemoKey& key) const {
    if (const Entry* e = findKept(key)) return &e->facts;
    if (added_.empty()) return nullptr;
    const auto it = added_.find(key);
    return it == added_.end() ? nullptr : &it->second.facts;
}

void ComparisonMemo::learn(const MemoKey& key, const MemoFacts& facts) {
    Entry* e = findKept(key);
    if (!e) e = &added_[key];
    e->key = key;
    e->facts = facts;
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
