// The files of a search run: a table of folders and a name per file, so a million files cost
// little more than their names.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_access.h"
#include "engine/flat_array.h"

namespace dopplix {

class FileList {
public:
    // A size the walk did not look up; the comparators look it up by path when they need it.
    static constexpr std::int64_t kSizeUnknown = INT64_MIN;
    // What a lookup stores for a file it did not find: -1, or this when the path was too long.
    static constexpr std::int64_t kPathTooLong = -2;

    FileList() = default;
    ~FileList();
    FileList(FileList&& other) noexcept;
    FileList& operator=(FileList&& other) noexcept;
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // A folder's text as it prefixes its files' paths (ending in '/'); the empty text for paths
    // without one. Adding the folder last added again gives its number back.
    std::uint32_t addFolder(std::string_view prefix);
    // A file of a folder, with what the walk saw of it: the size lookup's result (kSizeUnknown
    // when not looked up) and its FileStampOf (0 when none). A name never holds a '/': one that
    // does is split there, its head going to the folder.
    void add(std::uint32_t folder, std::string_view name, std::int64_t size = kSizeUnknown, std::uint64_t stamp = 0);
    // A file by its whole path, split after the last '/'.
    void addPath(std::string_view path);

    std::string path(std::size_t i) const;
    void appendPath(std::size_t i, std::string& out) const;
    std::string_view name(std::size_t i) const {
        const Entry& e = entries_[i];
        return {names_.data() + e.nameOffset, e.nameLength};
    }
    std::uint32_t folderOf(std::size_t i) const { return entries_[i].folder; }
    const std::string& folder(std::uint32_t f) const { return folders_[f]; }
    std::size_t folderCount() const { return folders_.size(); }

    // What the walk saw; kSizeUnknown and 0 when it looked nothing up.
    std::int64_t knownSize(std::size_t i) const { return sizesLaidOut_ ? sizes_[i] : kSizeUnknown; }
    std::uint64_t knownStamp(std::size_t i) const { return sizesLaidOut_ ? stamps_[i] : 0; }
    // The stamp's check (FileStampOf) as the lookup saw it, once keepStampChecks was asked for
    // before the sizes were looked up; 0 otherwise.
    std::uint64_t knownStampCheck(std::size_t i) const { return sizesLaidOut_ && keepChecks_ ? checks_[i] : 0; }
    void keepStampChecks();

    // Keeps the entries for which keep[i] is set, in order.
    void keepOnly(const std::vector<char>& keep);
    void clear();

    std::vector<std::string> paths() const;
    static FileList fromPaths(const std::vector<std::string>& paths);

    // Opens entry i for reading as OpenForReading does. After prepareForReading, relative to its
    // folder, which then stays open until the list changes (up to a limit; beyond it the whole
    // path is opened): a walk down the whole path for every file costs more than the read of a
    // small one. Safe to call from several threads at once, but not while the list changes.
    void prepareForReading();
    int openForReading(std::size_t i) const;

    // The size lookup (FileSizeAndStamp's rules) of entry i, relative to its held folder after
    // prepareForReading, stored with the entry. Entries may be looked up from several threads at
    // once once the sizes are laid out (layOutSizes), but each by one thread only.
    void layOutSizes();
    void lookUpSize(std::size_t i);
    // The same for several entries, handed to the kernel together (LookUpSizesAt).
    void lookUpSizes(std::span<const std::size_t> indices);
    // CheckStillSame of entry i, relative to its held folder after prepareForReading.
    FileCheck checkStillSame(std::size_t i, std::uint64_t stamp) const;

private:
    struct Entry {
        std::uint32_t folder;
        std::uint32_t nameLength;
        std::uint64_t nameOffset;
    };

    void closeFolders();
    // A lookup's answer for entry i: its size, or -1, or kPathTooLong when `error` says so.
    void store(std::size_t i, std::int64_t size, std::uint64_t stamp, std::uint64_t check, int error);
    // The folder's held descriptor (opened on first use), or -1 when it is not held.
    int heldFolder(std::uint32_t f) const;

    std::vector<std::string> folders_;
    FlatArray<Entry> entries_;
    FlatArray<char> names_;
    FlatArray<std::int64_t> sizes_;
    FlatArray<std::uint64_t> stamps_;
    FlatArray<std::uint64_t> checks_;  // only while keepChecks_
    bool keepChecks_ = false;
    bool sizesLaidOut_ = false;  // sizes_ and stamps_ (and checks_) hold one value per entry
    // Per folder: its open descriptor, -1 when it could not be held, -2 when not tried yet.
    mutable std::unique_ptr<std::atomic<int>[]> folderFds_;
    mutable std::size_t folderFdCount_ = 0;
    mutable std::atomic<int> heldFolders_{0};
    int heldBudget_ = 0;  // folders that may be held, set by prepareForReading
};

}  // namespace dopplix
