// The shortcut window headless over the launcher entries (shortcuts_test.cpp tests the entries
// themselves): its boxes, removal into the trash, folders that cannot be made, and the menu item.
#include "tools/shortcut_window.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/file_facts.h"
#include "support/named_control.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "tools/shortcuts.h"

namespace dopplix {
namespace {

using test_support::Exists;
using test_support::Stat;
using test_support::ReadAll;
using test_support::Named;
using test_support::TempDir;

// An entry written by hand long ago: its time and text must survive a "wanted" that finds it.
std::string OldEntry(const TempDir& tmp, const std::string& relative) {
    const std::string path = tmp.write(relative, "[Desktop Entry]\nExec=/somewhere/else\n");
    // Access and modification time are both set to 1000000 seconds after the epoch, in January
    // 1970, so any later write shows as a changed time.
    const struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return path;
}

QCheckBox* startMenu(const ShortcutWindow& window) { return Named<QCheckBox>(window, "startMenuBox"); }
QCheckBox* desktop(const ShortcutWindow& window) { return Named<QCheckBox>(window, "desktopBox"); }
QPushButton* ok(const ShortcutWindow& window) { return Named<QPushButton>(window, "okButton"); }

// `tmp` must stay the first member, because the initialisers after it take their paths from it.
// The folder "applications" is not made here: the window has to make it when the menu entry is
// wanted.
class LinkManagerTest : public ::testing::Test {
protected:
    TempDir tmp;
    ShortcutFolders folders{tmp.at("Desktop"), tmp.at("applications"), "/opt/dopplix/dopplix"};
    std::string desktopEntry = tmp.at("Desktop/dopplix.desktop");
    std::string menuEntry = tmp.at("applications/dopplix.desktop");
};

TEST_F(LinkManagerTest, OpensWithTheBoxesOfTheEntriesThereAndOkWithoutChangesRewritesNothing) {
    OldEntry(tmp, "Desktop/dopplix.desktop");
    {
        ShortcutWindow window(nullptr, folders);
        EXPECT_EQ(window.windowTitle(), "Link-Manager");
        EXPECT_EQ(startMenu(window)->text(), "StartMenü");
        EXPECT_EQ(desktop(window)->text(), "Desktop");
        EXPECT_EQ(Named<QLabel>(window, "headingLabel")->text(), "Verknüpfungen erstellen/entfernen");
        EXPECT_EQ(ok(window)->text(), "Ok");
        EXPECT_TRUE(startMenu(window)->font().bold());
        EXPECT_TRUE(desktop(window)->isChecked());
        EXPECT_FALSE(startMenu(window)->isChecked());
        // The entry's text names another program than `folders` does, so writing it anew would
        // change both its text and its time.
        ok(window)->click();
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Stat(desktopEntry).st_mtim.tv_sec, 1000000);
    EXPECT_EQ(ReadAll(desktopEntry), "[Desktop Entry]\nExec=/somewhere/else\n");
    EXPECT_FALSE(Exists(menuEntry));
}

TEST_F(LinkManagerTest, UncheckAndOkMovesTheEntryToTheTrashCheckAndOkMakesItAnew) {
    OldEntry(tmp, "Desktop/dopplix.desktop");
    {
        ShortcutWindow window(nullptr, folders);
        desktop(window)->setChecked(false);
        ok(window)->click();
    }
    EXPECT_FALSE(Exists(desktopEntry));
    // XDG_DATA_HOME must be set before the test runs, as a string cannot be built from a null
    // pointer. Trashed files lie under Trash/files there.
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
    bool inTrash = false;
    // Searched by the start of the name and by content, because the trash gives a file another
    // name when its own is already taken.
    for (const auto& e : std::filesystem::directory_iterator(trash))
        inTrash |= e.path().filename().string().starts_with("dopplix") && ReadAll(e.path()) == "[Desktop Entry]\nExec=/somewhere/else\n";
    EXPECT_TRUE(inTrash);
    {
        ShortcutWindow window(nullptr, folders);
        // A new window reads the boxes from disk, so the box is clear now that the entry is gone.
        EXPECT_FALSE(desktop(window)->isChecked());
        desktop(window)->setChecked(true);
        startMenu(window)->setChecked(true);
        ok(window)->click();
    }
    for (const auto& path : {desktopEntry, menuEntry}) {
        // The text is the newly made one and not that of the old entry, so nothing was fetched
        // back from the trash.
        EXPECT_EQ(ReadAll(path), DesktopEntryText("/opt/dopplix/dopplix", "-parameter")) << path;
        // The mask cuts off the file type and keeps the permission bits; 0755 makes the entry
        // executable for everyone and writable for its owner alone.
        EXPECT_EQ(Stat(path).st_mode & 07777, 0755u) << path;
    }
}

TEST_F(LinkManagerTest, ClosingWithoutOkAppliesNothing) {
    OldEntry(tmp, "Desktop/dopplix.desktop");
    ShortcutWindow window(nullptr, folders);
    window.show();
    // The boxes are changed in opposite directions, so applying either one too early would show:
    // one entry would vanish or the other appear.
    desktop(window)->setChecked(false);
    startMenu(window)->setChecked(true);
    window.close();
    EXPECT_TRUE(Exists(desktopEntry));
    EXPECT_FALSE(Exists(menuEntry));
}

TEST_F(LinkManagerTest, AFolderThatCannotBeMadeOrResolvedStaysUnchecked) {
    // "plain" is a regular file, so no folder can be made beneath it, whatever rights the test
    // runs with.
    tmp.write("plain", "x");
    folders.desktop = tmp.at("plain/Desktop");
    folders.startMenu = "";
    {
        ShortcutWindow window(nullptr, folders);
        EXPECT_FALSE(startMenu(window)->isChecked());
        startMenu(window)->setChecked(true);
        desktop(window)->setChecked(true);
        ok(window)->click();
    }
    // The second window takes its boxes from what is on disk, so clear boxes mean that the Ok
    // before left no entry behind.
    ShortcutWindow again(nullptr, folders);
    EXPECT_FALSE(startMenu(again)->isChecked());
    EXPECT_FALSE(desktop(again)->isChecked());
}

using MainWindowLinkTest = test_support::WindowTest<>;

TEST_F(MainWindowLinkTest, ToolsMenuOpensTheWindowBesideTheMainWindowUnlessASearchRuns) {
    // Counts the openings as well as holding the positions: a second window would add a second
    // offset.
    std::vector<QPoint> offsets;
    // Queued before trigger(), which does not return until the modal window is closed.
    QTimer::singleShot(0, window.get(), [&] {
        auto* dialog = qobject_cast<ShortcutWindow*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda; the size check after trigger() is what then
        // stops the test.
        ASSERT_NE(dialog, nullptr);
        offsets.push_back(dialog->pos() - window->pos());
        dialog->close();
    });
    action("shortcutAction")->trigger();
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0], QPoint(120, 10));
    window->state().runState.searchRunning = true;
    // Called directly and not through the menu, so the refusal must come from the method itself
    // and not from a disabled menu item.
    window->showShortcutWindow();  // refused: no window opens, so nothing would close it
    window->state().runState.searchRunning = false;
    EXPECT_EQ(offsets.size(), 1u);
}

}  // namespace
}  // namespace dopplix
