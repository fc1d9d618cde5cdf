// The fast comparators: exact blocks, order, counts and access-denied lists on small fixtures.
#include "engine/comparators.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "engine/file_access.h"
#include "support/fake_host.h"
#include "support/hook_guards.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FakeHost;
using test_support::TempDir;

// The order of the specs matters as much as their text: files are created and passed on in that
// order, and the expected strings rely on it as the found order.
struct FileSpec {
    std::string name;
    std::string content;  // "<dir>" makes a folder
};

// One run rendered as plain text, so that a table row can state blocks, member order and denied
// files in one short string each, free of the temporary folder's path.
struct Outcome {
    std::string blocks;  // blocks joined by " / ", lines of a block by ","
    std::string denied;  // access-denied entries joined by ","
    std::int64_t count = 0;
    std::vector<std::string> boxes;
};

// The rfind at position 0 matches a prefix only. A path outside the temporary folder comes back
// whole, so it shows up in a failed comparison instead of being cut wrongly.
std::string Relative(const TempDir& dir, const std::string& path) {
    std::string prefix = dir.path() + "/";
    return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

// Flattens the result list, in which a blank line opens a block and the lines after it are its
// members, and checks that layout on the way. The lines "", b, a, "", d, c become "b,a / d,c".
std::string RenderBlocks(const TempDir& dir, const ResultList& results) {
    std::string out;
    bool startOfBlock = false;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const std::string& line = results.line(i);
        if (line.empty()) {
            // Catches two blank lines in a row as well as a blank line at the very end, either of
            // which would be a block without members.
            EXPECT_TRUE(i + 1 < results.size() && !results.lineEmpty(i + 1)) << "empty block";
            if (!out.empty()) out += " / ";
            startOfBlock = true;
            continue;
        }
        EXPECT_TRUE(i > 0) << "a block must start with a blank line";
        if (!startOfBlock) out += ",";
        out += Relative(dir, line);
        startOfBlock = false;
    }
    return out;
}

// Keeps the order of the paths, so a comparison of the joined text also checks the order in which
// unreadable files were reported.
std::string Join(const TempDir& dir, const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& p : paths) out += (out.empty() ? "" : ",") + Relative(dir, p);
    return out;
}

// Files on disk plus the two path lists a run needs. The folder lives as long as the fixture, and
// each run builds its own results and flags, so several comparators can run over the same files
// one after the other.
struct Fixture {
    TempDir dir;
    std::vector<std::string> files;
    std::vector<std::string> incoming;

    std::string make(const FileSpec& f) {
        return f.content == "<dir>" ? dir.mkdir(f.name) : dir.write(f.name, f.content);
    }
    Fixture(const std::vector<FileSpec>& searched, const std::vector<FileSpec>& newFiles = {}) {
        for (const auto& f : searched) files.push_back(make(f));
        for (const auto& f : newFiles) incoming.push_back(make(f));
    }

    // Runs one comparator and renders what it left behind. The names in `unreadable` are relative
    // to the fixture's folder and may belong to searched or new files. A caller passes its own
    // host to watch the calls or to make one throw; otherwise a local host takes them.
    Outcome run(ComparatorKind kind, SearchSettings settings = {}, const std::set<std::string>& unreadable = {},
                FakeHost* hostIn = nullptr) {
        FakeHost ownHost;
        FakeHost& host = hostIn ? *hostIn : ownHost;
        ResultList results;
        RunFlags flags;
        RunContext ctx(host, settings, results, flags);
        // A fixture with at least one new file switches the mode on. The new files travel in the
        // context alone; the list given to the comparator holds just the searched ones.
        ctx.newFilesMode = !incoming.empty();
        ctx.incomingFiles = incoming;
        std::set<std::string> failing;
        for (const auto& u : unreadable) failing.insert(dir.at(u));
        // Has to be a named object that outlives the RunComparator call: as a temporary it would
        // be gone before the first file is opened.
        const test_support::OpenFailureGuard guard(failing);
        // A copy, so that `files` keeps the found order for a further run whatever happens to this
        // list.
        std::vector<std::string> list = files;
        RunComparator(kind, ctx, list);
        return {RenderBlocks(dir, results), Join(dir, ctx.accessDenied()), ctx.duplicateCount, host.boxTexts()};
    }
};

// Counts the members in a rendered string: one, plus one for each comma and each " / ".
// "c/x,b/x,a/x / b/y,a/y" gives 1 + 3 + 1 = 5. A slash inside a path has no spaces around it and
// is not counted; a file name with a comma would be counted wrongly.
std::int64_t CountLines(const std::string& blocks) {
    if (blocks.empty()) return 0;
    std::int64_t n = 1;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i] == ',') ++n;
        if (blocks.compare(i, 3, " / ") == 0) ++n;
    }
    return n;
}

// One row of the table below. Rows are filled by position, so a row that needs new files or
// unreadable files must spell out both flags before them. `expected` and `denied` use the
// rendering of Outcome, order included.
struct Case {
    const char* title;
    ComparatorKind kind;
    std::vector<FileSpec> files;
    std::string expected;
    bool similarNames = false;
    bool ignoreType = false;
    std::vector<FileSpec> newFiles = {};
    std::set<std::string> unreadable = {};
    std::string denied = "";
};

// Appending one character gives files of 5001 bytes that agree in size and in their first 5000
// bytes, so only reading to the end tells them apart.
const std::string kBig(5000, 'x');

// Without new files, comparators that use the name or the size as key list members last found
// first, and Content and Checksum in found order. For Size, a to e have 2, 3, 2, 3 and 1 bytes: d
// is found after c, so "d,b" precedes "c,a", and e stays alone. With new files, Content and
// Checksum put the new ones first in ascending order and then the searched ones descending.
std::vector<Case> Cases() {
    using K = ComparatorKind;
    // In the row on classes inside a size, the two-byte files end with i and the three-byte files
    // with h. The two-byte blocks come first although i itself has no partner; inside that size,
    // a's class precedes c's. An unreadable file is reported only if it had to be opened: in
    // Content's row, e is alone with its 5 bytes, so just b and c are listed as denied.
    return {
        {"name: equal keys come out last found first", K::Name,
         {{"a/Foto.jpg", "1"}, {"b/FOTO.JPG", "22"}, {"other.jpg", ""}, {"c/foto.jpg", ""}},
         "c/foto.jpg,b/FOTO.JPG,a/Foto.jpg"},
        {"name: blocks by their last member, descending", K::Name,
         {{"a/x", ""}, {"a/y", ""}, {"b/x", ""}, {"b/y", ""}, {"c/x", ""}},
         "c/x,b/x,a/x / b/y,a/y"},
        {"name: ASCII only is folded", K::Name,
         {{"a/\xc3\xa4.txt", ""}, {"b/\xc3\x84.txt", ""}, {"c/\xc3\xa4.TXT", ""}}, "c/\xc3\xa4.TXT,a/\xc3\xa4.txt"},
        {"name: ignore type", K::Name, {{"a/foto.jpg", ""}, {"b/FOTO.png", ""}, {"c/foto", ""}},
         "c/foto,b/FOTO.png,a/foto.jpg", false, true},
        {"name: type counts without the option", K::Name, {{"a/foto.jpg", ""}, {"b/FOTO.png", ""}}, ""},
        {"name: similar names drop spaces", K::Name, {{"a/Mein Bild.jpg", ""}, {"b/MeinBild.jpg", ""}},
         "b/MeinBild.jpg,a/Mein Bild.jpg", true},
        {"name: spaces count without the option", K::Name, {{"a/Mein Bild.jpg", ""}, {"b/MeinBild.jpg", ""}}, ""},
        {"name: dot files share the empty key", K::Name,
         {{".bashrc", ""}, {"a/.profile", ""}, {"a/x.y.z", ""}, {"b/x.y.q", ""}},
         "b/x.y.q,a/x.y.z / a/.profile,.bashrc", false, true},
        {"name: empty files by name", K::Name, {{"a/d", ""}, {"b/d", ""}}, "b/d,a/d"},


        {"size: equal sizes whatever the content", K::Size,
         {{"a", "12"}, {"b", "xyz"}, {"c", "34"}, {"d", "abc"}, {"e", "5"}}, "d,b / c,a"},
        {"size: empty files never", K::Size, {{"a", ""}, {"b", ""}, {"c", "1"}}, ""},
        {"name and size", K::NameSize,
         {{"a/f", "12"}, {"b/f", "123"}, {"c/f", "34"}, {"d/g", "56"}, {"e/F", ""}, {"f/f", ""}}, "c/f,a/f"},

        {"content: four identical files in found order", K::Content,
         {{"a", "same"}, {"b", "same"}, {"c", "same"}, {"d", "same"}}, "a,b,c,d"},
        {"content: equal size, other bytes", K::Content, {{"a", "1234"}, {"b", "1235"}, {"c", "1234"}}, "a,c"},
        {"content: classes ascending inside a size, sizes by last member", K::Content,
         {{"a", "xx"}, {"b", "123"}, {"c", "yy"}, {"d", "xx"}, {"e", "456"}, {"f", "yy"}, {"g", "123"},
          {"h", "456"}, {"i", "zz"}},
         "a,d / c,f / b,g / e,h"},
        {"content: empty files dropped", K::Content, {{"a", ""}, {"b", ""}}, ""},
        {"content: differing in the last byte of a large file", K::Content,
         {{"a", kBig + "1"}, {"b", kBig + "2"}, {"c", kBig + "1"}}, "a,c"},
        {"content: unreadable listed ascending, in no block", K::Content,
         {{"a", "same"}, {"b", "same"}, {"c", "same"}, {"d", "same"}, {"e", "uniq1"}}, "a,d", false, false, {},
         {"c", "b", "e"}, "b,c"},
        {"checksum: like content", K::Checksum,
         {{"a", "same"}, {"b", "diff"}, {"c", "same"}, {"d", "same"}, {"e", ""}, {"f", ""}}, "a,c,d"},
        {"checksum: unreadable listed once, in no block", K::Checksum,
         {{"a", "same"}, {"b", "same"}, {"c", "same"}}, "a,c", false, false, {}, {"b"}, "b"},

        {"name and checksum: empty files of one name group", K::NameChecksum,
         {{"a/f", ""}, {"b/f", ""}, {"c/g", ""}}, "b/f,a/f"},
        {"name and checksum: same name, other content", K::NameChecksum,
         {{"a/f", "12"}, {"b/f", "13"}, {"c/f", "12"}, {"d/F", "13"}, {"e/f", "1"}}, "d/F,b/f / c/f,a/f"},
        {"name and checksum: unreadable listed descending per name group", K::NameChecksum,
         {{"a/f", "x"}, {"b/f", "x"}, {"a/g", "y"}, {"c/f", "x"}, {"b/g", "y"}, {"d/f", "x"}, {"c/g", "zz"}},
         "c/f,a/f", false, false, {}, {"a/g", "b/f", "b/g", "d/f", "c/g"}, "d/f,b/f,b/g,a/g"},
        {"name and content: empty files never", K::NameContent, {{"a/f", ""}, {"b/f", ""}}, ""},
        {"name and content: blocks by pivot across name groups", K::NameContent,
         {{"a/f", "12"}, {"a/g", "ab"}, {"b/f", "13"}, {"c/f", "12"}, {"b/g", "ab"}, {"d/f", "13"}},
         "d/f,b/f / b/g,a/g / c/f,a/f"},
        {"name and content: unreadable empty file is still listed", K::NameContent,
         {{"a/f", ""}, {"b/f", ""}, {"c/f", "1"}}, "", false, false, {}, {"a/f"}, "a/f"},
        {"name and content: a file alone in its name and size is never opened", K::NameContent,
         {{"a/f", "1"}, {"b/f", "22"}}, "", false, false, {}, {"a/f", "b/f"}, ""},

        {"new files: searched duplicates alone give nothing", K::Content,
         {{"s/a", "same"}, {"s/b", "same"}}, "", false, false, {{"n/x", "other"}}},
        {"new files: a new file starts the block, searched descending", K::Content,
         {{"s/a", "same"}, {"s/b", "same"}, {"s/c", "diff"}}, "n/x,s/b,s/a", false, false,
         {{"n/y", "diff!"}, {"n/x", "same"}}},
        {"new files: new ascending, then searched descending", K::Checksum,
         {{"s/a", "same"}, {"s/b", "same"}, {"s/c", "more"}, {"s/d", "more"}},
         "n/1,n/3,s/b,s/a / n/2,s/d,s/c", false, false,
         {{"n/1", "same"}, {"n/2", "more"}, {"n/3", "same"}, {"n/4", "else"}}},
        {"new files: access order new ascending then searched descending", K::Content,
         {{"s/a", "same"}, {"s/b", "same"}, {"s/c", "same"}}, "n/1,s/c", false, false,
         {{"n/1", "same"}, {"n/2", "same"}}, {"s/a", "s/b", "n/2"}, "n/2,s/b,s/a"},
        {"new files: single stage, class with a new file, all descending", K::Name,
         {{"s/f", ""}, {"s/g", ""}, {"t/g", ""}, {"t/f", ""}}, "n/f,t/f,s/f", false, false,
         {{"n/f", ""}, {"n/h", ""}}},
        {"new files: the marker never matches", K::Name, {{"s/IncomingIndex", ""}}, "", false, false,
         {{"n/x", ""}}},
        {"new files: name and content skips classes of searched files", K::NameContent,
         {{"s/f", "1"}, {"t/f", "1"}, {"u/f", "2"}}, "n/f,u/f", false, false, {{"n/f", "2"}}},
        {"new files: a new folder is no member", K::Name, {{"s/d", ""}}, "", false, false, {{"n/d", "<dir>"}}},
        {"new files: nor an unreadable file", K::NameContent, {{"s/d", ""}, {"t/d", ""}}, "", false, false,
         {{"n/d", "<dir>"}}},
        {"new files: all new files empty", K::Size, {{"s/a", "1"}, {"s/b", "1"}}, "", false, false, {{"n/a", ""}}},
    };
}

TEST(Comparators, EachCriterionFindsItsBlocksAndNamesUnreadableFiles) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.title);
        Fixture f(c.files, c.newFiles);
        SearchSettings s;
        s.similarNames = c.similarNames;
        s.ignoreType = c.ignoreType;
        Outcome o = f.run(c.kind, s, c.unreadable);
        EXPECT_EQ(o.blocks, c.expected);
        EXPECT_EQ(o.denied, c.denied);
        // The comparator keeps its own count, which has to agree with the member lines; blank
        // lines do not count.
        EXPECT_EQ(o.count, CountLines(c.expected));
        // Unreadable files are reported through the denied list alone, without a message box.
        EXPECT_TRUE(o.boxes.empty());
    }
}

// The first flag drops spaces, the second the type. The type starts at the last dot of the file
// name, so ".hidden" leaves an empty key, while the dot in the folder "/x.d" must not cut "noext".
// A colon is an ordinary character.
TEST(Comparators, NameKeys) {
    EXPECT_EQ(NameKey("/x/My Song.Mp3", false, false), "MY SONG.MP3");
    EXPECT_EQ(NameKey("/x/My Song.Mp3", true, false), "MYSONG.MP3");
    EXPECT_EQ(NameKey("/x/My Song.Mp3", true, true), "MYSONG");
    EXPECT_EQ(NameKey("/x/.hidden", false, true), "");
    EXPECT_EQ(NameKey("/x/a:b.c", false, true), "A:B");
    EXPECT_EQ(NameKey("/x.d/noext", false, true), "NOEXT");
}

// Files that agree in their first block and their size and part only later, in every pattern a
// chunk-wise refinement can meet: the class of the first member shrinks, the leavers pair up.
TEST(Comparators, ClassesSplitDeepInsideLargeFiles) {
    const std::size_t mib = 1 << 20;
    // The extra 17 bytes make the length no multiple of a large power of two, so a short rest
    // remains to be read after the last full mebibyte.
    std::string base(3 * mib + 17, '\0');
    // The pattern repeats every 251 bytes, which divides no power of two, so data taken from a
    // wrong chunk would not look like the right one.
    for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>(i * 7 % 251);
    // The new byte must differ from the one in `base`, or the variant would be one more copy of
    // it. At mib + 5 the base holds 74, and 'q' is 113.
    auto variant = [&](std::size_t at, char c) {
        std::string s = base;
        s[at] = c;
        return s;
    };
    // All eight have the same size. b, d and f leave a's class just after the first mebibyte, g
    // leaves alone after the second, and e and h stay with a and c up to the very last byte, at
    // index 3 * mib + 16.
    Fixture f({{"a", base},
               {"b", variant(mib + 5, 'q')},
               {"c", base},
               {"d", variant(mib + 5, 'q')},
               {"e", variant(3 * mib + 16, 'r')},
               {"f", variant(mib + 5, 'q')},
               {"g", variant(2 * mib + 1, 's')},
               {"h", variant(3 * mib + 16, 'r')}});
    // Blocks follow their first members a, b and e; g has no partner and is in none. Content and
    // Checksum must agree.
    EXPECT_EQ(f.run(ComparatorKind::Content).blocks, "a,c / b,d,f / e,h");
    EXPECT_EQ(f.run(ComparatorKind::Checksum).blocks, "a,c / b,d,f / e,h");
}

TEST(Comparators, UnreadableFileIsListedOnceWhateverTheComparator) {
    for (auto kind : {ComparatorKind::Checksum, ComparatorKind::Content, ComparatorKind::NameChecksum,
                      ComparatorKind::NameContent}) {
        SCOPED_TRACE(ComparatorErrorCode(kind));
        // Three copies of one name, so that a readable pair is left whichever of the four criteria
        // is used.
        Fixture f({{"a/f", "same"}, {"b/f", "same"}, {"c/f", "same"}});
        Outcome o = f.run(kind, {}, {"b/f"});
        EXPECT_EQ(o.denied, "b/f");
        // The member order differs between these comparators, so only the absence of the file and
        // the count are checked, not the whole string.
        EXPECT_EQ(o.blocks.find("b/f"), std::string::npos);
        EXPECT_EQ(o.count, 2);
    }
}

// Many groups; "Abbrechen" pressed at each poll of a run in turn must leave a prefix of the full
// run's blocks, never a partial one. The key comparators poll once every few hundred files, so
// they get a fixture large enough to be cancelled at all: pairs of copies one after the other,
// whose blocks are written all along the walk.
TEST(Comparators, CancelLeavesAPrefixOfWholeBlocks) {
    std::vector<FileSpec> few, many;
    for (int i = 0; i < 40; ++i) {
        std::string content(static_cast<std::size_t>(1 + i % 7), static_cast<char>('a' + i % 5));
        few.push_back({"d" + std::to_string(i % 3) + "/f" + std::to_string(i % 11), content});
    }
    // Makes 350 pairs, d0/fN and d1/fN, with N + 1 bytes each. Name, size and both together thus
    // find the same pairs, and no file is empty, as Size would leave it out.
    for (int i = 0; i < 700; ++i)
        many.push_back({"d" + std::to_string(i % 2) + "/f" + std::to_string(i / 2),
                        std::string(static_cast<std::size_t>(1 + i / 2), 'a')});
    for (auto kind : {ComparatorKind::Name, ComparatorKind::Size, ComparatorKind::NameSize, ComparatorKind::Content,
                      ComparatorKind::Checksum, ComparatorKind::NameChecksum, ComparatorKind::NameContent}) {
        SCOPED_TRACE(ComparatorErrorCode(kind));
        const bool keyOnly =
            kind == ComparatorKind::Name || kind == ComparatorKind::Size || kind == ComparatorKind::NameSize;
        Fixture f(keyOnly ? many : few);
        // A first run without a cancel yields the complete text and the number of checkpoints,
        // which bounds the loop below.
        int polls = 0;
        FakeHost counting;
        counting.onCheckpoint = [&] { ++polls; };
        const std::string full = f.run(kind, {}, {}, &counting).blocks;
        ASSERT_FALSE(full.empty());
        ASSERT_GT(polls, 1);
        int cancelledRuns = 0, partialPrefixes = 0;
        for (int at = 1; at <= polls; ++at) {
            FakeHost host;
            host.defaultAnswer = true;
            int calls = 0;
            SearchSettings settings;
            ResultList results;
            RunFlags runFlags;
            // Raises the request at exactly one checkpoint, a later one in each round. The hook
            // needs the run's flags, which Fixture::run keeps to itself, so the context is built
            // here by hand.
            host.onCheckpoint = [&] {
                if (++calls == at) runFlags.cancelRequested = true;
            };
            RunContext ctx(host, settings, results, runFlags);
            std::vector<std::string> list = f.files;
            RunComparator(kind, ctx, list);
            std::string got = RenderBlocks(f.dir, results);
            // Also holds for an empty `got`, when the cancel came before the first block.
            EXPECT_EQ(full.compare(0, got.size(), got), 0) << got;
            if (!got.empty() && got.size() < full.size()) {
                // A prefix of the text could still end inside a block. With a full text of "b,a /
                // d,c", "b,a" is followed by " / " and passes, while "b" is followed by a comma
                // and fails.
                EXPECT_EQ(full.compare(got.size(), 3, " / "), 0) << got;
                ++partialPrefixes;
            }
            // A request may come too late to stop anything, so rounds count as cancelled by this
            // flag, not by the request.
            if (runFlags.cancelled) {
                ++cancelledRuns;
                std::int64_t lines = 0;
                for (const auto& l : results.lines()) lines += l.empty() ? 0 : 1;
                EXPECT_EQ(ctx.duplicateCount, lines);
            }
        }
        // The cancel really happened, and at least once in the middle of the blocks.
        EXPECT_GT(cancelledRuns, 0);
        // A comparator that ignored the request would deliver the full text each time and pass the
        // prefix checks; the two counters rule that out.
        EXPECT_GT(partialPrefixes, 0);
    }
}

// A host that fails while a block is handed over, as a failing list operation would.
class FailingHost : public FakeHost {
public:
    // The exception starts inside the running comparator. It must end there as an error box, since
    // one that escaped RunComparator would fail the test.
    void resultListChanged() override { throw std::runtime_error("list failure"); }
};

TEST(Comparators, FailureShowsTheComparatorsCode) {
    // Same name, size and content, so each of the seven comparators has a block to hand over and
    // meets the exception. The vector type is spelled out because a bare list of two specs could
    // also be read as the constructor's two arguments.
    Fixture f(std::vector<FileSpec>{{"a/f", "same"}, {"b/f", "same"}});
    const std::pair<ComparatorKind, const char*> kinds[] = {
        {ComparatorKind::Checksum, "Fehler beim Vergleich (Code1)"},
        {ComparatorKind::NameChecksum, "Fehler beim Vergleich (Code2)"},
        {ComparatorKind::NameSize, "Fehler beim Vergleich (Code3)"},
        {ComparatorKind::Size, "Fehler beim Vergleich (Code4)"},
        {ComparatorKind::Name, "Fehler beim Vergleich (Code5)"},
        {ComparatorKind::Content, "Fehler beim Vergleich (Code6)"},
        {ComparatorKind::NameContent, "Fehler beim Vergleich (Code7)"}};
    for (const auto& [kind, text] : kinds) {
        FailingHost host;
        Outcome o = f.run(kind, {}, {}, &host);
        // Stops the test here on any other number, as the next lines index the first box.
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(host.boxes[0].text, text);
        EXPECT_EQ(host.statuses.front(), "Bitte Warten");
        // The waiting text must be cleared after a failure too.
        EXPECT_EQ(host.statuses.back(), "");
    }
}

TEST(Comparators, StatusAndProgress) {
    std::vector<FileSpec> files;
    // Thirty files of one byte in four contents: all share one size, so none can be ruled out
    // without being read.
    for (int i = 0; i < 30; ++i) files.push_back({"f" + std::to_string(i), std::to_string(i % 4)});
    Fixture f(files);
    FakeHost host;
    f.run(ComparatorKind::Content, {}, {}, &host);
    EXPECT_EQ(host.statuses.front(), "Bitte Warten");
    EXPECT_EQ(host.statuses.back(), "");
    ASSERT_FALSE(host.percentTexts.empty());
    EXPECT_EQ(host.percentTexts.back(), "100%");
}

// More members of one size and one first block than descriptors are kept open for: those beyond
// the limit are read by reopening them, and still land in their right blocks.
TEST(Comparators, ManyCandidatesOfOneSize) {
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 1500; ++i) {
        std::string content(6000, 'z');
        // Only the last of 6000 bytes differs, which gives three classes of 500 files that look
        // alike until their end.
        content[5999] = static_cast<char>('a' + i % 3);
        files.push_back(dir.write("f" + std::to_string(i), content));
    }
    FakeHost host;
    SearchSettings settings;
    ResultList results;
    RunFlags flags;
    RunContext ctx(host, settings, results, flags);
    std::vector<std::string> list = files;
    RunComparator(ComparatorKind::Content, ctx, list);
    ASSERT_EQ(results.blocks().size(), 3u);
    EXPECT_EQ(ctx.duplicateCount, 1500);
    auto blocks = results.blocks();
    for (std::size_t b = 0; b < 3; ++b) {
        EXPECT_EQ(results.line(blocks[b].first), files[b]);
        // Content lists members in found order, so block b runs from file b to the last index with
        // the same remainder: 1497 is 3 * 499, hence 1497 + b.
        EXPECT_EQ(results.line(blocks[b].last), files[1497 + b]);
    }
}

}  // namespace
}  // namespace dopplix
