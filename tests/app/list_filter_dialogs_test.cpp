// The three result list filter dialogs driven from the main window's menu, headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "app/result_list_model.h"
#include "platform/shell_open.h"
#include "results/folder_filter_dialog.h"
#include "results/name_filter_dialog.h"
#include "results/suffix_filter_dialog.h"
#include "support/fake_prompts.h"
#include "support/fake_shell_open.h"
#include "support/named_control.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace dopplix {
namespace {

using test_support::FakePrompts;
using test_support::Named;
using test_support::TempDir;
using Lines = std::vector<std::string>;
// A std::string copy of the header constant, so that it can stand in a Lines list beside paths. It
// is row 0 of the search results built below, which puts the first block's files at row 2, after
// the blank separator.
const std::string kHeader(kSearchResultHeader);

using test_support::FakeShellOpen;

// The controls every filter dialog has.
QToolButton* MarkAll(const ListFilterDialog& d) { return Named<QToolButton>(d, "markAllButton"); }
QToolButton* UnmarkAll(const ListFilterDialog& d) { return Named<QToolButton>(d, "unmarkAllButton"); }
QToolButton* Invert(const ListFilterDialog& d) { return Named<QToolButton>(d, "invertButton"); }
QPushButton* Apply(const ListFilterDialog& d) { return Named<QPushButton>(d, "applyButton"); }
QListWidget* ValueList(const ListFilterDialog& d) { return Named<QListWidget>(d, "valueList"); }

// The menu handlers block in a modal dialog's own event loop, so a test cannot open a dialog and
// then act on it in sequence. withDialog queues the test's steps first and then opens the dialog,
// whose loop runs them.
class ListFilterDialogsTest : public test_support::WindowTest<> {
protected:
    void setResults(const Lines& lines) { showResults(lines); }
    // Opens a dialog through its menu handler and acts on it while it runs modally.
    template <typename Dialog>
    bool withDialog(void (MainWindow::*open)(), const std::function<void(Dialog&)>& act) {
        // Stays false when no dialog of the wanted type came up. The steps in `act` are skipped
        // then, so a caller must assert the returned value or its expectations would silently not
        // run.
        bool seen = false;
        // Queued before the handler is called: the handler returns only once the dialog has
        // closed, and the zero timer fires as soon as the dialog's loop handles events.
        QTimer::singleShot(0, window.get(), [&] {
            // The cast gives null both when nothing modal is open and when the open widget is of
            // another class, so one check covers both.
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog) {
                seen = true;
                // A failing ASSERT inside `act` leaves only that function. Control comes back
                // here, the dialog is still rejected below, and the handler can return.
                act(*dialog);
            }
            // Should something else be open, it closes instead of hanging the test.
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
        });
        (window.get()->*open)();
        return seen;
    }
};

// Three ways out of the list are tried at once: .jpg is unchecked by hand, while .torrent and the
// suffixless README go through the box for abnormal suffixes. The .html block goes by that box
// too, although its suffix is listed and stays checked; the next test keeps it by clearing the
// box.
TEST_F(ListFilterDialogsTest, SuffixFilterDropsUncheckedAndAbnormalSuffixesAndClearsRegisteredMarks) {
    setResults({kHeader, "", "/d/a.JPG", "/e/a.jpg", "", "/d/b.txt", "/e/b.txt", "/f/b.txt", "", "/d/brief.html",
                "/e/brief.html", "", "/d/x.torrent", "/e/x.torrent", "", "/d/README", "/e/README"});
    // One registered mark, which goes, and one unregistered, which stays.
    window->state().results.setMarked(5, true);
    // Registering is separate from marking: row 5 is marked and in the registered order, row 6
    // below is only marked.
    window->state().marks.registerMark(5);
    window->state().results.setMarked(6, true);
    // An old text is put in the status line so that the empty label seen inside the dialog proves
    // that opening it clears the line.
    window->setStatus("alt");

    const bool seen = withDialog<SuffixFilterDialog>(&MainWindow::filterBySuffix, [&](SuffixFilterDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Suffix-Filter");
        EXPECT_EQ(d.pos(), window->pos() + QPoint(120, 10));
        EXPECT_EQ(window->statusLabel()->text(), "");
        EXPECT_EQ(Named<QGroupBox>(d, "suffixGroup")->title(), "Dateiendungen:");
        EXPECT_EQ(MarkAll(d)->toolTip(), "Alle Suffixe markieren");
        EXPECT_EQ(UnmarkAll(d)->toolTip(), "Alle Suffixe demarkieren");
        EXPECT_EQ(Invert(d)->text(), "<>");
        EXPECT_EQ(Invert(d)->toolTip(), "Auswahl umkehren");
        EXPECT_EQ(Named<QCheckBox>(d, "removeAbnormalBox")->text(), "Entferne Dateien mit");
        EXPECT_EQ(Named<QLabel>(d, "abnormalLengthLabel")->text(), "abnormer Suffix-Länge");
        EXPECT_TRUE(Named<QCheckBox>(d, "removeAbnormalBox")->isChecked());
        // One .jpg for both spellings; .torrent is too long to be listed; README has none.
        EXPECT_EQ(d.values(), (Lines{".html", ".jpg", ".txt"}));
        EXPECT_EQ(d.checkStates(), (std::vector<bool>{true, true, true}));

        ASSERT_TRUE(d.setValueChecked(".jpg", false));
        Apply(d)->click();
        // Applying leaves the dialog open and takes only the unchecked value out of it. .html is
        // still offered, though its files have left the result list.
        EXPECT_EQ(d.values(), (Lines{".html", ".txt"}));
        EXPECT_TRUE(Apply(d)->isEnabled());
        EXPECT_TRUE(d.isVisible());
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(lines(), (Lines{kHeader, "", "/d/b.txt", "/e/b.txt", "/f/b.txt"}));
    EXPECT_EQ(window->resultModel()->rowCount(), 5);
    // Rows shift when blocks go: /d/b.txt moves from 5 to 2 and /e/b.txt from 6 to 3. Row 2 has
    // lost its registered mark, and row 3 shows that the unregistered one moved along with its
    // line.
    EXPECT_FALSE(window->state().results.marked(2));
    EXPECT_TRUE(window->state().results.marked(3));
    EXPECT_TRUE(window->state().marks.order().empty());
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Liste aktualisiert.");
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Information);
}

TEST_F(ListFilterDialogsTest, SuffixFilterWithTheBoxUncheckedAndNothingUncheckedKeepsTheList) {
    const Lines before = {kHeader, "", "/d/brief.html", "/e/brief.html", "", "/d/README", "/e/README"};
    setResults(before);
    ASSERT_TRUE(withDialog<SuffixFilterDialog>(&MainWindow::filterBySuffix, [&](SuffixFilterDialog& d) {
        Named<QCheckBox>(d, "removeAbnormalBox")->setChecked(false);
        Apply(d)->click();
    }));
    EXPECT_EQ(lines(), before);
}

TEST_F(ListFilterDialogsTest, NameFilterRemovesBlocksLeftWithOneEntry) {
    // Names are compared without case, so b.txt and B.TXT share the entry "b.txt". The first block
    // pairs two different names, so that unchecking one leaves a single file in it.
    setResults({kHeader, "", "/d/a.txt", "/e/c.txt", "", "/d/b.txt", "/e/B.TXT", "", "/d/z.txt", "/e/z.txt"});
    ASSERT_TRUE(withDialog<NameFilterDialog>(&MainWindow::filterByName, [&](NameFilterDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Dateinamen-Filter");
        EXPECT_EQ(d.pos(), window->pos() + QPoint(120, 10));
        EXPECT_EQ(d.minimumSize(), QSize(297, 294));
        EXPECT_EQ(d.maximumSize(), window->size());
        EXPECT_EQ(MarkAll(d)->toolTip(), "Alle Dateien markieren");
        EXPECT_EQ(UnmarkAll(d)->toolTip(), "Alle Dateien demarkieren");
        EXPECT_EQ(Invert(d)->text(), "<>");
        EXPECT_EQ(d.values(), (Lines{"a.txt", "b.txt", "c.txt", "z.txt"}));
        // Invert twice and unmark all / mark all round trip.
        UnmarkAll(d)->click();
        EXPECT_EQ(d.checkStates(), (std::vector<bool>(4, false)));
        MarkAll(d)->click();
        d.setValueChecked("a.txt", false);
        d.setValueChecked("z.txt", false);
        // From all checked, a and z were cleared, giving false, true, true, false; inverting gives
        // true, false, false, true. The second inversion restores the first state, so Apply drops
        // a.txt and z.txt.
        Invert(d)->click();
        EXPECT_EQ(d.checkStates(), (std::vector<bool>{true, false, false, true}));
        Invert(d)->click();
        Apply(d)->click();
        // c.txt stays in the dialog because it was checked, although its block falls away: without
        // /d/a.txt only /e/c.txt was left in it.
        EXPECT_EQ(d.values(), (Lines{"b.txt", "c.txt"}));
    }));
    EXPECT_EQ(lines(), (Lines{kHeader, "", "/d/b.txt", "/e/B.TXT"}));
    EXPECT_EQ(prompts.messages(), (std::vector<QString>{"Liste aktualisiert."}));
}

// Both value lists scroll sideways over their widest entry, "x" and 20 pixels as soon as they are
// filled, not only after "Aktualisieren"; an entry a little wider than the list showed the fault.
TEST_F(ListFilterDialogsTest, ValueListsScrollOverTheirWidestEntryFromTheStart) {
    const std::string longName(60, 'n');
    auto expectRange = [](QListWidget* list, const std::string& widest) {
        // Lets pending layout work finish, as the viewport width and the scroll range are read
        // right after.
        QApplication::processEvents();
        const int extent = list->fontMetrics().horizontalAdvance(QString::fromStdString(widest + "x")) + 20;
        // The range is the part that does not fit: an extent of 500 in a viewport of 280 gives
        // 220. This holds only while the entry is wider than the viewport, since a scroll bar's
        // maximum does not go below 0; hence the long names.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), extent - list->viewport()->width());
    };
    // With "a" the 60 n's are widest and stand in the second line; with 300 o's the other entry is
    // widest and stands in the first.
    for (const auto& other : {std::string("a"), std::string(300, 'o')}) {
        SCOPED_TRACE(other.size());
        const std::string widest = std::max(longName, other, [](const auto& a, const auto& b) { return a.size() < b.size(); });
        setResults({kHeader, "", "/d/" + other, "/e/" + longName});
        ASSERT_TRUE(withDialog<NameFilterDialog>(&MainWindow::filterByName,
                                                 [&](NameFilterDialog& d) { expectRange(ValueList(d), widest); }));
        setResults({kHeader, "", "/" + other + "/a", "/" + longName + "/a"});
        ASSERT_TRUE(withDialog<FolderFilterDialog>(
            &MainWindow::filterByFolder, [&](FolderFilterDialog& d) { expectRange(ValueList(d), "/" + widest); }));
    }
}

TEST_F(ListFilterDialogsTest, FolderFilterMarksOneTreeAndRefillsAfterTheUpdate) {
    const std::string root = tmp.path();
    const std::string fotos = tmp.mkdir("Daten/Fotos");
    // Daten2 is a sibling of Daten, not below it, but its path begins with the same characters.
    // That makes it the case that tells a prefix match from a folder match.
    const std::string daten2 = tmp.mkdir("Daten2");
    const std::string musik = tmp.mkdir("Musik");
    setResults({kHeader, "", fotos + "/a", daten2 + "/a", "", fotos + "/b", musik + "/b", "", musik + "/c",
                musik + "/C", root + "/musik/c"});
    ASSERT_TRUE(withDialog<FolderFilterDialog>(&MainWindow::filterByFolder, [&](FolderFilterDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Verzeichnis-Filter");
        EXPECT_EQ(d.pos(), window->pos() + QPoint(60, 10));
        EXPECT_EQ(d.minimumSize(), QSize(297, 294));
        EXPECT_EQ(d.maximumSize(), window->size());
        EXPECT_EQ(MarkAll(d)->toolTip(), "Alle Verzeichnisse markieren");
        EXPECT_EQ(UnmarkAll(d)->toolTip(), "Alle Verzeichnisse demarkieren");
        EXPECT_EQ(Invert(d)->text(), "<>");
        EXPECT_EQ(Invert(d)->toolTip(), "Auswahl umkehren");
        EXPECT_EQ(Named<QToolButton>(d, "parentFolderButton")->toolTip(), "Übergeordnetes Verzeichnis");
        EXPECT_EQ(Named<QCheckBox>(d, "onlyThisFolderBox")->toolTip(), "Nur dieses Verzeichnis markieren/demarkieren");
        EXPECT_EQ(Named<QCheckBox>(d, "onlyThisFolderBox")->text(), "");
        // Folders differing in case are two entries.
        EXPECT_EQ(d.values(), (Lines{fotos, daten2, musik, root + "/musik"}));
        EXPECT_EQ(d.selectedFolder(), "");

        // No mouse event is sent: the row is set here and the click handlers are called directly.
        ValueList(d)->setCurrentRow(0);
        d.onFolderClicked();
        EXPECT_EQ(d.selectedFolder(), fotos);
        d.onFolderDoubleClicked();
        EXPECT_EQ(shell.opened, Lines{fotos});
        d.onParentFolderClicked();
        // The parent need not be an entry itself: Daten holds no listed file of its own.
        EXPECT_EQ(d.selectedFolder(), root + "/Daten");
        EXPECT_FALSE(Named<QLabel>(d, "selectedFolderLabel")->text().isEmpty());

        // "Only this folder": mark all takes the prefix, which includes Daten2.
        Named<QCheckBox>(d, "onlyThisFolderBox")->setChecked(true);
        MarkAll(d)->click();
        EXPECT_EQ(d.checkStates(), (std::vector<bool>{true, true, false, false}));
        UnmarkAll(d)->click();
        // With the box on, each button sets every entry: unmarking clears those with the prefix
        // and checks the rest, the exact reverse of marking.
        EXPECT_EQ(d.checkStates(), (std::vector<bool>{false, false, true, true}));
        MarkAll(d)->click();
        Apply(d)->click();
        // Refilled from the thinned list, every entry checked again.
        EXPECT_EQ(d.values(), (Lines{fotos, daten2}));
        EXPECT_EQ(d.checkStates(), (std::vector<bool>{true, true}));
        EXPECT_EQ(d.selectedFolder(), root + "/Daten");
    }));
    // Without the two Musik folders the second block is down to fotos/b and the third is empty, so
    // only the first block remains.
    EXPECT_EQ(lines(), (Lines{kHeader, "", fotos + "/a", daten2 + "/a"}));
    EXPECT_EQ(prompts.messages(), (std::vector<QString>{"Liste aktualisiert."}));
}

// Focus alone makes the first folder current without selecting it: that is no click on it.
TEST_F(ListFilterDialogsTest, FolderFilterTakesNoFolderFromFocusAlone) {
    const std::string kept = tmp.mkdir("kept");
    setResults({kHeader, "", kept + "/a", "/zzz/a"});
    ASSERT_TRUE(withDialog<FolderFilterDialog>(&MainWindow::filterByFolder, [&](FolderFilterDialog& d) {
        // A widget gets keyboard focus only in the active window, and a headless run cannot count
        // on a window manager to activate the dialog.
        QApplication::setActiveWindow(&d);
        ValueList(d)->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // These two assertions secure the premise: without focus and a current row, the empty
        // selection checked next would prove nothing.
        ASSERT_TRUE(ValueList(d)->hasFocus());
        ASSERT_EQ(ValueList(d)->currentRow(), 0);  // what Qt does on focus
        EXPECT_EQ(d.selectedFolder(), "");
        EXPECT_TRUE(Named<QLabel>(d, "selectedFolderLabel")->text().isEmpty());
        d.onFolderDoubleClicked();
        EXPECT_TRUE(shell.opened.empty());
    }));
}

TEST_F(ListFilterDialogsTest, EmptyValueListOnASingleFileListAndNothingWhileARunIsOn) {
    setResults({std::string(kSingleFileHeader), "/d/a.txt", "/d/b.txt"});
    ASSERT_TRUE(withDialog<FolderFilterDialog>(&MainWindow::filterByFolder,
                                               [&](FolderFilterDialog& d) { EXPECT_TRUE(d.values().empty()); }));

    // Only the flag is set, no search runs; the handlers are expected to refuse on it alone.
    window->state().runState.searchRunning = true;
    for (auto open : {&MainWindow::filterBySuffix, &MainWindow::filterByName, &MainWindow::filterByFolder}) {
        bool opened = false;
        QTimer::singleShot(0, window.get(), [&] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = true;
                modal->reject();
            }
        });
        (window.get()->*open)();
        // When no dialog opens, no nested loop has run the timer. It is run here, while `opened`,
        // which it holds by reference, still exists.
        QCoreApplication::processEvents();
        EXPECT_FALSE(opened);
    }
    window->state().runState.searchRunning = false;
}

}  // namespace
}  // namespace dopplix
