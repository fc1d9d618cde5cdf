// File checksum and the literal byte comparison: known CRCs, one-byte differences, unreadable files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/file_access.h"
#include "engine/file_checksum.h"
#include "oracle/literal_compare_files.h"
#include "support/fake_host.h"
#include "support/hook_guards.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using oracle::CompareFiles;
using test_support::FakeHost;
using test_support::TempDir;

// Bit by bit, independent of the table the engine uses.
std::string ReferenceCrc(const std::string& data) {
    // Reflected CRC-32: the register starts with all bits set, takes in each byte at its low end
    // and is inverted at the end. Empty data therefore gives ~0xFFFFFFFF, printed as $00000000.
    std::uint32_t reg = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        reg ^= c;
        // The low bit decides whether the polynomial is mixed in after the shift, and it is read
        // from the register before the shift changes it.
        for (int i = 0; i < 8; ++i) reg = (reg >> 1) ^ ((reg & 1u) ? 0xEDB88320u : 0u);
    }
    char text[16];
    // The text must match the engine's form exactly, a dollar sign and eight upper-case digits
    // with leading zeros, since the tests compare strings.
    std::snprintf(text, sizeof text, "$%08X", ~reg);
    return text;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on each
// run and a failure can be repeated.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// googletest builds a new fixture for each test, so recorded statuses, checkpoint counts and the
// list of denied files start afresh. The context is declared last because members are initialised
// in declaration order and it is built from the four before it.
class FileRoutines : public ::testing::Test {
protected:
    TempDir dir;
    FakeHost host;
    SearchSettings settings;
    ResultList results;
    RunFlags flags;
    RunContext ctx{host, settings, results, flags};
};

TEST_F(FileRoutines, KnownChecksums) {
    const struct {
        std::string content;
        std::string crc;
    } cases[] = {
        {"123456789", "$CBF43926"},
        {"", "$00000000"},
        {"a", "$E8B7BE43"},
        {"The quick brown fox jumps over the lazy dog", "$414FA339"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write("f", c.content);
        // The basis is the file's length, which is zero for the empty case; that must still yield
        // a checksum and a cleared label.
        ctx.progressBasis = static_cast<std::int64_t>(c.content.size());
        EXPECT_EQ(FileChecksum(ctx, path), c.crc) << c.content;
        // A repeated call must not carry over register or progress from the first.
        EXPECT_EQ(FileChecksum(ctx, path), c.crc) << "second call, " << c.content;
        EXPECT_EQ(host.statuses.back(), "");
    }
    EXPECT_TRUE(ctx.accessDenied().empty());
}

TEST_F(FileRoutines, ChecksumOfLargeFileAcrossBuffersWithStatusCadence) {
    // 3 MiB in 48 full reads means 64 KiB a read, so a status comes after every 16 reads: 1 of 3
    // MiB gives 33%, 2 of 3 give 66%.
    const std::string data = RandomBytes(3 * 1024 * 1024, 1);
    const std::string path = dir.write("big", data);
    ctx.progressBasis = static_cast<std::int64_t>(data.size());
    EXPECT_EQ(FileChecksum(ctx, path), ReferenceCrc(data));
    // About every megabyte, percent truncated, then the label is cleared.
    const std::vector<std::string> expected = {"Calculating Checksum:  33%", "Calculating Checksum:  66%",
                                               "Calculating Checksum:  100%", ""};
    EXPECT_EQ(host.statuses, expected);
    // One processEvents per read: 48 full reads and the empty one that ends the file.
    EXPECT_EQ(host.checkpoints, 49);

    // A length that is not a multiple of the buffer.
    const std::string odd = RandomBytes(kReadBufferSize * 2 + 17, 2);
    EXPECT_EQ(FileChecksum(ctx, dir.write("odd", odd)), ReferenceCrc(odd));
}

TEST_F(FileRoutines, CompareFilesCases) {
    const std::string k4096 = RandomBytes(4096, 3);
    std::string lastByte = k4096;
    // Flipping one bit keeps the length equal, so the content alone can tell the files apart.
    lastByte.back() ^= 1;
    std::string firstByte = k4096;
    firstByte.front() ^= 0x80;
    const std::string fullBuffer = RandomBytes(kReadBufferSize, 4);
    std::string fullBufferLast = fullBuffer;
    fullBufferLast.back() ^= 1;
    const struct {
        const char* name;
        std::string a, b;
        bool equal;
    } cases[] = {
        {"4096 equal", k4096, k4096, true},
        {"4096 last byte", k4096, lastByte, false},
        {"4096 first byte", k4096, firstByte, false},
        {"both empty", "", "", false},
        {"one exact buffer equal", fullBuffer, fullBuffer, true},
        {"one exact buffer last byte", fullBuffer, fullBufferLast, false},
    };
    // Two empty files count as not equal, although nothing in them differs. The case of exactly
    // one buffer checks that the end of the file falling on a buffer's edge neither hides a
    // difference nor makes one.
    for (const auto& c : cases) {
        const std::string a = dir.write("a", c.a);
        const std::string b = dir.write("b", c.b);
        ctx.progressBasis = static_cast<std::int64_t>(c.a.size());
        EXPECT_EQ(CompareFiles(ctx, a, b), c.equal) << c.name;
        EXPECT_EQ(host.statuses.back(), "") << c.name;
    }
    // The same file against itself is equal content.
    const std::string same = dir.write("same", k4096);
    EXPECT_TRUE(CompareFiles(ctx, same, same));
    EXPECT_TRUE(ctx.accessDenied().empty());
}

TEST_F(FileRoutines, CompareLargeFilesAcrossBuffers) {
    const std::string data = RandomBytes(3 * 1024 * 1024, 5);
    std::string last = data;
    last.back() ^= 1;
    std::string middle = data;
    // With 64 KiB buffers, offset 1500000 lies in the 23rd buffer of 48, which leaves room below
    // the limit of 30 checkpoints.
    middle[1500000] ^= 1;
    const std::string a = dir.write("a", data);
    ctx.progressBasis = static_cast<std::int64_t>(data.size());

    EXPECT_TRUE(CompareFiles(ctx, a, dir.write("b", data)));
    // The basis is the length of one file, not of the pair: half a megabyte into 3 MiB is 16%, so
    // six steps lead to 100%.
    const std::vector<std::string> expected = {"Comparing Files:   16%", "Comparing Files:   33%",
                                               "Comparing Files:   50%", "Comparing Files:   66%",
                                               "Comparing Files:   83%", "Comparing Files:   100%", ""};
    EXPECT_EQ(host.statuses, expected);

    EXPECT_FALSE(CompareFiles(ctx, a, dir.write("c", last)));
    // The two comparisons before this one ran through all the data, so their checkpoints must not
    // be counted here.
    host.checkpoints = 0;
    EXPECT_FALSE(CompareFiles(ctx, a, dir.write("d", middle)));
    // The loop stops at the differing buffer instead of reading on to the end.
    EXPECT_LT(host.checkpoints, 30);
}

TEST_F(FileRoutines, UnreadableFilesAreListedOnceInOrder) {
    const std::string good = dir.write("good", "123456789");
    const std::string bad1 = dir.write("bad1", "123456789");
    const std::string bad2 = dir.write("bad2", "123456789");
    // The predicate holds the paths by reference, so they are declared before the guard and
    // outlive it.
    const test_support::OpenFailureGuard guard([&](const std::string& p) { return p == bad1 || p == bad2; });
    ctx.progressBasis = 9;

    // A failure is told from a checksum by its text: checksums begin with a dollar sign. The
    // second call fails too but must not add a second entry.
    EXPECT_EQ(FileChecksum(ctx, bad2), "-1");
    EXPECT_EQ(FileChecksum(ctx, bad2), "-1");
    EXPECT_EQ(host.statuses.back(), "");
    EXPECT_EQ(ctx.accessDenied(), std::vector<std::string>{bad2});

    ctx.clearAccessDenied();
    // Both paths are listed, so a failure on the first file does not keep the second from being
    // tried, and the order is that of the arguments.
    EXPECT_FALSE(CompareFiles(ctx, bad1, bad2));
    EXPECT_EQ(ctx.accessDenied(), (std::vector<std::string>{bad1, bad2}));

    // The readable side of a pair is never listed; the unreadable one only once.
    ctx.clearAccessDenied();
    EXPECT_FALSE(CompareFiles(ctx, good, bad1));
    EXPECT_FALSE(CompareFiles(ctx, bad1, good));
    EXPECT_EQ(ctx.accessDenied(), std::vector<std::string>{bad1});
    EXPECT_EQ(host.statuses.back(), "");
}

TEST_F(FileRoutines, LinksFifosAndDirectoriesAreNotOpened) {
    const std::string target = dir.write("target", "123456789");
    const std::string link = dir.at("link");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = dir.at("fifo");
    // Nobody writes to this fifo, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.mkdir("folder");
    ctx.progressBasis = 9;

    // The link leads to a readable file and is refused all the same. The loop's order is the order
    // expected in the denied list below.
    for (const std::string& p : {link, fifo, folder}) EXPECT_EQ(FileChecksum(ctx, p), "-1") << p;
    // A link to a file is not that file's copy.
    EXPECT_FALSE(CompareFiles(ctx, target, link));
    EXPECT_EQ(ctx.accessDenied(), (std::vector<std::string>{link, fifo, folder}));
}

TEST_F(FileRoutines, CancelAnsweredYesStopsAndNoContinues) {
    const std::string data = RandomBytes(2 * 1024 * 1024, 6);
    const std::string a = dir.write("a", data);
    const std::string b = dir.write("b", data);
    ctx.progressBasis = static_cast<std::int64_t>(data.size());
    int calls = 0;
    // The request comes at the third checkpoint, well inside the 32 full reads of a 2 MiB file.
    // The counter matches 3 once, so it is set back to zero before each further run to raise a new
    // request.
    host.onCheckpoint = [&] {
        if (++calls == 3) flags.cancelRequested = true;
    };

    host.answers = {false};
    EXPECT_EQ(FileChecksum(ctx, a), ReferenceCrc(data));
    EXPECT_FALSE(ctx.cancelled());
    // A single box shows that answering no withdraws the request; the later checkpoints do not ask
    // again, and the checksum comes out whole.
    ASSERT_EQ(host.boxTexts(), std::vector<std::string>{"Vergleich abbrechen?"});

    calls = 0;
    host.answers = {false};
    EXPECT_TRUE(CompareFiles(ctx, a, b));

    calls = 0;
    host.answers = {true};
    // A cancelled checksum returns the same text as an unreadable file; the context's cancelled
    // state tells them apart, and the path is not listed as denied.
    EXPECT_EQ(FileChecksum(ctx, a), "-1");
    EXPECT_TRUE(ctx.cancelled());
    EXPECT_EQ(host.statuses.back(), "");

    // The yes stays recorded in the shared flags. Without this reset the check after the
    // comparison would hold even if the comparison had not been cancelled itself.
    flags.cancelled = false;
    calls = 0;
    host.answers = {true};
    EXPECT_FALSE(CompareFiles(ctx, a, b));
    EXPECT_TRUE(ctx.cancelled());
    EXPECT_EQ(host.statuses.back(), "");
    EXPECT_TRUE(ctx.accessDenied().empty());
}

}  // namespace
}  // namespace dopplix
