// The filter dialog driven as a user would: suffix edits, the three lists, "Ok", drops and closing.
#include "app/filter_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>

#include "app/filter_rules.h"
#include "platform/shell_open.h"
#include "support/drop_paths.h"
#include "support/fake_prompts.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::DropPaths;
using test_support::FakePrompts;
using test_support::TempDir;

// Drives a FilterDialog with simulated typing, clicks, drops and close attempts, then checks its
// lists, its prompts and the settings behind it. The fixture owns scripted prompts, a temporary
// directory and a SearchSettings object. Tests fill the settings before they construct the dialog,
// because that is when its lists are built. Edits then live in the widgets until "Ok" copies them
// into the same settings object, which is how a test sees what was applied. A recorder takes the
// place of the shell opener, so a double click leaves a path to compare.
struct RecordingShellOpen : ShellOpen {
    std::vector<std::string> opened;
    // Construction installs the recorder and destruction resets the opener to null, so keep it in
    // scope for as long as a test may trigger an open.
    RecordingShellOpen() { SetShellOpen(this); }
    ~RecordingShellOpen() override { SetShellOpen(nullptr); }
    // Reports success without launching anything; the recorded path is the only effect.
    bool open(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
};

// Keeps row order, so comparing against the result checks sorting as well as content.
QStringList Texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Clicks the centre of the row through the viewport, since item rectangles are in viewport
// coordinates. A failed ASSERT leaves only this helper, not the test that called it.
void Highlight(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    ASSERT_TRUE(item->isSelected());
}

// GoogleTest builds a fresh fixture for each test. Dialogs are locals of the test body, so they
// are destroyed before the settings they refer to.
struct FilterDialogTest : ::testing::Test {
    FakePrompts prompts;
    TempDir dir;
    SearchSettings settings;
};

// The folder list shows that sorting ignores case: "/tmp/a" comes before "/tmp/B", while plain
// byte order would put the capital first.
TEST_F(FilterDialogTest, FillsSortedAndUncheckedFromSettings) {
    settings.includeSuffixEntries = {"*.txt", "*.Avi", "*.mp3"};
    // This suffix is active in the settings, yet its row must still start unchecked, as must
    // "/usr" in the folder list.
    settings.includeSuffixes = {"*.txt"};
    settings.excludeSuffixes = {"*.tmp", "*.bak"};
    settings.excludedDirEntries = {"/usr", "/tmp/B", "/tmp/a"};
    settings.excludedDirs = {"/usr"};
    settings.eraseEmptyFolders = true;
    settings.recursive = false;
    settings.skipListedEntries = true;
    FilterDialog dialog(settings);
    EXPECT_EQ(Texts(dialog.includeSuffixes()), (QStringList{"*.Avi", "*.mp3", "*.txt"}));
    EXPECT_EQ(Texts(dialog.excludeSuffixes()), (QStringList{"*.bak", "*.tmp"}));
    EXPECT_EQ(Texts(dialog.excludedFolders()), (QStringList{"/tmp/a", "/tmp/B", "/usr"}));
    for (QListWidget* list : {dialog.includeSuffixes(), dialog.excludedFolders(), dialog.excludeSuffixes()})
        for (int i = 0; i < list->count(); ++i) EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(dialog.eraseEmptyFoldersBox()->isChecked());
    EXPECT_FALSE(dialog.subfoldersBox()->isChecked());
    EXPECT_FALSE(dialog.ignoreTypeBox()->isChecked());
    EXPECT_FALSE(dialog.similarNamesBox()->isChecked());
    EXPECT_TRUE(dialog.skipListedEntriesBox()->isChecked());
    EXPECT_EQ(dialog.excludedDirEntries(), (std::vector<std::string>{"/tmp/a", "/tmp/B", "/usr"}));

    // The dialog works on the caller's settings object, so a sync after this change must turn the
    // previously checked box off.
    settings.skipListedEntries = false;
    dialog.syncOptionsFromSettings();
    EXPECT_FALSE(dialog.skipListedEntriesBox()->isChecked());
}

TEST_F(FilterDialogTest, TypedSuffixesAreLoweredAndAddedByEnterOrButton) {
    FilterDialog dialog(settings);
    dialog.open();
    QTest::keyClicks(dialog.includeSuffixEdit(), "*.MP3");
    // Lowering happens while typing, before the suffix is added.
    EXPECT_EQ(dialog.includeSuffixEdit()->text(), "*.mp3");
    QTest::keyClick(dialog.includeSuffixEdit(), Qt::Key_Return);  // adds, and must not press "Ok"
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Texts(dialog.includeSuffixes()), QStringList{"*.mp3"});
    // An emptied edit marks a successful add; a refused text stays where it was typed.
    EXPECT_TRUE(dialog.includeSuffixEdit()->text().isEmpty());

    QTest::keyClicks(dialog.includeSuffixEdit(), "*.mp3");  // duplicate: kept in the edit, not added
    QTest::mouseClick(dialog.addIncludeButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.includeSuffixEdit()->text(), "*.mp3");
    EXPECT_EQ(dialog.includeSuffixes()->count(), 1);

    dialog.includeSuffixEdit()->clear();
    QTest::keyClicks(dialog.includeSuffixEdit(), "*.abcdefgh");  // the edit stops at 7 characters
    // IsAcceptableSuffix allows up to nine characters, so for typed text the limit of the edit is
    // the tighter one.
    EXPECT_EQ(dialog.includeSuffixEdit()->text(), "*.abcde");
    // Key_Enter is the keypad key and Key_Return the main one; both have to add the suffix.
    QTest::keyClick(dialog.includeSuffixEdit(), Qt::Key_Enter);
    EXPECT_EQ(Texts(dialog.includeSuffixes()), (QStringList{"*.abcde", "*.mp3"}));

    // One character after the dot, none, a second asterisk, and a missing "*." are each refused.
    // The text stays in the edit, so the loop must clear it or the next case would be typed onto
    // its end.
    for (const char* refused : {"*.a", "*.", "*.*x", "mp3"}) {
        QTest::keyClicks(dialog.excludeSuffixEdit(), refused);
        QTest::mouseClick(dialog.addExcludeButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.excludeSuffixEdit()->text(), refused);
        dialog.excludeSuffixEdit()->clear();
    }
    EXPECT_EQ(dialog.excludeSuffixes()->count(), 0);
    QTest::keyClicks(dialog.excludeSuffixEdit(), "*.TmP");
    QTest::keyClick(dialog.excludeSuffixEdit(), Qt::Key_Return);
    EXPECT_EQ(Texts(dialog.excludeSuffixes()), QStringList{"*.tmp"});
    // Refused and duplicate suffixes are handled silently, without a message box.
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(FilterDialogTest, RemoveDeleteKeyAndClear) {
    settings.includeSuffixEntries = {"*.a1", "*.b2", "*.c3"};
    settings.excludeSuffixes = {"*.x1", "*.y2"};
    FilterDialog dialog(settings);
    dialog.open();

    QTest::mouseClick(dialog.removeIncludeButton(), Qt::LeftButton);  // nothing highlighted: nothing happens
    dialog.includeSuffixes()->setFocus();                  // focus alone highlights nothing
    QTest::keyClick(dialog.includeSuffixes(), Qt::Key_Delete);
    EXPECT_EQ(dialog.includeSuffixes()->count(), 3);

    // Row 1 is "*.b2", so removing it must leave the first and third entries.
    Highlight(dialog.includeSuffixes(), 1);
    QTest::mouseClick(dialog.removeIncludeButton(), Qt::LeftButton);
    EXPECT_EQ(Texts(dialog.includeSuffixes()), (QStringList{"*.a1", "*.c3"}));
    Highlight(dialog.excludeSuffixes(), 0);
    QTest::keyClick(dialog.excludeSuffixes(), Qt::Key_Delete);
    EXPECT_EQ(Texts(dialog.excludeSuffixes()), QStringList{"*.y2"});

    QTest::mouseClick(dialog.clearIncludeButton(), Qt::LeftButton);  // answered No
    // An ASSERT, because the next lines index into the recorded prompts.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Plain);
    EXPECT_EQ(prompts.asked[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(prompts.asked[0].text, QString::fromUtf8("Alle Suffixe löschen?"));
    EXPECT_EQ(dialog.includeSuffixes()->count(), 2);
    // The answer has to be queued before the click, since the question is asked while the click is
    // being handled.
    prompts.answers.push_back(PromptAnswer::Yes);
    QTest::mouseClick(dialog.clearExcludeButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.excludeSuffixes()->count(), 0);
    // Clearing one suffix list must not touch the other.
    EXPECT_EQ(dialog.includeSuffixes()->count(), 2);
}

// The refusal has to come before any copying: a partial apply would show up as a changed erase
// option or a changed suffix list.
TEST_F(FilterDialogTest, OkRefusesIncludeWithExcludeAndAppliesNothing) {
    settings.includeSuffixEntries = {"*.mp3"};
    settings.excludeSuffixes = {"*.tmp"};
    settings.eraseEmptyFolders = false;
    FilterDialog dialog(settings);
    dialog.open();
    dialog.includeSuffixes()->item(0)->setCheckState(Qt::Checked);
    dialog.excludeSuffixes()->item(0)->setCheckState(Qt::Checked);
    // Clicks near the left edge at half height, where the indicator is. A check box can be wider
    // than its clickable part, so a click at the centre could miss.
    QTest::mouseClick(dialog.eraseEmptyFoldersBox(), Qt::LeftButton, {},
                      QPoint(8, dialog.eraseEmptyFoldersBox()->height() / 2));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Warning);
    EXPECT_EQ(prompts.messages()[0],
              QString::fromUtf8("Fehler: Include-Filter und Exclude-Filter\ndürfen nicht parallel verwendet werden."));
    EXPECT_TRUE(dialog.isVisible());
    // The settings still hold their initial values: no active include, "*.tmp" as active exclude,
    // and the option off.
    EXPECT_TRUE(settings.includeSuffixes.empty());
    EXPECT_EQ(settings.excludeSuffixes, std::vector<std::string>{"*.tmp"});
    EXPECT_FALSE(settings.eraseEmptyFolders);

    // With the exclude unchecked the conflict is gone. The erase box was clicked before the
    // refusal and not again, so the second "Ok" also proves that a refusal keeps the user's edits.
    dialog.excludeSuffixes()->item(0)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(settings.eraseEmptyFolders);
}

TEST_F(FilterDialogTest, OkAppliesCheckedListsAndCopiesOptions) {
    settings.includeSuffixEntries = {"*.mp3", "*.avi"};
    settings.excludeSuffixes = {"*.tmp"};  // in force from the settings file until the first "Ok"
    settings.excludedDirEntries = {"/b", "/a"};
    FilterDialog dialog(settings);
    dialog.open();
    // Rows follow the sorted order, not the order in the settings: "*.avi" is row 0 and "*.mp3"
    // row 1.
    dialog.includeSuffixes()->item(1)->setCheckState(Qt::Checked);  // *.mp3
    dialog.excludedFolders()->item(1)->setCheckState(Qt::Checked);  // /b
    // The highlight and the half-finished suffix below are leftovers that "Ok" must discard.
    // "*.xy" would be acceptable, but it was never added.
    Highlight(dialog.excludedFolders(), 0);
    QTest::keyClicks(dialog.excludeSuffixEdit(), "*.xy");
    auto clickBox = [](QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    };
    // Each box is clicked once, so each option ends as the opposite of its default: recursive goes
    // from on to off, the other four from off to on.
    for (QCheckBox* box : {dialog.eraseEmptyFoldersBox(), dialog.subfoldersBox(), dialog.ignoreTypeBox(),
                           dialog.skipListedEntriesBox(), dialog.similarNamesBox()})
        clickBox(box);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(settings.includeSuffixes, std::vector<std::string>{"*.mp3"});
    // The entry list is written back in display order with unchecked rows included, while the
    // active list above holds only the checked one.
    EXPECT_EQ(settings.includeSuffixEntries, (std::vector<std::string>{"*.avi", "*.mp3"}));
    // No exclude row is checked, so the active list is emptied although the entry itself survives.
    EXPECT_TRUE(settings.excludeSuffixes.empty());
    EXPECT_EQ(settings.excludedDirs, std::vector<std::string>{"/b"});
    EXPECT_EQ(settings.excludedDirEntries, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_TRUE(settings.eraseEmptyFolders);
    EXPECT_FALSE(settings.recursive);
    EXPECT_TRUE(settings.ignoreType);
    EXPECT_TRUE(settings.skipListedEntries);
    EXPECT_TRUE(settings.similarNames);
    // The dialog is left with an empty edit and no highlight.
    EXPECT_TRUE(dialog.excludeSuffixEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.excludedFolders()->selectedItems().isEmpty());
    EXPECT_EQ(dialog.excludeEntries(), std::vector<std::string>{"*.tmp"});  // kept, only unchecked
}

// "data/old" lies below the listed "data" and is refused. "database" merely begins with the same
// letters and must be accepted.
TEST_F(FilterDialogTest, FolderPickerRefusesOverlapsAndAddsOthersUnchecked) {
    const std::string data = dir.mkdir("data");
    settings.excludedDirEntries = {data};
    FilterDialog dialog(settings);
    dialog.open();
    // Each click on the add button takes one folder from this queue, so the third click finds it
    // empty and counts as cancelled.
    prompts.folders = {data + "/old", dir.mkdir("database")};
    QTest::mouseClick(dialog.addFolderButton(), Qt::LeftButton);
    // Two prompts came from one click: the picker, then the warning about its result.
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].kind, "folder");
    EXPECT_EQ(prompts.asked[0].text, QString::fromUtf8("Verzeichnis wählen"));
    EXPECT_EQ(prompts.asked[1].box, BoxKind::Warning);
    EXPECT_EQ(prompts.asked[1].text,
              QString::fromUtf8("Verzeichnis kann nicht hinzugefügt werden\nEs ist schon in der Liste enthalten."));
    EXPECT_EQ(dialog.excludedDirEntries(), std::vector<std::string>{data});

    QTest::mouseClick(dialog.addFolderButton(), Qt::LeftButton);
    // Still the one message from the first attempt, so the second pick was accepted without a
    // warning.
    EXPECT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(dialog.excludedDirEntries(), (std::vector<std::string>{data, dir.at("database")}));
    EXPECT_EQ(dialog.excludedFolders()->item(1)->checkState(), Qt::Unchecked);

    QTest::mouseClick(dialog.addFolderButton(), Qt::LeftButton);  // cancelled: nothing changes
    EXPECT_EQ(dialog.excludedFolders()->count(), 2);

    Highlight(dialog.excludedFolders(), 0);
    QTest::mouseClick(dialog.removeFolderButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.excludedDirEntries(), std::vector<std::string>{dir.at("database")});
}

// Uses no fixture, so the fake prompts can be created after the dialog and still receive its
// requests.
TEST(FilterDialogPicker, OpensBesideTheDialogAtTheLastEntry) {
    SearchSettings settings;
    settings.excludedDirEntries = {"/srv/b", "/srv/A"};
    FilterDialog dialog(settings);
    dialog.move(300, 200);
    dialog.show();
    FakePrompts prompts;
    QTest::mouseClick(dialog.addFolderButton(), Qt::LeftButton);
    // Empties the widget directly, so the second request has no last entry to start from.
    dialog.excludedFolders()->clear();
    QTest::mouseClick(dialog.addFolderButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.folderRequests.size(), 2u);
    // The last entry is the last row after sorting: "/srv/A" comes first and "/srv/b" second,
    // although the settings list them the other way round.
    EXPECT_EQ(prompts.folderRequests[0].initial, "/srv/b");
    // Measured from the dialog's actual position, because a window manager need not honour the
    // requested move.
    EXPECT_EQ(prompts.folderRequests[0].position, dialog.pos() + QPoint(120, 20));
    EXPECT_EQ(prompts.folderRequests[1].initial, "");
}

TEST_F(FilterDialogTest, DroppedDirectoriesJoinUnlessOverlappingOrNotDirectories) {
    const std::string data = dir.mkdir("data");
    const std::string odd = dir.mkdir(std::string("odd\xff name"));  // not UTF-8: kept byte for byte
    settings.excludedDirEntries = {data};
    FilterDialog dialog(settings);
    dialog.show();
    // Braced elements are evaluated left to right, so "other" exists before "other/inner" is made.
    // The drop also has to compare each path with those it has just accepted: "other" joins, and
    // "other/inner" is then refused as lying below it.
    ASSERT_TRUE(DropPaths(&dialog, {dir.mkdir("data/old"), dir.write("file.txt", "x"), dir.at("missing"), odd,
                           dir.mkdir("other"), dir.mkdir("other/inner")}));
    EXPECT_EQ(dialog.excludedDirEntries(), (std::vector<std::string>{data, odd, dir.at("other")}));
    // Unlike the picker, a drop skips overlapping paths, files and missing paths without a
    // message.
    EXPECT_TRUE(prompts.asked.empty());
}

// Such a path would break the settings file's line for it.
TEST_F(FilterDialogTest, DirectoriesWithALineBreakAreRefusedWithAWarning) {
    const QString warning = "Fehler: Der Pfad enthält einen Zeilenumbruch und kann nicht aufgenommen werden.";
    const std::string lf = dir.mkdir("line\nfeed"), cr = dir.mkdir("carriage\rreturn");
    FilterDialog dialog(settings);
    dialog.show();
    prompts.folders = {lf};
    QTest::mouseClick(dialog.addFolderButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.messages(), std::vector<QString>{warning});
    EXPECT_EQ(prompts.asked.back().box, BoxKind::Warning);
    EXPECT_TRUE(dialog.excludedDirEntries().empty());

    // Resets the record so that the next check counts only what the drop asks.
    prompts.asked.clear();
    ASSERT_TRUE(DropPaths(&dialog, {cr, lf, dir.mkdir("good")}));
    // Two bad paths in one drop give a single warning, and the good directory is still added.
    EXPECT_EQ(prompts.messages(), std::vector<QString>{warning});
    EXPECT_EQ(dialog.excludedDirEntries(), std::vector<std::string>{dir.at("good")});
}

TEST_F(FilterDialogTest, DirectoryListTooltipDoubleClickAndScrollBar) {
    RecordingShellOpen shell;
    // A name of 200 characters makes the row wider than the list, which is what gives the
    // horizontal scroll bar a range.
    const std::string longPath = dir.mkdir(std::string(200, 'n'));
    settings.excludedDirEntries = {dir.at("gone"), longPath};
    FilterDialog dialog(settings);
    dialog.show();
    // The scroll range depends on the final layout, so the window must be on screen before it is
    // read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_GT(dialog.excludedFolders()->horizontalScrollBar()->maximum(), 0);

    const int longRow = dialog.excludedFolders()->item(0)->text().size() > 100 ? 0 : 1;
    Highlight(dialog.excludedFolders(), longRow);
    // The tooltip gives the full path of the highlighted row, which the list can show only in
    // part.
    EXPECT_EQ(dialog.excludedFolders()->toolTip(), QString::fromStdString(longPath));
    QListWidgetItem* item = dialog.excludedFolders()->item(longRow);
    QTest::mouseDClick(dialog.excludedFolders()->viewport(), Qt::LeftButton, {},
                       dialog.excludedFolders()->visualItemRect(item).center());
    EXPECT_EQ(shell.opened, std::vector<std::string>{longPath});

    Highlight(dialog.excludedFolders(), 1 - longRow);  // no longer exists: not opened
    QListWidgetItem* gone = dialog.excludedFolders()->item(1 - longRow);
    QTest::mouseDClick(dialog.excludedFolders()->viewport(), Qt::LeftButton, {},
                       dialog.excludedFolders()->visualItemRect(gone).center());
    // The count stays at the one earlier open.
    EXPECT_EQ(shell.opened.size(), 1u);
}

TEST_F(FilterDialogTest, CloseRequestsAndEscapeAreIgnored) {
    FilterDialog dialog(settings);
    dialog.open();
    // close() returns false when the widget turns the close event down.
    EXPECT_FALSE(dialog.close());
    // QDialog turns Escape into reject(), so the key and the direct call below test the same
    // refusal by two routes.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE((dialog.windowFlags() & Qt::WindowCloseButtonHint) == 0);
    // "Ok" still has to work, or the dialog could not be left at all.
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace dopplix
