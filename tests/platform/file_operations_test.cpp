// The desktop file operations on real files: the test's own trash, permanent removal, the replace
// question, moves across file systems, and failures that leave files where they are.
#include "platform/file_operations.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/file_facts.h"
#include "support/fake_prompts.h"
#include "support/small_file_system.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

namespace fs = std::filesystem;
using test_support::Exists;
using test_support::FakePrompts;
using test_support::TempDir;

std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TrashFolder() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash"; }

class FileOperationsTest : public ::testing::Test {
protected:
    TempDir tmp;
    FakePrompts prompts;
    DesktopFileOperations ops;
};

TEST_F(FileOperationsTest, TrashKeepsTheFileWithItsInfoAndPermanentRemovesIt) {
    // A name that is not UTF-8 goes to the trash byte for byte.
    const std::string a = tmp.write("a\xff.txt", "A");
    const std::string b = tmp.write("b.txt", "B");
    prompts.answers = {PromptAnswer::Yes};
    const auto outcome = ops.remove(nullptr, {a, b}, false);
    EXPECT_TRUE(outcome.completed);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
    EXPECT_EQ(Read(TrashFolder() + "/files/a\xff.txt"), "A");
    EXPECT_TRUE(Exists(TrashFolder() + "/info/a\xff.txt.trashinfo"));
    EXPECT_TRUE(Exists(TrashFolder() + "/info/b.txt.trashinfo"));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0], "Möchten Sie diese 2 Dateien wirklich in den Papierkorb verschieben?");

    const std::string c = tmp.write("c.txt", "C");
    prompts.answers = {PromptAnswer::Yes};
    EXPECT_TRUE(ops.remove(nullptr, {c}, true).completed);
    EXPECT_FALSE(Exists(c));
    EXPECT_FALSE(Exists(TrashFolder() + "/files/c.txt"));
    EXPECT_EQ(prompts.messages().back(), "Möchten Sie diese Datei wirklich endgültig löschen?");
}

TEST_F(FileOperationsTest, DecliningOrCancellingStopsAndReportsTheAbort) {
    const std::string a = tmp.write("a.txt", "A");
    const std::string b = tmp.write("b.txt", "B");
    prompts.answers = {PromptAnswer::No};
    EXPECT_FALSE(ops.remove(nullptr, {a, b}, true).completed);
    EXPECT_TRUE(Exists(a));

    // "Abbrechen" in the progress dialog after the first file.
    ops.cancelCheck = [](std::size_t done, std::size_t) { return done == 1; };
    prompts.answers = {PromptAnswer::Yes};
    EXPECT_FALSE(ops.remove(nullptr, {a, b}, true).completed);
    EXPECT_FALSE(Exists(a));
    EXPECT_TRUE(Exists(b));

    // An empty list asks nothing and completes.
    const auto asked = prompts.asked.size();
    EXPECT_TRUE(ops.remove(nullptr, {}, false).completed);
    EXPECT_EQ(prompts.asked.size(), asked);
}

// The files go on the work thread: the window's thread serves its events (a timer here) from
// the first file on, long before a progress dialog would show, and the caller's guard is asked on
// the window's thread, once per file, in order.
TEST_F(FileOperationsTest, TheWindowsThreadServesEventsWhileManyFilesGo) {
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) files.push_back(tmp.write("many/f" + std::to_string(i), "x"));
    ops.progressDelay = std::chrono::hours(1);
    struct OrderGuard : ActGuard {
        std::vector<std::size_t> asked, done;
        bool onWindowThread = true;
        Verdict beforeActing(std::size_t index) override {
            onWindowThread = onWindowThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            asked.push_back(index);
            return {index != 7, index == 7 ? "Seit der Suche verändert" : ""};
        }
        void acted(std::size_t index) override { done.push_back(index); }
    } guard;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    prompts.answers = {PromptAnswer::Yes};
    const FileOperationOutcome outcome = ops.remove(nullptr, files, false, &guard);
    timer.stop();
    EXPECT_TRUE(outcome.completed);
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(guard.onWindowThread);
    ASSERT_EQ(guard.asked.size(), files.size());
    EXPECT_TRUE(std::is_sorted(guard.asked.begin(), guard.asked.end()));
    EXPECT_EQ(guard.done.size(), files.size() - 1);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].path, files[7]);
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(Exists(files[i]), i == 7) << i;
}

TEST_F(FileOperationsTest, AFileThatCannotBeTrashedStaysAndIsReported) {
    const std::string a = tmp.write("a.txt", "A");
    const std::string missing = tmp.at("gone.txt");
    // No trash can be made: a plain file sits where the trash folder would be.
    std::error_code ec;
    fs::remove_all(TrashFolder(), ec);
    fs::create_directories(fs::path(TrashFolder()).parent_path());
    std::ofstream(TrashFolder()) << "in the way";

    prompts.answers = {PromptAnswer::Yes};
    const auto outcome = ops.remove(nullptr, {a, missing}, false);
    fs::remove(TrashFolder(), ec);
    EXPECT_TRUE(outcome.completed);
    ASSERT_EQ(outcome.failures.size(), 2u);
    EXPECT_EQ(outcome.failures[0].path, a);
    EXPECT_EQ(outcome.failures[1].reason, "Datei nicht gefunden");
    EXPECT_EQ(Read(a), "A");  // never deleted for good instead
    ASSERT_EQ(prompts.asked.back().box, BoxKind::Error);
    EXPECT_TRUE(prompts.messages().back().startsWith(
        "Folgende Dateien konnten nicht in den Papierkorb verschoben werden:\n" + QString::fromStdString(a) + " – "));
}

TEST_F(FileOperationsTest, MoveAsksBeforeReplacingAFileOfTheSameName) {
    const std::string target = tmp.mkdir("target");
    const std::string x1 = tmp.write("one/x.txt", "one");
    const std::string x2 = tmp.write("two/x.txt", "two");
    const std::string y = tmp.write("one/y.txt", "y");
    tmp.write("target/y.txt", "old y");

    // First x moves freely; the second x and y find a namesake. Nein keeps the source and
    // counts as an abort; Ja replaces.
    prompts.replaceAnswers = {ReplaceAnswer::No, ReplaceAnswer::Yes};
    auto outcome = ops.move(nullptr, {x1, x2, y}, target);
    EXPECT_FALSE(outcome.completed);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_EQ(Read(target + "/x.txt"), "one");
    EXPECT_EQ(Read(x2), "two");
    EXPECT_EQ(Read(target + "/y.txt"), "y");
    EXPECT_FALSE(Exists(y));
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].kind, "replace");
    EXPECT_EQ(prompts.asked[0].text, "Der Zielordner enthält bereits eine Datei namens „x.txt“.\n"
                                     "Soll sie durch die Datei aus „" + QString::fromStdString(tmp.at("two")) +
                                         "“ ersetzt werden?");

    // Ja für alle answers every later question; Abbrechen stops at once.
    const std::string z1 = tmp.write("one/z.txt", "z");
    const std::string w1 = tmp.write("one/w.txt", "w");
    tmp.write("target/z.txt", "old");
    tmp.write("target/w.txt", "old");
    prompts.replaceAnswers = {ReplaceAnswer::YesToAll};
    EXPECT_TRUE(ops.move(nullptr, {x2, z1, w1}, target).completed);
    EXPECT_EQ(Read(target + "/x.txt"), "two");
    EXPECT_EQ(Read(target + "/w.txt"), "w");
    EXPECT_EQ(prompts.asked.size(), 3u);

    const std::string v = tmp.write("one/v.txt", "v");
    const std::string u = tmp.write("one/u.txt", "u");
    tmp.write("target/v.txt", "old");
    prompts.replaceAnswers = {ReplaceAnswer::Cancel};
    EXPECT_FALSE(ops.move(nullptr, {v, u}, target).completed);
    EXPECT_TRUE(Exists(v));
    EXPECT_TRUE(Exists(u));
}

TEST_F(FileOperationsTest, MoveAcrossFileSystemsCopiesContentsModeAndTimes) {
    // /dev/shm is a separate file system from the temporary folder on this kind of machine.
    struct stat here, shm;
    if (::stat(tmp.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system";
    std::string other = "/dev/shm/dopplix-move-XXXXXX";
    ASSERT_TRUE(::mkdtemp(other.data()));
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{other};

    const std::string source = tmp.write("big.bin", std::string(3 << 20, 'q') + "end");
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    const auto outcome = ops.move(nullptr, {source}, other);
    EXPECT_TRUE(outcome.completed);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_FALSE(Exists(source));
    struct stat st;
    ASSERT_EQ(::stat((other + "/big.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, (3 << 20) + 3);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);
    EXPECT_EQ(Read(other + "/big.bin").substr((3 << 20) - 1), "qend");
    // No temporary name is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);

    // A copy that cannot be made leaves the source as it was and no partial file.
    const std::string keep = tmp.write("keep.bin", "keep");
    EXPECT_FALSE(CopyThenRemove(keep, other + "/missing-folder/keep.bin").empty());
    EXPECT_EQ(Read(keep), "keep");
    const std::string folderSource = tmp.mkdir("a-folder");
    EXPECT_FALSE(CopyThenRemove(folderSource, other + "/a-folder").empty());
    EXPECT_TRUE(Exists(folderSource));
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
}

// One large file to another file system: the bar moves while it is copied, by its bytes, and
// "Abbrechen" stops the copy in hand, leaving the file where it was and nothing half-written.
TEST_F(FileOperationsTest, ProgressFollowsTheBytesOfALargeCopyAndAbbrechenStopsIt) {
    struct stat here, shm;
    if (::stat(tmp.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system";
    std::string other = "/dev/shm/dopplix-progress-XXXXXX";
    ASSERT_TRUE(::mkdtemp(other.data()));
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{other};
    ops.progressDelay = std::chrono::milliseconds(0);
    const std::string content(8 << 20, 'q');

    // What the bar shows whenever events run; `stopAt` presses "Abbrechen" once it got that far.
    std::vector<double> shown;
    double stopAt = 2;
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (QProgressDialog* dialog : FakePrompts::progressDialogs()) {
            if (!dialog->isVisible()) continue;
            const double share = double(dialog->value() - dialog->minimum()) / (dialog->maximum() - dialog->minimum());
            shown.push_back(share);
            if (share >= stopAt) dialog->cancel();
        }
    });
    sampler.start();

    const std::string source = tmp.write("big.bin", content);
    EXPECT_TRUE(ops.move(nullptr, {source}, other).completed);
    EXPECT_EQ(Read(other + "/big.bin"), content);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](double s) { return s > 0.2 && s < 0.9; }))
        << shown.size() << " values shown";

    fs::remove(other + "/big.bin");
    const std::string again = tmp.write("again.bin", content);
    stopAt = 0.3;
    EXPECT_FALSE(ops.move(nullptr, {again}, other).completed);
    EXPECT_EQ(Read(again), content);
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 0);
    EXPECT_TRUE(prompts.asked.empty());  // a cancel is no failure to report
}

// A move onto a full disk: the copy fails, the original stays whole, nothing half-written is
// left in the target folder, and the error box says why.
TEST_F(FileOperationsTest, MoveOntoAFullDiskKeepsTheOriginal) {
    const std::string full = tmp.mkdir("full");
    const test_support::SmallFileSystem disk(full);
    if (!disk.mounted()) GTEST_SKIP() << "no small file system here";
    const std::string content = std::string(512 * 1024, 'z') + "end";
    const std::string source = tmp.write("big.bin", content);

    const auto outcome = ops.move(nullptr, {source}, full);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].reason, "Nicht genug Speicherplatz");
    EXPECT_EQ(Read(source), content);
    EXPECT_EQ(std::distance(fs::directory_iterator(full), fs::directory_iterator()), 0);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(prompts.asked[0].text.contains(QStringLiteral("Nicht genug Speicherplatz")));
}

TEST_F(FileOperationsTest, MoveReportsWhatFailedAndGoesOn) {
    const std::string target = tmp.mkdir("target");
    tmp.mkdir("target/d");
    const std::string d = tmp.write("src/d", "file named like a folder");
    const std::string gone = tmp.at("src/gone");
    const std::string ok = tmp.write("src/ok", "ok");
    const auto outcome = ops.move(nullptr, {d, gone, ok}, target);
    EXPECT_TRUE(outcome.completed);
    ASSERT_EQ(outcome.failures.size(), 2u);
    EXPECT_EQ(outcome.failures[0].path, d);
    EXPECT_EQ(outcome.failures[1].path, gone);
    EXPECT_TRUE(Exists(d));
    EXPECT_EQ(Read(target + "/ok"), "ok");
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.messages()[0].startsWith("Folgende Dateien konnten nicht verschoben werden:\n"));
}

TEST_F(FileOperationsTest, NoProgressDialogCoversABoxAndItsAbbrechenStopsTheFileInHand) {
    ops.progressDelay = std::chrono::milliseconds(0);  // the dialog is due from the start
    const std::string target = tmp.mkdir("target");
    const std::string a = tmp.write("one/a.txt", "a");
    const std::string b = tmp.write("one/b.txt", "new b");
    tmp.write("target/b.txt", "old b");
    // "Abbrechen" of the progress dialog is pressed while the question is open, then "Ja".
    prompts.whileAsking = [](const FakePrompts::Asked&) {
        for (QProgressDialog* dialog : FakePrompts::progressDialogs()) dialog->cancel();
    };
    prompts.replaceAnswers = {ReplaceAnswer::Yes};
    const auto outcome = ops.move(nullptr, {a, b}, target);
    EXPECT_FALSE(outcome.completed);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "replace");
    EXPECT_FALSE(prompts.asked[0].progressShown);
    EXPECT_EQ(Read(target + "/a.txt"), "a");
    EXPECT_EQ(Read(target + "/b.txt"), "old b");
    EXPECT_EQ(Read(b), "new b");

    // The error box at the end is not covered either.
    prompts.whileAsking = nullptr;
    prompts.answers = {PromptAnswer::Yes};
    ops.move(nullptr, {tmp.at("gone1"), tmp.at("gone2")}, target);
    ops.remove(nullptr, {tmp.at("gone1"), tmp.at("gone2")}, true);
    ASSERT_EQ(prompts.asked.size(), 4u);  // error box, confirmation, error box
    for (std::size_t i = 1; i < prompts.asked.size(); ++i) {
        SCOPED_TRACE(prompts.asked[i].text.toStdString());
        EXPECT_FALSE(prompts.asked[i].progressShown);
    }
}

// A move onto the folder a file is already in, reached by another path: the file stays where it
// is, however the path was written. Bind mounts are unmounted before the temporary folder goes.
class AlreadyThereTest : public FileOperationsTest {
protected:
    std::vector<std::string> mounts;

    void TearDown() override {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    }
    bool bindMount(const std::string& from, const std::string& to) {
        if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounts.push_back(to);
        return true;
    }

    // `source` is `file` under another path; a careless "Ja" is queued in case anything asks.
    void expectAlreadyThere(const std::string& source, const std::string& folder, const std::string& file) {
        SCOPED_TRACE(source + " -> " + folder);
        prompts.replaceAnswers = {ReplaceAnswer::Yes};
        const auto asked = prompts.asked.size();
        const auto outcome = ops.move(nullptr, {source}, folder);
        EXPECT_TRUE(outcome.completed);
        EXPECT_TRUE(outcome.failures.empty());
        EXPECT_EQ(prompts.asked.size(), asked);
        EXPECT_EQ(Read(file), "only copy");
        // The single-file steps on their own, the copy across file systems included.
        EXPECT_EQ(MoveOneFile(source, folder + "/x.txt"), "");
        EXPECT_EQ(Read(file), "only copy");
        EXPECT_EQ(CopyThenRemove(source, folder + "/x.txt"), "");
        EXPECT_EQ(Read(file), "only copy");
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file).parent_path()), fs::directory_iterator()), 1);
    }
};

TEST_F(AlreadyThereTest, ThroughASymlinkedFolderOrTheSamePath) {
    const std::string data = tmp.mkdir("data");
    const std::string file = tmp.write("data/x.txt", "only copy");
    ASSERT_EQ(::symlink("data", tmp.at("link").c_str()), 0);
    expectAlreadyThere(file, data, file);
    expectAlreadyThere(tmp.at("link/x.txt"), data, file);
    expectAlreadyThere(file, tmp.at("link"), file);
}

TEST_F(AlreadyThereTest, ThroughABindMountedFolder) {
    const std::string data = tmp.mkdir("data");
    const std::string file = tmp.write("data/x.txt", "only copy");
    const std::string bind = tmp.mkdir("bind");
    if (!bindMount(data, bind)) GTEST_SKIP() << "bind mounts are not permitted here";
    expectAlreadyThere(bind + "/x.txt", data, file);
    expectAlreadyThere(file, bind, file);
}

TEST_F(FileOperationsTest, OfTwoNamesOfOneFileTheSourceNameGoesOnlyWhileTheOtherHoldsIt) {
    const std::string target = tmp.mkdir("target");
    const std::string kept = target + "/x.txt";
    struct Case {
        const char* name;
        std::function<void(const std::string& source)> whileAsking;  // nothing: the names stay
        const char* expected;                                      // in the target afterwards
        bool symlink = false;  // the source is a symbolic link to the target, not a hard link
    };
    const Case cases[] = {
        {"both names stay", nullptr, "content"},
        {"the target name is deleted", [&](const std::string&) { ::unlink(kept.c_str()); }, "content"},
        {"the source is saved anew",
         [&](const std::string& source) {
             ::unlink(source.c_str());
             tmp.write(source.substr(tmp.path().size() + 1), "new version");
         },
         "new version"},
        {"the source is a link to the target", nullptr, "content", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(kept);
        tmp.write("target/x.txt", "content");
        const std::string source = tmp.mkdir(c.name) + "/x.txt";
        ASSERT_EQ(c.symlink ? ::symlink(kept.c_str(), source.c_str()) : ::link(kept.c_str(), source.c_str()), 0);
        prompts.whileAsking = [&](const FakePrompts::Asked&) {
            if (c.whileAsking) c.whileAsking(source);
        };
        prompts.replaceAnswers = {ReplaceAnswer::Yes};
        const auto outcome = ops.move(nullptr, {source}, target);
        EXPECT_TRUE(outcome.completed);
        EXPECT_TRUE(outcome.failures.empty());
        EXPECT_FALSE(Exists(source));
        EXPECT_EQ(Read(kept), c.expected);
    }
}

}  // namespace
}  // namespace dopplix
