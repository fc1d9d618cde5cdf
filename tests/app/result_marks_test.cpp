// Marking result lines in the main window with mouse and keys, the selection text, the word
// search and the "Liste" dialog, driven headless as a user would.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "app/result_list_model.h"
#include "platform/shell_open.h"
#include "results/mark_dialog.h"
#include "results/mark_first_last.h"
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
using Rows = std::vector<std::size_t>;

const std::string kHeader(kSearchResultHeader);

// Lets a test look at the list at the moment a box is shown.
class RecordingPrompts : public FakePrompts {
public:
    std::function<void(const QString&)> onMessage;
    PromptAnswer message(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons) override {
        if (onMessage) onMessage(text);
        return FakePrompts::message(parent, kind, text, buttons);
    }
};

using test_support::FakeShellOpen;

class ResultMarksTest : public test_support::WindowTest<RecordingPrompts> {
protected:

    MainWindow& w() { return *window; }
    void show(const Lines& lines) {
        showResults(lines);
        w().updateResultScrollWidth();
        QApplication::processEvents();
    }
    QPoint at(int row) const {
        const QRect r = window->resultView()->visualRect(window->resultModel()->index(row));
        return QPoint(10, r.center().y());
    }
    void click(int row, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(w().resultView()->viewport(), button, mods, at(row));
    }
    void clickBelowLastLine() {
        QTest::mouseClick(w().resultView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(10, w().resultView()->viewport()->height() - 2));
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(w().resultView(), static_cast<Qt::Key>(k), mods);
    }
    Rows marked() const {
        Rows out;
        for (std::size_t i = 0; i < window->state().results.size(); ++i)
            if (window->state().results.marked(i)) out.push_back(i);
        return out;
    }
    std::string status() const { return w_const().statusLabel()->text().toStdString(); }
    const MainWindow& w_const() const { return *window; }
    int topLine() const { return window->resultView()->indexAt(QPoint(0, 0)).row(); }
    static std::string today() {
        const QDate d = QDateTime::currentDateTimeUtc().date();
        return QLocale::system().toString(d, QLocale::ShortFormat).toStdString();
    }
};

TEST_F(ResultMarksTest, ClickCtrlClickRightClickAndTheSelectionText) {
    const std::string a = tmp.write("a", std::string(100, 'a')), b = tmp.write("b", std::string(200, 'b'));
    const std::string c = tmp.write("c", "c"), d = tmp.write("d", "d");
    show({kHeader, "", a, b, "", c, d});

    click(2);
    EXPECT_EQ(marked(), Rows({2}));
    EXPECT_TRUE(w().state().marks.isRegistered(2));
    EXPECT_EQ(status(), "Dateigröße: 100 Byte" + std::string(14, ' ') + "Erstellt: " + today());

    click(3, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(marked(), Rows({2, 3}));
    EXPECT_EQ(status(), "Dateigröße: 300 Byte");
    // Unmarking one again: the other's size with the date of the line just unmarked.
    click(3, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(marked(), Rows({2}));
    EXPECT_EQ(status(), "Dateigröße: 100 Byte" + std::string(14, ' ') + "Erstellt: " + today());

    // Right click: on an unmarked line no menu, on a marked one the menu and an empty status.
    click(5, Qt::RightButton);
    EXPECT_FALSE(menu("resultMenu")->isVisible());
    EXPECT_EQ(marked(), Rows({2}));
    EXPECT_EQ(status(), "");
    click(2, Qt::RightButton);
    EXPECT_TRUE(menu("resultMenu")->isVisible());
    EXPECT_EQ(marked(), Rows({2}));
    EXPECT_EQ(status(), "");
    menu("resultMenu")->hide();

    // A plain click takes the registered marks away; the header and blank lines stay unmarked.
    click(6);
    EXPECT_EQ(marked(), Rows({6}));
    click(0);
    click(4);
    EXPECT_EQ(marked(), Rows({6}));
    EXPECT_EQ(status(), "");
    clickBelowLastLine();
    EXPECT_EQ(marked(), Rows{});

    // During a run a click only unmarks the clicked line.
    click(2);
    w().state().runState.searchRunning = true;
    click(3);
    click(2);
    EXPECT_EQ(marked(), Rows{});
    w().state().runState.searchRunning = false;
}

TEST_F(ResultMarksTest, FolderMarksSurviveAPlainClickExceptTheStrayMarkAbove) {
    const std::string a = tmp.mkdir("A") + "/", ab = tmp.mkdir("AB") + "/", sub = tmp.mkdir("A/B") + "/";
    for (const auto* f : {"A/x", "A/y", "A/B/z", "AB/q", "AB/r"}) tmp.write(f, "1");
    show({kHeader, "", a + "x", a + "y", ab + "q", "", sub + "z", ab + "r"});

    click(2);
    key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(marked(), Rows({2, 3, 6}));  // /A/ and /A/B/, not /AB/
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(w().state().marks.isRegistered(3));

    // Clicking line 7: line 6 above is marked without registration: the stray-mark step takes it.
    click(7);
    EXPECT_EQ(marked(), Rows({3, 7}));
    key(Qt::Key_M, Qt::ControlModifier);  // caret on 7 (/AB/): marks the /AB/ entries
    EXPECT_EQ(marked(), Rows({3, 4, 7}));
    // Clicking line 4: the unregistered mark on line 3 above goes with the stray-mark step.
    click(4);
    EXPECT_EQ(marked(), Rows({4}));

    key(Qt::Key_D, Qt::ControlModifier);  // caret on 4: unmarks /AB/
    EXPECT_EQ(marked(), Rows{});
    key(Qt::Key_Space);  // the list box's own toggle of the caret line
    EXPECT_EQ(marked(), Rows({4}));
}

TEST_F(ResultMarksTest, CtrlAThenDeleteRemovesEntriesNotFiles) {
    const std::string a = tmp.write("a", "1"), b = tmp.write("b", "22"), c = tmp.write("c", "3"), d = tmp.write("d", "4");
    show({kHeader, "", a, b, "", c, d});

    key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(marked(), Rows{});
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(marked(), Rows({2, 3, 5, 6}));
    EXPECT_EQ(w().state().marks.order(), Rows({2, 3, 5, 6}));
    EXPECT_EQ(status(), "Dateigröße: 5 Byte");

    key(Qt::Key_Delete);  // answered No
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0], "Alle markierten Einträge aus Liste entfernen?\n(Es werden keine Dateien gelöscht!)");
    EXPECT_EQ(prompts.asked.back().box, BoxKind::Plain);
    EXPECT_EQ(w().state().results.size(), 7u);

    // One entry of a two-entry block: the whole block goes.
    click(3);
    prompts.answers.push_back(PromptAnswer::Yes);
    key(Qt::Key_Delete);
    EXPECT_EQ(w().state().results.lines(), (Lines{kHeader, "", c, d}));
    EXPECT_EQ(w().resultModel()->rowCount(), 4);

    key(Qt::Key_A, Qt::ControlModifier);
    prompts.answers.push_back(PromptAnswer::Yes);
    key(Qt::Key_Delete);
    EXPECT_TRUE(w().state().results.empty());
    EXPECT_EQ(w().resultModel()->rowCount(), 0);
    for (const auto& f : {a, b, c, d}) EXPECT_TRUE(std::filesystem::exists(f));
}

TEST_F(ResultMarksTest, DeleteInTheSingleFileListAsksNothing) {
    const std::string a = tmp.write("a", "1"), b = tmp.write("b", "2"), c = tmp.write("c", "3");
    for (const auto& f : {a, b, c}) w().state().directoryList.addSingleFile(f, w().state().results);
    w().resultModel()->sync();
    QApplication::processEvents();
    click(2);
    click(4, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(marked(), Rows({2, 4}));
    EXPECT_TRUE(w().state().marks.order().empty());  // nothing registered in the single-file list
    key(Qt::Key_Delete);
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(w().state().results.lines(), (Lines{std::string(kSingleFileHeader), "", b}));
    EXPECT_EQ(w().state().directoryList.singleFiles(), Lines{b});
}

TEST_F(ResultMarksTest, F3WalksToFullyMarkedBlocksAndEndsWithTheInformation) {
    Lines lines = {kHeader};
    for (int blk = 0; blk < 60; ++blk) {
        lines.push_back("");
        lines.push_back("/x/" + std::to_string(blk) + "a");
        lines.push_back("/x/" + std::to_string(blk) + "b");
    }
    show(lines);
    const std::size_t block5 = 1 + 3 * 5 + 1, block10 = 1 + 3 * 10 + 1;
    for (auto i : {block5, block5 + 1, block10, block10 + 1, std::size_t(50)}) w().state().results.setMarked(i, true);

    key(Qt::Key_F3);
    EXPECT_EQ(topLine(), static_cast<int>(block5));
    EXPECT_EQ(w().focusedLine(), block5);
    key(Qt::Key_F3);
    EXPECT_EQ(topLine(), static_cast<int>(block10));
    EXPECT_TRUE(prompts.messages().empty());
    key(Qt::Key_F3);
    EXPECT_EQ(topLine(), static_cast<int>(block10));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0],
              "Suche beendet.\n\nHinweis: Die Liste wird lediglich von oben nach unten durchsucht.");
    EXPECT_EQ(prompts.asked.back().box, BoxKind::Information);
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(prompts.messages().size(), 1u);
    // Marking everything leaves the view where it is.
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(topLine(), static_cast<int>(block10));
}

TEST_F(ResultMarksTest, WordSearchFoldsAsciiLettersOnly) {
    const std::string mp3 = tmp.write("song.MP3", "12345"), notes = tmp.write("notes.txt", "123");
    show({kHeader, "", mp3, "/x/other.mp3", "", "/x/Ärger", "/x/bär", notes});
    std::vector<Rows> markedAtQuestion;
    prompts.onMessage = [&](const QString&) { markedAtQuestion.push_back(marked()); };

    prompts.inputs.push_back(QStringLiteral("mp3"));
    prompts.answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    w().searchWord();
    EXPECT_EQ(prompts.asked[0].kind, "input");
    EXPECT_EQ(prompts.asked[0].text, "Suche");
    EXPECT_EQ(markedAtQuestion, (std::vector<Rows>{{2}, {3}}));
    EXPECT_EQ(prompts.messages(), (std::vector<QString>{"Weitersuchen?", "Weitersuchen?"}));
    EXPECT_EQ(marked(), Rows{});

    markedAtQuestion.clear();
    prompts.inputs.push_back(QStringLiteral("ä"));
    w().searchWord();  // answered No at the first hit
    EXPECT_EQ(markedAtQuestion, (std::vector<Rows>{{6}}));
    EXPECT_TRUE(w().state().marks.order().empty());

    // Ctrl+M marks stay through a search, the click's registered mark does not; a search that
    // runs to the end shows the size of what stays marked, with the focused line's date.
    click(2);
    key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(marked(), Rows({2, 7}));
    prompts.inputs.push_back(QStringLiteral("nothing like this"));
    w().searchWord();
    EXPECT_EQ(marked(), Rows({7}));
    EXPECT_TRUE(w().state().marks.order().empty());
    EXPECT_EQ(status(), "Dateigröße: 3 Byte" + std::string(16, ' ') + "Erstellt: " + today());
}

TEST_F(ResultMarksTest, ListeDialogMarksLastOrFirstDuplicates) {
    show({kHeader, "", "/A1", "/A2", "/A3", "", "/B1", "/B2"});
    auto runDialog = [&](bool first) {
        QPoint dialogPos;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<MarkDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Liste");
            EXPECT_TRUE(Named<QRadioButton>(*dialog, "markLastChoice")->isChecked());  // a new dialog every time
            EXPECT_EQ(Named<QRadioButton>(*dialog, "markLastChoice")->text(), "Die letzten Duplikate markieren");
            EXPECT_EQ(Named<QRadioButton>(*dialog, "markFirstChoice")->text(), "Die ersten Duplikate markieren");
            dialogPos = dialog->pos();
            if (first) Named<QRadioButton>(*dialog, "markFirstChoice")->setChecked(true);
            QTest::mouseClick(Named<QPushButton>(*dialog, "okButton"), Qt::LeftButton);
        });
        w().markDuplicates();
        EXPECT_EQ(dialogPos, w().pos() + QPoint(120, 10));
    };
    runDialog(false);
    EXPECT_EQ(marked(), Rows({3, 4, 7}));
    EXPECT_EQ(w().state().marks.order(), Rows({3, 4, 7}));
    runDialog(true);
    EXPECT_EQ(marked(), Rows({2, 3, 6}));
    EXPECT_EQ(w().state().marks.order(), Rows({2, 3, 6}));

    // While a run is going on the dialog does not open; should it open after all, it is closed
    // again, so that the test fails instead of hanging.
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    w().state().runState.searchRunning = true;
    w().markDuplicates();
    QCoreApplication::processEvents();
    w().state().runState.searchRunning = false;
    EXPECT_FALSE(opened);
    EXPECT_EQ(marked(), Rows({2, 3, 6}));
}

// No marking command marks a file below a reference folder; each still marks the other lines it
// would mark. One row per command, each on a fresh list.
TEST_F(ResultMarksTest, NoCommandMarksAFileBelowAReferenceFolder) {
    const std::string orig = tmp.mkdir("orig"), copies = tmp.mkdir("copies");
    const std::string oa = tmp.write("orig/a", "1"), ca = tmp.write("copies/a", "1");
    const std::string cb = tmp.write("copies/b", "22"), ob = tmp.write("orig/sub/b", "22");
    addFolder(orig);
    addFolder(copies);
    ASSERT_EQ(w().state().directoryList.size(), 2u);
    w().state().directoryList.setReference(0, true);
    ASSERT_TRUE(w().state().applyReferenceFolders());
    const Lines lines{kHeader, "", oa, ca, "", cb, ob};

    struct Row {
        const char* command;
        std::function<void()> act;
        std::vector<Rows> marked;  // afterwards; for the word search, at each of its questions
    };
    std::vector<Rows> atQuestion;
    // "Liste": the dialog's choice of the first or the last duplicates.
    auto liste = [&](bool first) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<MarkDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (first) Named<QRadioButton>(*dialog, "markFirstChoice")->setChecked(true);
            QTest::mouseClick(Named<QPushButton>(*dialog, "okButton"), Qt::LeftButton);
        });
        w().markDuplicates();
    };
    const Row rows[] = {
        {"click", [&] { click(2); click(6); }, {{}}},
        {"click on another line", [&] { click(3); }, {{3}}},
        {"Ctrl+click", [&] { for (int r : {2, 3, 5, 6}) click(r, Qt::LeftButton, Qt::ControlModifier); }, {{3, 5}}},
        {"space bar", [&] { click(3); key(Qt::Key_Up); key(Qt::Key_Space); }, {{3}}},
        {"Ctrl+A", [&] { key(Qt::Key_A, Qt::ControlModifier); }, {{3, 5}}},
        {"Ctrl+M on a reference line", [&] { click(6); key(Qt::Key_M, Qt::ControlModifier); }, {{}}},
        {"Ctrl+M on a copy", [&] { click(5); key(Qt::Key_M, Qt::ControlModifier); }, {{3, 5}}},
        {"word search", [&] {
             prompts.inputs.push_back(QString::fromStdString(tmp.path()));
             prompts.answers = {PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::Yes};
             w().searchWord();
         }, {{}, {3}, {5}, {}}},
        {"Liste: the last duplicates", [&] { liste(false); }, {{3}}},
        {"Liste: the first duplicates", [&] { liste(true); }, {{5}}},
    };
    prompts.onMessage = [&](const QString&) { atQuestion.push_back(marked()); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        show(lines);
        atQuestion.clear();
        row.act();
        if (!atQuestion.empty())
            EXPECT_EQ(atQuestion, row.marked);
        else
            EXPECT_EQ(std::vector<Rows>{marked()}, row.marked);
    }
}

TEST_F(ResultMarksTest, OpenAndExploreTheFocusedLine) {
    const std::string a = tmp.write("dir/a", "1"), b = tmp.write("gone/b", "2");
    show({kHeader, "", a, b});
    QTest::mouseDClick(w().resultView()->viewport(), Qt::LeftButton, Qt::NoModifier, at(2));
    EXPECT_EQ(shell.opened, Lines{a});
    EXPECT_EQ(marked(), Rows({2}));
    action("openFileAction")->trigger();
    action("openFolderAction")->trigger();
    EXPECT_EQ(shell.opened, (Lines{a, a, tmp.at("dir")}));

    std::filesystem::remove_all(tmp.at("gone"));
    click(3);
    action("openFolderAction")->trigger();
    EXPECT_EQ(shell.opened.size(), 3u);
}

}  // namespace
}  // namespace dopplix
