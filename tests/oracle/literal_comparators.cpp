// The comparators and the MP3 comparison step by step as specified, without any shortcut.
#include "oracle/literal_comparators.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_access.h"
#include "engine/file_checksum.h"
#include "oracle/literal_compare_files.h"
#include "engine/result_list.h"

namespace dopplix::oracle {
namespace {

// The entry that separates the searched files from the new files in the file list; the walk ends
// when it comes up as a pivot, and it never matches.
constexpr std::string_view kIncomingMarker = "IncomingIndex";

// Written out here rather than borrowed from the engine, so a fault there cannot hide in both.
std::string LiteralNameKey(const std::string& path, bool similarNames, bool ignoreType) {
    std::string name = path;
    std::size_t slash = path.rfind('/');
    // Without a slash the whole string is the name. With both flags set, "/m/My Song.v2.mp3"
    // becomes "MY SONG.V2.MP3", then "MYSONG.V2.MP3", then "MYSONG.V2".
    if (slash != std::string::npos) name = path.substr(slash + 1);
    for (char& c : name) {
        // Only the ASCII letters change; a byte of a multi-byte character stays as it is, so names
        // that differ in the case of an umlaut keep different keys.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (similarNames) {
        std::string without;
        for (char c : name) {
            if (c != ' ') without += c;
        }
        name = without;
    }
    if (ignoreType) {
        std::size_t dot = name.rfind('.');
        // Only the last suffix goes. A name whose single dot comes first, such as ".PROFILE",
        // leaves an empty key, and all such names then share it.
        if (dot != std::string::npos) name.erase(dot);
    }
    return name;
}

// An empty file gets the same "-1" as a missing one, so RunFrame drops both before grouping.
// RawSizeText keeps the two apart.
std::string LiteralSizeText(const std::string& path) {
    std::int64_t size = FileSize(path);
    return size > 0 ? std::to_string(size) : std::string("-1");
}

// "0" for an empty file, "-1" when nothing is found.
std::string RawSizeText(const std::string& path) { return std::to_string(FileSize(path)); }

// The number goes into the notice that LiteralComparator sends when a run throws; a kind without a
// case gives 0.
int ErrorCode(ComparatorKind kind) {
    switch (kind) {
        case ComparatorKind::Checksum: return 1;
        case ComparatorKind::NameChecksum: return 2;
        case ComparatorKind::NameSize: return 3;
        case ComparatorKind::Size: return 4;
        case ComparatorKind::Name: return 5;
        case ComparatorKind::Content: return 6;
        case ComparatorKind::NameContent: return 7;
        default: return 0;
    }
}

bool PreparesNameKey(ComparatorKind kind) {
    return kind == ComparatorKind::Name || kind == ComparatorKind::NameSize ||
           kind == ComparatorKind::NameChecksum || kind == ComparatorKind::NameContent;
}

// NameChecksum and NameContent are absent on purpose of the flow: SingleStageMatch looks up their
// raw sizes only once two names agree, and empty files therefore stay in their list.
bool PreparesSizeText(ComparatorKind kind) {
    return kind == ComparatorKind::Size || kind == ComparatorKind::NameSize ||
           kind == ComparatorKind::Content || kind == ComparatorKind::Checksum;
}

bool IsTwoStage(ComparatorKind kind) { return kind == ComparatorKind::Content || kind == ComparatorKind::Checksum; }

// FileList with its parallel key lists; an entry is always removed from all of them at once.
struct KeyedList {
    // A reference to the caller's vector, so grouping uses up the list that was passed in.
    std::vector<std::string>& files;
    std::vector<std::string> nameKeys;
    std::vector<std::string> sizeTexts;
    // A key list is filled, and may be indexed, only when its flag is set; otherwise it stays
    // empty and erase() must not touch it.
    bool withNames = false;
    bool withSizes = false;

    void erase(std::size_t i) {
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
        if (withNames) nameKeys.erase(nameKeys.begin() + static_cast<std::ptrdiff_t>(i));
        if (withSizes) sizeTexts.erase(sizeTexts.begin() + static_cast<std::ptrdiff_t>(i));
    }
};

// The file that the remaining entries are held against. The optional fields are filled on first
// need and then kept for the later entries, so a pivot without a name match costs no size lookup
// or checksum.
struct Pivot {
    std::string path;
    std::string nameKey;
    std::string sizeText;
    std::optional<std::string> rawSize;   // looked up at the first size test
    std::optional<std::string> checksum;  // computed at the first checksum test
    bool written = false;
};

// Opens a block with a blank line and the pivot's path, but only at the first match, so a file
// without duplicates leaves no trace. A pivot with two matches adds three to the count: one here
// and one for each match line.
void AppendPivotLine(RunContext& ctx, Pivot& pivot) {
    if (pivot.written) return;
    ctx.results().append(std::string());
    ctx.results().append(pivot.path);
    ctx.duplicateCount += 1;
    pivot.written = true;
}

void AppendMatchLine(RunContext& ctx, const std::string& path) {
    ctx.results().append(path);
    ctx.duplicateCount += 1;
}

// Decides whether entry i belongs to the pivot's block, with the cheapest test first. The caller
// must keep the marker away from it, and the keys used here must be those that RunFrame prepared
// for this kind.
bool SingleStageMatch(ComparatorKind kind, RunContext& ctx, Pivot& pivot, const KeyedList& list, std::size_t i) {
    const std::string& entry = list.files[i];
    switch (kind) {
        case ComparatorKind::Name:
            return list.nameKeys[i] == pivot.nameKey;
        case ComparatorKind::Size:
            return list.sizeTexts[i] == pivot.sizeText && pivot.sizeText != "-1";
        case ComparatorKind::NameSize:
            return list.nameKeys[i] == pivot.nameKey && list.sizeTexts[i] == pivot.sizeText &&
                   pivot.sizeText != "-1";
        case ComparatorKind::NameChecksum:
        case ComparatorKind::NameContent: {
            if (list.nameKeys[i] != pivot.nameKey) return false;
            if (!pivot.rawSize) {
                pivot.rawSize = RawSizeText(pivot.path);
                // Set once for each pivot, at its first name match, since the sizes must agree
                // before any contents are read.
                ctx.progressBasis = std::stoll(*pivot.rawSize);
            }
            std::string entrySize = RawSizeText(entry);
            // "-1" means no file was found, and two such entries must not match each other. "0"
            // passes, so two empty files of the same name go on to the content or checksum test.
            if (entrySize != *pivot.rawSize || *pivot.rawSize == "-1") return false;
            if (kind == ComparatorKind::NameContent) return CompareFiles(ctx, pivot.path, entry);
            if (!pivot.checksum) pivot.checksum = FileChecksum(ctx, pivot.path);
            std::string entrySum = FileChecksum(ctx, entry);
            // Two files whose checksum came back as "-1" would otherwise count as equal.
            return entrySum == *pivot.checksum && *pivot.checksum != "-1";
        }
        default:
            return false;
    }
}

// Takes the last entry as pivot, removes it, and walks the rest from back to front, moving each
// match into the pivot's block. For [a1, b, a2] with a1 and a2 alike, the block is a2, a1, and b
// is the next pivot.
void SingleStageGrouping(ComparatorKind kind, RunContext& ctx, KeyedList& list, std::int64_t total) {
    while (!list.files.empty()) {
        // The new files stand behind the marker and come up first. Once the marker is last, every
        // new file has been a pivot or a match, and the searched files are not compared with each
        // other.
        if (ctx.newFilesMode && list.files.back() == kIncomingMarker) break;
        Pivot pivot;
        std::size_t last = list.files.size() - 1;
        pivot.path = list.files[last];
        if (list.withNames) pivot.nameKey = list.nameKeys[last];
        if (list.withSizes) pivot.sizeText = list.sizeTexts[last];
        list.erase(last);

        // Counting down keeps the index valid when entry i is erased: only entries already visited
        // move up.
        for (std::size_t i = list.files.size(); i-- > 0;) {
            ctx.pollCancel();
            // Blocks written before the cancel stay in the results.
            if (ctx.cancelled()) return;
            bool match = false;
            if (list.files[i] != kIncomingMarker) match = SingleStageMatch(kind, ctx, pivot, list, i);
            if (match) {
                AppendPivotLine(ctx, pivot);
                AppendMatchLine(ctx, list.files[i]);
                list.erase(i);
            }
            ctx.progressStep(total - static_cast<std::int64_t>(list.files.size()), total);
            ctx.checkpoint();
        }
    }
}

// Goes by the exact path, so a searched file that is also listed among the new files counts as
// new.
bool IsIncoming(const RunContext& ctx, const std::string& path) {
    for (const auto& f : ctx.incomingFiles) {
        if (f == path) return true;
    }
    return false;
}

// Gathers files of equal size into a bucket first and reads contents only within it, so a file
// with a size of its own is never opened here. Gathering reverses the list and stage two takes
// from the back: [a, b, c], all alike, gives the bucket [c, b, a] and the block a, b, c.
void TwoStageGrouping(ComparatorKind kind, RunContext& ctx, KeyedList& list, std::int64_t total) {
    const bool newFiles = ctx.newFilesMode;
    while (!list.sizeTexts.empty()) {
        if (newFiles && list.files.back() == kIncomingMarker) break;
        std::size_t last = list.files.size() - 1;
        std::string pivot = list.files[last];
        std::string s = list.sizeTexts[last];
        list.erase(last);

        // Stage one: every file of the pivot's size goes into the bucket.
        std::vector<std::string> bucket;
        for (std::size_t i = list.files.size(); i-- > 0;) {
            ctx.pollCancel();
            if (ctx.cancelled()) return;
            if (list.sizeTexts[i] != s) continue;
            std::string entry = list.files[i];
            list.erase(i);
            // The bucket starts only with the first partner. In new-files mode the marker goes in
            // ahead of the pivot, which is itself a new file because the walk stops at the list's
            // marker.
            if (bucket.empty()) {
                if (newFiles) bucket.push_back(std::string(kIncomingMarker));
                bucket.push_back(pivot);
            }
            if (!newFiles || IsIncoming(ctx, entry)) {
                bucket.push_back(entry);
            } else {
                // Searched files go before the marker and new ones behind it, as in the full list.
                // From [o1, o2, marker, n1, n2], all of one size, comes [o1, o2, marker, n2, n1].
                bucket.insert(bucket.begin(), entry);
            }
            ctx.checkpoint();
        }
        // Without a bucket stage two does not run, so the progress for this file has to be
        // reported here.
        if (bucket.empty()) ctx.progressStep(total - static_cast<std::int64_t>(list.files.size()), total);

        // Stage two: content or checksum within the bucket.
        while (!bucket.empty()) {
            // Only searched files are left before the marker, and those are not compared with each
            // other.
            if (newFiles && bucket.back() == kIncomingMarker) {
                bucket.clear();
                break;
            }
            Pivot q;
            q.path = bucket.back();
            bucket.pop_back();
            // The conversion yields a positive size, because RunFrame removed the files marked
            // "-1".
            ctx.progressBasis = std::stoll(s);
            std::string qSum;
            if (kind == ComparatorKind::Checksum) qSum = FileChecksum(ctx, q.path);

            for (std::size_t i = bucket.size(); i-- > 0;) {
                // Only the checksum kind polls before each pair; for content, this function looks
                // at the cancel state after the pass over the bucket.
                if (kind == ComparatorKind::Checksum) {
                    ctx.pollCancel();
                    if (ctx.cancelled()) return;
                }
                bool match = false;
                if (bucket[i] != kIncomingMarker) {
                    if (kind == ComparatorKind::Content) {
                        match = CompareFiles(ctx, q.path, bucket[i]);
                    } else {
                        std::string sum = FileChecksum(ctx, bucket[i]);
                        match = sum == qSum && sum != "-1" && qSum != "-1";
                    }
                }
                if (match) {
                    AppendPivotLine(ctx, q);
                    AppendMatchLine(ctx, bucket[i]);
                    // A matched file leaves the bucket, so it cannot become a pivot later and open
                    // a second block.
                    bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(i));
                }
                // Files waiting in the bucket are not done yet, though they have left the list:
                // with a total of 10, 4 in the list and 2 in the bucket, the progress is 4.
                ctx.progressStep(
                    total - static_cast<std::int64_t>(list.files.size()) - static_cast<std::int64_t>(bucket.size()),
                    total);
                ctx.checkpoint();
            }
            if (ctx.cancelled()) return;
        }
    }
}

// Prepares the list and its keys, drops files without a usable size, and hands over to one of the
// two groupings. It appends to the results as they stand and does not clear them.
void RunFrame(ComparatorKind kind, RunContext& ctx, std::vector<std::string>& fileList) {
    ctx.duplicateCount = 0;
    ctx.showStep(RunStep::Waiting);

    if (ctx.newFilesMode) {
        // The marker must lie between the searched and the new files: both groupings work from the
        // back and stop at it.
        fileList.push_back(std::string(kIncomingMarker));
        for (const auto& f : ctx.incomingFiles) fileList.push_back(f);
    }

    KeyedList list{fileList, {}, {}, PreparesNameKey(kind), PreparesSizeText(kind)};
    const bool similar = ctx.settings().similarNames;
    const bool ignoreType = ctx.settings().ignoreType;
    // The cancel is polled here but not acted on, so every entry gets its keys and the parallel
    // lists stay the same length; the grouping loops do the stopping.
    for (const auto& f : fileList) {
        if (list.withSizes) {
            list.sizeTexts.push_back(LiteralSizeText(f));
            ctx.pollCancel();
            ctx.checkpoint();
        }
        if (list.withNames) list.nameKeys.push_back(LiteralNameKey(f, similar, ignoreType));
    }

    if (list.withSizes) {
        for (std::size_t i = fileList.size(); i-- > 0;) {
            // The marker names no real file and may carry "-1" itself, but it has to stay as the
            // border of the new files.
            if (list.sizeTexts[i] == "-1" && fileList[i] != kIncomingMarker) list.erase(i);
        }
    }

    ctx.showStep(RunStep::None);
    // Counted after the removal, so that progress runs over the entries that are really grouped;
    // in new-files mode the marker is one of them.
    auto total = static_cast<std::int64_t>(fileList.size());
    if (IsTwoStage(kind)) {
        TwoStageGrouping(kind, ctx, list, total);
    } else {
        SingleStageGrouping(kind, ctx, list, total);
    }
    ctx.showStep(RunStep::None);
}

// --- MP3 ---

struct Mp3Exam {
    bool examined = false;
    std::int64_t header = 0;
    std::int64_t trailer = 0;
    std::int64_t audio = 0;
};

// Measures the tags at both ends of the file. A failed open, stat or read returns with `examined`
// false; a file too short for a tag is still examined, with zero for that tag.
Mp3Exam LiteralExamine(const std::string& path) {
    Mp3Exam exam;
    int fd = OpenForReading(path);
    if (fd < 0) return exam;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        CloseFile(fd);
        return exam;
    }
    const std::int64_t size = st.st_size;

    std::int64_t header = 0;
    if (size > 10) {
        unsigned char head[10] = {};
        if (PreadFull(fd, head, 10, 0) < 0) {
            CloseFile(fd);
            return exam;
        }
        if (head[0] == 'I' && head[1] == 'D' && head[2] == '3') {
            // The size is stored with seven bits to a byte, highest byte first: 00 00 02 01 gives
            // 2 * 128 + 1 = 257, and with the ten header bytes the audio starts at 267.
            std::int64_t tagSize = static_cast<std::int64_t>(head[9]) | (static_cast<std::int64_t>(head[8]) << 7) |
                                   (static_cast<std::int64_t>(head[7]) << 14) |
                                   (static_cast<std::int64_t>(head[6]) << 21);
            header = tagSize + 10;
            // A tag that declares no content is not counted as a header, so its ten bytes remain
            // part of the audio.
            if (header <= 10) {
                header = 0;
            } else {
                unsigned char footer[3] = {};
                std::int64_t n = PreadFull(fd, footer, 3, header);
                if (n < 0) {
                    CloseFile(fd);
                    return exam;
                }
                // A footer directly after the tag takes ten more bytes, moving a start at 267 to
                // 277. Fewer than three bytes read there means the file ends first, and no footer
                // is counted.
                if (n == 3 && footer[0] == '3' && footer[1] == 'D' && footer[2] == 'I') header += 10;
            }
        }
    }

    std::int64_t trailer = 0;
    if (size >= 128) {
        unsigned char tag[3] = {};
        std::int64_t n = PreadFull(fd, tag, 3, size - 128);
        if (n < 0) {
            CloseFile(fd);
            return exam;
        }
        if (n == 3 && tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G') trailer = 128;
    }
    CloseFile(fd);

    exam.examined = true;
    exam.header = header;
    exam.trailer = trailer;
    // Can be negative when the tag claims more than the file holds: 200 bytes with a header of 267
    // give -67. The comparator lets such a file match nothing.
    exam.audio = size - header - trailer;
    return exam;
}

void AddUnreadable(std::vector<std::string>& unreadable, const std::string& path) {
    for (const auto& u : unreadable) {
        if (u == path) return;
    }
    unreadable.push_back(path);
}

// Compares `length` bytes of both files, each from its own start, so tags of different sizes do
// not matter. A failed open or read notes the file as unreadable and counts as unequal.
bool LiteralCompareAudio(RunContext& ctx, std::vector<std::string>& unreadable, const std::string& p,
                         const std::string& q, std::int64_t startP, std::int64_t length, std::int64_t startQ) {
    constexpr std::int64_t kChunk = 2048;
    const std::int64_t full = length / kChunk;
    const std::int64_t rest = length % kChunk;
    int fdP = OpenForReading(p);
    int fdQ = OpenForReading(q);
    if (fdP < 0 || fdQ < 0) {
        if (fdP < 0) AddUnreadable(unreadable, p);
        if (fdQ < 0) AddUnreadable(unreadable, q);
        CloseFile(fdP);
        CloseFile(fdQ);
        return false;
    }
    bool equal = true;
    std::int64_t posP = startP;
    std::int64_t posQ = startQ;
    // The extra last round takes the rest: 5000 bytes are read as 2048, 2048 and 904. For an exact
    // multiple that round asks for zero bytes and compares nothing.
    for (std::int64_t i = 0; i <= full; ++i) {
        const std::int64_t n = i == full ? rest : kChunk;
        unsigned char bufP[kChunk] = {};
        unsigned char bufQ[kChunk] = {};
        std::int64_t readP = PreadFull(fdP, bufP, static_cast<std::size_t>(n), posP);
        std::int64_t m = PreadFull(fdQ, bufQ, static_cast<std::size_t>(n), posQ);
        if (readP < 0 || m < 0) {
            if (readP < 0) AddUnreadable(unreadable, p);
            if (m < 0) AddUnreadable(unreadable, q);
            equal = false;
            break;
        }
        posP += readP;
        posQ += m;
        if (m > 0 && std::memcmp(bufP, bufQ, static_cast<std::size_t>(m)) != 0) {
            equal = false;
            break;
        }
        ctx.checkpoint();
        ctx.pollCancel(false);
        // A pair that was only partly compared must not be reported as equal.
        if (ctx.cancelled()) {
            equal = false;
            break;
        }
    }
    CloseFile(fdP);
    CloseFile(fdQ);
    return equal;
}

}  // namespace

// An exception ends the run as a notice with the kind's code rather than reaching the caller.
// Lines written before it stay in the results, and `fileList` is left with whatever was not yet
// taken out.
void LiteralComparator(ComparatorKind kind, RunContext& ctx, std::vector<std::string>& fileList) {
    try {
        RunFrame(kind, ctx, fileList);
    } catch (const std::exception&) {
        RunNotice notice;
        notice.kind = RunNotice::Kind::ComparatorFailed;
        notice.code = ErrorCode(kind);
        ctx.host().tell(notice);
        ctx.showStep(RunStep::None);
    }
}

void LiteralMp3AudioComparator(RunContext& ctx, std::vector<std::string>& fileList) {
    // Works on a copy, so unlike LiteralComparator it leaves the caller's list whole.
    std::vector<std::string> paths = fileList;
    std::vector<std::string> audioLengths;
    std::vector<std::string> headerLengths;
    // Tells a file that could not be examined from one whose tags claim more than it holds: the
    // second matches nothing but is not unreadable, even when its audio length happens to be -1.
    std::vector<char> examined;
    std::vector<std::string> unreadable;

    for (const auto& p : paths) {
        Mp3Exam exam = LiteralExamine(p);
        if (exam.examined) {
            audioLengths.push_back(std::to_string(exam.audio));
            headerLengths.push_back(std::to_string(exam.header));
        } else {
            audioLengths.push_back("-1");
            headerLengths.push_back("-1");
        }
        examined.push_back(exam.examined ? 1 : 0);
        ctx.checkpoint();
    }

    ctx.results().clear();
    ctx.results().append(std::string(kSearchResultHeader));
    const auto total = static_cast<std::int64_t>(paths.size());

    // The four lists are parallel and must shrink together; a missed one would pair a path with
    // another file's lengths.
    auto eraseAt = [&](std::size_t i) {
        auto at = static_cast<std::ptrdiff_t>(i);
        paths.erase(paths.begin() + at);
        audioLengths.erase(audioLengths.begin() + at);
        headerLengths.erase(headerLengths.begin() + at);
        examined.erase(examined.begin() + at);
    };

    // Ends when the audio lengths run out, which is also how a cancel inside the loop stops it.
    while (!audioLengths.empty()) {
        ctx.checkpoint();
        std::size_t last = audioLengths.size() - 1;
        std::string p = paths[last];
        std::string l = audioLengths[last];
        std::string h = headerLengths[last];
        bool pivotExamined = examined[last] != 0;
        eraseAt(last);

        if (!pivotExamined) {
            AddUnreadable(unreadable, p);
        } else {
            const std::int64_t length = std::stoll(l);
            bool written = false;
            for (std::size_t i = paths.size(); i-- > 0;) {
                // Text equality with a non-negative pivot length also shuts out unexamined
                // entries, whose length is "-1". Those are noted as unreadable when they come up
                // as pivot themselves.
                if (audioLengths[i] == l && length >= 0 &&
                    LiteralCompareAudio(ctx, unreadable, p, paths[i], std::stoll(h), length,
                                        std::stoll(headerLengths[i]))) {
                    if (!written) {
                        ctx.results().append(std::string());
                        ctx.results().append(p);
                        ctx.duplicateCount += 1;
                        written = true;
                    }
                    ctx.results().append(paths[i]);
                    ctx.duplicateCount += 1;
                    eraseAt(i);
                }
                ctx.checkpoint();
                ctx.pollCancel(false);
                if (ctx.cancelled()) {
                    audioLengths.clear();
                    // The break is needed as well as the clearing, since the inner loop counts
                    // over `paths` and would go on to index the emptied lengths.
                    break;
                }
            }
        }
        // After a cancel the lengths are empty, and the step would report the whole total as done.
        if (!ctx.cancelled()) ctx.progressStep(total - static_cast<std::int64_t>(audioLengths.size()), total);
        ctx.checkpoint();
    }

    ctx.replaceAccessDenied(std::move(unreadable));
}

}  // namespace dopplix::oracle
