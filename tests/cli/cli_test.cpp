// dopplix-cli as a user calls it: output, summary, exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <cstdio>
#include <sys/wait.h>

#include <fstream>
#include <set>
#include <sstream>

#include "engine/result_list.h"
#include "engine/result_list_file.h"
#include "support/reflink_file_system.h"
#include "support/bind_mount.h"
#include "support/temp_dir.h"

extern char** environ;

namespace dopplix {
namespace {

using test_support::TempDir;

struct Outcome {
    int status = -1;  // -1 when the program was ended by a signal
    int signal = 0;   // that signal
    std::string out;
    std::string err;
};

using test_support::ReadAll;

// How the child is started: where its standard output goes, and as whom it runs.
struct Launch {
    std::string stdoutPath;  // empty: a file of the test, read back into Outcome::out
    int stdoutFd = -1;       // else: this descriptor (a pipe end)
    bool asNobody = false;   // drop root's rights (to meet a folder nobody may read)
    int openFileLimit = 0;   // else: the hard and soft limit on open files, as "ulimit -n" sets them
    std::function<void(pid_t)> whileRunning;  // runs once the child is started
    // The language: by default German through LANGUAGE, which needs no generated locale;
    // "NAME=value" entries here replace it (a test of the English texts sets LANG=C).
    std::vector<std::string> language = {"LANG=C.UTF-8", "LANGUAGE=de"};
};

// The test's environment without the variables that choose a language, and `language` instead.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& language) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_")) continue;
        env.push_back(entry);
    }
    env.insert(env.end(), language.begin(), language.end());
    return env;
}

// The result list file `path` as the window's import reads it.
std::optional<ParsedListFile> ReadExport(const std::string& path) {
    std::string error;
    const auto lines = ReadListFileLines(path, error);
    if (!lines) return std::nullopt;
    return ParseListFile(*lines, [](const std::string& line) { return line.starts_with('/'); });
}

// Runs the program args[0] (a full path) with its arguments.
Outcome RunProgram(const TempDir& dir, std::vector<std::string> args, const Launch& launch = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = ChildEnvironment(launch.language);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string outPath = launch.stdoutPath.empty() ? dir.at(".out") : launch.stdoutPath;
    const std::string errPath = dir.at(".err");
    Outcome o;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = launch.stdoutFd >= 0 ? launch.stdoutFd : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(120);
        if (launch.asNobody && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(121);
        const rlimit limit{static_cast<rlim_t>(launch.openFileLimit), static_cast<rlim_t>(launch.openFileLimit)};
        if (launch.openFileLimit > 0 && ::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(123);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(122);
    }
    if (pid > 0) {
        if (launch.whileRunning) launch.whileRunning(pid);
        int ws = 0;
        ::waitpid(pid, &ws, 0);
        o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        o.signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
    }
    if (launch.stdoutPath.empty() && launch.stdoutFd < 0) {
        o.out = ReadAll(outPath);
        std::remove(outPath.c_str());
    }
    o.err = ReadAll(errPath);
    std::remove(errPath.c_str());
    return o;
}

Outcome RunCli(const TempDir& dir, std::vector<std::string> args, const Launch& launch = {}) {
    args.insert(args.begin(), DOPPLIX_CLI_PATH);
    return RunProgram(dir, std::move(args), launch);
}

// A bash script, with `args` as $1, $2...; what a script does with dopplix-cli's output.
Outcome RunBash(const TempDir& dir, const std::string& script, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"/bin/bash", "-c", script, "bash"});
    return RunProgram(dir, std::move(args));
}

TEST(Cli, PrintsTheResultListAndTheSummary) {
    TempDir dir;
    std::string a = dir.write("t/a.txt", "same"), b = dir.write("t/x/b.txt", "same");
    dir.write("t/c.txt", "other");
    Outcome o = RunCli(dir, {dir.at("t")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::string(kSearchResultHeader) + "\n\n" + a + "\n" + b + "\n");
    EXPECT_TRUE(o.err.starts_with("3 Dateien durchsucht: 1 Gruppe von Duplikaten mit 2 Dateien, ")) << o.err;
    EXPECT_NE(o.err.find("\nZeit: "), std::string::npos);
    // -q: the result alone.
    const Outcome quiet = RunCli(dir, {"-q", dir.at("t")});
    EXPECT_EQ(quiet.out, o.out);
    EXPECT_EQ(quiet.err, "");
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
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
}

TEST(Cli, NoDuplicatesPrintsNothing) {
    TempDir dir;
    dir.write("t/a", "1");
    dir.write("t/b", "2");
    Outcome o = RunCli(dir, {"-q", dir.at("t")});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
}

// The German locale that a German user has; scripts/test.sh generates it.
::testing::AssertionResult GermanLocaleInstalled() {
    if (locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr)) {
        ::freelocale(german);
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the locale de_DE.UTF-8 is missing; scripts/test.sh makes it with "
                                            "localedef -i de_DE -f UTF-8 de_DE.UTF-8";
}

Launch InLanguage(const char* lang) {
    Launch launch;
    launch.language = {std::string("LANG=") + lang};
    return launch;
}

// A run that found no duplicates succeeded, whatever it had to compare: exit status 0, one line
// that says so, and a JSON document that is complete. (It used to fail with the window's
// three-line error when fewer than two files were found.)
TEST(Cli, ARunWithoutDuplicatesSucceeds) {
    TempDir dir;
    dir.mkdir("empty");
    dir.write("one/a", "1");
    dir.write("two/a.txt", "1");
    dir.write("two/b.txt", "1");
    struct Case {
        std::vector<std::string> args;
        std::string english, german;
    };
    const Case cases[] = {
        {{dir.at("empty")}, "0 files searched: no duplicates\n", "0 Dateien durchsucht: keine Duplikate\n"},
        {{dir.at("one")}, "1 file searched: no duplicates\n", "1 Datei durchsucht: keine Duplikate\n"},
        {{"-i", "*.xyz", dir.at("two")}, "0 files searched: no duplicates\n", "0 Dateien durchsucht: keine Duplikate\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        Outcome o = RunCli(dir, c.args, InLanguage("C"));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.english);
        o = RunCli(dir, c.args);
        EXPECT_EQ(o.err, c.german);
        std::vector<std::string> json = c.args;
        json.insert(json.begin(), {"--format", "json"});
        o = RunCli(dir, json);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, "{\"blocks\":[],\"complete\":true}\n");
        // The list file of a search that ran.
        std::vector<std::string> exported = c.args;
        exported.insert(exported.begin(), {"-q", "-o", dir.at("list.txt")});
        EXPECT_EQ(RunCli(dir, exported).status, 0);
        EXPECT_TRUE(ReadAll(dir.at("list.txt")).ends_with("</Index>\r\n\r\n"));
        std::remove(dir.at("list.txt").c_str());
    }
}

// The summary says how many groups were found, how many files they hold, how many of them are
// copies beyond each group's first and what space those take (a hard link to a kept file takes
// none), and what the run passed over; with -q, nothing. The time is in the units of the
// terminal, in German too.
TEST(Cli, SummaryCountsGroupsCopiesTheirSpaceAndWhatWasPassedOver) {
    TempDir dir;
    dir.write("t/a1", std::string(1000, 'a'));
    dir.write("t/s/a2", std::string(1000, 'a'));
    for (const char* name : {"t/b1", "t/s/b2", "t/s/s/b3"}) dir.write(name, std::string(2000, 'b'));
    const std::string c1 = dir.write("t/c1", std::string(3000, 'c'));
    dir.write("t/s/c2", std::string(3000, 'c'));
    ASSERT_EQ(::link(c1.c_str(), dir.at("t/s/s/c3").c_str()), 0);
    dir.write("t/unique", "u");
    ASSERT_EQ(::symlink(c1.c_str(), dir.at("t/link").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.at("t/s/fifo").c_str(), 0600), 0);

    Outcome o = RunCli(dir, {dir.at("t")}, InLanguage("C"));
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.err.starts_with("9 files searched: 3 groups of duplicates with 8 files, 5 copies beyond the first "
                                  "file of each group, 8 KB in the copies\n"
                                  "Passed over: 1 symbolic link, 1 special file (device, FIFO, socket)\nTime: "))
        << o.err;
    o = RunCli(dir, {dir.at("t")});
    const std::string german = "9 Dateien durchsucht: 3 Gruppen von Duplikaten mit 8 Dateien, 5 Kopien außer der "
                               "ersten Datei jeder Gruppe, 8 KB in den Kopien\n"
                               "Übergangen: 1 symbolischer Link, 1 Spezialdatei (Gerät, FIFO, Socket)\nZeit: ";
    ASSERT_TRUE(o.err.starts_with(german)) << o.err;
    const std::string time = o.err.substr(german.size() - 6);
    EXPECT_TRUE(time.ends_with(" ms\n")) << time;
    EXPECT_EQ(time.find("Ms"), std::string::npos) << time;
    EXPECT_EQ(time.find("Sek"), std::string::npos) << time;

    o = RunCli(dir, {"-q", dir.at("t")});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
}

// A file or folder whose name holds a line break cannot stand in a list of lines. It is named on
// standard error, in bash's quoting so that the line break shows, with -q too, and counted. (A
// folder "Fotos\n2020" holding the only copies made a run fail with "no files" and no word of it.)
TEST(Cli, NamesWithALineBreakAreNamedAndCounted) {
    TempDir dir;
    dir.write("t/Fotos\n2020/1.jpg", "photo");
    dir.write("t/Fotos\n2020/2.jpg", "photo");
    dir.write("t/a\rb", "x");
    dir.write("new/c\nd", "y");
    dir.write("new/e", "z");
    const std::string folder = "$'" + dir.at("t/Fotos\\n2020") + "'", file = "$'" + dir.at("t/a\\rb") + "'";
    for (const bool quiet : {false, true}) {
        std::vector<std::string> args{"--format", "json", dir.at("t")};
        if (quiet) args.insert(args.begin(), "-q");
        Outcome o = RunCli(dir, args, InLanguage("C"));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "{\"blocks\":[],\"complete\":true}\n");
        EXPECT_NE(o.err.find("not listable (line break in the name): " + folder + "\n"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("not listable (line break in the name): " + file + "\n"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("Passed over: 2 names with a line break\n") != std::string::npos, !quiet) << o.err;
    }
    // Those met among the new files count with the run's.
    const Outcome o = RunCli(dir, {"--new", dir.at("new"), dir.at("t")});
    EXPECT_NE(o.err.find("nicht listbar (Zeilenumbruch im Namen): $'" + dir.at("new/c\\nd") + "'\n"),
              std::string::npos) << o.err;
    EXPECT_NE(o.err.find("\nÜbergangen: 3 Namen mit Zeilenumbruch\n"), std::string::npos) << o.err;
}

// Usage errors, refusals, the summary and the lines for what a run left out, each in English and
// in German: one language per run, whichever LANG asks for. The result list stays as it is.
TEST(Cli, MessagesInOneLanguage) {
    ASSERT_TRUE(GermanLocaleInstalled());
    TempDir dir;
    const std::string t = dir.at("t"), missing = dir.at("missing");
    dir.write("t/a", "1");
    const std::string pair = dir.at("pair");
    const std::string a = dir.write("pair/a", "same"), b = dir.write("pair/sub/b", "same");
    const std::string notAList = dir.write("list.txt", "hello\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string english, german;
    };
    const Case cases[] = {
        {{}, 2, "dopplix-cli: no directory given\nUsage: dopplix-cli [options] DIR...\n",
         "dopplix-cli: kein Verzeichnis angegeben\nAufruf: dopplix-cli [Optionen] VERZ...\n"},
        {{"--bogus", t}, 2, "dopplix-cli: unknown option: --bogus\nUsage:", "dopplix-cli: unbekannte Option: --bogus\nAufruf:"},
        {{"--new"}, 2, "option needs an argument: --new\n", "Option braucht einen Wert: --new\n"},
        {{"-i", "mp3", t}, 2, "suffix must have the form *.ext (4 to 9 characters): mp3\n",
         "Suffix muss die Form *.ext haben (4 bis 9 Zeichen): mp3\n"},
        {{"--format", "xml", t}, 2, "unknown output format: xml (plain or json)\n",
         "unbekanntes Ausgabeformat: xml (plain oder json)\n"},
        {{"--format", "json", "-0", t}, 2, "--format and -0 exclude each other\n", "--format und -0 schließen einander aus\n"},
        {{"--format", "json", "--checksum", notAList}, 2, "--format json applies to a search only\n",
         "--format json gilt nur für eine Suche\n"},
        {{"-0", "--check-list", notAList}, 2, "-0 applies to a search, --empty-folders and --empty-files only\n",
         "-0 gilt nur für eine Suche, --empty-folders und --empty-files\n"},
        {{"--empty-folders", t, t}, 2, "--empty-folders and --empty-files take one directory, once\n",
         "--empty-folders und --empty-files nehmen genau ein Verzeichnis, einmal\n"},
        // Each path that names no folder, with the system's reason, in its own line.
        {{missing}, 1, "dopplix-cli: " + missing + ": No such file or directory\n",
         "dopplix-cli: " + missing + ": Datei oder Verzeichnis nicht gefunden\n"},
        {{t, notAList}, 1, "dopplix-cli: " + notAList + ": Not a directory\n",
         "dopplix-cli: " + notAList + ": Ist kein Verzeichnis\n"},
        {{"--", "-weird"}, 1, "dopplix-cli: -weird: No such file or directory\n",
         "dopplix-cli: -weird: Datei oder Verzeichnis nicht gefunden\n"},
        {{"-X", missing, t}, 1, "dopplix-cli: --exclude-dir " + missing + ": No such file or directory\n",
         "dopplix-cli: --exclude-dir " + missing + ": Datei oder Verzeichnis nicht gefunden\n"},
        // Criteria, filters and modes that would be ignored are refused.
        {{"-b", "-c", t}, 2, "dopplix-cli: -b (--binary) and -c (--crc) exclude each other\n",
         "dopplix-cli: -b (--binary) und -c (--crc) schließen einander aus\n"},
        {{"--crc", "-n", "--binary", t}, 2, "-b (--binary) and -c (--crc) exclude each other\n",
         "-b (--binary) und -c (--crc) schließen einander aus\n"},
        {{"-x", "*.txt", "-i", "*.txt", t}, 2,
         "dopplix-cli: -x and -i exclude each other: with -i, only files with an included suffix are searched\n",
         "dopplix-cli: -x und -i schließen einander aus: mit -i werden nur Dateien mit einem eingeschlossenen "
         "Suffix durchsucht\n"},
        {{"--name=x", t}, 2, "dopplix-cli: option takes no value: --name\n", "dopplix-cli: Option nimmt keinen Wert: --name\n"},
        {{"-q", "-Zq", t}, 2, "dopplix-cli: unknown option: -Z\n", "dopplix-cli: unbekannte Option: -Z\n"},
        {{"--checksum", notAList, "--check-list", notAList}, 2, "--checksum and --check-list exclude each other\n",
         "--checksum und --check-list schließen einander aus\n"},
        {{"--empty-files", t, "--restore", notAList}, 2, "--empty-files and --restore exclude each other\n",
         "--empty-files und --restore schließen einander aus\n"},
        {{"--checksum", notAList, t}, 2, "--checksum takes one file, once\n", "--checksum nimmt genau eine Datei, einmal\n"},
        {{"-s", "--checksum", notAList}, 2, "--size applies to a search only\n", "--size gilt nur für eine Suche\n"},
        {{"--empty-folders", t, "--reference", t}, 2, "--reference applies to a search only\n",
         "--reference gilt nur für eine Suche\n"},
        {{"--checksum", missing}, 1, "dopplix-cli: --checksum " + missing + ": No such file or directory\n",
         "dopplix-cli: --checksum " + missing + ": Datei oder Verzeichnis nicht gefunden\n"},
        {{"--checksum", t}, 1, "dopplix-cli: --checksum " + t + ": Is a directory\n",
         "dopplix-cli: --checksum " + t + ": Ist ein Verzeichnis\n"},
        {{"-o", "-", "--format", "json", t}, 2, "-o - and --format json exclude each other\n",
         "-o - und --format json schließen einander aus\n"},
        {{"-0", "--export=-", t}, 2, "-o - and -0 exclude each other\n", "-o - und -0 schließen einander aus\n"},
        {{t}, 0, "1 file searched: no duplicates\n", "1 Datei durchsucht: keine Duplikate\n"},
        {{"--mp3-audio", t}, 1,
         "--mp3-audio needs -i '*.mp3' as the only include suffix, content comparison, and neither --name nor --crc\n",
         "--mp3-audio braucht -i '*.mp3' als einziges Einschluss-Suffix, den Inhaltsvergleich und weder --name noch "
         "--crc\n"},
        {{"--new", missing, t}, 1, "dopplix-cli: --new " + missing + ": No such file or directory\n",
         "dopplix-cli: --new " + missing + ": Datei oder Verzeichnis nicht gefunden\n"},
        {{"--new", dir.mkdir("empty"), t}, 1, "The directory of the \"new files\" does not exist\nor holds no files.\n",
         "Das Verzeichnis der \"Neuen Dateien\" existiert nicht\noder enthält keine Dateien.\n"},
        // An unset variable must not turn into "search the current folder".
        {{""}, 1, "directory argument 1 is empty (\"\"): no such directory\n",
         "Verzeichnisangabe 1 ist leer (\"\"): kein solches Verzeichnis\n"},
        {{t, ""}, 1, "directory argument 2 is empty", "Verzeichnisangabe 2 ist leer"},
        {{"--new", "", t}, 1, "--new is empty", "--new ist leer"},
        // A line break would split the folder's result lines in two.
        {{t + "\nx"}, 1, "directory argument 1 holds a line break, which no result list can hold: " + t + "\\nx\n",
         "Verzeichnisangabe 1 enthält einen Zeilenumbruch, den keine Ergebnisliste aufnehmen kann: " + t + "\\nx\n"},
        {{"--new", t + "\r", t}, 1, "--new holds a line break", "--new enthält einen Zeilenumbruch"},
        {{"--empty-folders", missing}, 1, "dopplix-cli: --empty-folders " + missing + ": No such file or directory\n",
         "dopplix-cli: --empty-folders " + missing + ": Datei oder Verzeichnis nicht gefunden\n"},
        {{"--check-list", notAList}, 1, notAList + " is no result list file\n",
         notAList + " ist keine Ergebnislisten-Datei\n"},
        {{pair, pair + "/sub"}, 0,
         "skipped: " + pair + "/sub (inside " + pair + ")\n2 files searched: 1 group of duplicates with 2 files, "
         "1 copy beyond the first file of each group, 4 bytes in the copies\nTime: ",
         "übergangen: " + pair + "/sub (liegt in " + pair + ")\n2 Dateien durchsucht: 1 Gruppe von Duplikaten mit 2 "
         "Dateien, 1 Kopie außer der ersten Datei jeder Gruppe, 4 Byte in den Kopien\nZeit: "},
        {{"--help"}, 0, "Usage: dopplix-cli [options] DIR...\n", "Aufruf: dopplix-cli [Optionen] VERZ...\n"},
        {{"--reference", ""}, 1, "--reference is empty", "--reference ist leer"},
        {{"--reference", missing, t}, 1, "dopplix-cli: --reference " + missing + ": No such file or directory\n",
         "dopplix-cli: --reference " + missing + ": Datei oder Verzeichnis nicht gefunden\n"},
        {{"--link", "soft", t}, 2, "unknown kind of link: soft (hard or reflink)\n",
         "unbekannte Art von Link: soft (hard oder reflink)\n"},
        {{"--link", "hard", "-s", t}, 2, "--link needs the content comparison (-b, alone or with -n)\n",
         "--link braucht den Inhaltsvergleich (-b, allein oder mit -n)\n"},
    };
    for (const auto& c : cases) {
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        const Outcome english = RunCli(dir, c.args, InLanguage("C"));
        const Outcome german = RunCli(dir, c.args, InLanguage("de_DE.UTF-8"));
        EXPECT_EQ(english.status, c.status) << what << ": " << english.err;
        EXPECT_EQ(german.status, c.status) << what << ": " << german.err;
        const std::string englishText = english.err + english.out, germanText = german.err + german.out;
        EXPECT_NE(englishText.find(c.english), std::string::npos) << what << ": " << englishText;
        EXPECT_NE(germanText.find(c.german), std::string::npos) << what << ": " << germanText;
        EXPECT_EQ(englishText.find(c.german), std::string::npos) << what << ": " << englishText;
        EXPECT_EQ(germanText.find(c.english), std::string::npos) << what << ": " << germanText;
        // The result list is a file format: the same in every language.
        if (what != "--help") {
            EXPECT_EQ(english.out, german.out) << what;
        }
    }
    const Outcome found = RunCli(dir, {"-q", pair}, InLanguage("C"));
    EXPECT_EQ(found.out.substr(0, found.out.find('\n')), kSearchResultHeader);
    EXPECT_NE(found.out.find(b), std::string::npos);
    EXPECT_NE(found.out.find(a), std::string::npos);
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_ino;
}

// --link after a content search: every copy becomes a name (or a clone) of its block's first
// file, one line each; a copy that is not replaced is named with the reason and makes the
// status 1. The result list on standard output stays as the search found it.
TEST(Cli, LinkReplacesTheCopiesOfEveryBlock) {
    TempDir dir;
    const std::string content(10000, 'L');
    const auto a = dir.write("t/a", content), b = dir.write("t/b", content), c = dir.write("t/sub/c", content);
    const auto d = dir.write("t/d", "other"), e = dir.write("t/e", "other");
    // Each block's first member as the search lists it is kept, and each line names the others.
    auto lines = [](const std::string& out, const char* linked, const char* alreadyLinked) {
        std::string expected, kept;
        std::istringstream in(out);
        std::string line;
        std::getline(in, line);  // the header
        while (std::getline(in, line)) {
            if (line.empty()) kept.clear();
            else if (kept.empty()) kept = line;
            else expected += std::string(alreadyLinked ? alreadyLinked : linked) + line + " -> " + kept + "\n";
        }
        return expected;
    };

    // A dry run compares and names every copy and changes nothing.
    Outcome o = RunCli(dir, {"-q", "--link", "hard", "--dry-run", dir.at("t")}, InLanguage("C"));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, lines(o.out, "would link: ", nullptr) + "3 files would be replaced, 28 KB would be freed\n");
    EXPECT_NE(InodeOf(a), InodeOf(b));
    EXPECT_NE(InodeOf(d), InodeOf(e));
    EXPECT_EQ(RunCli(dir, {"--dry-run", dir.at("t")}).status, 2);

    // No file system here clones: each copy is named, nothing changes, and the status says so.
    struct statfs fs;
    if (::statfs(dir.path().c_str(), &fs) == 0 && fs.f_type == 0xEF53) {
        const Outcome o = RunCli(dir, {"-q", "--link", "reflink", dir.at("t")}, InLanguage("C"));
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_NE(o.err.find("not replaced, the file system has no reflinks: "), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("0 files replaced, 0 bytes freed\n"), std::string::npos) << o.err;
        EXPECT_NE(InodeOf(a), InodeOf(b));
    }

    o = RunCli(dir, {"-q", "--link", "hard", dir.at("t")}, InLanguage("de_DE.UTF-8"));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.substr(0, o.out.find('\n')), kSearchResultHeader);
    // -q: nothing of the search's summary before them.
    EXPECT_EQ(o.err, lines(o.out, "verlinkt: ", nullptr) + "3 Dateien ersetzt, 28 KB freigegeben\n");
    EXPECT_EQ(InodeOf(b), InodeOf(a));
    EXPECT_EQ(InodeOf(c), InodeOf(a));
    EXPECT_EQ(InodeOf(e), InodeOf(d));
    EXPECT_EQ(ReadAll(c), content);

    o = RunCli(dir, {"-q", "--link", "hard", dir.at("t")}, InLanguage("C"));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, lines(o.out, nullptr, "already linked: ") + "0 files replaced, 0 bytes freed\n");

    // Names of one file count as one with -H: after linking there is nothing left to list.
    for (const char* asOne : {"-H", "--hard-links"}) {
        o = RunCli(dir, {"-q", asOne, dir.at("t")});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "") << asOne;
    }
}

// With reference folders, a block keeps its original, wherever the search lists it.
TEST(Cli, LinkKeepsTheFileBelowAReferenceFolder) {
    TempDir dir;
    const std::string content(5000, 'R');
    const auto copy1 = dir.write("a/copy1", content), copy2 = dir.write("b/copy2", content);
    const auto original = dir.write("z/original", content);
    const Outcome o = RunCli(dir, {"-q", "--link", "hard", "--reference", dir.at("z"), dir.at("a"), dir.at("b")},
                             InLanguage("C"));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(InodeOf(copy1), InodeOf(original));
    EXPECT_EQ(InodeOf(copy2), InodeOf(original));
    EXPECT_NE(o.err.find("linked: " + copy1 + " -> " + original + "\n"), std::string::npos) << o.err;
}

// Names of the entries in `folder`, sorted, each followed by a space.
std::string EntriesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    std::string text;
    for (const auto& name : names) text += name + " ";
    return text;
}

// With -H a copy with two names is listed under one, and --link replaces it under both: its
// blocks are freed, the dry run counts them as the act does, and a search afterwards finds one
// file with three names, which is nothing to list.
TEST(Cli, LinkReplacesEveryNameOfACopyThatTheSearchListsOnce) {
    TempDir dir;
    std::string content(1000000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7919 % 251);
    const auto original = dir.write("ref/a", content), b = dir.write("t/b", content);
    const auto second = dir.at("t/b_hl");
    ASSERT_EQ(::link(b.c_str(), second.c_str()), 0);
    const std::vector<std::string> args = {"-q", "-H", "--reference", dir.at("ref"), "--link", "hard", dir.at("t")};
    std::vector<std::string> dryArgs = args;
    dryArgs.push_back("--dry-run");

    // The summary's size as it stands after "N files ..., " up to its end.
    auto freed = [](const std::string& err, const std::string& lead) {
        const auto at = err.rfind(lead);
        return at == std::string::npos ? std::string("(no summary)") : err.substr(at + lead.size());
    };
    Outcome o = RunCli(dir, dryArgs, InLanguage("C"));
    EXPECT_EQ(o.status, 0) << o.err;
    for (const auto& name : {b, second}) EXPECT_NE(o.err.find("would link: " + name + " -> " + original + "\n"), std::string::npos) << o.err;
    const std::string wouldFree = freed(o.err, "2 files would be replaced, ");
    EXPECT_NE(wouldFree, "0 Byte would be freed\n") << o.err;
    EXPECT_EQ(InodeOf(b), InodeOf(second));
    EXPECT_NE(InodeOf(b), InodeOf(original));

    o = RunCli(dir, args, InLanguage("C"));
    EXPECT_EQ(o.status, 0) << o.err;
    for (const auto& name : {b, second}) EXPECT_NE(o.err.find("linked: " + name + " -> " + original + "\n"), std::string::npos) << o.err;
    EXPECT_EQ(freed(o.err, "2 files replaced, "), wouldFree.substr(0, wouldFree.find(" would")) + " freed\n") << o.err;
    EXPECT_EQ(InodeOf(b), InodeOf(original));
    EXPECT_EQ(InodeOf(second), InodeOf(original));

    o = RunCli(dir, {"-q", "-H", dir.at("ref"), dir.at("t")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
}

// A hard link would give a copy the kept file's owner and mode: a copy of another owner keeps
// its own, named with the reason in either language, and the status says that not all were
// replaced.
TEST(Cli, LinkHardLeavesACopyOfAnotherOwner) {
    ASSERT_TRUE(GermanLocaleInstalled());
    TempDir dir;
    const std::string content(5000, 'O');
    const auto a = dir.write("t/a", content), b = dir.write("t/b", content);
    if (::chown(b.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "chown needs root: " << std::strerror(errno);
    const Outcome english = RunCli(dir, {"-q", "--link", "hard", "--dry-run", dir.at("t")}, InLanguage("C"));
    EXPECT_EQ(english.status, 1) << english.err;
    EXPECT_NE(english.err.find("not replaced, different owner, mode or attributes: "), std::string::npos) << english.err;
    const Outcome german = RunCli(dir, {"-q", "--link", "hard", dir.at("t")}, InLanguage("de_DE.UTF-8"));
    EXPECT_EQ(german.status, 1) << german.err;
    EXPECT_NE(german.err.find("nicht ersetzt, andere Rechte: "), std::string::npos) << german.err;
    EXPECT_NE(german.err.find("0 Dateien ersetzt, 0 Byte freigegeben\n"), std::string::npos) << german.err;
    EXPECT_NE(InodeOf(a), InodeOf(b));
}

// The process id of `pid`'s first child, or -1 (strace runs the program it traces
// as its child).
pid_t FirstChildOf(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

// Ended from outside while a clone stands under its temporary name (held there by strace, which
// delays the clone's fsync), dopplix-cli removes it before it ends: nothing but the two files
// stays in their folder, each with its content.
TEST(Cli, ALinkRunEndedFromOutsideLeavesNoTemporaryFile) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    const std::string mounted = dir.mkdir("reflink");
    const test_support::ReflinkFileSystem fs(dir.path(), mounted);
    if (!fs.mounted()) GTEST_SKIP() << fs.reason();
    struct Row {
        const char* what;
        int signal;
    };
    const Row rows[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string folder = dir.mkdir(std::string("reflink/") + row.what);
        const std::string content(100000, 'T');
        const auto a = dir.write(folder.substr(dir.path().size() + 1) + "/a", content);
        const auto b = dir.write(folder.substr(dir.path().size() + 1) + "/b", content);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
        bool cloning = false;
        Launch launch;
        launch.whileRunning = [&](pid_t strace) {
            pollfd p{watch, POLLIN, 0};
            cloning = ::poll(&p, 1, 30000) == 1;
            const pid_t cli = FirstChildOf(strace);
            if (cloning && cli > 0) ::kill(cli, row.signal);
            else ::kill(strace, SIGKILL);
        };
        const Outcome o = RunProgram(dir,
                                     {"/usr/bin/strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                      "inject=fsync:delay_exit=1500000:when=1", DOPPLIX_CLI_PATH, "-q", "--link",
                                      "reflink", folder},
                                     launch);
        ::close(watch);
        if (!cloning && o.err.find("strace") != std::string::npos) GTEST_SKIP() << "strace cannot trace here: " << o.err;
        EXPECT_TRUE(cloning);
        EXPECT_EQ(o.signal, row.signal) << o.err;
        EXPECT_EQ(EntriesIn(folder), "a b ");
        EXPECT_EQ(test_support::ReadAll(a), content);
        EXPECT_EQ(test_support::ReadAll(b), content);
    }
}

// A temporary name of ours that a run ended by SIGKILL or a power cut left behind is no copy
// of anything: the search passes over it and says so, and names like it that are not ours stay.
TEST(Cli, ASearchPassesOverLeftOverTemporaryFiles) {
    TempDir dir;
    const auto a = dir.write("t/a", "same");
    dir.write("t/b", "same");
    const auto leftOver = dir.write("t/.dopplix-link-Ab12Cd", "same");
    const auto restore = dir.write("t/.dopplix-restore-xY34zW.tmp", "same");
    const auto notOurs = dir.write("t/.dopplix-link-notours", "same");
    Outcome o = RunCli(dir, {dir.at("t")}, InLanguage("C"));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.find(leftOver), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find(restore), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(notOurs + "\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(a + "\n"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("left-over temporary file: " + leftOver + "\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("left-over temporary file: " + restore + "\n"), std::string::npos) << o.err;
    o = RunCli(dir, {dir.at("t")}, InLanguage("de_DE.UTF-8"));
    EXPECT_NE(o.err.find("zurückgebliebene temporäre Datei: " + leftOver + "\n"), std::string::npos) << o.err;
}

// LANGUAGE, then LC_ALL, LC_MESSAGES and LANG choose, as for every gettext program; a locale
// that is not there, or one in another language, gives English.
TEST(Cli, LanguageChosenAsLinuxProgramsChooseIt) {
    ASSERT_TRUE(GermanLocaleInstalled());
    TempDir dir;
    dir.write("t/a", "same");
    dir.write("t/b", "same");
    struct Row {
        std::vector<std::string> env;
        bool german;
    };
    const Row rows[] = {
        {{}, false},
        {{"LANG=de_DE.UTF-8"}, true},
        {{"LANG=C"}, false},
        {{"LANG=fr_FR.UTF-8"}, false},
        {{"LANG=de_DE.UTF-8", "LC_ALL=C"}, false},
        {{"LANG=C", "LC_MESSAGES=de_DE.UTF-8"}, true},
        {{"LANG=C", "LC_ALL=de_DE.UTF-8"}, true},
        {{"LANG=C.UTF-8", "LANGUAGE=de"}, true},
        {{"LANG=de_DE.UTF-8", "LANGUAGE=en"}, false},
        {{"LANG=de_DE.UTF-8", "LANGUAGE=fr:de"}, true},
        // C stands for the messages of the program's source, whatever LANGUAGE says.
        {{"LANG=C", "LANGUAGE=de"}, false},
    };
    for (const auto& row : rows) {
        Launch launch;
        launch.language = row.env;
        const Outcome o = RunCli(dir, {dir.at("t")}, launch);
        std::string env;
        for (const auto& e : row.env) env += e + " ";
        EXPECT_EQ(o.status, 0) << env << o.err;
        EXPECT_EQ(o.err.starts_with(row.german ? "2 Dateien durchsucht: " : "2 files searched: "), true)
            << env << o.err;
    }
}

// A group whose files all lie below reference folders is left out, however the folders are given;
// a group with one other file is printed as it would be without them.
TEST(Cli, ReferenceFoldersLeaveOutGroupsOfOriginalsOnly) {
    TempDir dir;
    const std::string orig1 = dir.write("t/orig/a", "aa"), orig2 = dir.write("t/orig/sub/a", "aa");
    const std::string mixed1 = dir.write("t/orig/b", "bbb"), mixed2 = dir.write("t/copies/b", "bbb");
    const std::string copy1 = dir.write("t/copies/c", "cccc"), copy2 = dir.write("t/copies/sub/c", "cccc");
    // A sibling whose name begins like the reference folder is no part of it.
    const std::string sibling1 = dir.write("t/origx/d", "ddddd"), sibling2 = dir.write("t/orig/d", "ddddd");
    const Outcome plain = RunCli(dir, {"-q", dir.at("t")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_NE(plain.out.find(orig2), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        bool copiesListed;  // the groups with a file outside the reference folder
    };
    const Case cases[] = {
        {{"--reference", dir.at("t/orig"), dir.at("t/copies"), dir.at("t/origx")}, true},
        {{dir.at("t/orig"), dir.at("t/copies"), dir.at("t/origx"), "--reference", dir.at("t/orig") + "/"}, true},
        {{dir.at("t"), "--reference", dir.at("t/orig")}, true},
        {{"--reference", dir.at("t/orig")}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "-q");
        const Outcome o = RunCli(dir, args);
        SCOPED_TRACE(o.out);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.find(orig1), std::string::npos);
        EXPECT_EQ(o.out.find(orig2), std::string::npos);
        for (const auto& p : {mixed1, mixed2, copy1, copy2, sibling1, sibling2})
            EXPECT_EQ(o.out.find(p + "\n") != std::string::npos, c.copiesListed) << p;
    }
    EXPECT_NE(RunCli(dir, {"--help"}).out.find("--reference "), std::string::npos);

    // Given through a link, to the folder itself or to one above it: the files are listed under
    // the searched folder's name, and the rule still finds them.
    ASSERT_EQ(::symlink(dir.at("t/orig").c_str(), dir.at("orig-link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.at("t").c_str(), dir.at("t-link").c_str()), 0);
    for (const std::string& ref : {dir.at("orig-link"), dir.at("t-link") + "/orig"}) {
        const Outcome o = RunCli(dir, {"-q", dir.at("t/orig"), dir.at("t/copies"), "--reference", ref});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.find(orig1), std::string::npos) << ref << "\n" << o.out;
        EXPECT_NE(o.out.find(mixed2), std::string::npos) << ref << "\n" << o.out;
    }
}

// The originals are known by their folder, not by its name: with the reference folder reached
// through a bind mount, either way round, its file is the one kept, and the copy becomes a name of
// it; the original keeps its inode, permissions and times.
TEST(Cli, LinkKeepsTheOriginalBehindABindMount) {
    TempDir dir;
    const std::string content(5000, 'P');
    const std::string original = dir.write("data/orig/photo", content);
    ASSERT_EQ(::chmod(original.c_str(), 0400), 0);
    const timespec in2001[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, original.c_str(), in2001, 0), 0);
    struct stat before;
    ASSERT_EQ(::stat(original.c_str(), &before), 0);
    const std::string mnt = dir.mkdir("mnt");
    test_support::BindMount mount(dir.at("data"), mnt);
    if (!mount.mounted()) GTEST_SKIP() << "no bind mount here: " << mount.refusal();

    struct Case {
        std::vector<std::string> args;
        std::string copy, kept;  // as listed
    };
    const Case cases[] = {
        {{mnt, "--reference", dir.at("data/orig")}, dir.at("mnt/copy"), dir.at("mnt/orig/photo")},
        {{dir.at("data"), "--reference", dir.at("mnt/orig")}, dir.at("data/copy"), dir.at("data/orig/photo")},
    };
    for (const Case& c : cases) {
        ::unlink(dir.at("data/copy").c_str());
        // The same rights as the original's, without which no hard link joins them.
        ASSERT_EQ(::chmod(dir.write("data/copy", content).c_str(), 0400), 0);
        std::vector<std::string> args = {"-q", "--link", "hard"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = RunCli(dir, args, InLanguage("C"));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err.find("linked: " + c.copy + " -> " + c.kept + "\n"), std::string::npos) << o.err;
        struct stat after;
        ASSERT_EQ(::stat(original.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0400u);
        EXPECT_EQ(after.st_mtim.tv_sec, 978307200);
        EXPECT_EQ(InodeOf(dir.at("data/copy")), before.st_ino);
    }
}

// The checksum of the file the argument names (through a link too); what has none is named on
// standard error with the reason, and standard output stays empty.
TEST(Cli, ChecksumOfAFile) {
    TempDir dir;
    const std::string file = dir.write("f", "123456789"), fifo = dir.at("fifo"), link = dir.at("link");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    struct Case {
        std::string path;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {file, 0, "$CBF43926\n", ""},
        {link, 0, "$CBF43926\n", ""},
        {dir.at("missing"), 1, "", "dopplix-cli: --checksum " + dir.at("missing") + ": No such file or directory\n"},
        {dir.path(), 1, "", "dopplix-cli: --checksum " + dir.path() + ": Is a directory\n"},
        {fifo, 1, "", "dopplix-cli: --checksum " + fifo + ": Not a regular file\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunCli(dir, {"-q", "--checksum", c.path}, InLanguage("C"));
        EXPECT_EQ(o.status, c.status) << c.path;
        EXPECT_EQ(o.out, c.out) << c.path;
        EXPECT_EQ(o.err, c.err) << c.path;
    }
}

TEST(Cli, EmptyFoldersAndEmptyFilesAsTheWindowListsThem) {
    TempDir dir;
    dir.write("R/file", "x");
    dir.mkdir("R/b/c");
    dir.mkdir("R/A");
    dir.write("R/d/leer", "");
    dir.write("R/d/.leer", "");
    dir.write("R/.versteckt/leer", "");
    Outcome o = RunCli(dir, {"--empty-folders", dir.at("R")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.at("R/A") + "\n" + dir.at("R/b") + "\n");
    o = RunCli(dir, {"--empty-files", dir.at("R") + "/"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.at("R/d/.leer") + "\n" + dir.at("R/d/leer") + "\n");
    o = RunCli(dir, {"--empty-folders", dir.at("R/b")});
    EXPECT_EQ(o.out, dir.at("R/b") + "\n");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errContains;
    };
    const Case cases[] = {
        {{"--empty-folders", dir.at("missing")}, 1, "--empty-folders " + dir.at("missing") + ": No such file or directory\n"},
        {{"--empty-files", dir.at("R/file")}, 1, "--empty-files " + dir.at("R/file") + ": Not a directory\n"},
        {{"--empty-folders", ""}, 1, "--empty-folders is empty"},
        {{"--empty-files", dir.at("R") + "\n"}, 1, "--empty-files holds a line break"},
        {{"--empty-folders", dir.at("R"), dir.at("R")}, 2, "take one directory"},
        {{"--empty-folders", dir.at("R"), "--empty-files", dir.at("R")}, 2, "take one directory"},
        {{"--empty-files"}, 2, "needs an argument"},
    };
    for (const auto& c : cases) {
        o = RunCli(dir, c.args, InLanguage("C"));
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.errContains), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

// What the empty-entry modes could not look into is no empty folder, and is named on standard
// error as the search names it.
TEST(Cli, EmptyEntriesNameWhatTheyCouldNotLookInto) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder nobody may read needs root to set up here";
    TempDir dir;
    dir.write("R/file", "x");
    dir.write("R/locked/inside", "x");
    dir.write("R/locked/leer", "");
    dir.mkdir("R/open");
    dir.write("R/leer", "");
    for (const char* p : {"", "/R", "/R/open"}) ASSERT_EQ(::chmod((dir.path() + p).c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.at("R/locked").c_str(), 0700), 0);
    Launch asNobody;
    asNobody.asNobody = true;
    const std::string named = "nicht lesbar: " + dir.at("R/locked") + "\n";
    Outcome o = RunCli(dir, {"--empty-folders", dir.at("R")}, asNobody);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.at("R/open") + "\n");
    EXPECT_EQ(o.err, named);
    o = RunCli(dir, {"--empty-files", dir.at("R")}, asNobody);
    EXPECT_EQ(o.out, dir.at("R/leer") + "\n");
    EXPECT_EQ(o.err, named);
    // -q silences the progress line, not what the user must know of.
    o = RunCli(dir, {"-q", "--empty-folders", dir.at("R")}, asNobody);
    EXPECT_EQ(o.out, dir.at("R/open") + "\n");
    EXPECT_EQ(o.err, named);

    // The chosen folder itself unreadable: nothing below it is known to be empty.
    o = RunCli(dir, {"--empty-folders", dir.at("R/locked")}, asNobody);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, named);
    // A pseudo file system is not looked into, and is no empty folder either.
    o = RunCli(dir, {"--empty-folders", "/proc"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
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

// One file in the collection and a new copy of it are a pair: the new file counts towards the two
// files a search needs. (Counting the collection alone ended the run with "no files".)
TEST(Cli, NewFilesCountTowardsTheTwoFilesASearchNeeds) {
    TempDir dir;
    const std::string old = dir.write("x/coll/old.txt", "a\n"), copy = dir.write("x/new/copy.txt", "a\n");
    const Outcome o = RunCli(dir, {"--new", dir.at("x/new"), dir.at("x/coll")}, InLanguage("C"));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::string(kSearchResultHeader) + "\n\n" + copy + "\n" + old + "\n");
    EXPECT_TRUE(o.err.starts_with("2 files searched: 1 group of duplicates with 2 files, ")) << o.err;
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
    const auto parsed = ReadExport(list);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->directories, std::vector<std::string>{dir.at("t")});
    EXPECT_EQ(parsed->directoryChecked, std::vector<bool>{true});
    EXPECT_EQ(parsed->runDirectories, (std::vector<std::string>{dir.at("t"), dir.at("n")}));
    EXPECT_EQ(parsed->newFilesDirectories, std::vector<std::string>{dir.at("n")});
    EXPECT_EQ(parsed->newFilesChecked, std::vector<bool>{true});
    ASSERT_EQ(parsed->criteria.size(), 1u);
    EXPECT_TRUE(parsed->criteria[0].compareSize && parsed->criteria[0].compareBinary);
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

// The result goes to standard output: when it cannot be written, the exit status says so.
TEST(Cli, UnwritableStandardOutputFails) {
    TempDir dir;
    dir.write("t/a", "same");
    dir.write("t/b", "same");
    const std::string checksumOf = dir.write("f", "1");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-q", dir.at("t")}, {"--checksum", checksumOf}, {"--help"}}) {
        SCOPED_TRACE(args.front());
        Launch toFull = InLanguage("C");
        toFull.stdoutPath = "/dev/full";
        Outcome o = RunCli(dir, args, toFull);
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_NE(o.err.find("cannot write to standard output: No space left on device"), std::string::npos) << o.err;
    }

    // A reader that went away, with SIGPIPE as a shell leaves it and ignored as some services
    // leave it: in every format the status is 1 with the reason, never an end by the signal.
    for (const auto disposition : {SIG_DFL, SIG_IGN}) {
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"-q", dir.at("t")}, {"-q", "--format", "json", dir.at("t")}, {"-q", "-0", dir.at("t")}}) {
            SCOPED_TRACE(args[1] + (disposition == SIG_IGN ? " with SIGPIPE ignored" : ""));
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            ::close(fds[0]);
            auto previous = std::signal(SIGPIPE, disposition);
            Launch toPipe = InLanguage("C");
            toPipe.stdoutFd = fds[1];
            const Outcome o = RunCli(dir, args, toPipe);
            std::signal(SIGPIPE, previous);
            ::close(fds[1]);
            EXPECT_EQ(o.signal, 0);
            EXPECT_EQ(o.status, 1) << o.err;
            EXPECT_NE(o.err.find("cannot write to standard output: Broken pipe\n"), std::string::npos) << o.err;
        }
    }
}

// -o - writes the result list file to standard output, in place of the result list, and makes
// no file named "-".
TEST(Cli, ExportToStandardOutput) {
    TempDir dir;
    const std::string a = dir.write("t/a", "same"), b = dir.write("t/b", "same");
    const Outcome o = RunBash(dir, "cd \"$1\" && exec \"$2\" -q -o - t", {dir.path(), DOPPLIX_CLI_PATH});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.out.starts_with(std::string(kListFileBanner) + "\r\n")) << o.out;
    const auto parsed = ParseListFile(SplitListFileLines(o.out), [](const std::string& line) { return line.starts_with('/'); });
    ASSERT_TRUE(parsed) << o.out;
    EXPECT_EQ(parsed->directories, std::vector<std::string>{dir.at("t")});
    EXPECT_EQ(parsed->resultLines.size(), 4u);
    EXPECT_EQ(o.out.find(std::string(kSearchResultHeader) + "\n"), std::string::npos) << "the plain list as well:\n" << o.out;
    EXPECT_FALSE(std::filesystem::exists(dir.at("-")));
}

// Folders and files a run passed over are named on standard error, one line each, unless -q.
TEST(Cli, NamesWhatItPassedOver) {
    TempDir dir;
    dir.write("t/a", "same");
    dir.write("t/b", "same");
    // Deeper than a path may be: the folders are entered one by one, but the files' full paths
    // cannot be looked up, and beyond a depth the folders are opened by their full path too.
    const std::string segment(200, 'd');
    int fd = ::open(dir.at("t").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int depth = 0; depth < 140; ++depth) {
        ASSERT_EQ(::mkdirat(fd, segment.c_str(), 0755), 0);
        if (depth == 25) {
            const int file = ::openat(fd, "deep", O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(file, 0);
            ASSERT_EQ(::write(file, "same", 4), 4);
            ::close(file);
        }
        const int next = ::openat(fd, segment.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    ::close(fd);

    // Every mode reaches the file below the path-length limit, as the folders are reached.
    std::string deep = dir.at("t");
    for (int depth = 0; depth < 25; ++depth) deep += "/" + segment;
    deep += "/deep";
    for (const char* mode : {"-n", "-s", "-b", "-c"}) {
        SCOPED_TRACE(mode);
        Outcome o = RunCli(dir, {mode, dir.at("t")});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err.find("Pfad zu lang:"), std::string::npos) << o.err.substr(0, 300);
        if (std::string(mode) == "-n") continue;
        EXPECT_NE(o.out.find("\n" + deep + "\n"), std::string::npos) << o.out.substr(0, 300);
    }
    Outcome o;

    if (::geteuid() != 0) GTEST_SKIP() << "a folder nobody may read needs root to set up here";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.at("t").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.at("t/a").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.at("t/b").c_str(), 0644), 0);
    dir.write("t/locked/c", "same");
    ASSERT_EQ(::chmod(dir.at("t/locked").c_str(), 0), 0);
    Launch asNobody;
    asNobody.asNobody = true;
    o = RunCli(dir, {dir.at("t")}, asNobody);
    ::chmod(dir.at("t/locked").c_str(), 0755);
    EXPECT_NE(o.err.find("nicht lesbar: " + dir.at("t/locked") + "\n"), std::string::npos) << o.err;
}

// -o into a FIFO or device writes into it; it never replaces the entry with a plain file.
TEST(Cli, ExportWritesIntoFifosAndDevices) {
    TempDir dir;
    dir.write("t/a", "same");
    dir.write("t/b", "same");
    const std::string fifo = dir.at("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadAll(fifo); });
    Outcome o = RunCli(dir, {"-q", "-o", fifo, dir.at("t")});
    reader.join();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(received.find("<Index>"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    o = RunCli(dir, {"-q", "-o", "/dev/full", dir.at("t")}, InLanguage("C"));
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot write /dev/full: No space left on device"), std::string::npos) << o.err;
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A low limit on open files (as "ulimit -n" sets it) costs speed, never a result: every file is
// compared and none is called unreadable, in a wide folder and in a tree deeper than the limit.
TEST(Cli, LowOpenFileLimitsGiveTheSameResult) {
    TempDir dir;
    const std::string copy(5000, '\0');
    for (int i = 0; i < 300; ++i) dir.write("t/wide/f" + std::to_string(i), copy);
    for (int i = 0; i < 40; ++i) {
        const std::string content = "content " + std::to_string(i % 20) + std::string(9000, 'x');
        dir.write("t/pairs/p" + std::to_string(i), content);
    }
    std::string deep = "t";
    for (int depth = 0; depth < 140; ++depth) deep += "/d";
    dir.write(deep + "/bottom", "deep pair");
    dir.write("t/top", "deep pair");

    for (const char* mode : {"-b", "-c", "-s"}) {
        const Outcome unlimited = RunCli(dir, {mode, dir.at("t")});
        ASSERT_EQ(unlimited.status, 0) << unlimited.err;
        ASSERT_NE(unlimited.out.find(dir.at(deep + "/bottom")), std::string::npos);
        for (const int limit : {16, 24, 64, 256}) {
            SCOPED_TRACE(std::string(mode) + " at " + std::to_string(limit));
            Launch limited;
            limited.openFileLimit = limit;
            const Outcome o = RunCli(dir, {mode, dir.at("t")}, limited);
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.out, unlimited.out);
            EXPECT_EQ(o.err.find("verweigert"), std::string::npos) << o.err.substr(0, 500);
            EXPECT_EQ(o.err.find("nicht lesbar"), std::string::npos) << o.err.substr(0, 500);
        }
    }
}

// A result file is written through a link only where a plain write would follow it: another
// user's link in a shared sticky folder leaves the file it points to as it was.
TEST(Cli, ExportDoesNotFollowAnotherUsersLinkInASharedFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to set up";
    TempDir dir;
    dir.write("t/a", "same");
    dir.write("t/b", "same");
    const std::string victim = dir.write("victim.txt", "precious\n");
    const std::string shared = dir.mkdir("s");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string link = dir.at("s/out.txt");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    const Outcome o = RunCli(dir, {"-q", "-o", link, dir.at("t")}, InLanguage("C"));
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot write " + link), std::string::npos) << o.err;
    EXPECT_EQ(ReadAll(victim), "precious\n");
}

// --memo keeps what a run read for the next one; the output never differs from a run without it,
// and a damaged memo in the cache folder is named once and rebuilt.
TEST(Cli, MemoRunsPrintWhatPlainRunsPrint) {
    TempDir dir;
    for (int i = 0; i < 4; ++i) dir.write("t/a" + std::to_string(i), std::string(9000, 'a'));
    dir.write("t/b", std::string(9000, 'b'));
    const std::string memo = dir.at("cache/memo");
    const Outcome plain = RunCli(dir, {"-q", dir.at("t")});
    ASSERT_EQ(plain.status, 0);
    for (int run = 0; run < 2; ++run) {
        const Outcome o = RunCli(dir, {"-q", "--memo-file", memo, dir.at("t")});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, plain.out);
        EXPECT_EQ(o.err.find("früheren Vergleiche"), std::string::npos) << o.err;
    }
    struct stat st;
    ASSERT_EQ(::stat(memo.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 48 + 5 * 48);
    // The default place is the user's cache folder.
    setenv("XDG_CACHE_HOME", dir.at("xdg").c_str(), 1);
    EXPECT_EQ(RunCli(dir, {"-q", "--memo", dir.at("t")}).out, plain.out);
    const std::string defaultMemo = dir.at("xdg/dopplix/memo");
    EXPECT_EQ(::stat(defaultMemo.c_str(), &st), 0);

    ASSERT_EQ(::truncate(defaultMemo.c_str(), 100), 0);
    const Outcome o = RunCli(dir, {"-q", "--memo", dir.at("t")});
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, plain.out);
    EXPECT_TRUE(o.err.starts_with("Die Datei der früheren Vergleiche ist unbrauchbar und wird neu angelegt: " +
                                  defaultMemo + " (gekürzt)\n"))
        << o.err;
    EXPECT_EQ(ReadAll(defaultMemo).size(), 48u + 5 * 48);
}

// A file named with --memo-file that holds anything but a memo of this user's is never replaced,
// nor is what a link at its place leads to, nor is a folder made through another user's link in a
// shared folder: the run says why and goes on without a memo.
TEST(Cli, MemoFileNeverReplacesWhatIsNoMemo) {
    TempDir dir;
    dir.write("t/a", std::string(9000, 'a'));
    dir.write("t/b", std::string(9000, 'a'));
    const Outcome plain = RunCli(dir, {"-q", dir.at("t")});
    const std::string notes = dir.write("notes.txt", "my notes\n");
    std::string photo(5000, '\0');
    for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<char>(i * 7919 % 251);
    const std::string photoPath = dir.write("photo.jpg", photo);
    const std::string link = dir.at("memo");
    ASSERT_EQ(::symlink("notes.txt", link.c_str()), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    for (const Case& c : {Case{notes, "not a memo file"}, Case{photoPath, "not a memo file"},
                          Case{link, "Symbolic link, not followed"}}) {
        for (int run = 0; run < 2; ++run) {
            const Outcome o = RunCli(dir, {"-q", "--memo-file", c.path, dir.at("t")}, InLanguage("C"));
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.out, plain.out);
            EXPECT_TRUE(o.err.starts_with("The file of earlier comparisons is not used and stays as it is: " + c.path +
                                          " (" + c.reason + ")\n"))
                << o.err;
        }
    }
    EXPECT_EQ(ReadAll(notes), "my notes\n");
    EXPECT_EQ(ReadAll(photoPath), photo);
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to set up";
    const std::string shared = dir.mkdir("st");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string target = dir.mkdir("elsewhere");
    ASSERT_EQ(::symlink(target.c_str(), dir.at("st/dlink").c_str()), 0);
    ASSERT_EQ(::lchown(dir.at("st/dlink").c_str(), 65534, 65534), 0);
    const std::string planted = dir.at("st/dlink/newsub/memo");
    const Outcome o = RunCli(dir, {"-q", "--memo-file", planted, dir.at("t")}, InLanguage("C"));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, plain.out);
    EXPECT_NE(o.err.find("The file of earlier comparisons could not be saved: " + planted +
                         " (Symbolic link of another user in a shared folder, not followed)\n"),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(std::filesystem::exists(target + "/newsub"));
}

// Each folder once, none inside another, as the window's list would hold them: an export of a
// list with repeated folders would be a settings file the window resets.
TEST(Cli, RepeatedAndNestedDirectoriesAreSearchedOnce) {
    TempDir dir;
    dir.write("t/a", "same");
    dir.write("t/sub/b", "same");
    const std::string list = dir.at("list.txt");
    Outcome o = RunCli(dir, {"-q", "-o", list, dir.at("t/sub"), dir.at("t"), dir.at("t") + "/", dir.at("t/sub/..")});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto parsed = ReadExport(list);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->directories, std::vector<std::string>{dir.at("t")});
    EXPECT_NE(o.out.find(dir.at("t/sub/b")), std::string::npos);
}

// Only folders the search really reaches are left out, and each one is named with the reason:
// without recursion a folder inside another is searched on its own, and so is one inside another
// that the walk cannot reach (behind a link).
TEST(Cli, DirectoryArgumentsLeftOutAreNamedWithTheReason) {
    TempDir dir;
    const std::string top = dir.write("t/same.txt", "1"), inner = dir.write("t/a/same.txt", "2");
    const std::string away = dir.write("elsewhere/same.txt", "3");
    ASSERT_EQ(::symlink(dir.at("elsewhere").c_str(), dir.at("t/link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.at("t").c_str(), dir.at("t-again").c_str()), 0);

    Outcome o = RunCli(dir, {"-R", "-n", dir.at("t"), dir.at("t/a")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(top + "\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(inner + "\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.err.find("übergangen"), std::string::npos) << o.err;

    o = RunCli(dir, {"-n", dir.at("t"), dir.at("t/a"), dir.at("t/link"), dir.at("t-again")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("übergangen: " + dir.at("t/a") + " (liegt in " + dir.at("t") + ")\n"), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("übergangen: " + dir.at("t-again") + " (dasselbe Verzeichnis wie " + dir.at("t") + ")\n"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("übergangen: " + dir.at("t/link")), std::string::npos) << o.err;
    // Listed under the folder's own path, as every argument given through a link.
    EXPECT_NE(o.out.find(away + "\n"), std::string::npos) << o.out;
    EXPECT_EQ(RunCli(dir, {"-q", "-n", dir.at("t"), dir.at("t/a")}).err.find("übergangen"), std::string::npos);
}

// A folder the user names through a link, or with ".." after one, is the folder the kernel finds
// there. Its files are listed under its own path, where the walk meets no link: --link acts on
// the folder meant, -X excludes by the path the files have, and ".." leaves where the link leads.
TEST(Cli, ArgumentsThroughLinksNameTheFolderTheyLeadTo) {
    TempDir dir;
    const std::string content(5000, 'k');
    const std::string a = dir.write("real/t/a", content), b = dir.write("real/t/sub/b", content);
    const std::string c = dir.write("real/t/d", "cc"), d = dir.write("real/t/skip/d", "cc");
    const std::string empty = dir.mkdir("real/t/empty");
    dir.mkdir("links");
    const std::pair<const char*, const char*> links[] = {
        {"real/t", "links/t"}, {"real/t/sub", "links/sub"}, {"real/t/skip", "links/skip"}, {"real/t/a", "links/a"}};
    for (const auto& [target, name] : links) ASSERT_EQ(::symlink(dir.at(target).c_str(), dir.at(name).c_str()), 0);
    const std::string viaLink = dir.at("links/t"), upFromLink = dir.at("links/sub/..");

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> listed, notListed;
    };
    const Case cases[] = {
        {{viaLink}, {a, b, c, d}, {}},
        // Lexically "links/sub/.." would be links/, which holds no file.
        {{upFromLink}, {a, b, c, d}, {}},
        {{"-X", dir.at("links/skip"), viaLink}, {a, b}, {c, d}},
        {{"-X", upFromLink + "/skip", upFromLink}, {a, b}, {c, d}},
    };
    for (const auto& k : cases) {
        std::vector<std::string> args{"-q"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        const Outcome o = RunCli(dir, args);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(o.status, 0) << o.err;
        for (const auto& p : k.listed) EXPECT_NE(o.out.find("\n" + p + "\n"), std::string::npos) << p << "\n" << o.out;
        for (const auto& p : k.notListed) EXPECT_EQ(o.out.find(p), std::string::npos) << p << "\n" << o.out;
        EXPECT_EQ(o.out.find(dir.at("links/")), std::string::npos) << o.out;
    }
    Outcome o = RunCli(dir, {"--empty-folders", upFromLink});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, empty + "\n");

    // Every copy is replaced, as it would be had the user named the folder itself.
    o = RunCli(dir, {"-q", "--link", "hard", upFromLink}, InLanguage("C"));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(InodeOf(a), InodeOf(b));
    EXPECT_EQ(InodeOf(c), InodeOf(d));
    EXPECT_EQ(o.err.find("not replaced"), std::string::npos) << o.err;

    // A link to a file is no folder.
    o = RunCli(dir, {dir.at("links/a")}, InLanguage("C"));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "dopplix-cli: " + dir.at("links/a") + ": Not a directory\n");
}

// --check-list reports and changes nothing; --restore copies, says what it copied and what
// failed, and ends with the analysis of what is still missing.
TEST(Cli, ChecksAndRestoresASavedList) {
    TempDir dir;
    const std::string a = dir.write("a", "same"), c = dir.write("c", "same");
    const std::string b = dir.at("gone/b");
    const std::string blocked = dir.write("plain-file", "x") + "/b";
    ListFileContent content;
    content.resultLines = {std::string(kSearchResultHeader), "", a, b, c, "", dir.at("x1"), dir.at("x2"), "", a, blocked};
    const std::string list = dir.at("list.txt");
    std::string error;
    ASSERT_TRUE(WriteResultListFile(list, content, error)) << error;

    Outcome check = RunCli(dir, {"--check-list", list});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "Anzahl der fehlenden Dateien: 4\n1 Block/Blöcke nicht verwertbar\n");
    EXPECT_FALSE(std::ifstream(b).good());

    Outcome restore = RunCli(dir, {"--restore", list});
    EXPECT_EQ(restore.status, 1);
    EXPECT_EQ(restore.out, "kopiert: " + c + " -> " + b +
                               "\nAnzahl der fehlenden Dateien: 3\n1 Block/Blöcke nicht verwertbar\n");
    EXPECT_NE(restore.err.find("Fehler beim Kopieren von " + a + " nach " + blocked), std::string::npos) << restore.err;
    EXPECT_EQ(ReadAll(b), "same");

    EXPECT_EQ(RunCli(dir, {"--check-list", dir.write("not-a-list.txt", "hello\n")}).status, 1);
    EXPECT_EQ(RunCli(dir, {"--check-list", dir.at("nothing.txt")}).status, 1);
    EXPECT_EQ(RunCli(dir, {"--check-list", list, dir.path()}).status, 2);
}

// A restore ended at once while it copies (a second Ctrl+C, or SIGTERM) leaves no hidden
// temporary file in the target's folder.
TEST(Cli, ARestoreEndedAtOnceLeavesNoTemporaryFile) {
    struct Row {
        const char* what;
        std::vector<int> signals;
        int status, signal;
    };
    const Row rows[] = {{"Ctrl+C twice", {SIGINT, SIGINT}, 130, 0}, {"SIGTERM", {SIGTERM}, -1, SIGTERM}};
    for (const auto& row : rows) {
        TempDir dir;
        // A large sparse source: the copy takes seconds, and it is ended long before it is done.
        const std::string source = dir.write("big", "");
        ASSERT_EQ(::truncate(source.c_str(), 8LL << 30), 0);
        const std::string out = dir.mkdir("out");
        ListFileContent content;
        content.resultLines = {std::string(kSearchResultHeader), "", source, out + "/big"};
        const std::string list = dir.at("list.txt");
        std::string error;
        ASSERT_TRUE(WriteResultListFile(list, content, error)) << error;

        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
        bool copying = false;
        Launch launch;
        launch.whileRunning = [&](pid_t pid) {
            pollfd p{watch, POLLIN, 0};
            copying = ::poll(&p, 1, 30000) == 1;
            for (int signal : row.signals) {
                ::kill(pid, signal);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!copying) ::kill(pid, SIGKILL);
        };
        const Outcome o = RunCli(dir, {"--restore", list}, launch);
        ::close(watch);
        EXPECT_TRUE(copying) << row.what;
        EXPECT_EQ(o.status, row.status) << row.what;
        EXPECT_EQ(o.signal, row.signal) << row.what;
        std::string left;
        for (const auto& entry : std::filesystem::directory_iterator(out)) left += entry.path().filename().string() + " ";
        EXPECT_EQ(left, "") << row.what;
    }
}

// Blocks as a -0 output holds them: members ended by NUL, each block by one more. Each block's
// members sorted, and the blocks too, for comparing with an expected set.
std::vector<std::vector<std::string>> NulBlocks(const std::string& out, bool* wellFormed = nullptr) {
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string> block;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\0', start);
        if (end == std::string::npos) break;
        std::string item = out.substr(start, end - start);
        start = end + 1;
        if (!item.empty()) {
            block.push_back(std::move(item));
            continue;
        }
        std::sort(block.begin(), block.end());
        blocks.push_back(std::move(block));
        block.clear();
    }
    if (wellFormed) *wellFormed = start == out.size() && block.empty();
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

// A tree whose names a script must take exactly: spaces, umlauts, bytes that are no UTF-8,
// quotes, a backslash and a tab; blocks of two and of three.
struct ScriptTree {
    TempDir dir;
    std::vector<std::vector<std::string>> blocks;  // sorted as NulBlocks sorts
    ScriptTree() {
        blocks = {{dir.write("t/mit Leerzeichen/eins.txt", "same1"), dir.write("t/Ölbild.txt", "same1")},
                  {dir.write("t/\xff\xfe.bin", "same22"), dir.write("t/sub/q\"uote\\back\tslash", "same22")},
                  {dir.write("t/x1", "same333"), dir.write("t/dir/x2", "same333"), dir.write("t/dir/deeper/x3", "same333")}};
        dir.write("t/uniq", "uniq");
        for (auto& b : blocks) std::sort(b.begin(), b.end());
        std::sort(blocks.begin(), blocks.end());
    }
};

// A script takes the blocks from the JSON output with a JSON parser (jq), every path back to its
// exact bytes: "path", or "path_bytes" in base64 where the name is no UTF-8.
TEST(Cli, JsonGivesScriptsEveryPathExactly) {
    ScriptTree tree;
    const std::string json = tree.dir.at("out.json");
    Launch toFile;
    toFile.stdoutPath = json;
    Outcome o = RunCli(tree.dir, {"--format", "json", tree.dir.at("t")}, toFile);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("3 Gruppen von Duplikaten mit 7 Dateien"), std::string::npos) << o.err;
    const std::string toNul = R"(set -o pipefail
        jq -e '.complete and (.blocks | length > 0)' "$1" >/dev/null &&
        jq -r '.blocks[] | (.files[] | .path_bytes // (.path | @base64)), ""' "$1" |
            while IFS= read -r b; do [ -z "$b" ] || printf '%s' "$b" | base64 -d; printf '\0'; done)";
    o = RunBash(tree.dir, toNul, {json});
    ASSERT_EQ(o.status, 0) << o.err;
    bool wellFormed = false;
    EXPECT_EQ(NulBlocks(o.out, &wellFormed), tree.blocks);
    EXPECT_TRUE(wellFormed);

    // Each block names the run's criteria, whether the contents were compared byte by byte, and
    // each member's size.
    const std::pair<std::vector<std::string>, std::string> facts[] = {
        {{"-b"}, R"([[["content"],true,[5,5]],[["content"],true,[6,6]],[["content"],true,[7,7,7]]])"},
        {{"-s", "-b"},
         R"([[["size","content"],true,[5,5]],[["size","content"],true,[6,6]],[["size","content"],true,[7,7,7]]])"},
        {{"-s"}, R"([[["size"],false,[5,5]],[["size"],false,[6,6]],[["size"],false,[7,7,7]]])"},
        {{"-c"}, R"([[["crc32"],false,[5,5]],[["crc32"],false,[6,6]],[["crc32"],false,[7,7,7]]])"},
        {{"-n"}, "[]"},
    };
    for (const auto& [criteria, want] : facts) {
        std::vector<std::string> args{"--format", "json", "-q"};
        args.insert(args.end(), criteria.begin(), criteria.end());
        args.push_back(tree.dir.at("t"));
        ASSERT_EQ(RunCli(tree.dir, args, toFile).status, 0) << criteria.front();
        o = RunBash(tree.dir,
                    "jq -c '[.blocks[] | [.criteria, .compared_byte_by_byte, (.files | map(.size))]] | sort' \"$1\"",
                    {json});
        EXPECT_EQ(o.out, want + "\n") << criteria.front() << o.err;
    }

    // No duplicates, a refused run, a refused argument: still one JSON document, which says
    // whether the run came to its end.
    const std::string u = tree.dir.at("u");
    tree.dir.write("u/a", "1");
    tree.dir.write("u/b", "2");
    struct Row {
        std::string arg;
        int status;
        std::string out;
    };
    const Row rows[] = {
        {u, 0, "{\"blocks\":[],\"complete\":true}\n"},
        {tree.dir.at("missing"), 1, "{\"blocks\":[],\"complete\":false}\n"},
        {"", 1, "{\"blocks\":[],\"complete\":false}\n"},
    };
    for (const auto& row : rows) {
        o = RunCli(tree.dir, {"--format", "json", "-q", row.arg});
        EXPECT_EQ(o.status, row.status) << row.arg << o.err;
        EXPECT_EQ(o.out, row.out) << row.arg;
    }
}

// -0 prints the members NUL-terminated and ends each block with one more NUL, and nothing else:
// a script hands each block to xargs -0 cmp, and every member compares equal to the first.
TEST(Cli, NulSeparatedBlocksFeedXargs) {
    ScriptTree tree;
    const std::string out = tree.dir.at("out.0");
    Launch toFile;
    toFile.stdoutPath = out;
    Outcome o = RunCli(tree.dir, {"-0", tree.dir.at("t")}, toFile);
    ASSERT_EQ(o.status, 0) << o.err;
    bool wellFormed = false;
    EXPECT_EQ(NulBlocks(ReadAll(out), &wellFormed), tree.blocks);
    EXPECT_TRUE(wellFormed);

    const std::string compareBlocks = R"(set -e
        blocks=0
        while IFS= read -r -d '' first; do
            blocks=$((blocks + 1))
            while IFS= read -r -d '' member && [ -n "$member" ]; do
                printf '%s\0%s\0' "$first" "$member" | xargs -0 cmp
            done
        done <"$1"
        echo "$blocks")";
    o = RunBash(tree.dir, compareBlocks, {out});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "3\n");

    // The empty-entry modes end each path with a NUL too.
    const std::string empty = tree.dir.write("e/leer x", ""), other = tree.dir.write("e/\xff", "");
    o = RunCli(tree.dir, {"-0", "--empty-files", tree.dir.at("e")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::string(empty + '\0' + other + '\0'));
}

// Stopped with Ctrl+C, in the middle of a long comparison, the output is whole: a JSON document
// that says it is not complete, and -0 output that ends after a block. A second Ctrl+C ends the
// program at once; its output is just as whole.
TEST(Cli, StructuredOutputStaysWholeWhenStopped) {
    struct Row {
        const char* format;
        std::vector<int> signals;
    };
    const Row rows[] = {{"json", {SIGINT}}, {"json", {SIGINT, SIGINT}}, {"-0", {SIGINT, SIGINT}}, {"plain", {SIGINT}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " " + std::to_string(row.signals.size()));
        TempDir dir;
        dir.write("t/small/a", "pair");
        dir.write("t/small/b", "pair");
        // Large sparse twins: comparing them takes seconds, and the run is stopped while it reads.
        const std::string bigA = dir.write("t/big/a", ""), bigB = dir.write("t/big/b", "");
        ASSERT_EQ(::truncate(bigA.c_str(), 8LL << 30), 0);
        ASSERT_EQ(::truncate(bigB.c_str(), 8LL << 30), 0);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, bigA.c_str(), IN_OPEN), 0);
        ASSERT_GE(::inotify_add_watch(watch, bigB.c_str(), IN_OPEN), 0);
        bool reading = false;
        Launch launch;
        launch.stdoutPath = dir.at("out");
        launch.whileRunning = [&](pid_t pid) {
            pollfd p{watch, POLLIN, 0};
            reading = ::poll(&p, 1, 30000) == 1;
            for (int signal : row.signals) {
                ::kill(pid, signal);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!reading) ::kill(pid, SIGKILL);
        };
        std::vector<std::string> args{"-q", dir.at("t")};
        if (std::string(row.format) == "json") args.insert(args.begin(), {"--format", "json"});
        else if (std::string(row.format) == "plain") args.erase(args.begin());
        else args.insert(args.begin(), row.format);
        const Outcome o = RunCli(dir, args, launch);
        ::close(watch);
        EXPECT_TRUE(reading);
        EXPECT_EQ(o.status, 130) << o.err;
        const std::string out = ReadAll(dir.at("out"));
        if (std::string(row.format) == "plain") {
            // The summary counts what was found and says that the run did not end.
            EXPECT_TRUE(o.err.starts_with("4 Dateien durchsucht: ")) << o.err;
            EXPECT_TRUE(o.err.ends_with("\nAbgebrochen: die Liste enthält, was bis dahin gefunden wurde\n")) << o.err;
        } else if (std::string(row.format) == "json") {
            const Outcome check = RunBash(dir, "jq -e '.complete == false' \"$1\"", {dir.at("out")});
            EXPECT_EQ(check.status, 0) << out << check.err;
        } else {
            bool wellFormed = false;
            NulBlocks(out, &wellFormed);
            EXPECT_TRUE(wellFormed) << out;
        }
    }
}

}  // namespace
}  // namespace dopplix
