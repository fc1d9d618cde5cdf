// The run's file list: folder table, names in one buffer, and what the walk saw of each file.
#include "engine/file_list.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

#include "engine/batched_lookups.h"
#include "engine/file_access.h"
#include "engine/open_files.h"

namespace dopplix {

namespace {
// Stores many paths compactly: a table of folder prefixes, one buffer of zero-terminated names,
// and entries that point into both. Sizes, stamps and checks lie in parallel arrays that exist
// only once they are laid out. After prepareForReading, heldFolder opens folders on first use and
// keeps them within a budget, so that opens and lookups pass just the name; a folder not held
// falls back to the whole path. The order is to add files, lay out the sizes, prepare, then look
// up or read, because adding a new folder closes the held ones.
constexpr int kNotTried = -2;
// Both marks are negative, so closeFolders and the callers' tests take them as "no descriptor".
// kNotHeld is final until the table is prepared anew; kNotTried still allows an attempt.
constexpr int kNotHeld = -1;

// Folders held open at once: a quarter of what the process can spare when the list is prepared,
// since the open files of a comparison need descriptors too.
int FolderBudget() { return std::min(SpareDescriptors() / 4, 16384); }
}  // namespace

FileList::~FileList() { closeFolders(); }

FileList::FileList(FileList&& other) noexcept { *this = std::move(other); }

FileList& FileList::operator=(FileList&& other) noexcept {
    if (this == &other) return *this;
    // The descriptors held so far must be closed before the table that lists them is replaced, or
    // they would leak.
    closeFolders();
    folders_ = std::move(other.folders_);
    entries_ = std::move(other.entries_);
    names_ = std::move(other.names_);
    sizes_ = std::move(other.sizes_);
    stamps_ = std::move(other.stamps_);
    checks_ = std::move(other.checks_);
    keepChecks_ = std::exchange(other.keepChecks_, false);
    sizesLaidOut_ = std::exchange(other.sizesLaidOut_, false);
    folderFds_ = std::move(other.folderFds_);
    folderFdCount_ = other.folderFdCount_;
    heldFolders_.store(other.heldFolders_.load());
    heldBudget_ = other.heldBudget_;
    other.folderFdCount_ = 0;
    other.heldFolders_.store(0);
    // The table of descriptors has already moved over, so the closeFolders inside clear() finds
    // none and leaves the moved ones open.
    other.clear();
    return *this;
}

std::uint32_t FileList::addFolder(std::string_view prefix) {
    // Only the last folder is compared, which is enough for files that arrive folder by folder. A
    // folder met again later gets a second index, so equal indices mean the same prefix but
    // different ones need not differ.
    if (!folders_.empty() && folders_.back() == prefix) return static_cast<std::uint32_t>(folders_.size() - 1);
    if (folders_.size() >= UINT32_MAX) throw std::length_error("too many folders");
    // The table of descriptors has one slot per folder known when it was made, so a new folder
    // makes it too short. prepareForReading has to run again afterwards.
    closeFolders();
    folders_.emplace_back(prefix);
    return static_cast<std::uint32_t>(folders_.size() - 1);
}

void FileList::add(std::uint32_t folder, std::string_view name, std::int64_t size, std::uint64_t stamp) {
    if (name.size() >= UINT32_MAX) throw std::length_error("name too long");
    // Entries hold plain names, since a name is opened relative to its folder. Folder "/a/" with
    // name "b/c.txt" gives cut 3 + 1 + 1 = 5, hence folder "/a/b/" and name "c.txt"; the inner
    // call finds no slash and goes no deeper.
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        const std::string path = folders_[folder] + std::string(name);
        const std::size_t cut = folders_[folder].size() + slash + 1;
        const std::uint32_t head = addFolder(std::string_view(path).substr(0, cut));
        add(head, std::string_view(path).substr(cut), size, stamp);
        return;
    }
    // The first known size creates the arrays, with kSizeUnknown for the files before it. This
    // must precede the push to entries_, or the new file would get one slot here and another
    // below.
    if (size != kSizeUnknown) layOutSizes();
    entries_.push_back({folder, static_cast<std::uint32_t>(name.size()), names_.size()});
    names_.append(name.data(), name.size());
    names_.push_back('\0');  // so a name can be handed to openat as it stands
    if (sizesLaidOut_) {
        sizes_.push_back(size);
        stamps_.push_back(stamp);
        // The caller hands over a stamp without its check, so the check stays 0 until a lookup
        // stores one.
        if (keepChecks_) checks_.push_back(0);
    }
}

void FileList::addPath(std::string_view path) {
    // The slash stays with the folder, so prefix and name join without a separator. "x.txt" gets
    // the empty prefix, which heldFolder declines, and is then opened by its text.
    const auto slash = path.rfind('/');
    const std::size_t cut = slash == std::string_view::npos ? 0 : slash + 1;
    add(addFolder(path.substr(0, cut)), path.substr(cut));
}

void FileList::appendPath(std::size_t i, std::string& out) const {
    out.append(folders_[entries_[i].folder]).append(name(i));
}

std::string FileList::path(std::size_t i) const {
    const std::string& f = folders_[entries_[i].folder];
    std::string out;
    out.reserve(f.size() + entries_[i].nameLength);
    out.append(f).append(name(i));
    return out;
}

// `keep` needs one element per entry. The kept entries move forward in their order, so indices
// taken earlier no longer fit; folders_ and names_ stay untouched because the entries still point
// into them.
void FileList::keepOnly(const std::vector<char>& keep) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!keep[i]) continue;
        if (out != i) {
            entries_[out] = entries_[i];
            if (sizesLaidOut_) {
                sizes_[out] = sizes_[i];
                stamps_[out] = stamps_[i];
                if (keepChecks_) checks_[out] = checks_[i];
            }
        }
        ++out;
    }
    entries_.resize(out);
    if (sizesLaidOut_) {
        sizes_.resize(out);
        stamps_.resize(out);
        if (keepChecks_) checks_.resize(out);
    }
}

void FileList::clear() {
    closeFolders();
    folders_.clear();
    entries_.clear();
    names_.clear();
    sizes_.clear();
    stamps_.clear();
    checks_.clear();
    // keepChecks_ is left as it is, so a list filled again after clear() still keeps checks.
    sizesLaidOut_ = false;
    folders_.shrink_to_fit();
    entries_.shrink_to_fit();
    names_.shrink_to_fit();
    sizes_.shrink_to_fit();
    stamps_.shrink_to_fit();
    checks_.shrink_to_fit();
}

std::vector<std::string> FileList::paths() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) out.push_back(path(i));
    return out;
}

FileList FileList::fromPaths(const std::vector<std::string>& paths) {
    FileList list;
    for (const auto& p : paths) list.addPath(p);
    return list;
}

void FileList::prepareForReading() {
    // A table that covers all folders is kept with its open descriptors, so repeated calls cost
    // nothing. Otherwise the table is replaced, which must not happen while other threads read
    // through it.
    if (folderFds_ && folderFdCount_ == folders_.size()) return;
    closeFolders();
    folderFdCount_ = folders_.size();
    folderFds_ = std::make_unique<std::atomic<int>[]>(folderFdCount_);
    for (std::size_t f = 0; f < folderFdCount_; ++f) folderFds_[f].store(kNotTried, std::memory_order_relaxed);
    heldFolders_.store(0);
    heldBudget_ = FolderBudget();
}

// Opens the folder on first use. Threads may ask for the same folder at once: each may open it,
// but the exchange on the slot lets one result stand for all.
int FileList::heldFolder(std::uint32_t f) const {
    // A name is looked up relative to its folder only when it is one plain name.
    if (!folderFds_ || f >= folderFdCount_ || folders_[f].empty()) return kNotHeld;
    std::atomic<int>& slot = folderFds_[f];
    int fd = slot.load(std::memory_order_acquire);
    if (fd != kNotTried) return fd;
    int opened = kNotHeld;
    // The place is reserved before the open, so threads together cannot exceed the budget: with a
    // budget of 2, those that see 0 and 1 go on and the one that sees 2 does not. Without a
    // descriptor the place is given back.
    if (heldFolders_.fetch_add(1) < heldBudget_) {
        // The folder as the whole path would reach it: links on the way are followed as the
        // path walk follows them; the name itself is then opened without following a link.
        opened = OpenDirectoryByParts(folders_[f]);
        if (opened < 0) opened = kNotHeld;
    }
    if (opened == kNotHeld) heldFolders_.fetch_sub(1);
    int expected = kNotTried;
    if (slot.compare_exchange_strong(expected, opened, std::memory_order_acq_rel)) return opened;
    // Another thread filled the slot first. This descriptor is surplus and goes back with its
    // place, and `expected` now holds the value that thread stored.
    if (opened >= 0) {
        ::close(opened);
        heldFolders_.fetch_sub(1);
    }
    return expected;
}

int FileList::openForReading(std::size_t i) const {
    const Entry& e = entries_[i];
    const int fd = heldFolder(e.folder);
    if (fd < 0) return OpenForReading(path(i));
    static const std::string noPath;
    // The whole path serves only the test hook, so without one no string is built for each open.
    return OpenForReadingAt(fd, names_.data() + e.nameOffset, OpenFailureHookSet() ? path(i) : noPath);
}

void FileList::layOutSizes() {
    if (sizesLaidOut_) return;
    sizes_.assign(entries_.size(), kSizeUnknown);
    stamps_.assign(entries_.size(), 0);
    if (keepChecks_) checks_.assign(entries_.size(), 0);
    sizesLaidOut_ = true;
}

// layOutSizes must have run before, as store() writes to the arrays by index and does not create
// them.
void FileList::lookUpSize(std::size_t i) {
    const Entry& e = entries_[i];
    const int fd = heldFolder(e.folder);
    std::uint64_t stamp = 0, check = 0;
    int error = 0;
    const std::int64_t size = fd < 0 ? FileSizeAndStamp(path(i), stamp, &error, &check)
                                     : FileSizeAndStampAt(fd, names_.data() + e.nameOffset, stamp, &error, &check);
    store(i, size, stamp, check, error);
}

void FileList::store(std::size_t i, std::int64_t size, std::uint64_t stamp, std::uint64_t check, int error) {
    // A path refused for its length gets a mark of its own, so it can be told from a file that was
    // not found.
    sizes_[i] = size < 0 && error == ENAMETOOLONG ? kPathTooLong : size;
    stamps_[i] = stamp;
    if (keepChecks_) checks_[i] = check;
}

void FileList::keepStampChecks() {
    if (keepChecks_) return;
    keepChecks_ = true;
    // Files looked up before this call get check 0, so ask for checks before the lookups start.
    if (sizesLaidOut_) checks_.assign(entries_.size(), 0);
}

// Files in held folders are gathered for one batch, and the others are looked up at once by whole
// path. `looked` runs parallel to `lookups` and leads each answer back to its file.
void FileList::lookUpSizes(std::span<const std::size_t> indices) {
    std::vector<SizeLookup> lookups;
    std::vector<std::size_t> looked;
    lookups.reserve(indices.size());
    looked.reserve(indices.size());
    for (const std::size_t i : indices) {
        const int fd = heldFolder(entries_[i].folder);
        if (fd < 0) {
            lookUpSize(i);
            continue;
        }
        // The name points into names_, so no file may be added until the batch is done.
        lookups.push_back({.folderFd = fd, .name = names_.data() + entries_[i].nameOffset});
        looked.push_back(i);
    }
    LookUpSizesAt(lookups);
    for (std::size_t k = 0; k < lookups.size(); ++k)
        store(looked[k], lookups[k].size, lookups[k].stamp, lookups[k].check, lookups[k].error);
}

FileCheck FileList::checkStillSame(std::size_t i, std::uint64_t stamp) const {
    const int fd = heldFolder(entries_[i].folder);
    if (fd < 0) return CheckStillSame(path(i), stamp);
    return CheckStillSameAt(fd, names_.data() + entries_[i].nameOffset, stamp);
}

// No other thread may still use a held folder here: the descriptors are closed and the table is
// freed.
void FileList::closeFolders() {
    if (!folderFds_) return;
    for (std::size_t f = 0; f < folderFdCount_; ++f) {
        const int fd = folderFds_[f].load(std::memory_order_relaxed);
        if (fd >= 0) ::close(fd);
    }
    folderFds_.reset();
    folderFdCount_ = 0;
    heldFolders_.store(0);
}

}  // namespace dopplix
