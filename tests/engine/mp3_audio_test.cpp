// MP3 audio comparison: where the audio lies between the tags, and which files share a block.
#include "engine/mp3_audio.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/file_access.h"
#include "support/fake_host.h"
#include "support/hook_guards.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FakeHost;
using test_support::TempDir;

// The 10-byte ID3v2 header announcing `tagSize` bytes of tag.
std::string Id3v2Header(std::uint32_t tagSize) {
    std::string s = "ID3";
    s += '\x04';
    s += '\x00';
    s += '\x00';
    // The size is stored seven bits to a byte, highest group first, so the top bit of each byte
    // stays clear: 300 = 2 * 128 + 44 becomes 00 00 02 2C. Bits above the lowest 28 are lost.
    s += static_cast<char>((tagSize >> 21) & 0x7F);
    s += static_cast<char>((tagSize >> 14) & 0x7F);
    s += static_cast<char>((tagSize >> 7) & 0x7F);
    s += static_cast<char>(tagSize & 0x7F);
    return s;
}

// An ID3v2 tag of `tagSize` bytes of filler `fill`, with an ID3v2.4 footer if asked.
std::string Id3v2(std::uint32_t tagSize, char fill = 'T', bool footer = false) {
    std::string s = Id3v2Header(tagSize) + std::string(tagSize, fill);
    // The length 10 has to be given because the literal contains zero bytes; built from the
    // pointer alone, the string would end after its fourth byte.
    if (footer) s += std::string("3DI\x04\x00\x00\x00\x00\x00\x00", 10);
    return s;
}

std::string Id3v1(char fill = 'v') { return "TAG" + std::string(125, fill); }

// Byte i is (i * 31 + seed) % 256. Equal size and seed give equal audio, while two seeds less than
// 256 apart differ at every position.
std::string Audio(std::size_t size, int seed = 0) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed)) % 256);
    return s;
}

TEST(Mp3Audio, ExamineFindsTheAudioBetweenTheTags) {
    TempDir dir;
    const std::string audio = Audio(1000);
    struct Row {
        const char* title;
        std::string content;
        std::int64_t header, trailer;
    };
    // A tag of 300 bytes puts the audio at 10 + 300 = 310, and a footer moves it to 320. In the
    // row with size bytes 02 81 the last byte keeps its top bit: 2 * 128 + 129 = 385 = 0x181, plus
    // the 10 header bytes.
    const Row rows[] = {
        {"no tags", audio, 0, 0},
        {"ID3v2 tag", Id3v2(300) + audio, 310, 0},
        {"ID3v2 tag and ID3v1 tag", Id3v2(300) + audio + Id3v1(), 310, 128},
        {"tag size 0 counts from the first byte", Id3v2(0) + audio, 0, 0},
        {"ID3v2.4 footer", Id3v2(300, 'T', true) + audio, 320, 0},
        {"a file of 10 bytes has no header", Id3v2(0), 0, 0},
        {"size bytes taken whole", std::string("ID3\x04\x00\x00\x00\x00\x02\x81", 10) + audio, 0x181 + 10, 0},
        {"ID3v1 only", audio + Id3v1(), 0, 128},
        {"short file cannot hold an ID3v1 tag", "TAG", 0, 0},
        {"tags claim more than the file holds", Id3v2Header(5000) + audio, 5010, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        Mp3Layout l = ExamineMp3(dir.write("f.mp3", r.content));
        EXPECT_TRUE(l.readable);
        EXPECT_EQ(l.headerLength, r.header);
        EXPECT_EQ(l.trailerLength, r.trailer);
        // The length is not clamped at zero: a header claiming 5000 bytes in front of 1000 bytes
        // of audio must give 1010 - 5010 = -4000.
        EXPECT_EQ(l.audioLength, static_cast<std::int64_t>(r.content.size()) - r.header - r.trailer);
    }
    EXPECT_FALSE(ExamineMp3(dir.at("missing.mp3")).readable);
    EXPECT_FALSE(ExamineMp3(dir.mkdir("folder.mp3")).readable);
}

struct Result {
    std::string blocks;  // " / " between blocks, "," between lines
    std::string denied;
    std::int64_t count;
    std::string firstLine;
};

// Runs the comparison on a list that already has a stale line and a stale access-denied entry.
// Both must be gone afterwards, since the rows expect the heading as first line and only their own
// unreadable files in `denied`. Paths are returned relative to the temporary folder, because its
// name is not known to the rows.
Result Compare(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files,
               const std::set<std::string>& unreadable = {}) {
    std::vector<std::string> list;
    for (const auto& [name, content] : files) list.push_back(dir.write(name, content));
    std::set<std::string> failing;
    for (const auto& u : unreadable) failing.insert(dir.at(u));
    FakeHost host;
    SearchSettings settings;
    ResultList results;
    results.append("old line");
    RunFlags flags;
    RunContext ctx(host, settings, results, flags);
    ctx.addAccessDenied("/earlier/entry");
    {
        // The guard has its own scope, so the simulated failures are in force for the comparison
        // only and end before the results are read.
        const test_support::OpenFailureGuard guard(failing);
        Mp3AudioComparator(ctx, list);
    }

    Result r{"", "", ctx.duplicateCount, results.empty() ? "" : results.line(0)};
    const std::string prefix = dir.path() + "/";
    for (std::size_t i = 1; i < results.size(); ++i) {
        const std::string& line = results.line(i);
        // An empty line precedes each block, so the first one adds no separator and later ones add
        // " / ".
        if (line.empty()) {
            if (!r.blocks.empty()) r.blocks += " / ";
            continue;
        }
        // A path directly after an empty line opens its block and gets no comma: heading, "", c, b
        // becomes "c,b".
        if (!results.lineEmpty(i - 1)) r.blocks += ",";
        r.blocks += line.substr(prefix.size());
    }
    for (const auto& d : ctx.accessDenied()) r.denied += (r.denied.empty() ? "" : ",") + d.substr(prefix.size());
    return r;
}

TEST(Mp3Audio, BlocksOfEqualAudio) {
    const std::string audio = Audio(5000);
    std::string changed = audio;
    changed[4000] ^= 1;
    const std::string big = Audio(2'500'000, 7);
    std::string bigChanged = big;
    // The two large files agree for their first 2,400,000 bytes, so a comparison that stops early
    // would wrongly put them in one block.
    bigChanged[2'400'000] ^= 1;
    struct Row {
        const char* title;
        std::vector<std::pair<std::string, std::string>> files;
        std::string blocks;
        std::set<std::string> unreadable = {};
        std::string denied = "";
    };
    // The last listed file is the first pivot, hence "e.mp3,a.mp3" before "d.mp3,b.mp3". There
    // c.mp3 stays alone: its "TAG" block stands at the front, so it counts as 128 more bytes of
    // audio. Files with zero bytes of audio equal each other, but those with a negative length
    // match nothing, even when they are identical.
    const Row rows[] = {
        {"different tags, same audio",
         {{"a.mp3", Id3v2(200, 'a') + audio}, {"b.mp3", Id3v2(900, 'b') + audio + Id3v1()}, {"c.mp3", audio}},
         "c.mp3,b.mp3,a.mp3"},
        {"one differing audio byte", {{"a.mp3", Id3v2(200) + audio}, {"b.mp3", Id3v2(200) + changed}}, ""},
        {"tag size 0 is audio from the first byte",
         {{"a.mp3", Id3v2(0) + audio}, {"b.mp3", Id3v2(0) + audio}, {"c.mp3", audio.substr(0, 4990)}},
         "b.mp3,a.mp3"},
        {"footer moves the audio by 10 bytes",
         {{"a.mp3", Id3v2(100, 'x', true) + audio}, {"b.mp3", Id3v2(100, 'x') + audio}, {"c.mp3", audio}},
         "c.mp3,b.mp3,a.mp3"},
        {"blocks by pivot, matches descending",
         {{"a.mp3", audio}, {"b.mp3", changed}, {"c.mp3", Id3v1() + audio}, {"d.mp3", Id3v2(10) + changed},
          {"e.mp3", audio + Id3v1('e')}},
         "e.mp3,a.mp3 / d.mp3,b.mp3"},
        {"large audio differing late",
         {{"a.mp3", Id3v2(50) + big}, {"b.mp3", bigChanged}, {"c.mp3", big + Id3v1()}}, "c.mp3,a.mp3"},
        {"no audio between the tags: all equal",
         {{"a.mp3", Id3v2(40, 'a') + Id3v1('a')}, {"b.mp3", Id3v2(70, 'b')}, {"c.mp3", ""}}, "c.mp3,b.mp3,a.mp3"},
        {"tags claiming too much match nothing and are not reported",
         {{"a.mp3", Id3v2Header(9000) + audio}, {"b.mp3", Id3v2Header(9000) + audio}}, ""},
        {"unreadable files listed last found first, in no block",
         {{"a.mp3", audio}, {"b.mp3", audio}, {"c.mp3", audio}, {"d.mp3", audio}}, "c.mp3,a.mp3", {"b.mp3", "d.mp3"},
         "d.mp3,b.mp3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        TempDir dir;
        Result r = Compare(dir, row.files, row.unreadable);
        EXPECT_EQ(r.firstLine, "Folgende Dateien sind identisch:");
        EXPECT_EQ(r.blocks, row.blocks);
        EXPECT_EQ(r.denied, row.denied);
        // Counts the separators of the expected text; one more is the number of files.
        // "e.mp3,a.mp3 / d.mp3,b.mp3" has two commas and one slash, so the count must be 4.
        std::int64_t lines = 0;
        for (std::size_t i = 0; i < row.blocks.size(); ++i)
            lines += row.blocks[i] == ',' || row.blocks.compare(i, 3, " / ") == 0;
        EXPECT_EQ(r.count, row.blocks.empty() ? 0 : lines + 1);
    }
}

TEST(Mp3Audio, CancelKeepsWholeBlocks) {
    TempDir dir;
    std::vector<std::string> list;
    for (int i = 0; i < 30; ++i) list.push_back(dir.write("f" + std::to_string(i) + ".mp3", Audio(3000, i % 4)));
    // Moves the cancel through the run, one checkpoint in two. A run with fewer than `at`
    // checkpoints is never cancelled and must pass the same checks.
    for (int at = 1; at < 60; at += 2) {
        FakeHost host;
        host.defaultAnswer = true;
        SearchSettings settings;
        ResultList results;
        RunFlags flags;
        int calls = 0;
        host.onCheckpoint = [&] {
            if (++calls == at) flags.cancelRequested = true;
        };
        RunContext ctx(host, settings, results, flags);
        // The comparator works on a copy, so the order in `list` that the pivot check relies on
        // cannot change.
        std::vector<std::string> files = list;
        Mp3AudioComparator(ctx, files);
        for (const RunQuestion& q : host.questions) EXPECT_TRUE(q.kind == RunQuestion::Kind::CancelRun && q.duringMp3);
        auto blocks = results.blocks();
        // The contents repeat with i % 4, so there are at most four blocks. A block of one file
        // would mean a pivot was written without its match.
        EXPECT_LE(blocks.size(), 4u);
        for (const auto& b : blocks) EXPECT_GE(b.size(), 2u);
        // Blocks come in pivot order: f29, f28, f27, f26 lead them.
        for (std::size_t k = 0; k < blocks.size(); ++k)
            EXPECT_EQ(results.line(blocks[k].first), list[29 - k]);
    }
}

}  // namespace
}  // namespace dopplix
