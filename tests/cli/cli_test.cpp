// dopplix-cli as a user calls it: output, summary, exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "engine/result_list.h"
#include "engine/result_list_file.h"
#include "support/temp_dir.h"

extern char** environ;

namespace dopplix {
namespace {

using testing::TempDir;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Outcome RunCli(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), DOPPLIX_CLI_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string outPath = dir.at(".out"), errPath = dir.at(".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    Outcome o;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int ws = 0;
        waitpid(pid, &ws, 0);
        o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    o.out = ReadAll(outPath);
    o.err = ReadAll(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return o;
}

TEST(Cli, PrintsTheResultListAndTheSummary) {
    TempDir dir;
    std::string a = dir.write("t/a.txt", "same"), b = dir.write("t/x/b.txt", "same");
    dir.write("t/c.txt", "other");
    Outcome o = RunCli(dir, {"-q", dir.at("t")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::string(kSearchResultHeader) + "\n\n" + a + "\n" + b + "\n");
    EXPECT_NE(o.err.find("Anzahl der Duplikate: 2\n[Gefundene Dateien: 3]"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Zeit: "), std::string::npos);
}

TEST(Cli, CriteriaAndFiltersFromOptions) {
    TempDir dir;
    // One file per folder level, so the collected order does not depend on the file system.
    std::string a = dir.write("t/Lied.MP3", "1"), b = dir.write("t/sub/lied.mp3", "22");
    std::string c = dir.write("t/sub/deeper/lied.txt", "333");
    Outcome o = RunCli(dir, {"-q", "--name", "-i", "*.MP3", dir.at("t")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::string(kSearchResultHeader) + "\n\n" + b + "\n" + a + "\n");

    o = RunCli(dir, {"-q", "-n", "--ignore-type", dir.at("t")});
    EXPECT_EQ(o.out, std::string(kSearchResultHeader) + "\n\n" + c + "\n" + b + "\n" + a + "\n");
    o = RunCli(dir, {"-q", "-n", "--ignore-type", "-X", dir.at("t/sub/deeper"), dir.at("t")});
    EXPECT_EQ(o.out, std::string(kSearchResultHeader) + "\n\n" + b + "\n" + a + "\n");
    o = RunCli(dir, {"-q", "-n", "--ignore-type", "-R", dir.at("t")});
    EXPECT_EQ(o.status, 1);
}

TEST(Cli, NoDuplicatesPrintsNothing) {
    TempDir dir;
    dir.write("t/a", "1");
    dir.write("t/b", "2");
    Outcome o = RunCli(dir, {"-q", dir.at("t")});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
}

TEST(Cli, RefusalsAndUsageErrors) {
    TempDir dir;
    dir.write("t/a", "1");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errContains;
    };
    const Case cases[] = {
        {{}, 2, "Usage: dopplix-cli"},
        {{"--bogus", dir.at("t")}, 2, "unknown option"},
        {{"-i", "mp3", dir.at("t")}, 2, "*.ext"},
        {{dir.at("missing")}, 1, "Fehler: Mindestens ein Verzeichnis existiert nicht"},
        {{dir.at("t")}, 1, "Fehler: Es konnten keine Dateien gefunden werden."},
        {{"--mp3-audio", dir.at("t")}, 1, "--mp3-audio needs"},
        {{"--new", dir.at("missing"), dir.at("t")}, 1, "existiert nicht\noder enthält keine Dateien."},
    };
    for (const auto& c : cases) {
        Outcome o = RunCli(dir, c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.errContains), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST(Cli, ChecksumOfAFile) {
    TempDir dir;
    Outcome o = RunCli(dir, {"--checksum", dir.write("f", "123456789")});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "$CBF43926\n");
    o = RunCli(dir, {"--checksum", dir.at("missing")});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "-1\n");
}

TEST(Cli, NewFilesCheckReportsOnlyBlocksWithANewFile) {
    TempDir dir;
    std::string old1 = dir.write("coll/a", "old"), old2 = dir.write("coll/b", "old");
    std::string kept = dir.write("coll/c", "new"), arrived = dir.write("in/c", "new");
    (void)old1, (void)old2;
    Outcome o = RunCli(dir, {"-q", "--new", dir.at("in"), dir.at("coll")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::string(kSearchResultHeader) + "\n\n" + arrived + "\n" + kept + "\n");
}

TEST(Cli, ExportWritesAListFileTheWindowImports) {
    TempDir dir;
    dir.write("t/a", "same");
    dir.write("t/b", "same");
    dir.write("n/c", "same");
    const std::string list = dir.at("list.txt");
    Outcome o = RunCli(dir, {"-q", "-s", "-b", "-o", list, "--new", dir.at("n"), dir.at("t")});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string bytes = ReadAll(list);
    EXPECT_NE(bytes.find("\r\n<Index>\r\n(0)(ND0) (VT23)\r\n</Index>\r\n\r\n"), std::string::npos) << bytes;
    std::string error;
    const auto lines = ReadListFileLines(list, error);
    ASSERT_TRUE(lines);
    const auto parsed = ParseListFile(*lines, [](const std::string& line) { return line.starts_with('/'); });
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->directories, std::vector<std::string>{dir.at("t")});
    EXPECT_EQ(parsed->directoryChecked, std::vector<bool>{true});
    EXPECT_EQ(parsed->runDirectories, (std::vector<std::string>{dir.at("t"), dir.at("n")}));
    EXPECT_EQ(parsed->newFilesDirectories, std::vector<std::string>{dir.at("n")});
    EXPECT_EQ(parsed->newFilesChecked, std::vector<bool>{true});
    ASSERT_EQ(parsed->criteria.size(), 1u);
    EXPECT_TRUE(parsed->criteria[0].CompareSize && parsed->criteria[0].CompareBinary);
    std::string printed;
    for (const auto& line : parsed->resultLines) printed += line + "\n";
    EXPECT_EQ(printed, o.out);
    EXPECT_FALSE(o.out.empty());

    // No duplicates: the header part alone; a refused run writes nothing.
    dir.write("u/x", "1");
    dir.write("u/y", "2");
    ASSERT_EQ(RunCli(dir, {"-q", "--export", list, dir.at("u")}).status, 0);
    EXPECT_TRUE(ReadAll(list).ends_with("\r\n(0) (VT3)\r\n</Index>\r\n\r\n"));
    std::remove(list.c_str());
    EXPECT_EQ(RunCli(dir, {"-q", "-o", list, dir.at("missing")}).status, 1);
    EXPECT_FALSE(std::ifstream(list).good());
}

}  // namespace
}  // namespace dopplix
