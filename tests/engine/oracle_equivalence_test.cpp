// Generated trees: the fast comparators and MP3 comparison must give exactly what the literal ones give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/comparators.h"
#include "engine/file_access.h"
#include "engine/mp3_audio.h"
#include "engine/result_list.h"
#include "engine/run_context.h"
#include "oracle/literal_comparators.h"
#include "support/fake_host.h"
#include "support/hook_guards.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FakeHost;
using test_support::OpenFailureGuard;
using test_support::WorkerThreadsGuard;
using test_support::TempDir;
using Runner = std::function<void(RunContext&, std::vector<std::string>&)>;

// One generated input, with full paths throughout. `files` is the searched list, and `incoming`
// counts only with `newFilesMode` set. `unreadable` names entries that exist on disk but must fail
// to open.
struct Tree {
    std::vector<std::string> files;
    std::vector<std::string> incoming;
    bool newFilesMode = false;
    std::set<std::string> unreadable;
};

// Everything a run leaves behind that two versions must agree on. Lines and access-denied entries
// are compared in order, so the same blocks in another sequence count as a difference.
struct Outcome {
    std::vector<std::string> lines;
    std::int64_t duplicateCount = 0;
    std::vector<std::string> accessDenied;
    std::vector<std::string> boxes;

    // Defaulted, so a field added later takes part in every comparison without further work.
    bool operator==(const Outcome&) const = default;
};

// cancelAfter > 0: "Abbrechen" is pressed at that checkpoint and the question answered Yes.
// The comparators reset the count themselves, so they start from a stale one; the MP3 comparison
// leaves that to the search run and starts from 0.
Outcome RunOnce(const Runner& run, const SearchSettings& settings, const Tree& tree, int cancelAfter = 0,
                std::int64_t startCount = 99) {
    FakeHost host;
    ResultList results;
    results.append(std::string(kSearchResultHeader));
    RunFlags flags;
    RunContext ctx(host, settings, results, flags);
    ctx.duplicateCount = startCount;
    ctx.newFilesMode = tree.newFilesMode;
    ctx.incomingFiles = tree.incoming;
    if (cancelAfter > 0) {
        host.defaultAnswer = true;
        host.onCheckpoint = [&] {
            // Equality raises the flag at one checkpoint only. If the run has fewer checkpoints
            // than `cancelAfter`, it ends normally.
            if (host.checkpoints == cancelAfter) flags.cancelRequested = true;
        };
    }
    // `run` takes the list by reference and may overwrite it, as the runner for walked sizes does.
    // The copy keeps `tree` the same for the next version.
    std::vector<std::string> list = tree.files;
    run(ctx, list);
    return {results.lines(), ctx.duplicateCount, ctx.accessDenied(), host.boxTexts()};
}

std::string Describe(const Outcome& o) {
    std::ostringstream out;
    out << "  duplicateCount " << o.duplicateCount << "\n  lines:\n";
    // The brackets make empty separator lines and names with blanks at either end visible in a
    // failure message.
    for (const auto& l : o.lines) out << "    [" << l << "]\n";
    out << "  accessDenied:\n";
    for (const auto& l : o.accessDenied) out << "    " << l << "\n";
    for (const auto& b : o.boxes) out << "  box: " << b << "\n";
    return out.str();
}

std::string Describe(const Tree& t) {
    std::ostringstream out;
    out << "files" << (t.newFilesMode ? " (new-files mode)" : "") << ":\n";
    auto one = [&](const std::string& f) {
        out << "    " << f << "  size " << FileSize(f) << (t.unreadable.count(f) ? "  UNREADABLE" : "") << "\n";
    };
    for (const auto& f : t.files) one(f);
    if (t.newFilesMode) {
        out << "  incoming:\n";
        for (const auto& f : t.incoming) one(f);
    }
    return out.str();
}

// Deterministic bytes per (size, variant), so equal choices give equal files.
std::string Content(std::size_t size, int variant) {
    std::string s(size, '\0');
    // Both size and variant feed the start value, and the result is cut to 32 bits. Changing this
    // formula changes the content of every generated tree.
    std::uint32_t x = static_cast<std::uint32_t>(size * 2654435761u + static_cast<std::uint32_t>(variant) * 40503u + 1u);
    for (auto& c : s) {
        // A linear congruential step that wraps at 32 bits. The byte is taken from the top because
        // the low bits of such a generator repeat after short periods.
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// A copy, or a copy differing at its first, middle or last byte.
std::string Mutate(std::string s, std::mt19937& rng) {
    if (s.empty()) return s;
    // Half of the draws leave the copy unchanged. XOR with a nonzero constant is sure to change
    // the byte, and two copies of the same content changed at the same place are equal again. In a
    // one-byte string all three places are byte 0.
    switch (rng() % 6) {
        case 0: s.front() ^= 0x5a; break;
        case 1: s[s.size() / 2] ^= 0x5a; break;
        case 2: s.back() ^= 0x5a; break;
        default: break;
    }
    return s;
}

// `v` must not be empty, as the remainder by zero is undefined. The result refers into `v`, so it
// must not outlive the vector.
template <typename T>
const T& Pick(const std::vector<T>& v, std::mt19937& rng) {
    return v[rng() % v.size()];
}

const std::vector<std::string> kDirs = {"d0", "d1", "d2/sub", "D2", "e f"};
// Many names differ from another only in case, blanks or type, which gives the name options
// something to join or keep apart. Leading and trailing dots and blanks cover the edges of
// splitting a name.
const std::vector<std::string> kNames = {
    "a.txt",      "A.txt",     "a.TXT",     "a.jpg",   "My Song.mp3", "MySong.Mp3", "my song.MP3",
    "mysong",     "My Song",   "x.y.z",     "X.Y.q",   ".hidden",     ".Other",     "noext",
    "NOEXT",      "b c.d",     "bc.d",      "foto.jpg", "FOTO.png",   "Mein Bild.jpg", "MeinBild.jpg",
    "name.",      " lead.txt", "trail .txt"};

// Picks an unused (folder, name) pair; falls back to numbered names when the pool runs dry.
std::string FreshPath(const TempDir& dir, std::set<std::string>& used, std::mt19937& rng) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string rel = Pick(kDirs, rng) + "/" + Pick(kNames, rng);
        // The insert succeeds only for a pair not handed out before, so no file of a tree
        // overwrites another.
        if (used.insert(rel).second) return dir.at(rel);
    }
    // `used` grows with every path handed out, so its size gives a number that has not been used
    // yet. The pool holds 5 * 24 = 120 pairs, so a tree of 150 files is bound to get here.
    std::string rel = Pick(kDirs, rng) + "/f" + std::to_string(used.size()) + ".dat";
    used.insert(rel);
    return dir.at(rel);
}

// Builds a tree rich in duplicates: few sizes, two variants per size, and a change in about half
// of the copies. The files are written first; then the paths are shuffled and dealt out, so the
// list order says nothing about the content.
Tree MakeTree(const TempDir& dir, std::mt19937& rng, int count, bool large) {
    // The sizes lie just below, at and just above 4096, and at and just above 65536. A size listed
    // twice is drawn twice as often.
    std::vector<std::size_t> sizes = {0, 1, 1, 5, 5, 4095, 4096, 4096, 4097, 65536, 65537, 70000};
    if (large) sizes.push_back(300000);
    const bool withUnreadable = rng() % 2 == 0;
    std::set<std::string> used;
    Tree tree;
    std::vector<std::string> all;
    for (int i = 0; i < count; ++i) {
        std::string path = FreshPath(dir, used, rng);
        all.push_back(path);
        // Skipping here also keeps missing files out of `unreadable`, so the two kinds of failure
        // stay apart.
        if (rng() % 20 == 0) continue;  // listed but missing
        // `write` takes a name relative to the temporary folder, so the folder and the slash after
        // it are cut off.
        dir.write(path.substr(dir.path().size() + 1),
                  Mutate(Content(Pick(sizes, rng), static_cast<int>(rng() % 2)), rng));
        if (withUnreadable && rng() % 8 == 0) tree.unreadable.insert(path);
    }
    std::shuffle(all.begin(), all.end(), rng);
    tree.newFilesMode = rng() % 3 == 0;
    for (const auto& p : all) {
        // In new-files mode about a third of the entries become incoming files. No entry is in
        // both lists.
        if (tree.newFilesMode && rng() % 3 == 0) {
            tree.incoming.push_back(p);
        } else {
            tree.files.push_back(p);
        }
    }
    return tree;
}

// The list as a walk that looks sizes up hands it over: every size and stamp already known.
FileList WithSizesOfTheWalk(const std::vector<std::string>& paths) {
    FileList list;
    for (const auto& p : paths) {
        const auto slash = p.rfind('/');
        std::uint64_t stamp = 0;
        // This needs its own statement: `stamp` is filled through the reference and must be set
        // before it is passed to `add`, as the order in which arguments are evaluated is not
        // fixed.
        const std::int64_t size = FileSizeAndStamp(p, stamp);
        // The folder keeps its slash: "/t/d0/a.txt" is split into "/t/d0/" and "a.txt".
        list.add(list.addFolder(p.substr(0, slash + 1)), p.substr(slash + 1), size, stamp);
    }
    return list;
}

// `nameBased` decides whether the name options are varied for this kind. `name` labels failures
// and is the key of the block counts.
struct KindCase {
    ComparatorKind kind;
    const char* name;
    bool nameBased;
};

const std::vector<KindCase> kKinds = {
    {ComparatorKind::Checksum, "Checksum", false},     {ComparatorKind::NameChecksum, "NameChecksum", true},
    {ComparatorKind::NameSize, "NameSize", true},      {ComparatorKind::Size, "Size", false},
    {ComparatorKind::Name, "Name", true},              {ComparatorKind::Content, "Content", false},
    {ComparatorKind::NameContent, "NameContent", true},
};

// What the generated cases reached, so a generator that stopped producing duplicates is noticed.
struct Coverage {
    // Filled through operator[], so a kind that never ran reads as 0 and fails its threshold by
    // name.
    std::map<std::string, int> blocksPerKind;
    int accessDenied = 0;
    int newFilesBlocks = 0;
};

// Runs every comparator (with every name option for the name-based ones) both ways on one tree;
// `gone` more entries, whose files do not exist, are spread over its list.
void CheckComparators(unsigned seed, int count, bool large, Coverage& coverage, int gone = 0) {
    // One, two and three threads take turns, so the threaded work meets every case: the content
    // comparison's readers on every tree, the size lookups (ranges of 1024 entries) on the lists
    // that are longer than one range.
    const WorkerThreadsGuard threads(1 + seed % 3);
    std::mt19937 rng(seed);
    TempDir dir;
    Tree tree = MakeTree(dir, rng, count, large);
    if (gone > 0) {
        // These paths are only put on the list and never written. They go to the searched files,
        // not to the incoming ones.
        for (int i = 0; i < gone; ++i) tree.files.push_back(dir.at(Pick(kDirs, rng) + "/gone" + std::to_string(i)));
        std::shuffle(tree.files.begin(), tree.files.end(), rng);
    }
    // Set up once the tree is on disk and kept for all runs below, so each version meets the same
    // failures.
    const OpenFailureGuard guard(tree.unreadable);
    for (const auto& k : kKinds) {
        // The two low bits of `options` are the two settings: 0 is neither, 1 similar names, 2
        // ignore type, 3 both. Kinds that are not name-based run once, with both off.
        for (int options = 0; options < (k.nameBased ? 4 : 1); ++options) {
            SearchSettings settings;
            settings.similarNames = (options & 1) != 0;
            settings.ignoreType = (options & 2) != 0;
            Outcome literal = RunOnce([&](RunContext& c, auto& l) { oracle::LiteralComparator(k.kind, c, l); },
                                  settings, tree);
            Outcome fast = RunOnce([&](RunContext& c, auto& l) { RunComparator(k.kind, c, l); }, settings, tree);
            // Third way in: the comparator gets a list whose sizes and stamps are already filled
            // in, instead of plain paths. It must come to the same outcome as the run that starts
            // from paths.
            Outcome walked = RunOnce(
                [&](RunContext& c, auto& l) {
                    FileList list = WithSizesOfTheWalk(l);
                    RunComparator(k.kind, c, list);
                    l = list.paths();
                },
                settings, tree);
            EXPECT_EQ(walked, fast) << "seed " << seed << " kind " << k.name << " with the sizes of the walk";
            ASSERT_EQ(fast, literal) << "seed " << seed << " count " << count << " kind " << k.name
                                     << " SimilarNames " << settings.similarNames << " IgnoreType "
                                     << settings.ignoreType << "\n"
                                     << Describe(tree) << "literal:\n"
                                     << Describe(literal) << "fast:\n"
                                     << Describe(fast);
            // Each block is preceded by one empty line, so counting empty lines counts blocks. The
            // literal outcome can stand for both, because the assertion above has passed.
            int blocks = static_cast<int>(std::count(literal.lines.begin(), literal.lines.end(), std::string()));
            coverage.blocksPerKind[k.name] += blocks;
            coverage.accessDenied += static_cast<int>(literal.accessDenied.size());
            if (tree.newFilesMode) coverage.newFilesBlocks += blocks;
        }
    }
}

TEST(OracleEquivalence, ComparatorsOnSmallTrees) {
    Coverage coverage;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // 7919 and 56 have no common factor, so any 56 seeds in a row give each length from 5 to
        // 60 once. Seed 1 gives 5 + 23 = 28 entries.
        CheckComparators(seed, 5 + static_cast<int>(seed * 7919 % 56), false, coverage);
        // A failed ASSERT inside the helper leaves only the helper, so the loop has to stop
        // itself. Otherwise one defect would be reported for every later seed.
        if (HasFatalFailure()) return;
    }
    // Two versions that both find nothing would agree as well. These thresholds make sure the
    // trees really held duplicates, unreadable files and new files.
    for (const auto& k : kKinds) EXPECT_GT(coverage.blocksPerKind[k.name], 50) << k.name;
    EXPECT_GT(coverage.accessDenied, 20);
    EXPECT_GT(coverage.newFilesBlocks, 20);
}

TEST(OracleEquivalence, ComparatorsOnLargerTrees) {
    Coverage coverage;
    for (unsigned seed = 1001; seed <= 1004; ++seed) {
        CheckComparators(seed, 150, true, coverage);
        if (HasFatalFailure()) return;
    }
}

// A list of three ranges of the size lookups on three threads: both helpers take ranges of their
// own. The entries of files that are gone cost the literal walk little.
TEST(OracleEquivalence, ComparatorsOnAListOfSeveralRanges) {
    Coverage coverage;
    // Seed 4001 gives 1 + 4001 % 3 = 3 threads. At least the 2100 missing entries are on the
    // searched list, which is more than two ranges (2048), so a third range is needed even if some
    // real files become incoming ones.
    CheckComparators(4001, 60, false, coverage, 2100);
    for (const auto& k : kKinds) EXPECT_GT(coverage.blocksPerKind[k.name], 0) << k.name;
}

// --- MP3 ---

std::string Synchsafe(std::uint32_t size) {
    std::string s(4, '\0');
    // Fills from the last byte backwards, seven bits at a time: 300 gives 44 in the last byte and
    // 2 before it. The index is signed because the loop ends by going below zero.
    for (int i = 3; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = static_cast<char>(size & 0x7f);
        size >>= 7;
    }
    return s;
}

std::string Mp3Bytes(std::mt19937& rng) {
    static const std::vector<std::size_t> kAudio = {0, 1, 100, 2047, 2048, 2049, 5000};
    std::string audio = Mutate(Content(Pick(kAudio, rng), static_cast<int>(rng() % 2)), rng);
    std::string head;
    // Of six draws, two give no tag, one a tag of size 0, one an oversized claim and two a proper
    // tag. Few audio contents but varied tags make files that differ as a whole yet have equal
    // audio.
    switch (rng() % 6) {
        case 0:
        case 1:
            break;  // no ID3v2 tag
        case 2:
            head = std::string("ID3\x03\x00\x00", 6) + Synchsafe(0);  // size 0: audio starts at byte 0
            break;
        case 3:
            // Tag sizes bytes of 128 and more are taken whole: far more than the file holds.
            head = std::string("ID3\x04\x00\x00\x7f\xff\x01\x02", 10);
            break;
        default: {
            static const std::vector<std::uint32_t> kTag = {5, 20, 300};
            std::uint32_t tag = Pick(kTag, rng);
            head = std::string("ID3\x04\x00\x00", 6) + Synchsafe(tag) + Content(tag, static_cast<int>(rng() % 5));
            // The header's flag byte stays 0 even with a footer, so the footer shows only by its
            // own bytes behind the tag. With a tag of 20 bytes the audio then starts at 10 + 20 +
            // 10 = 40.
            if (rng() % 3 == 0) head += std::string("3DI\x04\x00\x10", 6) + Synchsafe(tag);
            break;
        }
    }
    std::string trailer;
    if (rng() % 5 < 2) trailer = "TAG" + Content(125, static_cast<int>(rng() % 5));
    if (rng() % 25 == 0) return std::string("ID3\x04", 4) + trailer;  // too short for a header
    return head + audio + trailer;
}

// The file number is part of each name, so paths cannot collide. Missing files stay on the list,
// and about one written file in ten is made to fail on opening.
void CheckMp3(unsigned seed, int count, Coverage& coverage) {
    std::mt19937 rng(seed);
    TempDir dir;
    Tree tree;
    for (int i = 0; i < count; ++i) {
        std::string rel = Pick(kDirs, rng) + "/t" + std::to_string(i) + ".mp3";
        if (rng() % 20 == 0) {
            tree.files.push_back(dir.at(rel));  // missing
            continue;
        }
        tree.files.push_back(dir.write(rel, Mp3Bytes(rng)));
        if (rng() % 10 == 0) tree.unreadable.insert(tree.files.back());
    }
    // New files take no part in an MP3 comparison; listing some checks that they are ignored.
    if (rng() % 3 == 0) {
        tree.newFilesMode = true;
        tree.incoming.push_back(dir.write("new/n.mp3", Mp3Bytes(rng)));
    }
    OpenFailureGuard guard(tree.unreadable);
    SearchSettings settings;
    Outcome literal =
        RunOnce([](RunContext& c, auto& l) { oracle::LiteralMp3AudioComparator(c, l); }, settings, tree, 0, 0);
    Outcome fast = RunOnce([](RunContext& c, auto& l) { Mp3AudioComparator(c, l); }, settings, tree, 0, 0);
    ASSERT_EQ(fast, literal) << "MP3 seed " << seed << "\n"
                             << Describe(tree) << "literal:\n"
                             << Describe(literal) << "fast:\n"
                             << Describe(fast);
    // Uses the key "Mp3" beside the comparator names; the test below checks its total over all
    // seeds.
    coverage.blocksPerKind["Mp3"] += static_cast<int>(std::count(literal.lines.begin(), literal.lines.end(), std::string()));
    coverage.accessDenied += static_cast<int>(literal.accessDenied.size());
}

TEST(OracleEquivalence, Mp3Audio) {
    Coverage coverage;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        CheckMp3(seed, 4 + static_cast<int>(seed % 30), coverage);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(coverage.blocksPerKind["Mp3"], 50);
    EXPECT_GT(coverage.accessDenied, 20);
}

// --- Cancelling ---

std::vector<std::vector<std::string>> Blocks(const std::vector<std::string>& lines) {
    // Turns the lines into blocks without the heading: {heading, "", a, b, "", c, d} gives {{a,
    // b}, {c, d}}. A trailing empty line would give an empty block, which the size check of the
    // caller rejects.
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            out.emplace_back();
        } else if (!out.empty()) {
            out.back().push_back(lines[i]);
        }
    }
    return out;
}

// What was written before the cancel is what the full run writes first. The fast versions write
// whole blocks only; the literal walk may cut its last block short after the pivot's first match.
void ExpectPrefixOf(const Outcome& cancelled, const Outcome& full, const std::string& what, bool wholeBlocks) {
    auto part = Blocks(cancelled.lines);
    auto whole = Blocks(full.lines);
    std::int64_t fileLines = 0;
    for (const auto& b : part) fileLines += static_cast<std::int64_t>(b.size());
    // The count must cover exactly the file lines written, pivots included, even when the run is
    // cut off. With nothing written it has to be 0, so a comparator must have reset the stale
    // start value before it stops.
    EXPECT_EQ(cancelled.duplicateCount, fileLines) << what;
    // Fatal because the loop below indexes `whole` with the block numbers of `part`.
    ASSERT_LE(part.size(), whole.size()) << what << "\ncancelled:\n" << Describe(cancelled) << "full:\n" << Describe(full);
    for (std::size_t i = 0; i < part.size(); ++i) {
        ASSERT_GE(part[i].size(), 2u) << what << ": block " << i << " has no match\n" << Describe(cancelled);
        // Every block but the last must be complete for both versions. Only the literal walk's
        // last block may be a beginning: {d, c} passes where the full run has {d, c, b, a}. The
        // size test has to come first, as std::equal reads as many elements from `whole` as `part`
        // has.
        bool ok = i + 1 < part.size() || wholeBlocks
                      ? part[i] == whole[i]
                      : part[i].size() <= whole[i].size() && std::equal(part[i].begin(), part[i].end(), whole[i].begin());
        ASSERT_TRUE(ok) << what << ": block " << i << " differs\ncancelled:\n"
                        << Describe(cancelled) << "full:\n"
                        << Describe(full);
    }
}

TEST(OracleEquivalence, CancelLeavesOnlyWholeBlocksOfTheFullRun) {
    for (unsigned seed = 2001; seed <= 2012; ++seed) {
        std::mt19937 rng(seed);
        TempDir dir;
        Tree tree = MakeTree(dir, rng, 40, false);
        OpenFailureGuard guard(tree.unreadable);
        for (const auto& k : kKinds) {
            SearchSettings settings;
            for (bool fastVersion : {true, false}) {
                Runner run = [&](RunContext& c, std::vector<std::string>& l) {
                    if (fastVersion) {
                        RunComparator(k.kind, c, l);
                    } else {
                        oracle::LiteralComparator(k.kind, c, l);
                    }
                };
                // Each version is measured against its own uncancelled run, so a failure here
                // points to cancelling and not to a difference between the versions.
                Outcome full = RunOnce(run, settings, tree);
                // The points are close together at the start and spread out later. One beyond the
                // last checkpoint leaves the run complete, which also passes as a prefix of
                // itself.
                for (int after : {1, 2, 5, 13, 40, 120, 400}) {
                    Outcome cancelled = RunOnce(run, settings, tree, after);
                    ExpectPrefixOf(cancelled, full,
                                   std::string(fastVersion ? "fast " : "literal ") + k.name + " seed " +
                                       std::to_string(seed) + " cancel at " + std::to_string(after),
                                   fastVersion);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
    for (unsigned seed = 3001; seed <= 3010; ++seed) {
        std::mt19937 rng(seed);
        TempDir dir;
        Tree tree;
        // All of these files exist and can be opened, so this part tests the cancel alone.
        for (int i = 0; i < 30; ++i) tree.files.push_back(dir.write("m/t" + std::to_string(i) + ".mp3", Mp3Bytes(rng)));
        SearchSettings settings;
        for (bool fastVersion : {true, false}) {
            Runner run = [&](RunContext& c, std::vector<std::string>& l) {
                if (fastVersion) {
                    Mp3AudioComparator(c, l);
                } else {
                    oracle::LiteralMp3AudioComparator(c, l);
                }
            };
            Outcome full = RunOnce(run, settings, tree, 0, 0);
            for (int after : {1, 3, 31, 35, 60, 200}) {
                // The last argument starts the count at 0, as the MP3 comparison does not reset it
                // and the prefix check compares the count with the lines written.
                ExpectPrefixOf(RunOnce(run, settings, tree, after, 0), full,
                               std::string(fastVersion ? "fast" : "literal") + " MP3 seed " + std::to_string(seed) +
                                   " cancel at " + std::to_string(after),
                               fastVersion);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// The oracle itself against the orders the behaviour is defined by.
TEST(OracleEquivalence, LiteralOrdersOfBlocks) {
    TempDir dir;
    std::vector<std::string> abcd;
    // Same name and same content in four folders, so both kinds tested here give a single block
    // and only the order within it can differ.
    for (const char* d : {"a", "b", "c", "d"}) abcd.push_back(dir.write(std::string(d) + "/same.txt", "xyz"));
    SearchSettings settings;
    Tree tree;
    tree.files = abcd;
    Outcome name = RunOnce([](RunContext& c, auto& l) { oracle::LiteralComparator(ComparatorKind::Name, c, l); },
                       settings, tree);
    // By name, the last listed file leads and the others follow in descending order. By content,
    // below, the block keeps the list order.
    EXPECT_EQ(name.lines, (std::vector<std::string>{std::string(kSearchResultHeader), "", abcd[3], abcd[2], abcd[1],
                                                    abcd[0]}));
    EXPECT_EQ(name.duplicateCount, 4);
    Outcome content = RunOnce([](RunContext& c, auto& l) { oracle::LiteralComparator(ComparatorKind::Content, c, l); },
                          settings, tree);
    EXPECT_EQ(content.lines, (std::vector<std::string>{std::string(kSearchResultHeader), "", abcd[0], abcd[1],
                                                       abcd[2], abcd[3]}));

    // New-files mode: two identical searched files and one identical new file: one block, new file first.
    Tree news;
    news.files = {abcd[0], abcd[1]};
    // Another name but the same three bytes, so content, checksum and size all match while the
    // name plays no part.
    news.incoming = {dir.write("new/n.txt", "xyz")};
    news.newFilesMode = true;
    for (auto kind : {ComparatorKind::Content, ComparatorKind::Checksum, ComparatorKind::Size}) {
        Outcome o = RunOnce([kind](RunContext& c, auto& l) { oracle::LiteralComparator(kind, c, l); }, settings, news);
        ASSERT_EQ(o.lines.size(), 5u) << Describe(o);
        EXPECT_EQ(o.lines[2], news.incoming[0]);
    }
    // Same length as the searched files but other bytes. The two searched files still equal each
    // other, yet without a matching new file no block may appear and only the heading remains.
    news.incoming = {dir.write("new/other.txt", "abc")};
    Outcome none = RunOnce([](RunContext& c, auto& l) { oracle::LiteralComparator(ComparatorKind::Content, c, l); },
                       settings, news);
    EXPECT_EQ(none.lines.size(), 1u) << Describe(none);
}

}  // namespace
}  // namespace dopplix
