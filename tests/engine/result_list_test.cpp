// Recognising a result list's kind and blocks.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/result_list.h"
#include "engine/search_settings.h"

namespace dopplix {
namespace {

TEST(ResultList, RecognisesBlocksAfterBlankLines) {
    ResultList list;
    list.assign({std::string(kSearchResultHeader), "", "/a", "/b", "", "/c", "/d", "/e"});
    ASSERT_TRUE(list.isSearchResult());
    auto blocks = list.blocks();
    // Fatal on purpose: the lines below index blocks[0] and blocks[1].
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].first, 2u);
    EXPECT_EQ(blocks[0].last, 3u);
    EXPECT_EQ(blocks[1].first, 5u);
    EXPECT_EQ(blocks[1].size(), 3u);
}

// The first line alone tells the kinds apart here. The reverse header counts as a search result
// only when the caller passes true, while the single-file header is refused even then.
TEST(ResultList, ReverseHeaderOnlyWhereAsked) {
    ResultList list;
    list.assign({std::string(kReverseModeHeader), "", "/a"});
    EXPECT_FALSE(list.isSearchResult());
    EXPECT_TRUE(list.isSearchResult(true));
    list.assign({std::string(kSingleFileHeader), "", "/a"});
    EXPECT_TRUE(list.isSingleFileList());
    EXPECT_FALSE(list.isSearchResult(true));
}

TEST(ResultList, CompactKeepsMarksWithTheirLines) {
    ResultList list;
    list.assign({"h", "", "/a", "/b", "/c"});
    list.setMarked(4, true);
    list.compact({1, 1, 0, 1, 1});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.line(3), "/c");
    EXPECT_TRUE(list.marked(3));
    EXPECT_FALSE(list.marked(2));
}

// The list as a plain copy beside it: every line byte for byte through every accessor, and the
// marks in step.
void ExpectSame(const ResultList& list, const std::vector<std::string>& lines, const std::vector<char>& marks) {
    // A fatal failure leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well. Equal sizes are needed before the loop reads the list by the copy's indexes.
    ASSERT_EQ(list.size(), lines.size());
    EXPECT_EQ(list.lines(), lines);
    // Starts filled and is reused for every line, so a readLine that appended, or left the tail of
    // a longer line in place, would be noticed.
    std::string read = "left over";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view l = lines[i];
        SCOPED_TRACE("line " + std::to_string(i) + " of " + std::to_string(l.size()) + " bytes");
        EXPECT_TRUE(list.line(i) == l);
        list.readLine(i, read);
        EXPECT_TRUE(read == l);
        EXPECT_EQ(list.lineSize(i), l.size());
        EXPECT_EQ(list.lineEmpty(i), l.empty());
        EXPECT_TRUE(list.lineEquals(i, l));
        const std::size_t slash = l.rfind('/');
        // The folder part keeps its slash: "/a/b/c.txt" gives cut 5, folder "/a/b/" and name
        // "c.txt". Without a slash the folder is empty and the whole line is the name; "/a/b/" has
        // an empty name.
        const std::size_t cut = slash == std::string_view::npos ? 0 : slash + 1;
        EXPECT_TRUE(list.lineFolder(i) == l.substr(0, cut));
        EXPECT_TRUE(list.lineName(i) == l.substr(cut));
        // Prefixes that end inside the folder part, exactly at its end, one byte into the name and
        // at the end of the line, since a comparison made in two parts can go wrong at the seam.
        // The min keeps cut + 1 within a line that ends in a slash.
        for (std::size_t k : {std::size_t{0}, cut / 2, cut, std::min(cut + 1, l.size()), l.size()})
            EXPECT_TRUE(list.lineStartsWith(i, l.substr(0, k))) << k;
        // A blank line is exempt because half of it is the blank line itself.
        EXPECT_FALSE(list.lineEquals(i, l.substr(0, l.size() / 2)) && !l.empty());
        // A text that differs in one byte, in the folder part or in the name part.
        if (l.size() < 100000) {
            for (std::size_t at : {std::size_t{0}, cut, l.size() - 1}) {
                // Skips positions that do not exist: for a blank line size() - 1 wraps round to
                // the largest size_t, and for a line ending in a slash cut equals the size.
                if (at >= l.size()) continue;
                std::string other(l);
                // Flipping the lowest bit gives a different byte whatever the value was, bytes
                // outside ASCII included.
                other[at] = static_cast<char>(other[at] ^ 1);
                EXPECT_FALSE(list.lineEquals(i, other)) << at;
                // The prefix must reach through the changed byte; cut off at that position it
                // would still match.
                EXPECT_FALSE(list.lineStartsWith(i, std::string_view(other).substr(0, at + 1))) << at;
            }
            EXPECT_FALSE(list.lineEquals(i, std::string(l) + "x"));
            EXPECT_FALSE(list.lineStartsWith(i, std::string(l) + "/"));
        }
        EXPECT_EQ(list.marked(i), marks[i] != 0);
    }
}

struct RoundTripCase {
    const char* name;
    std::vector<std::string> lines;
};

// Inputs for the round trip, chosen for where a line is split into folder and name: no slash,
// nothing but slashes, doubled slashes, bytes that form no valid text, very long parts, and many
// lines with few folders.
std::vector<RoundTripCase> RoundTripCases() {
    std::vector<std::string> shared;
    // Yields 349 lines: 300 in the first folder, 43 in the second (every seventh) and 6 blanks
    // (every fiftieth), so folders alternate instead of coming in one run.
    for (int i = 0; i < 300; ++i) {
        shared.push_back("/home/user/Bilder/IMG_" + std::to_string(i) + ".jpg");
        if (i % 7 == 0) shared.push_back("/home/user/Musik/" + std::to_string(i) + ".mp3");
        if (i % 50 == 0) shared.emplace_back();
    }
    return {
        {"paths", {"/a/b/c.txt", "/a/b/d.txt", "/x.txt"}},
        {"no slash and blank", {"", "name", "", "", "Warten...", ""}},
        {"slash at the end and the root", {"/a/b/", "/", "//", "/a//b", "a/"}},
        {"bytes that are no UTF-8", {"/\xff\xfe/\x80.txt", "\xc3(\xa0\xa1", "/d\xe9j\xe0/vu", "\x01\x7f/\r\t "}},
        {"a line of 10,000 bytes", {"/" + std::string(9998, 'd') + "/", std::string(10000, '\xe9'),
                                    "/" + std::string(4000, 'f') + "/" + std::string(5998, 'n')}},
        {"many lines sharing a folder", shared},
    };
}

// Every change is made twice, to the list and to the plain vectors beside it, and ExpectSame
// compares the two after each step. The steps build on each other: the removal works on the marks
// set before it, and the later appends on the rebuilt storage.
TEST(ResultList, KeepsEveryLineByteForByteThroughEveryChange) {
    for (const RoundTripCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string>& lines = c.lines;
        ResultList list;
        std::vector<std::string> expected;
        std::vector<char> marks;

        list.append(kSearchResultHeader);
        expected.emplace_back(kSearchResultHeader);
        for (const auto& l : lines) {
            list.append(l);
            expected.push_back(l);
        }
        marks.assign(expected.size(), 0);
        ASSERT_NO_FATAL_FAILURE(ExpectSame(list, expected, marks));
        EXPECT_TRUE(list.isSearchResult());

        std::vector<std::string> block;
        for (const auto& l : lines)
            if (!l.empty()) block.push_back(l);
        list.appendBlock(block);
        // appendBlock puts the separating blank line in front by itself, so the copy needs one
        // here although block holds none.
        expected.emplace_back();
        expected.insert(expected.end(), block.begin(), block.end());
        marks.assign(expected.size(), 0);
        // Every third line is marked, whatever it holds; the header at 0 takes a mark too, as no
        // protection is set.
        for (std::size_t i = 0; i < expected.size(); i += 3) {
            marks[i] = 1;
            list.setMarked(i, true);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSame(list, expected, marks));

        // Removing every line but one in four leaves most of the arena dead, which is rebuilt.
        std::vector<char> keep(expected.size());
        std::vector<std::string> kept;
        std::vector<char> keptMarks;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            keep[i] = i % 4 == 1 || expected.size() < 4;
            if (!keep[i]) continue;
            kept.push_back(expected[i]);
            keptMarks.push_back(marks[i]);
        }
        const std::uint64_t rebuilds = list.rebuildCount();
        list.compact(keep);
        // One compaction may rebuild once only, and afterwards the arena may be at most twice the
        // size of what the remaining lines use.
        EXPECT_EQ(list.rebuildCount(), rebuilds + 1);
        EXPECT_LE(list.arenaBytes(), 2 * list.liveArenaBytes());
        ASSERT_NO_FATAL_FAILURE(ExpectSame(list, kept, keptMarks));

        // Appending after the rebuild finds the renumbered folders again.
        for (const auto& l : lines) {
            list.append(l);
            kept.push_back(l);
            keptMarks.push_back(0);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSame(list, kept, keptMarks));

        list.assign(lines);
        // assign replaces the marks along with the lines, so none are expected.
        ASSERT_NO_FATAL_FAILURE(ExpectSame(list, lines, std::vector<char>(lines.size(), 0)));
        list.clear();
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(list.arenaBytes(), 0u);
    }
}

// Past the longest length a line's packed entry holds, the length goes into the arena.
TEST(ResultList, KeepsANameOf16MiB) {
    // Five bytes of folder and 16,777,216 of name. The single 'x' breaks the uniform run, so a
    // copy shifted by some bytes does not compare equal.
    std::string big = "/big/" + std::string(std::size_t{1} << 24, 'n');
    big[100] = 'x';
    ResultList list;
    list.append("/big/a");
    list.append(big);
    list.append("/big/b");
    // Dropping the first line makes the long one move; the lines after it read correctly only if
    // its separately stored length is carried along.
    list.compact({0, 1, 1});
    list.append("/big/c");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.lineSize(0), big.size());
    EXPECT_TRUE(list.lineName(0) == std::string_view(big).substr(5));
    EXPECT_TRUE(list.lineEquals(0, big));
    EXPECT_EQ(list.line(1), "/big/b");
    EXPECT_EQ(list.line(2), "/big/c");
    EXPECT_LE(list.arenaBytes(), 2 * list.liveArenaBytes());
}

// A list that is filled and thinned out again and again (a refresh after every batch) holds no
// more than twice what its lines need.
TEST(ResultList, RepeatedRemovalsDoNotGrowTheArena) {
    ResultList list;
    std::vector<std::string> expected;
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 200; ++i) {
            const std::string l = "/round" + std::to_string(round) + "/file" + std::to_string(i);
            list.append(l);
            expected.push_back(l);
        }
        std::vector<char> keep(list.size(), 0);
        std::vector<std::string> kept;
        // Keeps indexes 0, 97 and 194, thus three lines in every round, whether the list held 200
        // lines or 203.
        for (std::size_t i = 0; i < list.size(); i += 97) {
            keep[i] = 1;
            kept.push_back(expected[i]);
        }
        list.compact(keep);
        expected = std::move(kept);
        ASSERT_EQ(list.lines(), expected);
        EXPECT_LE(list.arenaBytes(), 2 * list.liveArenaBytes());
    }
    // An absolute bound beside the ratio: if the live count itself grew wrongly from round to
    // round, the check against twice its value would still pass.
    EXPECT_LT(list.arenaBytes(), 2000u);
}

// The protection of lines below reference folders holds through every change of the list, the
// renumbering of its folder table included.
TEST(ResultList, NoLineBelowAReferenceFolderCanBeMarked) {
    ResultList list;
    // Set while the list is empty: the protection belongs to the list, not to its present lines,
    // and has to outlast assign, compact and clear.
    list.setProtection(ReferenceFolders({"/r"}));
    std::vector<std::string> lines;
    // 900 lines in 21 folders. "/rx/" only begins like the reference folder and must stay
    // markable.
    for (int i = 0; i < 300; ++i)
        for (const char* top : {"/r/", "/rx/", "/o/"}) lines.push_back(top + std::to_string(i % 7) + "/f" + std::to_string(i));
    list.assign(lines);
    auto markAll = [&] {
        // Tries every line; setMarked passes over a protected one without reporting it.
        for (std::size_t i = 0; i < list.size(); ++i) list.setMarked(i, true);
    };
    auto check = [&](const char* when) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const bool below = list.line(i).starts_with("/r/");
            EXPECT_EQ(list.marked(i), !below) << when << " " << list.line(i);
            EXPECT_EQ(list.lineProtected(i), below) << when << " " << list.line(i);
        }
    };
    markAll();
    check("assigned");
    std::vector<char> keep(list.size(), 0);
    // A step of 5 over groups of three keeps lines from all three top folders.
    for (std::size_t i = 0; i < keep.size(); i += 5) keep[i] = 1;  // enough gone to rebuild the storage
    list.compact(keep);
    markAll();
    check("compacted");
    list.clear();
    list.append("/r/new");
    list.append("/o/new");
    markAll();
    check("cleared");

    // Flagging a folder takes the marks off its lines; taking the flag off lets them be marked.
    list.setProtection(ReferenceFolders({"/o"}));
    EXPECT_FALSE(list.marked(1));
    // A new protection replaces the former one, so "/r/new" is free now.
    list.setMarked(0, true);
    EXPECT_TRUE(list.marked(0));
    list.setProtection(ReferenceFolders());
    list.setMarked(1, true);
    EXPECT_TRUE(list.marked(0) && list.marked(1));
}

// Facts stay beside their lines through appending, compaction (a storage rebuild among them),
// copies and handing lines over; text appended without facts has none, and clear and assign
// drop them all.
TEST(ResultList, KeepsEachLinesFactsThroughEveryChange) {
    // The figures depend on the file's number, so facts that end up beside another line are
    // noticed.
    auto factsOf = [](std::size_t n) {
        LineFacts facts;
        facts.device = 7, facts.inode = 1000 + n, facts.size = static_cast<std::int64_t>(n);
        facts.modifiedNs = 1'700'000'000'123'456'789 + static_cast<std::int64_t>(n), facts.changedNs = 5;
        facts.linkCount = 1;
        return facts;
    };
    ResultList list;
    list.append(kSearchResultHeader);
    EXPECT_FALSE(list.hasFacts());  // no room kept before the first line with facts
    std::vector<std::size_t> fileNumber{0};  // per line: its file's number, 0 for none
    for (std::size_t n = 1; n <= 600; ++n) {
        if (n % 3 == 1) list.append(""), fileNumber.push_back(0);
        list.append("/folder" + std::to_string(n % 5) + "/file" + std::to_string(n));
        fileNumber.push_back(n);
        // Every seventh file has none, as a member gone before its look.
        if (n % 7 != 0) list.setLineFacts(list.size() - 1, factsOf(n));
    }
    auto check = [&](const ResultList& l, const std::vector<std::size_t>& numbers, const char* when) {
        ASSERT_EQ(l.size(), numbers.size()) << when;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const std::size_t n = numbers[i];
            EXPECT_EQ(l.lineFacts(i), n == 0 || n % 7 == 0 ? LineFacts{} : factsOf(n)) << when << " line " << i;
        }
    };
    check(list, fileNumber, "appended");
    list.setMarked(4, true);

    std::vector<char> keep(list.size(), 0);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < keep.size(); ++i)
        if (i % 4 == 0) keep[i] = 1, kept.push_back(fileNumber[i]);
    list.compact(keep);  // three of four gone: the storage is rebuilt
    check(list, kept, "compacted");

    const ResultList copy = list;
    check(copy, kept, "copied");
    ResultList target;
    target.append(kSearchResultHeader);
    // The end of the range is exclusive; starting at 1 leaves out the header, which target already
    // has.
    target.appendFrom(list, 1, list.size());
    std::vector<std::size_t> handedOver = kept;
    handedOver[0] = 0;
    check(target, handedOver, "handed over");
    EXPECT_TRUE(target.marked(1) && !target.marked(2));  // line 4 is line 1 since the compaction
    // Source and destination share one storage that may grow during the copy, so nothing read from
    // it may be held across an append.
    target.appendFrom(target, 1, 3);  // from itself
    handedOver.push_back(kept[1]), handedOver.push_back(kept[2]);
    check(target, handedOver, "handed over from itself");

    list.append("/imported");
    EXPECT_FALSE(list.lineFacts(list.size() - 1).known());
    list.assign({std::string(kSearchResultHeader), "", "/a", "/b"});
    EXPECT_FALSE(list.hasFacts());
    target.clear();
    EXPECT_FALSE(target.hasFacts());
}

// Every one of the sixteen combinations of the four criteria.
TEST(SearchSettings, SelectsTheComparatorForEveryCombination) {
    using K = ComparatorKind;
    // Index bits are name 8, size 4, content 2, checksum 1. Content and checksum together select
    // nothing, and size counts only when neither is on: 13 is name, size and checksum, and gives
    // NameChecksum.
    const K expected[16] = {K::None,     K::Checksum,     K::Content,     K::None,  // N off, S off
                            K::Size,     K::Checksum,     K::Content,     K::None,  // N off, S on
                            K::Name,     K::NameChecksum, K::NameContent, K::None,  // N on, S off
                            K::NameSize, K::NameChecksum, K::NameContent, K::None};
    for (int i = 0; i < 16; ++i) {
        SearchSettings s;
        s.compareName = i & 8;
        s.compareSize = i & 4;
        s.compareBinary = i & 2;
        s.compareChecksum = i & 1;
        EXPECT_EQ(SelectComparator(s, false), expected[i]) << "combination " << i;
        // The second argument overrides the criteria, even combinations that otherwise give None.
        EXPECT_EQ(SelectComparator(s, true), K::Mp3Audio);
    }
}

// The code lists a digit per active criterion in ascending order: 1 name, 2 size, 3 content, 5
// checksum. Content alone is the default, hence "3", and resetCriteria returns to it.
TEST(SearchSettings, DefaultsAndCriteriaCode) {
    SearchSettings s;
    EXPECT_EQ(SelectComparator(s, false), ComparatorKind::Content);
    EXPECT_TRUE(s.recursive);
    EXPECT_EQ(CriteriaCode(s), "3");
    s.compareName = true;
    s.compareSize = true;
    s.compareBinary = false;
    EXPECT_EQ(CriteriaCode(s), "12");
    s.compareBinary = s.compareChecksum = true;
    EXPECT_EQ(CriteriaCode(s), "1235");
    s.resetCriteria();
    EXPECT_EQ(CriteriaCode(s), "3");
}

// Eligible only with "*.mp3" as the sole include pattern, compared case-sensitively, and with name
// and checksum off.
TEST(SearchSettings, Mp3Eligibility) {
    SearchSettings s;
    EXPECT_FALSE(IsMp3Eligible(s));
    s.includeSuffixes = {"*.mp3"};
    EXPECT_TRUE(IsMp3Eligible(s));
    s.compareSize = true;  // size is not looked at
    EXPECT_TRUE(IsMp3Eligible(s));
    s.includeSuffixes = {"*.mp3", "*.wav"};
    EXPECT_FALSE(IsMp3Eligible(s));
    s.includeSuffixes = {"*.MP3"};
    EXPECT_FALSE(IsMp3Eligible(s));
    s.includeSuffixes = {"*.mp3"};
    s.compareName = true;
    EXPECT_FALSE(IsMp3Eligible(s));
    // Name goes off again so that the checksum alone accounts for the refusal.
    s.compareName = false;
    s.compareChecksum = true;
    EXPECT_FALSE(IsMp3Eligible(s));
}

}  // namespace
}  // namespace dopplix
