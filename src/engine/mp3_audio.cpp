// MP3 files compared by the audio data between their ID3v2 tag (with footer) and ID3v1 tag.
//
// As in the single-stage comparators, equal audio (same length, same bytes) is an equivalence,
// so classes are found by length groups and hashed, byte-confirmed content, and written in the
// order of the pivot walk from the end of the list: by highest member, descending.
#include "engine/mp3_audio.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "engine/content_grouping.h"
#include "engine/file_access.h"
#include "engine/key_grouping.h"
#include "engine/result_list.h"

namespace dopplix {

namespace {

// Reads `size` bytes at `offset`; false when fewer are there. `failed` is set on a read error.
bool ReadAt(int fd, unsigned char* buffer, std::size_t size, std::int64_t offset, bool& failed) {
    std::int64_t got = PreadFull(fd, buffer, size, offset);
    if (got < 0) failed = true;
    return got == static_cast<std::int64_t>(size);
}

}  // namespace

Mp3Layout ExamineMp3(const std::string& path) {
    Mp3Layout layout;
    int fd = OpenForReading(path);
    if (fd < 0) return layout;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        CloseFile(fd);
        return layout;
    }
    const std::int64_t size = st.st_size;
    bool failed = false;
    unsigned char head[10];
    if (size > 10 && ReadAt(fd, head, sizeof head, 0, failed) && std::memcmp(head, "ID3", 3) == 0) {
        // Each size byte is taken whole, so a damaged tag (a byte of 128 or more) still gives a number.
        std::int64_t tagSize = static_cast<std::int64_t>(head[9]) | (static_cast<std::int64_t>(head[8]) << 7) |
                               (static_cast<std::int64_t>(head[7]) << 14) | (static_cast<std::int64_t>(head[6]) << 21);
        layout.headerLength = tagSize + 10;
        if (layout.headerLength <= 10) {
            layout.headerLength = 0;
        } else {
            unsigned char footer[3];
            if (ReadAt(fd, footer, sizeof footer, layout.headerLength, failed) && std::memcmp(footer, "3DI", 3) == 0)
                layout.headerLength += 10;
        }
    }
    unsigned char tag[3];
    if (size >= 128 && ReadAt(fd, tag, sizeof tag, size - 128, failed) && std::memcmp(tag, "TAG", 3) == 0)
        layout.trailerLength = 128;
    CloseFile(fd);
    if (failed) return Mp3Layout{};
    layout.readable = true;
    layout.audioLength = size - layout.headerLength - layout.trailerLength;
    return layout;
}

namespace {

// What the comparison needs of each file: where its audio starts, its audio length group (-1:
// unreadable, or its tags claim more than the file holds; neither matches anything, only the
// first is reported) and its stamp; and the groups' members.
struct AudioEntries {
    std::vector<std::int64_t> starts;
    std::vector<std::int32_t> groupOf;
    std::vector<std::int64_t> lengthOfGroup;
    std::vector<char> unreadable;
    std::vector<std::uint64_t> stamps;
    KeyGroups groups;

    std::vector<std::int64_t> startsOf(const std::vector<std::int32_t>& members) const {
        std::vector<std::int64_t> out;
        out.reserve(members.size());
        for (std::int32_t m : members) out.push_back(starts[static_cast<std::size_t>(m)]);
        return out;
    }
};

AudioEntries ExamineAll(RunContext& ctx, const std::vector<std::string>& fileList) {
    AudioEntries audio;
    audio.starts.assign(fileList.size(), 0);
    audio.groupOf.assign(fileList.size(), -1);
    audio.unreadable.assign(fileList.size(), 0);
    audio.stamps.assign(fileList.size(), 0);
    KeyInterner lengths;
    for (std::size_t i = 0; i < fileList.size(); ++i) {
        FileSizeAndStamp(fileList[i], audio.stamps[i]);
        Mp3Layout layout = ExamineMp3(fileList[i]);
        if (!layout.readable) {
            audio.unreadable[i] = 1;
        } else if (layout.audioLength >= 0) {
            audio.starts[i] = layout.headerLength;
            std::int64_t length = layout.audioLength;
            audio.groupOf[i] = lengths.intern(std::string_view(reinterpret_cast<const char*>(&length), sizeof length));
            if (static_cast<std::size_t>(audio.groupOf[i]) == audio.lengthOfGroup.size())
                audio.lengthOfGroup.push_back(length);
        }
        ctx.checkpoint();
    }
    audio.groups.build(audio.groupOf, lengths.count());
    return audio;
}

// The length groups in the order the walk takes them, so that the workers can read ahead.
ContentGrouper::JobSource GroupsAhead(const AudioEntries& audio) {
    return [&audio, at = static_cast<std::int32_t>(audio.groupOf.size()) - 1](ContentGrouper::Job& job) mutable {
        for (; at >= 0; --at) {
            std::int32_t g = audio.groupOf[static_cast<std::size_t>(at)];
            if (!audio.groups.takesAt(g, at) || audio.lengthOfGroup[static_cast<std::size_t>(g)] == 0) continue;
            job.members = audio.groups.membersDescending(g);
            job.starts = audio.startsOf(job.members);
            job.length = audio.lengthOfGroup[static_cast<std::size_t>(g)];
            --at;
            return true;
        }
        return false;
    };
}

// The classes of length group `g`, to wait for their turn in `pending`; the members that could not
// be read join `unreadable`. False when cancelled.
bool CompareGroup(ContentGrouper& grouper, const AudioEntries& audio, const std::vector<std::string>& fileList,
                  std::int32_t g, PendingBlocks& pending, std::vector<std::string>& unreadable) {
    std::vector<std::int32_t> members = audio.groups.membersDescending(g);
    const std::int64_t length = audio.lengthOfGroup[static_cast<std::size_t>(g)];
    if (length == 0) {
        // Nothing between the tags: all such files are equal.
        pending.push(std::move(members));
        return true;
    }
    ContentGrouper::Outcome outcome;
    if (!grouper.groupByBytes(members, audio.startsOf(members), length, outcome)) return false;
    for (std::size_t k = 0; k < members.size(); ++k)
        if (outcome.openFailed[k]) unreadable.push_back(fileList[static_cast<std::size_t>(members[k])]);
    std::vector<std::vector<std::int32_t>> classes(static_cast<std::size_t>(outcome.classCount));
    for (std::size_t k = 0; k < members.size(); ++k)
        if (outcome.classOf[k] >= 0) classes[static_cast<std::size_t>(outcome.classOf[k])].push_back(members[k]);
    for (auto& c : classes) pending.push(std::move(c));
    return true;
}

}  // namespace

void Mp3AudioComparator(RunContext& ctx, std::vector<std::string>& fileList) {
    const auto n = static_cast<std::int32_t>(fileList.size());
    const AudioEntries audio = ExamineAll(ctx, fileList);
    ctx.comparator = ComparatorKind::Mp3Audio;

    ctx.results().clear();
    ctx.results().append(std::string(kSearchResultHeader));
    ctx.host().resultListChanged();

    PathMemberFiles files(fileList);
    ContentGrouper grouper(ctx, files, /*mp3Comparison=*/true);
    grouper.lookAhead(GroupsAhead(audio));
    ProgressMeter progress(ctx, n);
    std::vector<std::string> unreadable;
    PendingBlocks pending;
    auto write = [&](const std::vector<std::int32_t>& members, bool) {
        std::vector<RunContext::BlockMember> block;
        for (std::int32_t m : members)
            block.push_back({&fileList[static_cast<std::size_t>(m)], audio.stamps[static_cast<std::size_t>(m)], false});
        ctx.appendCheckedBlock(block);
    };
    for (std::int32_t i = n - 1; i >= 0; --i) {
        if (audio.unreadable[static_cast<std::size_t>(i)]) unreadable.push_back(fileList[static_cast<std::size_t>(i)]);
        // Blocks of higher pivots are final; writing them now keeps a cancelled run's list a prefix.
        pending.flushAbove(i, write);
        const std::int32_t g = audio.groupOf[static_cast<std::size_t>(i)];
        if (audio.groups.takesAt(g, i) && !CompareGroup(grouper, audio, fileList, g, pending, unreadable)) break;
        ctx.checkpoint();
        ctx.pollCancel(/*duringMp3=*/true);
        if (ctx.cancelled()) break;
        progress.advanceTo(n - i);
    }
    if (!ctx.cancelled()) pending.flushAbove(-1, write);
    ctx.replaceAccessDenied(std::move(unreadable));
    fileList.clear();
}

}  // namespace dopplix
