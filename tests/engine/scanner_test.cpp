// Directory scanner, new-files walk and protected-directory list on small trees in a temporary folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/path_rules.h"
#include "engine/scanner.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FakeHost;
using test_support::TempDir;

// Names of a directory in the order readdir reports them, with their kind.
struct Listed {
    // The bare entry name; callers join it to the directory's path themselves.
    std::string name;
    bool directory;
};
// The order is whatever the file system reports, so expectations are taken from the directory at
// run time rather than written down. An unopenable directory gives an empty list.
std::vector<Listed> ReaddirOrder(const std::string& path) {
    std::vector<Listed> out;
    DIR* d = ::opendir(path.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // Without this the recursive helpers below would follow "." into the same directory
        // without end.
        if (n == "." || n == "..") continue;
        struct stat st;
        ::lstat((path + "/" + n).c_str(), &st);
        // The kind comes from lstat, which does not follow links, so a symbolic link to a
        // directory counts as a non-directory and the expected walks do not descend through it.
        out.push_back({n, S_ISDIR(st.st_mode)});
    }
    ::closedir(d);
    return out;
}

// The walk order written plainly: a directory's files, then each subdirectory in turn.
void ExpectedScanOrder(const std::string& path, std::vector<std::string>& out) {
    // One listing serves both passes, so files and subdirectories each keep readdir's order. With
    // a, sub1/c and z.txt in top, the result is top/a and top/z.txt in readdir's order, then
    // top/sub1/c.
    auto entries = ReaddirOrder(path);
    for (const auto& e : entries)
        if (!e.directory) out.push_back(path + "/" + e.name);
    for (const auto& e : entries)
        if (e.directory) ExpectedScanOrder(path + "/" + e.name, out);
}

// Every entry of a directory, then each subdirectory's entries in turn.
void ExpectedCollectOrder(const std::string& path, std::vector<std::string>& out) {
    auto entries = ReaddirOrder(path);
    // Unlike in ExpectedScanOrder, a directory is itself an entry here, so an empty one still
    // appears in the result.
    for (const auto& e : entries) out.push_back(path + "/" + e.name);
    for (const auto& e : entries)
        if (e.directory) ExpectedCollectOrder(path + "/" + e.name, out);
}

// Binding creates the socket's file at the path, and closing the descriptor leaves that file
// behind for the scan to meet. The ASSERT macros return from the function they stand in, so it
// must return void, and a failure ends this helper but not the calling test by itself.
void MakeSocket(const std::string& path) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The strict comparison leaves room for the terminating zero, which the copy below takes along
    // as the extra byte.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
}

// Gives each test its own folder, host and settings. Within one test the scan state lives on from
// call to call, so a test that wants the same directory read again must first assign an empty
// state.
class Scan : public ::testing::Test {
protected:
    std::vector<std::string> scan(const std::string& path, bool recursive = true) {
        // A fresh list for each call: the result holds what this call added, while what earlier
        // calls visited is kept in the state.
        std::vector<std::string> out;
        ScanDirectory(control, settings, state, path, recursive, out);
        return out;
    }
    // Paths relative to the temporary folder, for readable expectations.
    std::vector<std::string> rel(const std::vector<std::string>& paths) {
        std::vector<std::string> out;
        // Cuts off the folder's path and the slash after it: with the folder /tmp/x, /tmp/x/d/a
        // loses 7 characters and becomes d/a. The paths must lie below the folder; substr throws
        // for the folder's own path.
        for (const auto& p : paths) out.push_back(p.substr(dir.path().size() + 1));
        return out;
    }
    // Works on a copy, for comparisons in which readdir's order must not matter.
    std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    TempDir dir;
    FakeHost host;
    SearchSettings settings;
    RunFlags flags;
    // Members are initialised in the order they are declared, so the host and the flags must stay
    // above the control built from them.
    RunControl control{host, flags};
    ScanState state;
};

// The suffix is "*" plus everything from the last dot, so a name without a dot gives "*" alone and
// a leading dot counts like any other. Only ASCII letters are lowered: in the last case X becomes
// x while the two bytes before it stay as they are.
TEST(FileSuffix, LowersAsciiFromTheLastDot) {
    const struct {
        const char* name;
        const char* suffix;
    } cases[] = {
        {"bild.JPG", "*.jpg"},   {"bild.jpg", "*.jpg"}, {"bild.jpeg", "*.jpeg"},   {"bild.jpg.bak", "*.bak"},
        {"bild", "*"},           {".bashrc", "*.bashrc"}, {"name.", "*."},          {"a.\xC3\x84X", "*.\xC3\x84x"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileSuffix(c.name), c.suffix) << c.name;
}

// Spaces, tabs and bytes that are not valid UTF-8 remain listable.
TEST(UnlistableName, LineBreaksOnly) {
    EXPECT_TRUE(IsUnlistableName("a\nb"));
    EXPECT_TRUE(IsUnlistableName("a\r"));
    EXPECT_FALSE(IsUnlistableName("a b\t\xff"));
}

// Such a name is shown on one line in bash's quoting, which names the same file when pasted.
TEST(UnlistableName, ShownInTheQuotingOfBash) {
    // Each pair holds the raw path and its quoted form. Control bytes, the backslash and the
    // single quote are escaped; bytes above 0x7f pass through unchanged, even a lone 0xff.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/Fotos\n2020", "$'/a/Fotos\\n2020'"},
        {"/a/x\ry", "$'/a/x\\ry'"},
        {"/a/it's \\ \t\x1b\x7f", "$'/a/it\\'s \\\\ \\t\\x1b\\x7f'"},
        {"/a/caf\xc3\xa9 \xff", "$'/a/caf\xc3\xa9 \xff'"},
    };
    for (const auto& [path, shown] : cases) EXPECT_EQ(ShellQuotedPath(path), shown) << shown;
    // bash reads each back as the bytes it stands for.
    for (const auto& [path, shown] : cases) {
        // Handed over in the environment, so that no other shell reads the quoting first.
        ::setenv("DOPPLIX_SHOWN", ("printf %s " + shown).c_str(), 1);
        // popen's shell expands the variable inside double quotes and does not parse the result
        // again, so bash receives the printf command as one untouched argument. printf %s adds no
        // line break, which allows an exact comparison.
        FILE* out = ::popen("/bin/bash -c \"$DOPPLIX_SHOWN\"", "r");
        ASSERT_NE(out, nullptr);
        std::string back;
        char buffer[256];
        // Appends by count rather than as a C string, until fread returns 0 at the end of the
        // output.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) back.append(buffer, n);
        ::pclose(out);
        EXPECT_EQ(back, path) << shown;
    }
}

TEST_F(Scan, FilesBeforeSubdirectoriesDepthFirst) {
    for (const char* f : {"top/a.txt", "top/b.txt", "top/sub1/c", "top/sub1/deep/d", "top/sub1/deep/e",
                          "top/sub2/f", "top/z.txt", "top/sub1/g"})
        dir.write(f, "x");
    dir.mkdir("top/empty");
    const std::string top = dir.at("top");

    const auto got = scan(top);
    std::vector<std::string> expected;
    // Computed after the tree is complete, since adding entries may change what readdir reports.
    ExpectedScanOrder(top, expected);
    EXPECT_EQ(got, expected);
    // A count independent of the helper: if both walks missed the same files, the comparison above
    // would still pass.
    ASSERT_EQ(got.size(), 8u);
    // The status shows each directory entered.
    for (const char* d : {"top", "top/sub1", "top/sub1/deep", "top/sub2", "top/empty"})
        EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(), dir.at(d)), host.statuses.end()) << d;
}

TEST_F(Scan, RecursionOffAndTrailingSlash) {
    dir.write("top/a", "x");
    dir.write("top/sub/b", "x");
    // The slash at the end is not doubled in the result, which is top/a and not top//a; sub/b is
    // left out because recursion is off.
    EXPECT_EQ(rel(scan(dir.at("top/"), false)), std::vector<std::string>{"top/a"});
}

TEST_F(Scan, SuffixFilters) {
    for (const char* f : {"bild.JPG", "bild.jpeg", "bild.jpg.bak", "bild", "a.TMP", "a.tmp.txt", "empty.txt"})
        dir.write(std::string("d/") + f, "");
    // A file's suffix is lowered before it is compared, but the filter entries are not: "*.jpg"
    // takes bild.JPG, while "*.TXT" turns nothing down. Once there is an include list, the exclude
    // list has no effect.
    const struct {
        const char* what;
        std::vector<std::string> include, exclude;
        std::vector<std::string> expected;
    } cases[] = {
        {"no filters", {}, {}, {"bild", "bild.JPG", "bild.jpeg", "bild.jpg.bak", "a.TMP", "a.tmp.txt", "empty.txt"}},
        {"include jpg", {"*.jpg"}, {}, {"bild.JPG"}},
        {"exclude tmp", {}, {"*.tmp"}, {"bild", "bild.JPG", "bild.jpeg", "bild.jpg.bak", "a.tmp.txt", "empty.txt"}},
        {"include overrides exclude", {"*.txt"}, {"*.txt"}, {"a.tmp.txt", "empty.txt"}},
        {"exclude compares exactly", {}, {"*.TXT", "*.Jpg"}, {"bild", "bild.JPG", "bild.jpeg", "bild.jpg.bak", "a.TMP", "a.tmp.txt", "empty.txt"}},
        {"no-extension entry", {"*"}, {}, {"bild"}},
    };
    for (const auto& c : cases) {
        settings.includeSuffixes = c.include;
        settings.excludeSuffixes = c.exclude;
        // Each row scans the same directory, which the state would otherwise report as already
        // done, giving an empty result from the second row on.
        state = {};
        std::vector<std::string> expected;
        for (const auto& n : c.expected) expected.push_back("d/" + n);
        EXPECT_EQ(sorted(rel(scan(dir.at("d")))), sorted(expected)) << c.what;
    }
}

TEST_F(Scan, ExcludedDirectoryOnlyAsSubdirectoryAndExactBytes) {
    dir.write("data/z", "x");
    dir.write("data/Temp/x", "x");
    dir.write("data/Temp/sub/y", "x");
    dir.write("data/Temp2/w", "x");
    settings.excludedDirs = {dir.at("data/Temp")};
    EXPECT_EQ(sorted(rel(scan(dir.at("data")))), (std::vector<std::string>{"data/Temp2/w", "data/z"}));
    state = {};
    // The exclusion is still set here, yet the directory is read because it is the starting point
    // and not met as a subdirectory.
    EXPECT_EQ(sorted(rel(scan(dir.at("data/Temp")))), (std::vector<std::string>{"data/Temp/sub/y", "data/Temp/x"}));

    // Another case, a trailing slash and a mere prefix: none of them equals the path built during
    // the walk, so all four files come back.
    for (const std::string& entry : {dir.at("data/temp"), dir.at("data/Temp/"), dir.at("data/Tem")}) {
        settings.excludedDirs = {entry};
        state = {};
        EXPECT_EQ(scan(dir.at("data")).size(), 4u) << entry;
    }
}

TEST_F(Scan, HiddenCollectedSystemEntriesNeither) {
    dir.write("d/.hidden", "x");
    dir.write("d/.hdir/f", "x");
    // The targets lie outside the scanned folder, so a link that was followed would show up as an
    // additional path.
    const std::string target = dir.write("outside/t.jpg", "x");
    dir.write("outside/inner", "x");
    ASSERT_EQ(::symlink(target.c_str(), dir.at("d/link.jpg").c_str()), 0);
    ASSERT_EQ(::symlink(dir.at("outside").c_str(), dir.at("d/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(dir.at("missing").c_str(), dir.at("d/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.at("d/fifo.jpg").c_str(), 0600), 0);
    MakeSocket(dir.at("d/sock"));
    // By name alone, both links to existing targets, the dangling link, the fifo and the socket
    // would pass these filters, so their absence is due to their kind. The file .hidden is missing
    // for another reason: its suffix is "*.hidden".
    settings.includeSuffixes = {"*.jpg", "*"};
    EXPECT_EQ(sorted(rel(scan(dir.at("d")))), (std::vector<std::string>{"d/.hdir/f"}));
    settings.includeSuffixes = {};
    state = {};
    // Clears what the first scan reported, so that the list checked below comes from the second
    // scan alone.
    host.skipped.clear();
    EXPECT_EQ(sorted(rel(scan(dir.at("d")))), (std::vector<std::string>{"d/.hdir/f", "d/.hidden"}));
    // Each is passed over with its reason, whatever the suffix filters say.
    std::vector<std::pair<SkipReason, std::string>> passed = host.skipped;
    // Pairs sort by reason first, in the order of the enumerators, then by path. The expected list
    // has to follow that order.
    std::sort(passed.begin(), passed.end());
    EXPECT_EQ(passed, (std::vector<std::pair<SkipReason, std::string>>{
                          {SkipReason::SymbolicLink, dir.at("d/dangling")},
                          {SkipReason::SymbolicLink, dir.at("d/dirlink")},
                          {SkipReason::SymbolicLink, dir.at("d/link.jpg")},
                          {SkipReason::SpecialFile, dir.at("d/fifo.jpg")},
                          {SkipReason::SpecialFile, dir.at("d/sock")},
                      }));
}

TEST_F(Scan, UnlistableNamesSkippedOtherBytesKept) {
    dir.write("d/bad\nname", "x");
    dir.write("d/dir\rx/inner", "x");
    // Not valid UTF-8, and expected back byte for byte.
    const std::string raw = "d/\xff\xfe caf\xe9.bin";
    dir.write(raw, "x");
    dir.write("d/sub\xc0/f", "x");
    EXPECT_EQ(sorted(rel(scan(dir.at("d")))), sorted({raw, "d/sub\xc0/f"}));
    // Named, the folder as a whole: nothing below it can be listed either.
    std::vector<std::pair<SkipReason, std::string>> passed = host.skipped;
    std::sort(passed.begin(), passed.end());
    EXPECT_EQ(passed, (std::vector<std::pair<SkipReason, std::string>>{{SkipReason::Unlistable, dir.at("d/bad\nname")},
                                                                        {SkipReason::Unlistable, dir.at("d/dir\rx")}}));
    // A file the suffix filters turn down is no loss, whatever its name; a folder may hold files
    // they take.
    settings.includeSuffixes = {"*.jpg"};
    // The second scan needs a fresh state to enter the folder again. The suffix of bad\nname is
    // "*", which "*.jpg" does not take, so only the folder dir\rx is still reported.
    state = {};
    host.skipped.clear();
    EXPECT_TRUE(scan(dir.at("d")).empty());
    EXPECT_EQ(host.skipped, (std::vector<std::pair<SkipReason, std::string>>{{SkipReason::Unlistable, dir.at("d/dir\rx")}}));
}

TEST_F(Scan, NoDirectoryIsScannedTwiceInOneRun) {
    dir.write("top/a", "x");
    dir.write("top/sub/b", "x");
    dir.write("top/sub/deeper/c", "x");
    EXPECT_EQ(scan(dir.at("top")).size(), 3u);
    // The recursive scan of the outer directory has already covered this one.
    EXPECT_TRUE(scan(dir.at("top/sub")).empty());
    EXPECT_TRUE(scan(dir.at("top")).empty());

    // An inner directory first: the outer one then adds only what was not listed yet.
    state = {};
    EXPECT_EQ(sorted(rel(scan(dir.at("top/sub")))), (std::vector<std::string>{"top/sub/b", "top/sub/deeper/c"}));
    EXPECT_EQ(rel(scan(dir.at("top"))), std::vector<std::string>{"top/a"});
}

TEST_F(Scan, MissingOrFileYieldsNothingSilently) {
    dir.write("file", "x");
    EXPECT_TRUE(scan(dir.at("missing")).empty());
    EXPECT_TRUE(scan(dir.at("file")).empty());
    EXPECT_TRUE(scan("").empty());
    // None of the three starting points may bring up a message box.
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Scan, PseudoFileSystemsAreNotEntered) {
    // Only the directory itself is opened: the check refuses it before any entry is read.
    // /proc holds regular files at its top, so an empty result means it was refused.
    EXPECT_TRUE(scan("/proc", false).empty());
    EXPECT_TRUE(scan("/sys", false).empty());
    // devtmpfs reports the tmpfs magic number; the mount table tells it apart.
    std::ifstream mounts("/proc/self/mountinfo");
    bool devIsDevtmpfs = false;
    // In mountinfo the mount point stands between spaces and the file system type follows " - ".
    // The space after /dev keeps mounts such as /dev/shm from matching.
    for (std::string line; std::getline(mounts, line);)
        if (line.find(" /dev ") != std::string::npos && line.find(" - devtmpfs ") != std::string::npos)
            devIsDevtmpfs = true;
    if (devIsDevtmpfs) {
        EXPECT_TRUE(scan("/dev", false).empty());
    }
    // A refused directory is not shown as being scanned, and is named as passed over.
    EXPECT_TRUE(host.statuses.empty());
    // At least two, because /dev adds a third where it was checked.
    ASSERT_GE(host.skipped.size(), 2u);
    EXPECT_EQ(host.skipped[0], std::make_pair(SkipReason::SystemFolder, std::string("/proc")));
    EXPECT_EQ(host.skipped[1], std::make_pair(SkipReason::SystemFolder, std::string("/sys")));
}

TEST_F(Scan, CancelStopsEverythingAboveAndKeepsWhatWasFound) {
    for (int i = 0; i < 20; ++i) dir.write("top/f" + std::to_string(i), "x");
    for (int i = 0; i < 5; ++i) dir.write("top/sub/g" + std::to_string(i), "x");
    dir.write("other/h", "x");
    int calls = 0;
    host.onCheckpoint = [&] {
        // The equality raises the request once per count, at the sixth checkpoint; resetting the
        // counter below arms it again for the second scan.
        if (++calls == 6) flags.cancelRequested = true;
    };

    // Answering no to the question withdraws the request: the scan goes on to all 20 + 5 files.
    host.answers = {false};
    EXPECT_EQ(scan(dir.at("top")).size(), 25u);
    EXPECT_FALSE(control.cancelled());

    state = {};
    calls = 0;
    host.answers = {true};
    const auto got = scan(dir.at("top"));
    EXPECT_TRUE(control.cancelled());
    // The directory's checkpoint and five collected files, then the poll at the next entry.
    EXPECT_EQ(got.size(), 5u);
    // A directory's own files come before its subdirectories, so a scan stopped among the first 20
    // files cannot have reached sub.
    for (const auto& p : got) EXPECT_EQ(p.find("/sub/"), std::string::npos) << p;
    // The cancellation outlasts the scan it stopped: a directory not visited before yields nothing
    // either.
    EXPECT_TRUE(scan(dir.at("other")).empty());
}

TEST(CollectNewFiles, EntriesThenSubdirectoriesSystemEntriesLeftOut) {
    TempDir dir;
    FakeHost host;
    for (const char* f : {"n/f1", "n/d1/g", "n/f2.txt", "n/d1/dd/h.txt", "n/.hid"}) dir.write(f, "x");
    dir.mkdir("n/d2/empty");
    std::vector<std::string> expected;
    // Taken before the links, the fifo and the unlistable name are created, because the helper
    // would list them too.
    ExpectedCollectOrder(dir.at("n"), expected);
    ASSERT_EQ(::symlink(dir.at("n/f1").c_str(), dir.at("n/link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.at("n/d1").c_str(), dir.at("n/dlink").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.at("n/fifo").c_str(), 0600), 0);
    dir.write("n/bad\nname", "x");

    std::vector<std::string> out;
    CollectNewFiles(host, dir.at("n"), "*.*", true, out);
    EXPECT_EQ(out, expected);
    // Five entries in n itself (f1, f2.txt, .hid, d1, d2), two in d1, one in dd and one in d2.
    EXPECT_EQ(out.size(), 9u);
    EXPECT_GE(host.checkpoints, 9);
    std::vector<std::pair<SkipReason, std::string>> passed = host.skipped;
    std::sort(passed.begin(), passed.end());
    EXPECT_EQ(passed, (std::vector<std::pair<SkipReason, std::string>>{
                          {SkipReason::Unlistable, dir.at("n/bad\nname")},
                          {SkipReason::SymbolicLink, dir.at("n/dlink")},
                          {SkipReason::SymbolicLink, dir.at("n/link")},
                          {SkipReason::SpecialFile, dir.at("n/fifo")},
                      }));

    out.clear();
    CollectNewFiles(host, dir.at("n") + "/", "*.*", false, out);
    std::vector<std::string> top;
    // The entries to be left out exist by now, so they are filtered by name. d1 and d2 stay in:
    // without recursion they are listed but not entered.
    for (const auto& e : ReaddirOrder(dir.at("n")))
        if (e.name != "link" && e.name != "dlink" && e.name != "fifo" && e.name != "bad\nname")
            top.push_back(dir.at("n/" + e.name));
    EXPECT_EQ(out, top);

    // A mask filters the listing but not the descent.
    out.clear();
    // Neither d1 nor dd matches the mask, so they are not listed, yet h.txt below them is found.
    CollectNewFiles(host, dir.at("n"), "*.txt", true, out);
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::string>{dir.at("n/d1/dd/h.txt"), dir.at("n/f2.txt")}));

    out.clear();
    // An empty path, an empty mask and a missing directory are all expected to add nothing.
    CollectNewFiles(host, "", "*.*", true, out);
    CollectNewFiles(host, dir.at("n"), "", true, out);
    CollectNewFiles(host, dir.at("missing"), "*.*", true, out);
    EXPECT_TRUE(out.empty());
}

TEST(CollectNewFiles, OnlyEmptySubdirectoriesStillListed) {
    TempDir dir;
    FakeHost host;
    dir.mkdir("n/a");
    dir.mkdir("n/b");
    std::vector<std::string> out;
    CollectNewFiles(host, dir.at("n"), "*.*", true, out);
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::string>{dir.at("n/a"), dir.at("n/b")}));
}

TEST(ProtectedDirs, OrderingAndNesting) {
    const struct {
        // An entry is dropped when its text contains another entry: /usr/lib goes because of /usr.
        // No expected list puts a longer path before a shorter one, which is why /usr precedes
        // /USR/tmp although it sorts after it by bytes.
        std::vector<std::string> in, out;
    } cases[] = {
        {{"/tmp", "/usr", "/usr/lib"}, {"/tmp", "/usr"}},
        {{"/var/tmp", "/usr/lib", "/usr"}, {"/usr", "/var/tmp"}},
        {{"/usr/tmp", "/usr", "/usr/lib"}, {"/usr"}},
        // Plain text containment, as for the Windows directories: anywhere in the text.
        {{"/home/u/usr/tmp", "/usr", "/usr/lib"}, {"/usr"}},
        {{"/usr2", "/usr", "/usr/lib"}, {"/usr"}},
        // Bytes, not letters: case is not folded.
        {{"/USR/tmp", "/usr", "/usr/lib"}, {"/usr", "/USR/tmp"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        auto list = c.in;
        OrderProtectedDirs(list);
        EXPECT_EQ(list, c.out);
    }
}

// Sets TMPDIR for the length of a scope and puts the earlier state back at its end.
class EnvTmpdir {
public:
    explicit EnvTmpdir(const std::string& value) {
        // The value is copied before setenv, which may invalidate the pointer getenv returned. The
        // flag tells an unset variable from one set to an empty text, so that the destructor can
        // remove it again. The comma keeps both assignments under the if.
        if (const char* old = std::getenv("TMPDIR")) old_ = old, had_ = true;
        ::setenv("TMPDIR", value.c_str(), 1);
    }
    ~EnvTmpdir() {
        if (had_) ::setenv("TMPDIR", old_.c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST(ProtectedDirs, BuildTakesRealPathsOfExistingDirectories) {
    TempDir dir;
    const std::string real = dir.mkdir("real-temporary-folder");
    ASSERT_EQ(::symlink(real.c_str(), dir.at("link").c_str()), 0);
    // The temporary folder may itself lie below a link, so the expectation uses the resolved path.
    // Given a null buffer, realpath allocates the result, which must be freed.
    char* resolved = ::realpath(real.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string realResolved = resolved;
    std::free(resolved);

    // The old entry must be gone afterwards: the list is rebuilt, not added to.
    std::vector<std::string> list{"stale"};
    {
        // TMPDIR names the link, while the list is expected to hold the directory it leads to.
        EnvTmpdir env(dir.at("link"));
        BuildProtectedDirList(list);
    }
    EXPECT_EQ(list, (std::vector<std::string>{"/usr", realResolved}));
    {
        // A TMPDIR that does not exist is left out and nothing takes its place, so /usr remains
        // alone.
        EnvTmpdir env(dir.at("missing"));
        BuildProtectedDirList(list);
    }
    EXPECT_EQ(list, std::vector<std::string>{"/usr"});
}

}  // namespace
}  // namespace dopplix
