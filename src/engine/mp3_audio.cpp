// MP3 files compared by the audio data between their ID3v2 tag (with footer) and ID3v1 tag.
//
// As in the single-stage comparators, equal audio (same length, same bytes) is an equivalence,
// so classes are found by length groups and hashed, byte-confirmed content, and written in the
// order of the pivot walk from the end of the list: by highest member, descending.
#include "engine/mp3_audio.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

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

void Mp3AudioComparator(RunContext& ctx, std::vector<std::string>& fileList) {
    const auto n = static_cast<std::int32_t>(fileList.size());
    // Per file: audio start, and the audio length group (-1: unreadable, -2: tags claim more
    // than the file holds; neither matches anything, only the first is reported).
    std::vector<std::int64_t> starts(fileList.size(), 0);
    std::vector<std::int64_t> lengthOfGroup;
    std::vector<std::int32_t> groupOf(fileList.size(), -1);
    std::vector<char> unreadable(fileList.size(), 0);
    std::vector<std::uint64_t> stamps(fileList.size(), 0);
    KeyInterner lengths;
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint64_t& stamp = stamps[static_cast<std::size_t>(i)];
        FileSizeAndStamp(fileList[static_cast<std::size_t>(i)], stamp);
        Mp3Layout layout = ExamineMp3(fileList[static_cast<std::size_t>(i)]);
        if (!layout.readable) {
            unreadable[static_cast<std::size_t>(i)] = 1;
        } else if (layout.audioLength >= 0) {
            starts[static_cast<std::size_t>(i)] = layout.headerLength;
            std::int64_t length = layout.audioLength;
            groupOf[static_cast<std::size_t>(i)] =
                lengths.intern(std::string_view(reinterpret_cast<const char*>(&length), sizeof length));
            if (static_cast<std::size_t>(groupOf[static_cast<std::size_t>(i)]) == lengthOfGroup.size())
                lengthOfGroup.push_back(length);
        }
        ctx.processEvents();
    }

    ctx.results().clear();
    ctx.results().append(std::string(kSearchResultHeader));
    ctx.host().resultListChanged();

    KeyGroups groups;
    groups.build(groupOf, lengths.count());
    PathMemberFiles files(fileList);
    ContentGrouper grouper(ctx, files, /*mp3Comparison=*/true);
    // The length groups in the order the loop below takes them, so that the workers can read ahead.
    grouper.lookAhead([&, at = n - 1](ContentGrouper::Job& job) mutable {
        for (; at >= 0; --at) {
            std::int32_t g = groupOf[static_cast<std::size_t>(at)];
            if (g < 0 || groups.head[static_cast<std::size_t>(g)] != at || groups.count[static_cast<std::size_t>(g)] < 2 ||
                lengthOfGroup[static_cast<std::size_t>(g)] == 0)
                continue;
            job.members = groups.membersDescending(g);
            job.starts.clear();
            for (std::int32_t m : job.members) job.starts.push_back(starts[static_cast<std::size_t>(m)]);
            job.length = lengthOfGroup[static_cast<std::size_t>(g)];
            --at;
            return true;
        }
        return false;
    });
    ContentGrouper::Outcome outcome;
    ProgressMeter progress(ctx, n);
    std::vector<std::string> unreadableList;
    // Classes wait here until every class with a higher pivot is written.
    std::vector<std::vector<std::int32_t>> pending;
    auto lower = [](const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) { return a.front() < b.front(); };
    auto flushAbove = [&](std::int32_t index) {
        while (!pending.empty() && pending.front().front() > index) {
            std::pop_heap(pending.begin(), pending.end(), lower);
            std::vector<RunContext::BlockMember> block;
            for (std::int32_t m : pending.back())
                block.push_back({&fileList[static_cast<std::size_t>(m)], stamps[static_cast<std::size_t>(m)], false});
            ctx.appendCheckedBlock(block);
            pending.pop_back();
        }
    };

    for (std::int32_t i = n - 1; i >= 0; --i) {
        if (unreadable[static_cast<std::size_t>(i)]) unreadableList.push_back(fileList[static_cast<std::size_t>(i)]);
        // Blocks of higher pivots are final; writing them now keeps a cancelled run's list a prefix.
        flushAbove(i);
        std::int32_t g = groupOf[static_cast<std::size_t>(i)];
        if (g >= 0 && groups.head[static_cast<std::size_t>(g)] == i && groups.count[static_cast<std::size_t>(g)] >= 2) {
            std::vector<std::int32_t> members = groups.membersDescending(g);
            std::int64_t length = lengthOfGroup[static_cast<std::size_t>(g)];
            if (length == 0) {
                // Nothing between the tags: all such files are equal.
                pending.push_back(members);
                std::push_heap(pending.begin(), pending.end(), lower);
            } else {
                std::vector<std::int64_t> memberStarts;
                memberStarts.reserve(members.size());
                for (std::int32_t m : members) memberStarts.push_back(starts[static_cast<std::size_t>(m)]);
                if (!grouper.groupByBytes(members, memberStarts, length, outcome)) break;
                for (std::size_t k = 0; k < members.size(); ++k)
                    if (outcome.openFailed[k]) unreadableList.push_back(fileList[static_cast<std::size_t>(members[k])]);
                std::vector<std::vector<std::int32_t>> classes(static_cast<std::size_t>(outcome.classCount));
                for (std::size_t k = 0; k < members.size(); ++k)
                    if (outcome.classOf[k] >= 0) classes[static_cast<std::size_t>(outcome.classOf[k])].push_back(members[k]);
                for (auto& c : classes) {
                    pending.push_back(std::move(c));
                    std::push_heap(pending.begin(), pending.end(), lower);
                }
            }
        }
        ctx.processEvents();
        ctx.pollCancel(/*duringMp3=*/true);
        if (ctx.cancelled()) break;
        progress.advanceTo(n - i);
    }
    if (!ctx.cancelled()) flushAbove(-1);
    ctx.replaceAccessDenied(std::move(unreadableList));
    fileList.clear();
}

}  // namespace dopplix
