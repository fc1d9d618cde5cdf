// The file-writing module: whole writes, temporary files, renames with and without replacing, and
// the replacing write of a whole file with what it refuses or writes through to.
#include "engine/file_writing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "support/fifo_guard.h"
#include "support/small_file_system.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FifoGuard;
using test_support::TempDir;
using Names = std::set<std::string>;

using test_support::ReadAll;

Names NamesIn(const std::string& folder) {
    Names names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A write that takes nothing would be asked again for ever: it counts as a full disk. The kernel
// answers a write into the memory of a process that has ended with 0.
TEST(FileWriting, AWriteThatTakesNothingIsAFullDisk) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const int memory = ::open(("/proc/" + std::to_string(child) + "/mem").c_str(), O_WRONLY | O_CLOEXEC);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (memory < 0) GTEST_SKIP() << "no access to a child's memory here";
    if (::write(memory, "x", 1) != 0) {
        ::close(memory);
        GTEST_SKIP() << "this kernel does not answer 0 here";
    }
    // In a process of its own, so that a loop that never ends fails the test instead of hanging it.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) ::_exit(WriteAll(memory, "some data") == ENOSPC ? 0 : 1);
    ::close(memory);
    int status = 0;
    for (int waited = 0; waited < 1000 && ::waitpid(writer, &status, WNOHANG) == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(writer, &status, WNOHANG) == 0) {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, &status, 0);
        FAIL() << "the write went on for ever";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not taken for a full disk";
}

// A full disk: the replacing write fails with its reason, the old file stays as it was, and no
// temporary file is left beside it.
TEST(FileWriting, AReplacingWriteOntoAFullDiskKeepsTheOldFile) {
    TempDir dir;
    const std::string full = dir.mkdir("full");
    const test_support::SmallFileSystem disk(full);
    if (!disk.mounted()) GTEST_SKIP() << "no small file system here";
    const std::string target = full + "/list.txt";
    std::ofstream(target) << "old";
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(target, std::string(512 * 1024, 'z'), error));
    EXPECT_EQ(error, std::strerror(ENOSPC));
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(NamesIn(full), Names{"list.txt"});
}

// A temporary file is gone once its scope ends, whatever failed, unless it was given its name;
// that one is the owner's alone, in the folder it was made in, also through an O_PATH descriptor.
TEST(FileWriting, NoTemporaryFileIsLeftBehind) {
    TempDir dir;
    const std::string folder = dir.mkdir("f");
    dir.write("f/taken", "kept");
    dir.write("f/sub/inside", "kept");
    const std::function<int(TemporaryFile&)> endings[] = {
        [](TemporaryFile&) { return 0; },                                  // abandoned
        [](TemporaryFile& t) { return t.publish("taken"); },              // the name is taken
        [](TemporaryFile& t) { return t.replace("sub") == 0 ? -1 : 0; },  // a folder is in the way
    };
    for (const auto& ending : endings) {
        TemporaryFile t(folder, ".part-");
        ASSERT_TRUE(t.valid()) << std::strerror(t.error());
        EXPECT_TRUE(Exists(folder + "/" + t.name()));
        EXPECT_EQ(t.write("unfinished"), 0);
        EXPECT_EQ(t.close(), 0);
        EXPECT_NE(ending(t), -1);
    }
    EXPECT_EQ(NamesIn(folder), (Names{"sub", "taken"}));
    EXPECT_EQ(ReadAll(folder + "/taken"), "kept");

    const TemporaryFile nowhere(dir.at("missing"), ".part-");
    EXPECT_FALSE(nowhere.valid());
    EXPECT_EQ(nowhere.error(), ENOENT);

    const int at = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    {
        TemporaryFile t(at, ".part-", ".tmp");
        ASSERT_TRUE(t.valid()) << std::strerror(t.error());
        EXPECT_EQ(t.name().size(), std::strlen(".part-XXXXXX.tmp"));
        EXPECT_TRUE(t.name().starts_with(".part-") && t.name().ends_with(".tmp")) << t.name();
        EXPECT_EQ(t.write("done"), 0);
        EXPECT_EQ(t.sync(), 0);
        EXPECT_EQ(t.close(), 0);
        EXPECT_EQ(t.publish("done"), 0);
        EXPECT_EQ(SyncFolder(at), 0);
    }
    ::close(at);
    EXPECT_EQ(NamesIn(folder), (Names{"done", "sub", "taken"}));
    EXPECT_EQ(ReadAll(folder + "/done"), "done");
    struct stat st;
    ASSERT_EQ(::stat((folder + "/done").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// RenameWithoutReplacing over every kind of entry at the new name, in `dir`: "" when each stayed
// as it was, else what went wrong.
std::string RenameCasesIn(const std::string& dir) {
    const std::string source = dir + "/source";
    const std::function<void(const std::string&)> kinds[] = {
        [](const std::string& at) { std::ofstream(at) << "theirs"; },
        [](const std::string& at) { ::symlink("nowhere", at.c_str()); },
        [&](const std::string& at) { ::symlink(source.c_str(), at.c_str()); },
        [](const std::string& at) { ::mkdir(at.c_str(), 0755); },
        [](const std::string& at) { ::mkfifo(at.c_str(), 0644); },
    };
    std::string problems;
    int n = 0;
    for (const auto& make : kinds) {
        const std::string target = dir + "/taken" + std::to_string(n++);
        make(target);
        std::ofstream(source) << "mine";
        struct stat before, after;
        ::lstat(target.c_str(), &before);
        const int result = RenameWithoutReplacing(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str());
        ::lstat(target.c_str(), &after);
        if (result != EEXIST) problems += target + ": " + std::strerror(result) + "\n";
        if (before.st_ino != after.st_ino) problems += target + " was replaced\n";
        if (ReadAll(source) != "mine") problems += target + ": the source is gone\n";
    }
    const std::string free = dir + "/free";
    const int result = RenameWithoutReplacing(AT_FDCWD, source.c_str(), AT_FDCWD, free.c_str());
    if (result != 0 || Exists(source) || ReadAll(free) != "mine") problems += "a free name was not taken\n";
    return problems;
}

// Whatever is at the new name stays: through the kernel's flag, and through the hard link that
// stands in for it where a file system does not know the flag (shown by a child process in which
// the call fails as it does there).
// What `body` answers in a child process in which the system call `nr` fails with `error`, or
// "skip" where no system call filter can be set.
std::string InChildWhereACallFails(long nr, int error, const std::function<std::string()>& body) {
    int ends[2];
    if (::pipe(ends) != 0) return "skip";
    const pid_t child = ::fork();
    if (child < 0) return "skip";
    if (child == 0) {
        ::close(ends[0]);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        std::string answer = "skip";
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0)
            answer = body();
        [[maybe_unused]] const ssize_t sent = ::write(ends[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
}

TEST(FileWriting, RenamingWithoutReplacingNeverReplaces) {
    {
        TempDir dir;
        EXPECT_EQ(RenameCasesIn(dir.path()), "");
    }
    TempDir dir;
    const std::string answer = InChildWhereACallFails(SYS_renameat2, EINVAL, [&]() -> std::string {
        if (::renameat2(AT_FDCWD, "/nonexistent-a", AT_FDCWD, "/nonexistent-b", RENAME_NOREPLACE) == 0 || errno != EINVAL)
            return "skip";
        return "ran\n" + RenameCasesIn(dir.path());
    });
    if (answer == "skip") GTEST_SKIP() << "no system call filter here";
    EXPECT_EQ(answer, "ran\n");
}

// A file that must survive a crash is not reported written when its sync fails; a cache file,
// which its reader checks whole, never waits for a sync at all. Shown where every fsync fails.
TEST(FileWriting, OnlyACacheFileIsWrittenWithoutASync) {
    TempDir dir;
    const std::string answer = InChildWhereACallFails(SYS_fsync, EIO, [&] {
        std::string error, cacheError;
        const bool kept = WriteFileAtomically(dir.at("settings"), "data", error);
        const std::string_view pieces[] = {"head", "", "body"};
        const bool cached =
            WriteCacheFileAtomically(dir.at("cache"), pieces, cacheError, [](int, std::string&) { return true; });
        return (kept ? std::string("written") : "refused: " + error) + "\n" +
               (cached ? std::string("written") : "refused: " + cacheError);
    });
    if (answer == "skip") GTEST_SKIP() << "no system call filter here";
    EXPECT_EQ(answer, std::string("refused: ") + std::strerror(EIO) + "\nwritten");
    EXPECT_FALSE(Exists(dir.at("settings")));
    EXPECT_EQ(ReadAll(dir.at("cache")), "headbody");
    EXPECT_EQ(NamesIn(dir.path()), Names{"cache"});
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

}  // namespace
}  // namespace dopplix
