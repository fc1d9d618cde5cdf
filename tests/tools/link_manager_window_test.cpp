// The launcher entries and the window TForm6 headless: names, contents, creating without ever
// rewriting, removal into the trash, folders that are missing or cannot be made, and the menu item.
#include "tools/link_manager_window.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"
#include "support/window_test.h"
#include "tools/shortcuts.h"

namespace dopplix {
namespace {

using test_support::TempDir;

// lstat() does not follow links, so a symbolic link counts as there even when its target is gone.
bool Exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// A file that cannot be opened gives an empty string, so a comparison with an expected text fails
// instead of throwing.
std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The keyword is required in the return type, because POSIX also has a function called stat that
// hides the type's plain name.
struct stat Stat(const std::string& p) {
    // Zeroed first, so that for a missing file the mode and time read as 0 and not as leftover
    // memory.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
}

// An entry written by hand long ago: its time and text must survive a "wanted" that finds it.
std::string OldEntry(const TempDir& tmp, const std::string& relative) {
    const std::string path = tmp.write(relative, "[Desktop Entry]\nExec=/somewhere/else\n");
    // Access time first, then modification time. A rewrite would set the current time, so finding
    // 1000000 later proves that the file was not written again.
    const struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return path;
}

TEST(ShortcutText, TheFileNameFollowsTheExecutable) {
    EXPECT_EQ(ShortcutFileName("/opt/dopplix/bin/dopplix"), "dopplix.desktop");
    // An ".exe" ending is dropped before ".desktop" is added, and the case of the name is kept.
    EXPECT_EQ(ShortcutFileName("/opt/x/Dopplix.exe"), "Dopplix.desktop");
    EXPECT_EQ(ShortcutPath("/home/u/Desktop", "/opt/x/dopplix"), "/home/u/Desktop/dopplix.desktop");
    // An unknown folder gives an empty path. Simply joining the parts would give
    // "/dopplix.desktop", a file in the root directory.
    EXPECT_EQ(ShortcutPath("", "/opt/x/dopplix"), "");
}

// An entry in the user's applications folder hides the packaged one of the same name, so it must
// say everything the packaged one says (names, comments and keywords in German too, categories,
// icon) and differ only in starting this executable from its folder.
TEST(ShortcutText, TheEntryIsThePackagedOneStartingThisExecutable) {
    const std::string packaged = Read(DOPPLIX_DESKTOP_ENTRY_FILE);
    ASSERT_NE(packaged.find("\nComment[de]="), std::string::npos) << DOPPLIX_DESKTOP_ENTRY_FILE;
    // Adding 1 steps over the line break to the "E" of "Exec=". If nothing is found, npos + 1
    // wraps to 0, which is what the next check tests for.
    const auto execLine = packaged.find("\nExec=") + 1;
    ASSERT_NE(execLine, 0u);
    // Points past the line break, so the whole Exec line is cut out and the lines put in its place
    // bring their own breaks.
    const auto execEnd = packaged.find('\n', execLine) + 1;

    struct Case {
        // In the second case Exec is quoted for the spaces, % is doubled, $ gets two backslashes
        // in the file and the line break becomes a backslash and an "n". Path takes the rest of
        // the line literally, so there only the line break is escaped.
        const char* executable;
        const char* startLines;
    } cases[] = {
        {"/opt/dopplix/dopplix", "Exec=/opt/dopplix/dopplix -parameter\nPath=/opt/dopplix\n"},
        // Spaces, a percent sign, a dollar and a line break must not change what is started or
        // add a key of their own.
        {"/home/u/my apps/100%$x\nType=Link/dopplix",
         "Exec=\"/home/u/my apps/100%%\\\\$x\\nType=Link/dopplix\" -parameter\n"
         "Path=/home/u/my apps/100%$x\\nType=Link\n"},
    };
    for (const auto& c : cases) {
        // The expected text is the packaged file with just the Exec line exchanged, so a key or
        // translation added to that file has to turn up in the written entry too.
        const std::string want = packaged.substr(0, execLine) + c.startLines + packaged.substr(execEnd);
        EXPECT_EQ(DesktopEntryText(c.executable, kShortcutArguments), want) << c.executable;
    }
}

// Replaces the trash and the step that marks an entry as trusted by recorders, so the tests can
// check whether and for which path each was called.
class ShortcutTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string exe = "/opt/dopplix/dopplix";
    std::vector<std::string> removed, trusted;
    // The first function also deletes the file, so that it is really gone afterwards without
    // passing through the trash.
    ShortcutServices services{[this](const std::string& p) { removed.push_back(p), ::unlink(p.c_str()); },
                              [this](const std::string& p) { trusted.push_back(p); }};
};

TEST_F(ShortcutTest, WantedCreatesAMissingEntryInANewFolderAndNeverRewritesOne) {
    // Neither "share" nor "applications" exists yet, so both levels have to be created.
    const std::string folder = tmp.at("share/applications");
    const std::string path = folder + "/dopplix.desktop";
    // The result tells whether an entry was there before the call, not whether the call worked:
    // false here although one is created.
    EXPECT_FALSE(SetShortcut(folder, true, exe, kShortcutArguments, services));
    EXPECT_EQ(Read(path), DesktopEntryText(exe, "-parameter"));
    // The mask 07777 takes in the special bits besides the permissions, so exactly rwxr-xr-x is
    // required.
    EXPECT_EQ(Stat(path).st_mode & 07777, 0755u);
    EXPECT_EQ(trusted, std::vector<std::string>{path});

    const std::string old = OldEntry(tmp, "Desktop/dopplix.desktop");
    EXPECT_TRUE(SetShortcut(tmp.at("Desktop"), true, exe, kShortcutArguments, services));
    EXPECT_EQ(Read(old), "[Desktop Entry]\nExec=/somewhere/else\n");
    EXPECT_EQ(Stat(old).st_mtim.tv_sec, 1000000);
    // Still the one call from the first entry: an entry that was merely found is not marked as
    // trusted again.
    EXPECT_EQ(trusted.size(), 1u);
}

TEST_F(ShortcutTest, WrittenEntriesPassTheDesktopEntryValidator) {
    // A plain path and the one with spaces, a percent sign, a dollar and a line break, so that the
    // escaping is judged by the format's own tool too.
    const std::string executables[] = {exe, "/home/u/my apps/100%$x\nType=Link/dopplix"};
    for (std::size_t i = 0; i < std::size(executables); ++i) {
        const std::string folder = tmp.at("menu" + std::to_string(i));
        SetShortcut(folder, true, executables[i], kShortcutArguments, services);
        // Needs desktop-file-validate to be installed, else the shell's error status fails the
        // test. Sending stderr to stdout makes its messages part of the report whichever stream
        // they use.
        const std::string command = "desktop-file-validate '" + folder + "/dopplix.desktop' 2>&1";
        FILE* validator = ::popen(command.c_str(), "r");
        ASSERT_NE(validator, nullptr);
        std::string report;
        char buffer[512];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, validator)) report.append(buffer, n);
        EXPECT_EQ(::pclose(validator), 0) << report;
        // The report must be empty as well, because a mere warning can leave the exit status at 0.
        EXPECT_EQ(report, "") << executables[i];
    }
}

TEST_F(ShortcutTest, NotWantedRemovesOnlyAnEntryThatIsThereAndNeverAFolder) {
    const std::string file = OldEntry(tmp, "a/dopplix.desktop");
    // True because the entry was there when the call began, although it is gone afterwards.
    EXPECT_TRUE(SetShortcut(tmp.at("a"), false, exe, kShortcutArguments, services));
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(SetShortcut(tmp.at("a"), false, exe, kShortcutArguments, services));  // missing: silent
    // A folder that bears the entry's name counts as existing, so the call returns true, but it
    // must not reach the removal function: the list at the end holds only the file.
    const std::string folder = tmp.mkdir("b/dopplix.desktop");
    EXPECT_TRUE(SetShortcut(tmp.at("b"), false, exe, kShortcutArguments, services));
    EXPECT_TRUE(Exists(folder));
    EXPECT_EQ(removed, std::vector<std::string>{file});
}

TEST_F(ShortcutTest, AFolderThatIsUnknownOrCannotBeMadeIsLeftAlone) {
    // "plain" is a file, so no folder can be created below it, whatever rights the test runs with.
    tmp.write("plain", "x");
    EXPECT_FALSE(SetShortcut(tmp.at("plain/Desktop"), true, exe, kShortcutArguments, services));
    EXPECT_FALSE(ShortcutExists(tmp.at("plain/Desktop"), exe));
    // An empty folder stands for one that could not be determined. Wanted or not, nothing is
    // touched and no service is called.
    EXPECT_FALSE(SetShortcut("", true, exe, kShortcutArguments, services));
    EXPECT_FALSE(SetShortcut("", false, exe, kShortcutArguments, services));
    EXPECT_TRUE(trusted.empty());
    EXPECT_TRUE(removed.empty());
}

class LinkManagerTest : public ::testing::Test {
protected:
    TempDir tmp;
    // Desktop first, then the applications folder, then the executable. The temporary directory is
    // declared before them because their initial values are computed from it. Neither folder
    // exists until a test or the window creates it.
    ShortcutFolders folders{tmp.at("Desktop"), tmp.at("applications"), "/opt/dopplix/dopplix"};
    std::string desktopEntry = tmp.at("Desktop/dopplix.desktop");
    std::string menuEntry = tmp.at("applications/dopplix.desktop");
};

TEST_F(LinkManagerTest, OpensWithTheBoxesOfTheEntriesThereAndOkWithoutChangesRewritesNothing) {
    OldEntry(tmp, "Desktop/dopplix.desktop");
    {
        TForm6 window(nullptr, folders);
        EXPECT_EQ(window.windowTitle(), "Link-Manager");
        EXPECT_EQ(window.CheckBox1->text(), "StartMenü");
        EXPECT_EQ(window.CheckBox2->text(), "Desktop");
        EXPECT_EQ(window.Panel1->text(), "Verknüpfungen erstellen/entfernen");
        EXPECT_EQ(window.BitBtn1->text(), "Ok");
        EXPECT_TRUE(window.CheckBox1->font().bold());
        // Only the desktop entry was put there, so just that box starts checked. The window reads
        // this from the disk.
        EXPECT_TRUE(window.CheckBox2->isChecked());
        EXPECT_FALSE(window.CheckBox1->isChecked());
        // One box asks for an entry that already exists and the other for none where none is, so
        // applying both must write nothing.
        window.BitBtn1->click();
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Stat(desktopEntry).st_mtim.tv_sec, 1000000);
    EXPECT_EQ(Read(desktopEntry), "[Desktop Entry]\nExec=/somewhere/else\n");
    EXPECT_FALSE(Exists(menuEntry));
}

TEST_F(LinkManagerTest, UncheckAndOkMovesTheEntryToTheTrashCheckAndOkMakesItAnew) {
    OldEntry(tmp, "Desktop/dopplix.desktop");
    {
        TForm6 window(nullptr, folders);
        window.CheckBox2->setChecked(false);
        // The window is built without replaced services, so Ok goes through the real trash here.
        window.BitBtn1->click();
    }
    EXPECT_FALSE(Exists(desktopEntry));
    // The test environment has to set XDG_DATA_HOME, since the trash is looked up below it.
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
    bool inTrash = false;
    // The trash may rename a file whose name is already taken and can hold entries of other tests,
    // so the match goes by the start of the name plus the old text.
    for (const auto& e : std::filesystem::directory_iterator(trash))
        inTrash |= e.path().filename().string().starts_with("dopplix") && Read(e.path()) == "[Desktop Entry]\nExec=/somewhere/else\n";
    EXPECT_TRUE(inTrash);
    {
        TForm6 window(nullptr, folders);
        // A new window takes its boxes from the disk and so shows the removal.
        EXPECT_FALSE(window.CheckBox2->isChecked());
        window.CheckBox2->setChecked(true);
        window.CheckBox1->setChecked(true);
        window.BitBtn1->click();
    }
    // Both entries now carry the generated text. The old one is not brought back from the trash.
    for (const auto& path : {desktopEntry, menuEntry}) {
        EXPECT_EQ(Read(path), DesktopEntryText("/opt/dopplix/dopplix", "-parameter")) << path;
        EXPECT_EQ(Stat(path).st_mode & 07777, 0755u) << path;
    }
}

TEST_F(LinkManagerTest, ClosingWithoutOkAppliesNothing) {
    OldEntry(tmp, "Desktop/dopplix.desktop");
    TForm6 window(nullptr, folders);
    window.show();
    // Both boxes now differ from the disk, one towards removal and one towards creation, so
    // applying on close would show in either check below.
    window.CheckBox2->setChecked(false);
    window.CheckBox1->setChecked(true);
    window.close();
    EXPECT_TRUE(Exists(desktopEntry));
    EXPECT_FALSE(Exists(menuEntry));
}

TEST_F(LinkManagerTest, AFolderThatCannotBeMadeOrResolvedStaysUnchecked) {
    tmp.write("plain", "x");
    // One folder cannot be made because its parent is a file, and the other is unknown.
    folders.desktop = tmp.at("plain/Desktop");
    folders.startMenu = "";
    {
        TForm6 window(nullptr, folders);
        EXPECT_FALSE(window.CheckBox1->isChecked());
        window.CheckBox1->setChecked(true);
        window.CheckBox2->setChecked(true);
        window.BitBtn1->click();
    }
    // Checking the boxes and pressing Ok left nothing behind, so a window that looks at the disk
    // again finds no entry in either place.
    TForm6 again(nullptr, folders);
    EXPECT_FALSE(again.CheckBox1->isChecked());
    EXPECT_FALSE(again.CheckBox2->isChecked());
}

using MainWindowLinkTest = test_support::WindowTest<>;

TEST_F(MainWindowLinkTest, ToolsMenuOpensTheWindowBesideTheMainWindowUnlessASearchRuns) {
    std::vector<QPoint> offsets;
    // Queued before the trigger, because the modal dialog blocks it until closed. With the main
    // window as context, the call is dropped if that window is destroyed first.
    QTimer::singleShot(0, window.get(), [&] {
        auto* dialog = qobject_cast<TForm6*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The offset is taken while the dialog is still open. The list doubles as a count of how
        // often the lambda got this far.
        offsets.push_back(dialog->pos() - window->pos());
        dialog->close();
    });
    action("linkManagerAction")->trigger();
    // Zero would mean that no dialog of this type opened. Being fatal, it also protects the access
    // to the first element.
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0], QPoint(120, 10));
    window->state().runState.searchRunning = true;
    window->showLinkManagerWindow();  // refused: no window opens, so nothing would close it
    window->state().runState.searchRunning = false;
    EXPECT_EQ(offsets.size(), 1u);
}

}  // namespace
}  // namespace dopplix
