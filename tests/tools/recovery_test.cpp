// Recovery without the window: analysis, restore, the copy and what it must never do.
#include "tools/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "engine/result_list.h"
#include "support/hook_guards.h"
#include "support/small_file_system.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using Lines = std::vector<std::string>;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::size_t EntriesIn(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Records what a restore tells its host; `duringCopy` runs at every event break.
struct RecordingHost : RecoveryHost {
    std::vector<std::string> totals, filePercents, failures, restoredTargets;
    std::function<void()> duringCopy;
    std::function<bool()> cancelWhen;
    void showFilePercent(const std::string& t) override {
        if (!t.empty()) filePercents.push_back(t);
    }
    void showTotalPercent(const std::string& t) override { totals.push_back(t); }
    void checkpoint() override {
        if (duringCopy) duringCopy();
    }
    bool cancelRequested() override { return cancelWhen && cancelWhen(); }
    void copyFailed(const std::string&, const std::string& target, const std::string&) override {
        failures.push_back(target);
    }
    void restored(const std::string&, const std::string& target, bool) override { restoredTargets.push_back(target); }
};

Lines ListOf(const Lines& entries) {
    Lines lines{std::string(kSearchResultHeader)};
    lines.insert(lines.end(), entries.begin(), entries.end());
    return lines;
}

// The recovery list that a saved result list file of these lines (header first) gives.
Lines ReadAsSaved(const Lines& lines) {
    Lines file{"Dopplix V.1.5.2.2", std::string(92, '*')};
    file.insert(file.end(), lines.begin(), lines.end());
    const auto list = RecoveryListFromFile(file);
    return list ? list->lines : Lines{};
}

class RecoveryTest : public ::testing::Test {
protected:
    TempDir tmp;
    RecordingHost host;
};

// The cases of a restore, each with what the analysis says before and what is on disk after.
TEST_F(RecoveryTest, AnalysisAndRestoreOfTheTypicalLists) {
    struct Row {
        const char* what;
        Lines existing;  // relative names written with their own name as content
        Lines entries;   // relative names ("" and "   " as they are) after the header
        std::int64_t missing, unusable;
        std::vector<std::pair<std::string, std::string>> afterRestore;  // file, content ("" = absent)
        std::int64_t missingAfter;
    };
    const Row rows[] = {
        {"B of A, B, C is recreated from C", {"a", "c"}, {"", "a", "b", "c"}, 1, 0,
         {{"b", "c"}, {"a", "a"}, {"c", "c"}}, 0},
        {"a block with no survivor is one unusable block", {"x1", "x2"}, {"", "m1", "m2", "", "x1", "x2"}, 2, 1,
         {{"m1", ""}, {"m2", ""}}, 2},
        {"a missing folder chain is created", {"keep"}, {"", "keep", "gone/deeper/still/f"}, 1, 0,
         {{"gone/deeper/still/f", "keep"}}, 0},
        {"the last line closes its block without a blank after it", {"p"}, {"", "p", "q", "", "r", "s"}, 3, 1,
         {{"q", "p"}, {"r", ""}, {"s", ""}}, 2},
        {"a line of blanks ends a block", {"a"}, {"", "a", "   ", "b"}, 1, 1, {{"b", ""}}, 1},
        {"lines of tabs and control characters end blocks", {"b", "c", "d", "f"},
         {"", "a", "b", "\t", "c", "d", " \x0b\x7f", "e", "f"}, 2, 0, {{"a", "b"}, {"e", "f"}}, 0},
    };
    for (const auto& row : rows) {
        TempDir dir;
        for (const auto& name : row.existing) dir.write(name, name);
        Lines entries;
        for (const auto& e : row.entries)
            entries.push_back(e.find_first_not_of(" \t\x0b\x7f") == std::string::npos ? e : dir.at(e));
        const Lines lines = ReadAsSaved(ListOf(entries));

        RecordingHost analysisHost;
        const RecoveryCounts analysed = AnalyseRecoveryList(lines, analysisHost);
        EXPECT_TRUE(analysed.performed) << row.what;
        EXPECT_EQ(analysed.missingFiles, row.missing) << row.what;
        EXPECT_EQ(analysed.unusableBlocks, row.unusable) << row.what;

        RecordingHost restoreHost;
        const RecoveryCounts restored = RestoreRecoveryList(lines, restoreHost);
        EXPECT_EQ(restored.missingFiles, row.missingAfter) << row.what;
        EXPECT_EQ(restored.unusableBlocks, row.unusable) << row.what;
        EXPECT_TRUE(restoreHost.failures.empty()) << row.what;
        for (const auto& [name, content] : row.afterRestore) {
            if (content.empty()) EXPECT_FALSE(Exists(dir.at(name))) << row.what << ": " << name;
            else EXPECT_EQ(Read(dir.at(name)), content) << row.what << ": " << name;
        }
        ASSERT_FALSE(restoreHost.totals.empty()) << row.what;
        EXPECT_EQ(restoreHost.totals[restoreHost.totals.size() - 2], "100%") << row.what;
        EXPECT_EQ(restoreHost.totals.back(), "") << row.what;
    }
}

TEST_F(RecoveryTest, ReportsTheCountsOrTheCancel) {
    RecoveryCounts c;
    EXPECT_TRUE(RecoveryReport(c).empty());
    c.performed = true;
    c.missingFiles = 3;
    EXPECT_EQ(RecoveryReport(c), (Lines{"Anzahl der fehlenden Dateien: 3", "Alle Blöcke verwertbar"}));
    c.unusableBlocks = 2;
    EXPECT_EQ(RecoveryReport(c), (Lines{"Anzahl der fehlenden Dateien: 3", "2 Block/Blöcke nicht verwertbar"}));
    c.cancelled = true;
    EXPECT_EQ(RecoveryReport(c), (Lines{"Vorgang wurde abgebrochen"}));
}

TEST_F(RecoveryTest, AListOfThreeLinesIsNeitherAnalysedNorRestored) {
    const std::string gone = tmp.at("gone");
    const Lines lines = ListOf({"", gone});
    EXPECT_FALSE(AnalyseRecoveryList(lines, host).performed);
    EXPECT_FALSE(RestoreRecoveryList(lines, host).performed);
    EXPECT_TRUE(host.totals.empty());
}

TEST_F(RecoveryTest, ACancelStopsAfterTheCurrentLine) {
    const std::string a = tmp.write("a", "a");
    const Lines lines = ListOf({"", a, tmp.at("b"), "", a, tmp.at("c")});
    int lines_seen = 0;
    host.cancelWhen = [&] { return ++lines_seen == 3; };
    const RecoveryCounts counts = RestoreRecoveryList(lines, host);
    EXPECT_TRUE(counts.cancelled);
    EXPECT_EQ(Read(tmp.at("b")), "a");
    EXPECT_FALSE(Exists(tmp.at("c")));
    EXPECT_EQ(RecoveryReport(counts), (Lines{"Vorgang wurde abgebrochen"}));
}

// The file percentage runs up to 100% and is cleared; an empty source gives an empty copy.
TEST_F(RecoveryTest, CopyShowsTheFilePercentageAndCopiesEmptyFiles) {
    const std::string big = tmp.write("big", std::string(200 * 1024, 'q'));
    std::string reason;
    ASSERT_EQ(CopyWithProgress(big, tmp.at("out/big"), host, reason), CopyOutcome::Copied) << reason;
    EXPECT_EQ(Read(tmp.at("out/big")), Read(big));
    ASSERT_GE(host.filePercents.size(), 2u);
    EXPECT_EQ(host.filePercents.back(), "100%");
    const std::string empty = tmp.write("empty", "");
    ASSERT_EQ(CopyWithProgress(empty, tmp.at("out/empty"), host, reason), CopyOutcome::Copied) << reason;
    EXPECT_TRUE(Exists(tmp.at("out/empty")));
    EXPECT_EQ(EntriesIn(tmp.at("out")), 2u);  // no temporary file left beside them
}

// A full file system: the copy fails and says so, nothing half-written stays, and the file is
// still counted as missing.
TEST_F(RecoveryTest, ARestoreOntoAFullFileSystemFailsCleanly) {
    const std::string full = tmp.mkdir("full");
    const test_support::SmallFileSystem disk(full);
    if (!disk.mounted()) GTEST_SKIP() << "no small file system here";
    const std::string source = tmp.write("big.bin", std::string(512 * 1024, 'z'));
    const std::string target = full + "/sub/big.bin";
    const RecoveryCounts counts = RestoreRecoveryList(ListOf({"", source, target}), host);
    EXPECT_EQ(host.failures, Lines{target});
    EXPECT_EQ(counts.missingFiles, 1);
    EXPECT_EQ(counts.restored, 0);
    EXPECT_FALSE(Exists(target));
    EXPECT_EQ(EntriesIn(full + "/sub"), 0u);
}

// What stands at a target is never replaced: found before the copy or appearing while it runs.
// A file equal to the source counts as restored; any other stays and the copy is reported.
TEST_F(RecoveryTest, AFileAtTheTargetIsNeverReplaced) {
    const std::string source = tmp.write("src", std::string(300 * 1024, 's'));
    struct Row {
        const char* what;
        bool duringCopy;
        std::string content;
        CopyOutcome outcome;
    };
    const Row rows[] = {
        {"there before, other content", false, "mine", CopyOutcome::Failed},
        {"there before, same content", false, Read(source), CopyOutcome::AlreadyThere},
        {"appears during the copy, other content", true, "mine", CopyOutcome::Failed},
        {"appears during the copy, same content", true, Read(source), CopyOutcome::AlreadyThere},
    };
    int n = 0;
    for (const auto& row : rows) {
        const std::string folder = tmp.mkdir("t" + std::to_string(n++));
        const std::string target = folder + "/f";
        if (!row.duringCopy) tmp.write(target.substr(tmp.path().size() + 1), row.content);
        RecordingHost h;
        h.duringCopy = [&] {
            if (row.duringCopy && !Exists(target)) tmp.write(target.substr(tmp.path().size() + 1), row.content);
        };
        std::string reason;
        EXPECT_EQ(CopyWithProgress(source, target, h, reason), row.outcome) << row.what;
        EXPECT_EQ(Read(target), row.content) << row.what;
        EXPECT_EQ(EntriesIn(folder), 1u) << row.what;
    }
    // In a restore the differing file is reported and stays counted as missing.
    const std::string other = tmp.write("t0/g", "other");
    const std::string gone = tmp.at("t0/h");
    RecordingHost h;
    h.duringCopy = [&] {
        if (!h.filePercents.empty() && !Exists(gone)) tmp.write("t0/h", "appeared");
    };
    const RecoveryCounts counts = RestoreRecoveryList(ListOf({"", source, gone}), h);
    EXPECT_EQ(h.failures, Lines{gone});
    EXPECT_EQ(counts.missingFiles, 1);
    EXPECT_EQ(Read(gone), "appeared");
    EXPECT_EQ(Read(other), "other");
}

// A member that is now a folder or a link is neither copied from nor written to.
TEST_F(RecoveryTest, FoldersAndLinksAreNeitherSourceNorTarget) {
    const std::string outside = tmp.write("outside/secret", "secret");
    const std::string real = tmp.write("real", "real");
    const std::string linkToFile = tmp.at("link-to-file");
    ASSERT_EQ(::symlink(real.c_str(), linkToFile.c_str()), 0);
    const std::string dangling = tmp.at("dangling");
    ASSERT_EQ(::symlink(tmp.at("outside/new").c_str(), dangling.c_str()), 0);
    const std::string folder = tmp.mkdir("now-a-folder");

    // Block 1: only a link survives, so nothing is usable and nothing is made.
    // Block 2: a real file, a dangling link and a folder in place of members.
    const Lines lines = ListOf({"", linkToFile, tmp.at("wanted"), "", dangling, folder, real, tmp.at("restored")});
    const RecoveryCounts counts = RestoreRecoveryList(lines, host);
    EXPECT_EQ(counts.unusableBlocks, 1);
    EXPECT_EQ(counts.missingFiles, 4);  // the link, wanted, the dangling link, the folder
    EXPECT_TRUE(host.failures.empty());
    EXPECT_FALSE(Exists(tmp.at("wanted")));
    EXPECT_FALSE(Exists(tmp.at("outside/new")));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(EntriesIn(folder), 0u);
    EXPECT_EQ(Read(tmp.at("restored")), "real");
    EXPECT_EQ(Read(outside), "secret");
}

TEST_F(RecoveryTest, MissingEntriesAndSeparators) {
    const std::string a = tmp.write("a", "a");
    tmp.mkdir("d");
    const std::pair<std::string, bool> rows[] = {
        {std::string(kSearchResultHeader), false},
        {"", false},
        {a, false},
        {tmp.at("gone"), true},
        {"  ", false},
        {"\t", false},
        {" \x01\x1f\x7f", false},
        {"relative/path", true},
        {tmp.at("d"), true},
        {tmp.at("d/../a"), true},  // names a file, but not as a plain path
        {tmp.at("./a"), true},
        {a + "/", true},
    };
    Lines saved;
    for (const auto& row : rows) saved.push_back(row.first);
    const Lines lines = ReadAsSaved(saved);
    ASSERT_EQ(lines.size(), std::size(rows));
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(IsMissingEntry(lines, i), rows[i].second) << i;
}

// A line with "." or ".." components or a trailing "/" is neither copied from nor to: it
// could name another file than the one listed, and "a/../b" would leave a stray folder "a".
TEST_F(RecoveryTest, LinesThatAreNoPlainPathAreNeitherSourceNorTarget) {
    const std::string s = tmp.write("s", "s");
    tmp.mkdir("x");
    const Lines lines = ListOf({"", s, tmp.at("a/../b/c"), tmp.at("./d"), tmp.at("e/"), tmp.at("f/."), "", tmp.at("x/../s"),
                                tmp.at("g")});
    const RecoveryCounts counts = RestoreRecoveryList(lines, host);
    EXPECT_EQ(counts.missingFiles, 6);
    EXPECT_EQ(counts.unusableBlocks, 1);
    EXPECT_TRUE(host.failures.empty());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"s", "x"}));
    EXPECT_EQ(EntriesIn(tmp.at("x")), 0u);
}

// A folder on the way that is a link: a member reached through it is missing, but neither a
// source nor a target, and a copy never reads or writes through it, nor makes folders there.
// Both ways of looking a path up are held to this.
TEST_F(RecoveryTest, NothingIsReadOrWrittenThroughALinkedFolder) {
    for (const bool walk : {false, true}) {
        const test_support::HookGuard<bool> lookUp(LookUpByWalkForTesting, walk, false);
        TempDir dir;
        const std::string secret = dir.write("elsewhere/secret", "secret");
        const std::string src = dir.write("t/src", "src");
        ASSERT_EQ(::symlink(dir.at("elsewhere").c_str(), dir.at("t/sub").c_str()), 0);
        ASSERT_EQ(::symlink(dir.at("t").c_str(), dir.at("up").c_str()), 0);
        const std::string viaLink = dir.at("t/sub/secret");

        const Lines lines = ListOf({"", src, dir.at("t/sub/f"), dir.at("t/sub/new/deeper/f"), "", viaLink, dir.at("up/src"),
                                    dir.at("t/g")});
        EXPECT_TRUE(IsMissingEntry(lines, 6)) << walk;
        RecordingHost h;
        const RecoveryCounts analysed = AnalyseRecoveryList(lines, h);
        EXPECT_EQ(analysed.missingFiles, 5) << walk;
        EXPECT_EQ(analysed.unusableBlocks, 1) << walk;
        const RecoveryCounts counts = RestoreRecoveryList(lines, h);
        EXPECT_EQ(counts.missingFiles, 5) << walk;
        EXPECT_EQ(counts.unusableBlocks, 1) << walk;
        EXPECT_TRUE(h.failures.empty()) << walk;
        EXPECT_EQ(EntriesIn(dir.at("elsewhere")), 1u) << walk;
        EXPECT_FALSE(Exists(dir.at("t/g"))) << walk;

        // The copy itself looks again, since a folder may become a link after the check.
        std::string reason;
        EXPECT_EQ(CopyWithProgress(src, dir.at("t/sub/h"), h, reason), CopyOutcome::Failed) << walk;
        EXPECT_EQ(CopyWithProgress(src, dir.at("t/sub/new/h"), h, reason), CopyOutcome::Failed) << walk;
        EXPECT_EQ(CopyWithProgress(viaLink, dir.at("t/h"), h, reason), CopyOutcome::Failed) << walk;
        EXPECT_EQ(reason, "Quelle nicht lesbar");
        EXPECT_EQ(EntriesIn(dir.at("elsewhere")), 1u) << walk;
        EXPECT_FALSE(Exists(dir.at("t/h"))) << walk;
        EXPECT_EQ(Read(secret), "secret");
    }
}

// A copy has the source's permission bits, never more (no set-user-ID), whatever the umask; the
// folders made for it are no wider than the folder they are made in.
TEST_F(RecoveryTest, TheCopyKeepsThePermissionsOfItsSource) {
    const std::string parent = tmp.mkdir("private");
    ASSERT_EQ(::chmod(parent.c_str(), 0750), 0);
    const std::pair<mode_t, mode_t> rows[] = {{0600, 0600}, {0640, 0640}, {0777, 0777}, {04755, 0755}, {0400, 0400}};
    const mode_t oldMask = ::umask(0);
    for (const auto& [mode, expected] : rows) {
        const std::string name = std::to_string(mode);
        const std::string source = tmp.write("src" + name, name);
        ASSERT_EQ(::chmod(source.c_str(), mode), 0);
        const std::string target = parent + "/made/" + name + "/copy";
        std::string reason;
        ASSERT_EQ(CopyWithProgress(source, target, host, reason), CopyOutcome::Copied) << reason;
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, expected) << name;
        ASSERT_EQ(::stat((parent + "/made/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u) << name;
    }
    ::umask(oldMask);
}

TEST_F(RecoveryTest, ReadsTheListAndTheDirectoriesOfAResultListFile) {
    const std::string dir = tmp.mkdir("d");
    const std::string header(kSearchResultHeader);
    const Lines file = {"Dopplix V.1.5.2.2", std::string(92, '*'), "<Verzeichnisse>", dir, tmp.at("gone-dir"),
                        "</Verzeichnisse>", "<Index>", "(0) (VT3)", "</Index>", "", header, "", "/a", "/b",
                        header, "/c", "\t ", header, "", "/d", "/e", header};
    const auto list = RecoveryListFromFile(file);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->directories, Lines{dir});
    // A separator of tabs is kept as an empty line, which is what the window's block rules see.
    EXPECT_EQ(list->lines, (Lines{header, "", "/a", "/b", "/c", "", header, "", "/d", "/e"}));

    EXPECT_FALSE(RecoveryListFromFile({"dopplix", "", "", "", ""}));
    EXPECT_FALSE(RecoveryListFromFile({"Dopplix", "", header, ""}));
    const auto noHeader = RecoveryListFromFile({"Dopplix", "", "<Verzeichnisse>", "</Verzeichnisse>", "/a"});
    ASSERT_TRUE(noHeader);
    EXPECT_TRUE(noHeader->lines.empty());
}

}  // namespace
}  // namespace dopplix
