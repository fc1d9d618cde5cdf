// The blocks a search run hands its host as values: the same blocks as the list's lines, in the
// same order, with each member's facts as the file system has them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/duplicate_block.h"
#include "engine/result_list.h"
#include "engine/search_run.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FakeHost;
using test_support::TempDir;

class BlockRecorder : public FakeHost {
public:
    std::vector<DuplicateBlock> blocks;
    bool taking = true;
    bool facts = true;
    bool takesBlocks() const override { return taking; }
    bool takesLineFacts() const override { return facts; }
    void blockFound(const DuplicateBlock& block) override { blocks.push_back(block); }
};

struct BlockRun {
    SearchSettings settings;
    SearchRunInput input;
    ResultList results;
    RunState state;
    BlockRecorder host;

    void start() { RunSearch(settings, input, results, state, host); }

    // The list's blocks, path by path.
    std::vector<std::vector<std::string>> listedBlocks() const {
        std::vector<std::vector<std::string>> out;
        const std::vector<std::string> lines = results.lines();
        for (const Block& b : results.blocks()) out.emplace_back(lines.begin() + b.first, lines.begin() + b.last + 1);
        return out;
    }
    std::vector<std::vector<std::string>> foundBlocks() const {
        std::vector<std::vector<std::string>> out;
        for (const DuplicateBlock& b : host.blocks) {
            out.emplace_back();
            for (const BlockFile& f : b.members) out.back().push_back(f.path);
        }
        return out;
    }
};

void ExpectFactsOf(const BlockFile& file) {
    SCOPED_TRACE(file.path);
    struct stat st;
    ASSERT_EQ(::lstat(file.path.c_str(), &st), 0);
    EXPECT_EQ(file.size, st.st_size);
    EXPECT_EQ(file.modified, (FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}));
    EXPECT_EQ(file.changed, (FileTime{st.st_ctim.tv_sec, st.st_ctim.tv_nsec}));
    EXPECT_EQ(file.device, st.st_dev);
    EXPECT_EQ(file.inode, st.st_ino);
    EXPECT_EQ(file.linkCount, st.st_nlink);
    EXPECT_EQ(file.uid, st.st_uid);
    EXPECT_EQ(file.gid, st.st_gid);
}

// Every comparator, over a tree with content copies under different names, name twins of other
// content, a hard link and a file below a reference folder: a block of references alone is not
// listed and not found either.
TEST(DuplicateBlock, EveryComparatorFindsTheListedBlocksWithTheirFacts) {
    TempDir dir;
    const std::string a = dir.write("t/a.txt", "same content");
    dir.write("t/sub/b.txt", "same content");
    dir.write("t/sub/a.txt", "other bytes!");
    dir.write("t/c.dat", "12345");
    ASSERT_EQ(::link(a.c_str(), dir.at("t/a-link.txt").c_str()), 0);
    dir.write("t/ref/r1", "only originals");
    dir.write("t/ref/r2", "only originals");
    dir.write("t/ref/a.txt", "same content");
    struct Mode {
        const char* name;
        bool byName, bySize, byContent, byChecksum;
        ComparatorKind kind;
        bool bytes;
    };
    const Mode modes[] = {
        {"content", false, false, true, false, ComparatorKind::Content, true},
        {"checksum", false, false, false, true, ComparatorKind::Checksum, false},
        {"name", true, false, false, false, ComparatorKind::Name, false},
        {"size", false, true, false, false, ComparatorKind::Size, false},
        {"name and size", true, true, false, false, ComparatorKind::NameSize, false},
        {"name and content", true, false, true, false, ComparatorKind::NameContent, true},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        BlockRun run;
        run.settings.compareName = mode.byName;
        run.settings.compareSize = mode.bySize;
        run.settings.compareBinary = mode.byContent;
        run.settings.compareChecksum = mode.byChecksum;
        run.input.directories = {{dir.at("t"), true}};
        run.input.referenceFolders = {dir.at("t/ref")};
        run.start();
        ASSERT_FALSE(run.listedBlocks().empty());
        EXPECT_EQ(run.foundBlocks(), run.listedBlocks());
        bool sawReference = false;
        for (const DuplicateBlock& b : run.host.blocks) {
            EXPECT_EQ(b.criteria, mode.kind);
            EXPECT_EQ(b.confirmedByteByByte, mode.bytes);
            for (const BlockFile& f : b.members) {
                ExpectFactsOf(f);
                const bool belowReference = f.path.rfind(dir.at("t/ref/"), 0) == 0;
                sawReference |= belowReference;
                EXPECT_EQ(f.role, belowReference ? BlockFile::Role::BelowReference : BlockFile::Role::Found);
            }
        }
        EXPECT_TRUE(sawReference);
        // The list keeps the same facts beside each member's line, for the commands that act on
        // it; header and blank lines have none.
        std::size_t next = 0;
        for (const Block& b : run.results.blocks()) {
            const DuplicateBlock& found = run.host.blocks.at(next++);
            EXPECT_FALSE(run.results.lineFacts(b.first - 1).known());
            for (std::size_t i = b.first; i <= b.last; ++i) {
                const BlockFile& f = found.members.at(i - b.first);
                const LineFacts facts = run.results.lineFacts(i);
                EXPECT_EQ(facts.device, f.device);
                EXPECT_EQ(facts.inode, f.inode);
                EXPECT_EQ(facts.size, f.size);
                EXPECT_EQ(facts.modifiedNs, f.modified.seconds * 1000000000 + f.modified.nanoseconds);
                EXPECT_EQ(facts.changedNs, f.changed.seconds * 1000000000 + f.changed.nanoseconds);
                EXPECT_EQ(facts.linkCount, f.linkCount);
            }
        }
        EXPECT_FALSE(run.results.lineFacts(0).known());
        // A host that takes no blocks gets the same facts in its list.
        BlockRun quiet;
        quiet.settings = run.settings;
        quiet.input = run.input;
        quiet.host.taking = false;
        quiet.start();
        ASSERT_EQ(quiet.results.size(), run.results.size());
        for (std::size_t i = 0; i < run.results.size(); ++i)
            EXPECT_EQ(quiet.results.lineFacts(i), run.results.lineFacts(i)) << i;
        // A host that wants neither makes no look for them: the same lines, no facts.
        BlockRun bare;
        bare.settings = run.settings;
        bare.input = run.input;
        bare.host.taking = bare.host.facts = false;
        bare.start();
        EXPECT_EQ(bare.results.lines(), run.results.lines());
        EXPECT_FALSE(bare.results.hasFacts());
    }
}

// The new files of a new-files check are marked as such, by name and size as by content (the
// comparators of names and sizes list without a last look, by another way).
TEST(DuplicateBlock, NewFilesAreMarked) {
    TempDir dir;
    const std::string old = dir.write("coll/a", "same");
    const std::string arrived = dir.write("new/a", "same");
    dir.write("coll/c", "old only");
    for (const bool byName : {false, true}) {
        SCOPED_TRACE(byName);
        BlockRun run;
        run.settings.compareName = byName;
        run.settings.compareBinary = !byName;
        run.input.directories = {{dir.at("coll"), true}};
        run.input.newFilesMode = true;
        run.input.checkedNewFilesDirectories = {dir.at("new")};
        run.input.incomingFiles = {arrived};
        run.start();
        EXPECT_EQ(run.foundBlocks(), (std::vector<std::vector<std::string>>{{arrived, old}}));
        ASSERT_EQ(run.host.blocks.size(), 1u);
        EXPECT_EQ(run.host.blocks[0].members[0].role, BlockFile::Role::NewFile);
        EXPECT_EQ(run.host.blocks[0].members[1].role, BlockFile::Role::Found);
        ExpectFactsOf(run.host.blocks[0].members[0]);
    }
}

}  // namespace
}  // namespace dopplix
