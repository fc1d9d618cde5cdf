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
#include <vector>

#include "engine/flat_array.h"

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
    enum class Load { Loaded, Missing, Unusable, Refused };
    // What becomes of a memo file of this user's that cannot be used (truncated, damaged, of
    // another version, left writable by others): the program's own memo in the cache folder is
    // rebuilt, a file the user named is left alone.
    enum class Damaged { Rebuild, Refuse };

    // Reads the memo file. Missing: there is none yet. Unusable (with the reason): a memo of this
    // user's (a regular file of theirs with the memo's header, or empty) that cannot be trusted,
    // with `damaged` Rebuild; the memo starts empty and the next save replaces the file. Refused
    // (with the reason): anything else that is there, a link, another user's file, a file that is
    // no memo, or an unusable memo with `damaged` Refuse; it must be neither used nor replaced.
    Load load(const std::string& path, std::string& reason, Damaged damaged = Damaged::Refuse);
    // Writes the memo file whole (a temporary file renamed over it): the facts of this run, and
    // those of earlier runs that were seen in one of the last kKeptRuns runs; the memo then holds
    // what the file holds. It replaces only a memo file of this user's (and an empty one only where
    // load() was to rebuild it), never through a link; missing folders are made for this user
    // alone. False with the reason when it cannot be written; the old file then stays as it was.
    bool save(const std::string& path, std::string& error);

    // What the memo file (as loaded, or as saved since) holds of a file that is unchanged since
    // it was learnt: what earlier runs established. Safe to call from several threads while no
    // learn() runs.
    bool recall(const MemoKey& key, MemoFacts& facts) const;
    // Whether recall() answers nothing, whatever it is asked (a first run): the caller may spare
    // itself the keys.
    bool recallsNothing() const { return kept_ == 0; }
    // What this run established of a file (its facts replace older ones).
    void learn(const MemoKey& key, const MemoFacts& facts);
    // A token for the classes of one comparison of this run; never 0, never one of an earlier run.
    std::uint64_t newGroup();

    // Entries held: those of the file and those learnt since (a file learnt twice counts twice
    // until saved).
    std::size_t size() const { return entries_.size(); }

    // Runs after which an entry that was not seen again is dropped.
    static constexpr std::uint32_t kKeptRuns = 10;
    // Bytes per file in the memo file.
    static constexpr std::size_t kEntryBytes = 48;

private:
    // A file's facts as the memo file holds them, so that entries are read and written as they
    // stand.
    struct Entry {
        MemoKey key;
        std::uint64_t firstHash;
        std::uint64_t tailHash;
        std::uint64_t group;
        std::uint32_t cls;       // bit 31: tailHash is set
        std::uint32_t lastSeen;  // the run that last saw the file
    };
    static_assert(sizeof(Entry) == kEntryBytes);

    // The file's entry of `key`, or nullptr.
    const Entry* find(const MemoKey& key) const;
    Entry* find(const MemoKey& key);
    // Puts entry number `entry` into the index, which has room for it.
    void place(std::size_t entry);
    void rebuildIndex();
    // The entries in the file's order: those learnt in this run sorted and merged in, those not
    // seen for kKeptRuns runs dropped.
    void arrange();

    // The file's entries first, sorted by key (the first kept_), then those of files this run
    // learnt of first, in the order learnt; what this run learnt of a file already there is
    // written into its entry. An open-addressing index over the file's entries (entry number + 1,
    // 0 for empty) answers with a probe or two; what this run learns is only appended, so a
    // first run, which knows nothing yet, builds no index at all, and save() leaves none behind
    // (its sorted entries are searched then). Memory this size costs most at its first touch, so
    // the entries are read, kept, sorted and written in this one array.
    FlatArray<Entry> entries_;
    std::size_t kept_ = 0;
    std::vector<std::uint32_t> index_;
    std::uint32_t run_ = 1;  // this run's number: one more than the file's
    std::uint32_t groups_ = 0;
    // The memo file load() found was empty and is to be rebuilt.
    bool mayReplaceEmpty_ = false;
};

// The memo file of this user when none is named: $XDG_CACHE_HOME/dopplix/memo, else
// ~/.cache/dopplix/memo.
std::string DefaultMemoPath();

// Whether the file system holding the open folder `fd` keeps inode numbers and change times that
// a memo may trust (local file systems that do; not FAT, network or FUSE file systems).
bool MemoTrustsFileSystemOf(int fd);

}  // namespace dopplix
