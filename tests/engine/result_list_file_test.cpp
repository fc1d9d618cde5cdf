// Result list files: the exact bytes written, the index line, and what a reader takes from a file.
#include "engine/result_list_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "engine/atomic_file.h"
#include "engine/result_list.h"
#include "support/fifo_guard.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using testing::FifoGuard;
using testing::TempDir;
using Lines = std::vector<std::string>;

const std::string kHeader(kSearchResultHeader);

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Directories that "exist" for the reader: any line starting with "/d".
bool FakeIsDirectory(const std::string& line) { return line.starts_with("/d"); }

Lines FileWith(Lines directories, Lines newFiles, const std::string& index, Lines result) {
    Lines lines{"Dopplix V.1.5.2.2", std::string(92, '*'), "<Verzeichnisse>"};
    lines.insert(lines.end(), directories.begin(), directories.end());
    lines.insert(lines.end(), {"</Verzeichnisse>", "<NDVerzeichnisse>"});
    lines.insert(lines.end(), newFiles.begin(), newFiles.end());
    lines.insert(lines.end(), {"</NDVerzeichnisse>", "<Index>", index, "</Index>", ""});
    lines.insert(lines.end(), result.begin(), result.end());
    return lines;
}

TEST(ResultListFile, WritesTheExactBytesAtomicallyWithCrLf) {
    TempDir dir;
    ListFileContent c;
    // A name that is not UTF-8 goes through byte for byte.
    const std::string odd = "/d/caf\xe9";
    c.directories = {"/d/a", "DXTempFolder", odd};
    c.newFilesDirectories = {"/d/new"};
    c.runDirectories = {"/d/a", odd, "/d/new"};
    c.criteriaCode = "13";
    c.resultLines = {kHeader, "", odd + "/x", "/d/a/x"};
    const std::string expected = "Dopplix V.1.5.2.2\r\n" + std::string(92, '*') +
                                 "\r\n<Verzeichnisse>\r\n/d/a\r\nDXTempFolder\r\n" + odd +
                                 "\r\n</Verzeichnisse>\r\n<NDVerzeichnisse>\r\n/d/new\r\n</NDVerzeichnisse>\r\n"
                                 "<Index>\r\n(0)(2)(ND0) (VT13)\r\n</Index>\r\n\r\n" +
                                 kHeader + "\r\n\r\n" + odd + "/x\r\n/d/a/x\r\n";
    EXPECT_EQ(ListFileText(c), expected);

    const std::string path = dir.write("list.txt", "old contents");
    ::chmod(path.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(WriteResultListFile(path, c, error)) << error;
    EXPECT_EQ(ReadAll(path), expected);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced file keeps its mode

    // A folder that does not exist: a reason, and nothing left behind.
    EXPECT_FALSE(WriteResultListFile(dir.at("missing/list.txt"), c, error));
    EXPECT_FALSE(error.empty());
}

TEST(ResultListFile, FailedWriteLeavesTheTargetAndNoTemporary) {
    TempDir dir;
    ListFileContent c;
    c.resultLines = {kHeader};
    // The target is a folder: the rename fails after the temporary was written in full.
    const std::string blocked = dir.write("out/list.txt/inside", "kept");
    std::string error;
    EXPECT_FALSE(WriteResultListFile(dir.at("out/list.txt"), c, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadAll(blocked), "kept");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.at("out"))) names.insert(e.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"list.txt"});
}

bool IsKind(const std::string& path, mode_t kind) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// A socket entry in the file system (the socket itself is closed again; the entry stays).
std::string BoundSocket(const std::string& path) {
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(sock);
    return path;
}

// A FIFO, a socket or a device is never replaced by a regular file: by default the write is
// refused and the entry stays as it was.
TEST(AtomicFile, RefusesTargetsThatAreNoRegularFile) {
    TempDir dir;
    FifoGuard fifo(dir.at("fifo"));
    const std::string link = dir.at("link");
    ASSERT_EQ(::symlink(fifo.path().c_str(), link.c_str()), 0);
    const std::string socketPath = BoundSocket(dir.at("sock"));

    for (const std::string& path : {fifo.path(), link, socketPath}) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(path, "data", error)) << path;
        EXPECT_EQ(error, "Not a regular file") << path;
    }
    EXPECT_TRUE(fifo.stillFifo());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(IsKind(socketPath, S_IFSOCK));
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"fifo", "link", "sock"}));  // no temporary left behind
    EXPECT_FALSE(fifo.fired());
}

// A link at the target is followed only as the kernel's protected-symlinks rule would follow it on
// a plain write: another user's link in a shared sticky folder must not choose which file of ours
// gets replaced.
TEST(AtomicFile, FollowsALinkAtTheTargetOnlyWhereAPlainWriteWould) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root to set up";
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const uid_t me = ::geteuid();
    const Case cases[] = {
        {"another user's link in a sticky folder writable by all", 01777, me, 65534, false},
        {"another user's link in a sticky folder of theirs", 01777, 65534, 65534, true},
        {"my own link in a sticky folder writable by all", 01777, 65534, me, true},
        {"another user's link in a folder that is not sticky", 0777, me, 65534, true},
        {"another user's link in a sticky folder not writable by all", 01775, me, 65534, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string victim = dir.write("home/notes.txt", "precious\n");
        const std::string shared = dir.mkdir("shared");
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        // The link leads through a second link, as a planted one may.
        const std::string hop = dir.at("shared/hop"), link = dir.at("shared/out.txt");
        ASSERT_EQ(::symlink(victim.c_str(), hop.c_str()), 0);
        ASSERT_EQ(::symlink("hop", link.c_str()), 0);
        ASSERT_EQ(::lchown(hop.c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        std::string error;
        EXPECT_EQ(WriteFileAtomically(link, "the list\n", error), c.followed) << error;
        EXPECT_EQ(ReadAll(victim), c.followed ? "the list\n" : "precious\n");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        if (!c.followed) {
            EXPECT_EQ(error, kForeignLinkReason);
        }
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(shared)) names.insert(e.path().filename());
        EXPECT_EQ(names, (std::set<std::string>{"hop", "out.txt"}));
    }
}

// The command line's mode: a character device, FIFO or terminal is written into, and its write
// error is the answer; a folder or socket is still an error.
TEST(AtomicFile, WritesThroughToDevicesAndFifos) {
    TempDir dir;
    const std::string data(200 * 1024, 'x');  // more than a pipe holds, so the writer has to wait
    {
        FifoGuard fifo(dir.at("read"));
        std::string got;
        std::thread reader([&] {
            const int fd = ::open(fifo.path().c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[4096];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
            if (fd >= 0) ::close(fd);
        });
        std::string error;
        EXPECT_TRUE(WriteFileAtomically(fifo.path(), data, error, NonRegularTarget::WriteThrough)) << error;
        reader.join();
        EXPECT_EQ(got.size(), data.size());
        EXPECT_TRUE(fifo.stillFifo());
        EXPECT_FALSE(fifo.fired());
    }
    {
        // Nobody reads: the write fails instead of waiting for a reader for good.
        FifoGuard fifo(dir.at("unread"));
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(fifo.path(), data, error, NonRegularTarget::WriteThrough));
        EXPECT_EQ(error, std::strerror(ENXIO));
        EXPECT_TRUE(fifo.stillFifo());
        EXPECT_FALSE(fifo.fired());
    }
    {
        // /dev/stdout when the output is a pipe: a link into /proc that no path resolution follows.
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::string error;
        EXPECT_TRUE(WriteFileAtomically("/proc/self/fd/" + std::to_string(ends[1]), "through a pipe\n", error,
                                        NonRegularTarget::WriteThrough))
            << error;
        ::close(ends[1]);
        char buffer[64] = {};
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(::read(ends[0], buffer, sizeof buffer))),
                  "through a pipe\n");
        ::close(ends[0]);
        // The reader is gone: the write reports a broken pipe and does not end the program.
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        EXPECT_FALSE(WriteFileAtomically("/proc/self/fd/" + std::to_string(ends[1]), "x", error,
                                         NonRegularTarget::WriteThrough));
        EXPECT_EQ(error, std::strerror(EPIPE));
        ::close(ends[1]);
    }
    if (IsKind("/dev/full", S_IFCHR)) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomically("/dev/full", "x", error, NonRegularTarget::WriteThrough));
        EXPECT_EQ(error, std::strerror(ENOSPC));
        EXPECT_TRUE(IsKind("/dev/full", S_IFCHR));
    }
    for (const auto mode : {NonRegularTarget::Refuse, NonRegularTarget::WriteThrough}) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(dir.mkdir("folder"), "x", error, mode));
        EXPECT_EQ(error, std::strerror(EISDIR));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.at("folder")));
    const std::string socketPath = BoundSocket(dir.at("sock"));
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(socketPath, "x", error, NonRegularTarget::WriteThrough));
    EXPECT_EQ(error, "Not a regular file");
    EXPECT_TRUE(IsKind(socketPath, S_IFSOCK));
}

TEST(ResultListFile, IndexLine) {
    const Lines dirs{"/a", "/b", "/a"}, nd{"/n", "/b"};
    struct Case {
        Lines run;
        std::string code, expected;
    } cases[] = {
        {{"/a"}, "13", "(0)(2) (VT13)"},
        {{"/b", "/n"}, "", "(1)(ND1)(ND0) (VT)"},
        {{"/gone"}, "3", " (VT3)"},
        {{}, "1235", " (VT1235)"},
    };
    for (const auto& c : cases) EXPECT_EQ(IndexLine(dirs, nd, c.run, c.code), c.expected);
}

TEST(ResultListFile, SplitsAtCrLfLfAndCr) {
    EXPECT_EQ(SplitListFileLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitListFileLines("a\r\n\r\n"), (Lines{"a", ""}));
    EXPECT_EQ(SplitListFileLines("a\n\nb\r\r"), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(SplitListFileLines(""), Lines{});
}

TEST(ResultListFile, ReadsBackWhatWasWrittenWithAnyLineEnds) {
    ListFileContent c;
    c.directories = {"/d1", "DXTempFolder", "/d2"};
    c.newFilesDirectories = {"/dn"};
    c.runDirectories = {"/d2", "/dn"};
    c.criteriaCode = "12";
    c.resultLines = {kHeader, "", "/f/1", "/f/2"};
    const std::string crlf = ListFileText(c);
    std::string lf, cr;
    for (std::size_t i = 0; i < crlf.size(); ++i) {
        if (crlf[i] == '\r') continue;
        lf += crlf[i];
        cr += crlf[i] == '\n' ? '\r' : crlf[i];
    }
    for (const std::string& text : {crlf, lf, cr}) {
        const auto f = ParseListFile(SplitListFileLines(text), FakeIsDirectory);
        ASSERT_TRUE(f);
        // "DXTempFolder" is no directory: the later entry moves up to position 1.
        EXPECT_EQ(f->directories, (Lines{"/d1", "/d2"}));
        EXPECT_EQ(f->directoryChecked, (std::vector<bool>{false, false}));
        EXPECT_EQ(f->newFilesDirectories, Lines{"/dn"});
        EXPECT_EQ(f->newFilesChecked, std::vector<bool>{true});
        // The index said (2)(ND0): position 2 no longer exists, so only the new-files entry counts.
        EXPECT_EQ(f->runDirectories, Lines{"/dn"});
        ASSERT_EQ(f->criteria.size(), 1u);
        EXPECT_TRUE(f->criteria[0].CompareName && f->criteria[0].CompareSize);
        EXPECT_FALSE(f->criteria[0].CompareBinary || f->criteria[0].CompareChecksum || f->criteria[0].restoredDefault);
        EXPECT_EQ(f->resultLines, c.resultLines);
    }
}

TEST(ResultListFile, IndexEntries) {
    struct Case {
        std::string index;
        Lines run;
        std::vector<bool> checked;
        // name, size, binary, checksum, default restored; empty: no criteria entry
        std::string criteria;
    } cases[] = {
        {"(0)(2)(ND0) (VT13)", {"/d0", "/d2", "/dn"}, {true, false, true}, "10100"},
        {"(5)(-1)(x)(ND3)(1) (VT2)", {"/d1"}, {false, true, false}, "01000"},
        {"(1) (VT35)", {"/d1"}, {false, true, false}, "00100"},
        {"(1) (VT5)", {"/d1"}, {false, true, false}, "00010"},
        {"(0) (VT)", {"/d0"}, {true, false, false}, "00101"},
        {"(0) (VT4)", {"/d0"}, {true, false, false}, "00101"},
        {"(0) (VTx)", {"/d0"}, {true, false, false}, "00101"},
        {"(0)(1", {"/d0"}, {true, false, false}, ""},
        {"(0) x(1)", {"/d0"}, {true, false, false}, ""},
        {" (VT13)", {}, {false, false, false}, ""},  // a line beginning with a blank is ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const auto f = ParseListFile(FileWith({"/d0", "/d1", "/d2"}, {"/dn"}, c.index, {}), FakeIsDirectory);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->runDirectories, c.run);
        EXPECT_EQ(f->directoryChecked, c.checked);
        if (c.criteria.empty()) {
            EXPECT_TRUE(f->criteria.empty());
            continue;
        }
        ASSERT_EQ(f->criteria.size(), 1u);
        const CriteriaEntry& e = f->criteria[0];
        std::string got;
        for (bool b : {e.CompareName, e.CompareSize, e.CompareBinary, e.CompareChecksum, e.restoredDefault})
            got += b ? '1' : '0';
        EXPECT_EQ(got, c.criteria);
    }
}

TEST(ResultListFile, RefusedFilesAndTheStartOfTheResultPart) {
    const Lines result{kHeader, "", "/f/1", "/f/2"};
    Lines lower = FileWith({}, {}, " (VT3)", result);
    lower[0] = "dopplix V.1.5.2.2";
    EXPECT_FALSE(ParseListFile(lower, FakeIsDirectory));
    EXPECT_FALSE(ParseListFile({"Dopplix", "*", "<Verzeichnisse>", "</Verzeichnisse>"}, FakeIsDirectory));
    Lines anyBanner = FileWith({}, {}, " (VT3)", result);
    anyBanner[0] = "Dopplix 9";
    EXPECT_EQ(ParseListFile(anyBanner, FakeIsDirectory)->resultLines, result);

    struct Case {
        Lines tail, expected;
    } cases[] = {
        // The header on the last line has no next line.
        {{kHeader}, {}},
        // Not followed by an empty line.
        {{kHeader, "/f/1"}, {}},
        {{std::string(kReverseModeHeader), "", "/f/1"}, {std::string(kReverseModeHeader), "", "/f/1"}},
        // Only the first header starts the part; a later one is an ordinary line.
        {{kHeader, "", "/f/1", kHeader, ""}, {kHeader, "", "/f/1", kHeader, ""}},
        {{"Der Zugriff auf folgende Dateien wurde verweigert:", "", "/f/1"}, {}},
    };
    for (const auto& c : cases) {
        const auto f = ParseListFile(FileWith({"/d0"}, {}, "(0) (VT3)", c.tail), FakeIsDirectory);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->resultLines, c.expected);
        EXPECT_EQ(f->directories, Lines{"/d0"});
    }
}

}  // namespace
}  // namespace dopplix
