// Result list storage and the rules by which a list's kind and blocks are recognised.
#include "engine/result_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace dopplix {

namespace {

// Length of the text up to and including the last "/": 3 for "/a/b.txt", 0 without a slash. An
// empty view may carry a null pointer, which memrchr must not be given, so it returns first.
std::size_t FolderLength(std::string_view line) {
    if (line.empty()) return 0;
    const void* slash = ::memrchr(line.data(), '/', line.size());
    return slash ? static_cast<const char*>(slash) - line.data() + 1 : 0;
}

std::size_t HashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

std::size_t ResultList::nameSize(std::uint64_t span) const {
    // The low 24 bits hold the length, unless all of them are set: then the real length stands in
    // the 8 bytes at the offset. It is copied out with memcpy because an arena offset need not be
    // aligned for a 64-bit read.
    const std::uint64_t length = span & kLongName;
    if (length != kLongName) return static_cast<std::size_t>(length);
    std::uint64_t stored;
    std::memcpy(&stored, arena_.data() + (span >> kLengthBits), sizeof stored);
    return static_cast<std::size_t>(stored);
}

std::string_view ResultList::lineName(std::size_t i) const {
    const std::uint64_t span = spans_[i];
    std::size_t offset = static_cast<std::size_t>(span >> kLengthBits);
    const std::size_t length = nameSize(span);
    // A long name's bytes begin after its stored length, so the offset skips those 8 bytes.
    if ((span & kLongName) == kLongName) offset += sizeof(std::uint64_t);
    return {arena_.data() + offset, length};
}

std::string ResultList::line(std::size_t i) const {
    std::string out;
    readLine(i, out);
    return out;
}

void ResultList::readLine(std::size_t i, std::string& out) const {
    const std::string_view folder = lineFolder(i);
    const std::string_view name = lineName(i);
    out.reserve(folder.size() + name.size());
    out.assign(folder);
    out.append(name);
}

bool ResultList::lineEquals(std::size_t i, std::string_view text) const {
    const std::string_view folder = lineFolder(i);
    const std::string_view name = lineName(i);
    // The sizes are compared first, which also guarantees that text is long enough for the second
    // substr, which would throw on a start past the end.
    return folder.size() + name.size() == text.size() && text.substr(0, folder.size()) == folder &&
           text.substr(folder.size()) == name;
}

bool ResultList::lineStartsWith(std::size_t i, std::string_view prefix) const {
    const std::string_view folder = lineFolder(i);
    // The prefix either ends within the folder or runs on into the name. For the line "/a/bcd",
    // the prefix "/a/bc" matches the folder "/a/" first and then "bc" against the name.
    if (prefix.size() <= folder.size()) return folder.substr(0, prefix.size()) == prefix;
    return prefix.substr(0, folder.size()) == folder && lineName(i).starts_with(prefix.substr(folder.size()));
}

std::vector<std::string> ResultList::lines() const {
    std::vector<std::string> out(size());
    for (std::size_t i = 0; i < out.size(); ++i) readLine(i, out[i]);
    return out;
}

std::uint64_t ResultList::storeName(FlatArray<char>& arena, std::string_view name) {
    // An empty name is span 0 and takes no arena bytes. Together with folder 0 this is how
    // lineEmpty recognises a blank line; any other name has a non-zero length, so its span is
    // never 0, even at offset 0.
    if (name.empty()) return 0;
    const std::uint64_t offset = arena.size();
    // The offset has to fit in the 40 bits above the length. The test comes before anything is
    // written, so the arena is unchanged when it throws.
    if (offset >> (64 - kLengthBits)) throw std::length_error("result list too large");
    std::uint64_t length = name.size();
    if (name.size() >= kLongName) {
        const std::uint64_t stored = name.size();
        const char* bytes = reinterpret_cast<const char*>(&stored);
        arena.append(bytes, sizeof stored);
        length = kLongName;
    }
    arena.append(name.data(), name.size());
    // A 5-byte name at offset 10 becomes 10 * 16777216 + 5 = 167772165.
    return offset << kLengthBits | length;
}

void ResultList::growFolderSlots() {
    std::size_t count = std::max<std::size_t>(64, folderSlots_.size() * 2);
    while (count < folderStart_.size() * 2) count *= 2;
    folderSlots_.assign(count, 0);
    const std::size_t mask = count - 1;
    // Folder 0 is left out because 0 marks an empty slot; folderIndex answers for the empty folder
    // without the table.
    for (std::uint32_t k = 1; k + 1 < folderStart_.size(); ++k) {
        std::size_t slot = HashOf(folderText(k)) & mask;
        while (folderSlots_[slot] != 0) slot = (slot + 1) & mask;
        folderSlots_[slot] = k;
    }
}

std::uint32_t ResultList::folderIndex(std::string_view folder) {
    if (folder.empty()) return 0;
    if (lastFolder_ != 0 && folderText(lastFolder_) == folder) return lastFolder_;
    const std::size_t folderCount = folderStart_.size() - 1;  // the empty folder included
    // Done before the probe, as growing moves every entry. It also keeps at least half the slots
    // empty, so the search below always meets a 0 and stops.
    if (folderSlots_.empty() || folderCount * 2 > folderSlots_.size()) growFolderSlots();
    const std::size_t mask = folderSlots_.size() - 1;
    std::size_t slot = HashOf(folder) & mask;
    while (const std::uint32_t k = folderSlots_[slot]) {
        if (folderText(k) == folder) return lastFolder_ = k;
        slot = (slot + 1) & mask;
    }
    if (folderCount >= UINT32_MAX) throw std::length_error("result list too large");
    const auto k = static_cast<std::uint32_t>(folderCount);
    folderBytes_.insert(folderBytes_.end(), folder.begin(), folder.end());
    folderStart_.push_back(folderBytes_.size());
    // Asked once, when the folder enters the table. Later marks on its lines read this flag and
    // need no look at the disk.
    folderProtected_.push_back(protection_.covers(folder) ? 1 : 0);
    folderSlots_[slot] = k;
    return lastFolder_ = k;
}

void ResultList::appendEntries(std::uint32_t folder, std::uint64_t span) {
    folders_.push_back(folder);
    spans_.push_back(span);
    marks_.push_back(0);
    // Once the facts array exists it must stay as long as the other per-line arrays, so a line
    // without facts gets a blank entry.
    if (!facts_.empty()) facts_.push_back(LineFacts{});
}

void ResultList::append(std::string_view line) {
    const std::size_t split = FolderLength(line);
    const std::string_view name = line.substr(split);
    const std::uint32_t folder = folderIndex(line.substr(0, split));
    appendEntries(folder, storeName(arena_, name));
    liveArena_ += recordSize(name.size());
}

void ResultList::append(std::string_view folder, std::string_view name) {
    // Parts that are not split at the line's last "/" are joined and split again: "/a" and "b/c"
    // give "/ab/c", stored as "/ab/" and "c". Without this, equal lines could be stored under
    // different folders.
    if ((!folder.empty() && folder.back() != '/') || name.find('/') != std::string_view::npos) {
        std::string line;
        line.reserve(folder.size() + name.size());
        line.append(folder).append(name);
        append(line);
        return;
    }
    const std::uint32_t number = folderIndex(folder);
    appendEntries(number, storeName(arena_, name));
    liveArena_ += recordSize(name.size());
}

void ResultList::appendInFolder(std::uint32_t folder, std::string_view name) {
    appendEntries(folder, storeName(arena_, name));
    liveArena_ += recordSize(name.size());
}

void ResultList::setLineFacts(std::size_t i, const LineFacts& facts) {
    if (facts_.empty()) {
        // Unknown facts on a list that has none change nothing, so the array is not allocated. The
        // first known facts create an entry for every line already there.
        if (!facts.known()) return;
        facts_.assign(size(), LineFacts{});
    }
    facts_[i] = facts;
}

void ResultList::appendFrom(const ResultList& source, std::size_t first, std::size_t last) {
    if (&source == this) {
        // Appending moves the storage the views of its own lines point into.
        const ResultList copy = source;
        appendFrom(copy, first, last);
        return;
    }
    for (std::size_t i = first; i < last; ++i) {
        append(source.lineFolder(i), source.lineName(i));
        // Going through setMarked drops the mark when this list protects the folder, even if the
        // source did not.
        setMarked(size() - 1, source.marked(i));
        if (source.hasFacts()) setLineFacts(size() - 1, source.facts_[i]);
    }
}

void ResultList::appendBlock(const std::vector<std::string>& block) {
    append(std::string_view());
    for (const auto& l : block) append(l);
}

void ResultList::clear() {
    // The count is carried across the reset below. Otherwise it would fall back to 0, and a view
    // comparing counts could miss that the list was replaced.
    const std::uint64_t rebuilds = rebuilds_ + 1;
    // A new list goes by the folders as they are now: a bind mount or link may have come or gone.
    ReferenceFolders protection = protection_.lookedUpAnew();
    *this = ResultList();
    rebuilds_ = rebuilds;
    protection_ = std::move(protection);
}

void ResultList::setProtection(const ReferenceFolders& folders) {
    protection_ = folders;
    // The folder flags are renewed first because the loop over the marks reads them. Marks are
    // only taken away here: lifting a protection does not bring back a mark it removed.
    for (std::uint32_t k = 1; k < folderProtected_.size(); ++k)
        folderProtected_[k] = protection_.covers(folderText(k)) ? 1 : 0;
    for (std::size_t i = 0; i < marks_.size(); ++i)
        if (folderProtected_[folders_[i]]) marks_[i] = 0;
}

void ResultList::assign(const std::vector<std::string>& lines) {
    clear();
    std::size_t nameBytes = 0;
    // Adds up the exact arena need, length prefixes of long names included, so that the appends
    // below do not have to move the arena.
    for (const auto& l : lines) nameBytes += recordSize(l.size() - FolderLength(l));
    folders_.reserve(lines.size());
    spans_.reserve(lines.size());
    marks_.reserve(lines.size());
    arena_.reserve(nameBytes);
    for (const auto& l : lines) append(l);
}

// Moves the kept lines forward in place. The target index never passes the one being read, so no
// line is overwritten before it has been handled. keep needs an entry for every line.
void ResultList::compact(const std::vector<char>& keep) {
    ++rebuilds_;
    std::vector<char> folderUsed(folderStart_.size() - 1, 0);
    std::size_t out = 0;
    liveArena_ = 0;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        if (!keep[i]) continue;
        if (out != i) {
            folders_[out] = folders_[i];
            spans_[out] = spans_[i];
            marks_[out] = marks_[i];
            if (!facts_.empty()) facts_[out] = facts_[i];
        }
        folderUsed[folders_[out]] = 1;
        // The live byte count is built up afresh from the kept lines; their names stay where they
        // are in the arena, as only the spans move.
        liveArena_ += recordSize(nameSize(spans_[out]));
        ++out;
    }
    folders_.resize(out);
    spans_.resize(out);
    marks_.resize(out);
    if (!facts_.empty()) facts_.resize(out);
    std::size_t liveFolderBytes = 0;
    for (std::uint32_t k = 0; k < folderUsed.size(); ++k)
        if (folderUsed[k]) liveFolderBytes += folderSize(k);
    // Removed lines leave their bytes behind; once they are the larger part, a copy of what
    // is left takes their place, so that removing and appending again cannot grow without end.
    if (liveArena_ * 2 < arena_.size() || liveFolderBytes * 2 < folderBytes_.size()) rebuildStorage();
}

// Copies the names and folders still in use into new storage and numbers the folders in order of
// first use. Folder numbers handed out earlier no longer hold afterwards.
void ResultList::rebuildStorage() {
    std::vector<std::uint32_t> renumbered(folderStart_.size() - 1, 0);
    std::vector<char> folderBytes;
    std::vector<std::size_t> folderStart{0, 0};
    std::vector<char> folderProtected{0};
    FlatArray<char> arena;
    arena.reserve(liveArena_);
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        std::uint32_t& k = renumbered[folders_[i]];
        // A 0 in renumbered means the folder has not been copied yet; folder 0 itself is excepted,
        // since it keeps its number.
        if (k == 0 && folders_[i] != 0) {
            const std::string_view text = folderText(folders_[i]);
            folderBytes.insert(folderBytes.end(), text.begin(), text.end());
            folderStart.push_back(folderBytes.size());
            folderProtected.push_back(folderProtected_[folders_[i]]);
            // folderStart begins with two entries for the empty folder, so after the first push it
            // has three and the new folder gets number 1.
            k = static_cast<std::uint32_t>(folderStart.size() - 2);
        }
        // lineName still reads the old arena while the new one fills, which is why the members are
        // replaced only after the loop.
        spans_[i] = storeName(arena, lineName(i));
        folders_[i] = k;
    }
    arena_ = std::move(arena);
    folderBytes_ = std::move(folderBytes);
    folderStart_ = std::move(folderStart);
    folderProtected_ = std::move(folderProtected);
    // The slots and lastFolder_ hold old folder numbers, so both are reset before the table is
    // built again from the new texts.
    folderSlots_.clear();
    lastFolder_ = 0;
    if (folderStart_.size() > 2) growFolderSlots();
}

bool ResultList::isSearchResult(bool acceptReverse) const {
    if (empty()) return false;
    return lineEquals(0, kSearchResultHeader) || (acceptReverse && lineEquals(0, kReverseModeHeader));
}

bool ResultList::isSingleFileList() const { return !empty() && lineEquals(0, kSingleFileHeader); }

std::vector<Block> ResultList::blocks() const {
    std::vector<Block> out;
    const std::size_t n = size();
    for (std::size_t i = 1; i < n; ++i) {
        if (!lineEmpty(i) && lineEmpty(i - 1)) {
            std::size_t j = i;
            while (j + 1 < n && !lineEmpty(j + 1)) ++j;
            out.push_back({i, j});
            // Continues from the block's last line; the next step lands on the blank line after it
            // or on the end of the list.
            i = j;
        }
    }
    return out;
}

}  // namespace dopplix
