// What earlier runs learnt about files by reading them, kept in a file between runs, so that a
// search over an unchanged collection need not read it again.
//
// A fact is kept per file under its stamp (device, inode, size, modification and change time,
// as FileStampOf folds them, with its check): a file whose stamp changed is a new file to the
// memo. What is kept are the hashes the content comparison computes of a file's first and last
// block, which can only prove two files different, and the class the file was sorted into by a
// byte-by-byte comparison: files of one comparison ("group") and one class were equal, files of
// one group and different classes were different, as long as none of them changed since.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace dopplix {

struct MemoKey {
    std::uint64_t stamp = 0;
    std::uint64_t check = 0;
    bool operator==(const MemoKey&) const = default;
    bool operator<(const MemoKey& o) const { return stamp != o.stamp ? stamp < o.stamp : check < o.check; }
};

struct MemoFacts {
    std::uint64_t firstHash = 0;  // of the first block
    std::uint64_t tailHash = 0;   // of the last block, when hasTail
    std::uint64_t group = 0;      // the comparison it was sorted in; 0 for none
    std::uint32_t cls = 0;        // its class in that comparison
    bool hasTail = false;
};

class ComparisonMemo {
public:
    enum class Load { Loaded, Missing, Unusable };

    // Reads the memo file. Missing: there is none yet. Unusable (with the reason): it is
    // malformed, truncated, of another version or another user's, and is not trusted at all;
    // the memo starts empty and the next save replaces the file.
    Load load(const std::string& path, std::string& reason);
    // Writes the memo file whole (a temporary file renamed over it): the facts of this run, and
    // those of earlier runs that were seen in one of the last kKeptRuns runs. The folder is
    // created (for this user only) when missing. False with the reason when it cannot be written;
    // the old file then stays as it was.
    bool save(const std::string& path, std::string& error) const;

    // The facts of an unchanged file, or nullptr. Safe to call from several threads while no
    // learn() runs.
    const MemoFacts* recall(const MemoKey& key) const;
    // What this run established of a file (its facts replace older ones).
    void learn(const MemoKey& key, const MemoFacts& facts);
    // A token for the classes of one comparison of this run; never 0, never one of an earlier run.
    std::uint64_t newGroup();

    std::size_t size() const { return kept_.size() + added_.size(); }

    // Runs after which an entry that was not seen again is dropped.
    static constexpr std::uint32_t kKeptRuns = 10;
    // Bytes per file in the memo file.
    static constexpr std::size_t kEntryBytes = 48;

private:
    struct Entry {
        MemoKey key;
        MemoFacts facts;
        std::uint32_t lastSeen = 0;  // the run that last saw the file
    };
    struct KeyHash {
        std::size_t operator()(const MemoKey& k) const { return static_cast<std::size_t>(k.stamp ^ (k.check * 31)); }
    };
    // Where `key` stands in kept_, or nullptr.
    Entry* findKept(const MemoKey& key);
    const Entry* findKept(const MemoKey& key) const;
    void buildIndex();

    // From the file, sorted by key; what this run learnt of a file already there is written into
    // its entry. An open-addressing index (entry number + 1, 0 for empty) finds an entry with a
    // probe or two: a run asks once for every file it may read.
    std::vector<Entry> kept_;
    std::vector<std::uint32_t> index_;
    std::unordered_map<MemoKey, Entry, KeyHash> added_;  // files the file does not hold yet
    std::uint32_t run_ = 1;  // this run's number: one more than the file's
    std::uint32_t groups_ = 0;
};

// The memo file of this user when none is named: $XDG_CACHE_HOME/dopplix/memo, else
// ~/.cache/dopplix/memo.
std::string DefaultMemoPath();

// Whether the file system holding the open folder `fd` keeps inode numbers and change times that
// a memo may trust (local file systems that do; not FAT, network or FUSE file systems).
bool MemoTrustsFileSystemOf(int fd);

}  // namespace dopplix
