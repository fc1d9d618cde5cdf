// "Exportieren" and "Importieren" in the main window: the file, the lock, the messages, and what
// an import restores after files vanished.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "app/comparison_dialog.h"
#include "app/main_window.h"
#include "app/result_list_model.h"
#include "engine/result_list_file.h"
#include "support/fake_prompts.h"
#include "support/fifo_guard.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "tools/new_files_window.h"

namespace dopplix {
namespace {

using test_support::FakePrompts;
using test_support::FifoGuard;
using test_support::TempDir;
using Lines = std::vector<std::string>;

// A std::string copy, so the header can be joined with + and stand in Lines lists next to file
// paths.
const std::string kHeader(kSearchResultHeader);

// The length is passed explicitly, so the conversion does not stop at a NUL byte inside the
// string; the cast is there because QString counts in a signed type.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

using test_support::ReadAll;

// Lets a test look at the window at the moment a box is shown.
class RecordingPrompts : public FakePrompts {
public:
    // Unset by default, and then boxes are answered as in FakePrompts. A hook that captures a
    // test's locals by reference must not run once the test body has returned, because the prompts
    // object belongs to the fixture and outlives them.
    std::function<void()> onMessage;
    // The hook runs before the call is handed on, so it sees the window exactly as it stands when
    // the box comes up, before an answer is returned.
    PromptAnswer message(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons) override {
        if (onMessage) onMessage();
        return FakePrompts::message(parent, kind, text, buttons);
    }
};

class ExportImportTest : public test_support::WindowTest<RecordingPrompts> {
protected:
    // The path has to be queued first, because the file dialog is answered from the queue while
    // importResultList() is still running.
    void importFile(const std::string& path) {
        prompts.files.push_back(path);
        window->importResultList();
    }
    // File dialogs are recorded in prompts.asked as well, for example with the kind "saveFile".
    // Only the message boxes are kept, in the order shown, so that counts and indices in the tests
    // are not shifted by a dialog.
    std::vector<std::pair<BoxKind, QString>> boxes() const {
        std::vector<std::pair<BoxKind, QString>> out;
        for (const auto& a : prompts.asked)
            if (a.kind == "message") out.emplace_back(a.box, a.text);
        return out;
    }
    // The directory list as the user sees it: entry text and check mark.
    std::vector<std::pair<QString, bool>> shownDirectories() const {
        // Read from the widget and not from state().directoryList, so a list that was changed
        // without refreshing the view would show up here.
        std::vector<std::pair<QString, bool>> out;
        for (int i = 0; i < window->directoryList()->count(); ++i)
            out.emplace_back(window->directoryList()->item(i)->text(),
                             window->directoryList()->item(i)->checkState() == Qt::Checked);
        return out;
    }
    // True only when all four controls are disabled at once; a single enabled one makes it false.
    bool transferLocked() const {
        return !window->clearOrCancelButton()->isEnabled() && !window->startButton()->isEnabled() &&
               !window->directoryList()->isEnabled() && !menu("fileMenu")->menuAction()->isEnabled();
    }
};

// A full round trip: search, export, change both the disk and the window, import, then compare.
// The contents AAA, BB and CCCC differ in length and text, so the search yields three blocks of 3,
// 2 and 2 files, which later lose one, one and both files.
TEST_F(ExportImportTest, ExportThenImportAfterFilesVanished) {
    MainWindow& w = *window;
    const std::string a1 = tmp.write("d1/a1", "AAA"), a2 = tmp.write("d1/sub/a2", "AAA");
    const std::string a3 = tmp.write("d2/a3", "AAA"), b1 = tmp.write("d2/sub/b1", "BB");
    const std::string b2 = tmp.write("d3/b2", "BB");
    const std::string c1 = tmp.write("d1/c1", "CCCC"), c2 = tmp.write("d2/c2", "CCCC");
    addFolder(tmp.at("d1"));
    addFolder(tmp.at("d2"));
    addFolder(tmp.at("d3"));
    // Binary comparison is already on by default, so turning size on gives two criteria: digit 2
    // for size and digit 3 for binary, hence "23".
    w.state().settings.compareSize = true;  // size and content: "23"
    QTest::mouseClick(w.startButton(), Qt::LeftButton);
    ASSERT_EQ(w.state().results.blocks().size(), 3u);
    // Taken from the search and not written out by hand, so the expectations below do not depend
    // on the order in which the blocks are found.
    const Lines before = w.state().results.lines();
    ASSERT_EQ(w.state().runState.criteriaCode, "23");
    // Done after the search: the file must still carry (0)(1)(2), the three folders of the run,
    // although the third is now unchecked.
    w.directoryList()->item(2)->setCheckState(Qt::Unchecked);  // check marks are not what is written

    prompts.asked.clear();
    // Queued without an extension; the export is expected to append ".txt".
    prompts.files.push_back(tmp.at("list"));
    std::vector<bool> lockedAtBox;
    w.exportResultList();
    const std::string path = tmp.at("list.txt");
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string bytes = ReadAll(path);
    EXPECT_TRUE(bytes.starts_with("Dopplix V.1.5.2.2\r\n" + std::string(92, '*') + "\r\n<Verzeichnisse>\r\n"));
    EXPECT_NE(bytes.find("\r\n<Index>\r\n(0)(1)(2) (VT23)\r\n</Index>\r\n\r\n" + kHeader + "\r\n"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with(before.back() + "\r\n"));
    // A successful export is silent, unlike the import, which reports its count.
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(transferLocked());
    EXPECT_EQ(w.statusLabel()->text(), "");

    // Before the import: the block of three loses a file, a block of two loses one, another
    // loses both, d3 goes away, and the window's state differs from the file's.
    std::filesystem::remove(a2);
    // Leaves b1 as the only file of its block. A block of one is no duplicate, so b1 has to go
    // from the list too, although it still exists.
    std::filesystem::remove(b2);
    std::filesystem::remove(c1);
    std::filesystem::remove(c2);
    std::filesystem::remove_all(tmp.at("d3"));
    // From here on the window is made to differ from the file in criteria, folders, new files and
    // marks, so that each value checked after the import must have been replaced or cleared by it.
    w.state().settings.resetCriteria();
    w.state().settings.compareName = true;
    // The settings were changed directly and not by a click, so the boxes have to be told.
    w.comparisonDialog()->syncFromSettings();
    const std::string other = tmp.mkdir("other");
    addFolder(other);
    w.state().newFiles.list.assign({"/stale/new"}, {true});
    w.state().marks.registerMark(2);

    // Installed only now, so that the vector gets one entry for each box of the import and none
    // from the search or the export.
    prompts.onMessage = [&] { lockedAtBox.push_back(transferLocked()); };
    importFile(path);

    // The block of three keeps its two survivors; the block of two is gone.
    Lines expected{kHeader, ""};
    // Filtering the old lines keeps the search's own order: a1 and a3 are left of the block of
    // three, a2 was deleted.
    for (const auto& line : before)
        if (line == a1 || line == a3) expected.push_back(line);
    EXPECT_EQ(w.state().results.lines(), expected);
    // Four rows: the header, the empty line and the two surviving files.
    EXPECT_EQ(w.resultModel()->rowCount(), 4);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].first, BoxKind::Plain);
    EXPECT_EQ(boxes()[0].second, "Anzahl der Duplikate: 2\n[Gefundene Dateien: ?]\n\n(Systemdateien nicht gezählt!)");
    EXPECT_EQ(boxes()[1].first, BoxKind::Information);
    EXPECT_EQ(boxes()[1].second, "Die geladene Ergebnisliste ist nicht mehr aktuell.\nDer Inhalt wurde angepasst.");
    // Two boxes, two entries: the controls are still locked while each box is open, and are free
    // again only after the import has ended.
    EXPECT_EQ(lockedAtBox, (std::vector<bool>{true, true}));
    // d3 no longer exists: the index's (2) now points past the list and checks nothing.
    EXPECT_EQ(shownDirectories(), (std::vector<std::pair<QString, bool>>{{Q(tmp.at("d1")), true},
                                                                         {Q(tmp.at("d2")), true}}));
    // The folders of the run are reduced to the existing ones too, not just the visible list.
    EXPECT_EQ(w.state().runState.runDirectories, (Lines{tmp.at("d1"), tmp.at("d2")}));
    EXPECT_EQ(w.state().newFiles.list.size(), 0u);
    EXPECT_FALSE(w.state().settings.compareName);
    EXPECT_TRUE(w.state().settings.compareSize && w.state().settings.compareBinary);
    EXPECT_FALSE(w.comparisonDialog()->nameBox()->isChecked());
    EXPECT_TRUE(w.comparisonDialog()->sizeBox()->isChecked() && w.comparisonDialog()->binaryBox()->isChecked());
    EXPECT_EQ(w.state().runState.criteriaCode, "23");
    EXPECT_TRUE(w.state().marks.order().empty());
    EXPECT_FALSE(transferLocked());
    EXPECT_EQ(w.statusLabel()->text(), "");
    EXPECT_FALSE(w.resultView()->currentIndex().isValid());
}

// The flags travel in the list file; a list without them (written before a folder was flagged, or
// by an older program) leaves the flags the entries have.
TEST_F(ExportImportTest, ReferenceFoldersTravelInTheListFileAndStayWithoutIt) {
    const std::string orig = tmp.mkdir("orig"), copies = tmp.mkdir("copies");
    const std::string o = tmp.write("orig/x", "1"), c = tmp.write("copies/x", "1");
    const std::vector<std::string> result{kHeader, "", o, c};
    auto protectedLines = [&] {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < window->state().results.size(); ++i)
            if (window->state().results.lineProtected(i)) out.push_back(i);
        return out;
    };

    window->state().directoryList.assignUnchecked({orig, copies});
    window->state().directoryList.setReference(0, true);
    window->state().results.assign(result);
    prompts.files.push_back(tmp.at("flagged.txt"));
    window->exportResultList();
    const std::string text = ReadAll(tmp.at("flagged.txt"));
    // Checks the position as well as the content: the section stands between </NDVerzeichnisse>
    // and <Index>.
    EXPECT_NE(text.find("</NDVerzeichnisse>\r\n<Referenzen>\r\n" + orig + "\r\n</Referenzen>\r\n<Index>"),
              std::string::npos) << text;
    window->state().directoryList.setReference(0, false);
    prompts.files.push_back(tmp.at("plain.txt"));
    window->exportResultList();
    // Without flagged folders the whole section is left out, not written empty. This second file
    // serves below as the list without flags.
    EXPECT_EQ(ReadAll(tmp.at("plain.txt")).find("Referenz"), std::string::npos);

    // A window without flags takes them from the file.
    open("other.ini");
    // The window was opened anew, so the flag on "orig" can only come from the file.
    importFile(tmp.at("flagged.txt"));
    EXPECT_EQ(window->state().directoryList.referenceFolders(), std::vector<std::string>{orig});
    EXPECT_EQ(window->state().results.lines(), result);
    EXPECT_EQ(protectedLines(), std::vector<std::size_t>{2});
    // The file without them takes none away.
    importFile(tmp.at("plain.txt"));
    EXPECT_EQ(window->state().directoryList.referenceFolders(), std::vector<std::string>{orig});
    // Protection is still in place after the result lines were loaded a second time, so it follows
    // from the folder's flag and not from the file.
    EXPECT_EQ(protectedLines(), std::vector<std::size_t>{2});
}

// The list files are produced with WriteResultListFile instead of a search, which allows a reverse
// mode header and paths that never existed.
TEST_F(ExportImportTest, EverythingGoneEmptiesTheListAndReversedListsImport) {
    MainWindow& w = *window;
    const std::string d = tmp.mkdir("d");
    addFolder(d);
    const std::string f1 = tmp.write("d/f1", "x"), f2 = tmp.write("d/f2", "y");
    const std::string reverse(kReverseModeHeader);
    std::string error;
    ListFileContent c;
    c.directories = {d};
    c.runDirectories = {d};
    c.criteriaCode = "3";
    // The two files differ in content ("x" and "y") and are still kept: the import drops what has
    // vanished but does not compare the files again.
    c.resultLines = {reverse, "", f1, f2};
    ASSERT_TRUE(WriteResultListFile(tmp.at("rev.txt"), c, error));
    c.resultLines = {kHeader, "", tmp.at("gone1"), tmp.at("gone2")};
    ASSERT_TRUE(WriteResultListFile(tmp.at("gone.txt"), c, error));

    importFile(tmp.at("rev.txt"));
    EXPECT_EQ(w.state().results.lines(), (Lines{reverse, "", f1, f2}));
    // Only the count is shown. The box about an outdated list appears when lines had to be
    // dropped, as in the next import.
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].second.startsWith("Anzahl der Duplikate: 2\n"));

    prompts.asked.clear();
    importFile(tmp.at("gone.txt"));
    // With no file left, the header and the empty line go too, so the model has 0 rows and not 2.
    EXPECT_TRUE(w.state().results.empty());
    EXPECT_EQ(w.resultModel()->rowCount(), 0);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_TRUE(boxes()[0].second.startsWith("Anzahl der Duplikate: 0\n"));
    EXPECT_EQ(boxes()[1].first, BoxKind::Information);
}

TEST_F(ExportImportTest, RefusedUnreadableAndCriteriaErrorFiles) {
    MainWindow& w = *window;
    const std::string d = tmp.mkdir("d");
    addFolder(d);
    // Differs from the default, so both an unwanted change and the later reset to the defaults can
    // be seen.
    w.state().settings.compareName = true;
    w.state().results.assign({kHeader, "", tmp.write("d/x", "1"), tmp.write("d/y", "1")});
    // The results were assigned past the window, so the model must be brought in line by hand.
    w.resultModel()->sync();
    const Lines shown = w.state().results.lines();

    // A lowercase banner is no result list file: nothing changes, nothing is said.
    tmp.write("lower.txt", "dopplix V.1.5.2.2\r\n*\r\n<Verzeichnisse>\r\n</Verzeichnisse>\r\n<Index>\r\n(0) (VT1)\r\n");
    importFile(tmp.at("lower.txt"));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(w.state().results.lines(), shown);
    EXPECT_EQ(w.state().directoryList.size(), 1u);
    EXPECT_FALSE(transferLocked());

    // A file that cannot be read: an error naming it, nothing changed.
    importFile(tmp.at("missing.txt"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].first, BoxKind::Error);
    EXPECT_TRUE(boxes()[0].second.contains(Q(tmp.at("missing.txt"))));
    EXPECT_EQ(w.state().results.lines(), shown);
    EXPECT_EQ(w.state().directoryList.size(), 1u);
    EXPECT_TRUE(w.state().settings.compareName);
    EXPECT_FALSE(transferLocked());

    // A criteria entry without digits restores the defaults with the error; no header and
    // empty line: an empty result list.
    prompts.asked.clear();
    // Also shows that plain \n line ends and a bare "Dopplix" banner are accepted. The index marks
    // folder 0 as checked, but "(VT)" names no criterion.
    tmp.write("vt.txt", "Dopplix\n*\n<Verzeichnisse>\n" + d + "\n</Verzeichnisse>\n<Index>\n(0) (VT)\n</Index>\n");
    importFile(tmp.at("vt.txt"));
    // The criteria error comes first, then the usual count; the error does not stop the import.
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].first, BoxKind::Error);
    EXPECT_EQ(boxes()[0].second, "Ein Fehler ist aufgetreten. Der Standard-Vergleichtyp wurde wiederhergestellt!");
    EXPECT_TRUE(boxes()[1].second.startsWith("Anzahl der Duplikate: 0\n"));
    EXPECT_FALSE(w.state().settings.compareName);
    EXPECT_TRUE(w.state().settings.compareBinary);
    EXPECT_TRUE(w.comparisonDialog()->binaryBox()->isChecked() && !w.comparisonDialog()->nameBox()->isChecked());
    // The two lines shown before are replaced, not kept, when the file holds no result.
    EXPECT_TRUE(w.state().results.empty());
    EXPECT_EQ(w.state().directoryList.entries()[0].checked, true);
}

// Covers the name given to the written file, a cancelled dialog, failed writes and the export
// during a search. The listed paths /x and /y need not exist, because the export writes the lines
// as they are.
TEST_F(ExportImportTest, SaveDialogNamesAndWriteFailures) {
    MainWindow& w = *window;
    w.state().results.assign({kHeader, "", "/x", "/y"});
    w.resultModel()->sync();
    struct Case {
        std::string typed, written;
    } cases[] = {{"plain", "plain.txt"}, {"given.txt", "given.txt"}, {"upper.TXT", "upper.TXT.txt"}};
    for (const auto& c : cases) {
        prompts.files.push_back(tmp.at(c.typed));
        w.exportResultList();
        EXPECT_TRUE(std::filesystem::exists(tmp.at(c.written))) << c.written;
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.at("upper.TXT")));
    // Three exports, three records, all of them save dialogs: no message box was shown.
    ASSERT_EQ(prompts.asked.size(), 3u);
    EXPECT_EQ(prompts.asked[0].kind, "saveFile");
    EXPECT_EQ(prompts.asked[0].text, "Ergebnisliste exportieren");

    // Cancelled dialog: nothing written, nothing said.
    prompts.asked.clear();
    // Nothing is queued in prompts.files, which the fake dialog answers as a cancel.
    w.exportResultList();
    EXPECT_TRUE(boxes().empty());

    prompts.files.push_back(tmp.at("missing/list"));
    // The same failure by two routes: after the dialog the message is short, while
    // exportResultListTo(), which asks nobody, names the target path.
    w.exportResultList();
    w.exportResultListTo(tmp.at("missing/task.txt"));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0], std::make_pair(BoxKind::Information, QString("Fehler beim Speichern")));
    EXPECT_EQ(boxes()[1],
              std::make_pair(BoxKind::Information, "Fehler beim Speichern unter\n" + Q(tmp.at("missing/task.txt"))));
    EXPECT_FALSE(transferLocked());

    // While a search runs the export does nothing.
    prompts.asked.clear();
    // Set by hand, without a real search, and cleared right after the call.
    w.state().runState.searchRunning = true;
    w.exportResultListTo(tmp.at("during.txt"));
    w.state().runState.searchRunning = false;
    EXPECT_FALSE(std::filesystem::exists(tmp.at("during.txt")));
}

// Files no list was ever written as: the import must neither hang, nor pair a file with a name
// that only begins like it, nor grow with a mark repeated over and over.
TEST_F(ExportImportTest, MalformedListFiles) {
    const std::string d = tmp.mkdir("d");
    const std::string keep = tmp.write("d/keep.txt", "k"), other = tmp.write("d/other.txt", "k");
    // Built by count, because a "\0" literal would be read as a C string and give an empty one.
    const std::string nul(1, '\0');
    // Writes the text directly and not through WriteResultListFile, so directory lines, index
    // marks and result lines can take forms a normal export would not give them.
    const auto listFile = [&](const std::string& name, const Lines& directories, const std::string& index,
                              const Lines& result) {
        std::string text = "Dopplix\r\n*\r\n<Verzeichnisse>\r\n";
        for (const auto& dir : directories) text += dir + "\r\n";
        text += "</Verzeichnisse>\r\n<Index>\r\n" + index + "\r\n</Index>\r\n\r\n";
        for (const auto& line : result) text += line + "\r\n";
        return tmp.write(name, text);
    };
    // 300000 marks of 3 characters make an index line of 900000 characters, all naming the same
    // folder; it must still end up in the list once.
    std::string repeated;
    for (int i = 0; i < 300000; ++i) repeated += "(0)";
    // The sequence ends with "(VT12)", so name and size are on at the end and binary is off,
    // expected below as "1100".
    std::string repeatedCriteria;
    for (int i = 0; i < 1000; ++i) repeatedCriteria += "(VT)(VT12)";
    FifoGuard fifo(tmp.at("fifo.txt"));

    struct Case {
        const char* what;
        std::string path;
        QString readError;  // the reason in the read error box; empty: the file is imported
        Lines results;
        std::vector<std::pair<QString, bool>> directories;
        std::vector<QString> messages;
        std::string criteria;  // name, size, binary, checksum after the import
    } cases[] = {
        {"a FIFO", fifo.path(), "Not a regular file", {}, {}, {}, ""},
        {"a folder", tmp.mkdir("folder.txt"), "Is a directory", {}, {}, {}, ""},
        // Nothing names "keep.txt\0.backup": it is dropped like a vanished file.
        {"NUL inside a result line",
         listFile("nul.txt", {d}, "(0) (VT3)", {kHeader, "", keep, keep + nul + ".backup", other}),
         "",
         {kHeader, "", keep, other},
         {{Q(d), true}},
         {"Anzahl der Duplikate: 2\n[Gefundene Dateien: ?]\n\n(Systemdateien nicht gezählt!)",
          "Die geladene Ergebnisliste ist nicht mehr aktuell.\nDer Inhalt wurde angepasst."},
         "0010"},
        {"NUL inside a directory line",
         listFile("nuldir.txt", {d + nul + "x", d}, "(0)(1) (VT3)", {kHeader, "", keep, other}),
         "",
         {kHeader, "", keep, other},
         {{Q(d), true}},
         {"Anzahl der Duplikate: 2\n[Gefundene Dateien: ?]\n\n(Systemdateien nicht gezählt!)"},
         "0010"},
        {"one directory mark repeated",
         listFile("marks.txt", {d}, repeated + " (VT3)", {kHeader, "", keep, other}),
         "",
         {kHeader, "", keep, other},
         {{Q(d), true}},
         {"Anzahl der Duplikate: 2\n[Gefundene Dateien: ?]\n\n(Systemdateien nicht gezählt!)"},
         "0010"},
        // The last entry counts; an unreadable one is reported once, not once per repetition.
        {"criteria marks repeated",
         listFile("criteria.txt", {d}, "(0) " + repeatedCriteria, {kHeader, "", keep, other}),
         "",
         {kHeader, "", keep, other},
         {{Q(d), true}},
         {"Ein Fehler ist aufgetreten. Der Standard-Vergleichtyp wurde wiederhergestellt!",
          "Anzahl der Duplikate: 2\n[Gefundene Dateien: ?]\n\n(Systemdateien nicht gezählt!)"},
         "1100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so nothing one import leaves behind can satisfy the next
        // one's expectations.
        MainWindow& w = open();
        const std::string before = tmp.mkdir("before");
        addFolder(before);
        w.state().results.assign({kHeader, "", tmp.write("before/1", "1"), tmp.write("before/2", "1")});
        w.resultModel()->sync();
        // Kept for the cases with a read error, where these lines must still be there afterwards.
        const Lines shown = w.state().results.lines();
        prompts.asked.clear();
        importFile(c.path);
        EXPECT_FALSE(transferLocked());
        // For a path that cannot be read, one error box with the reason is expected, and both the
        // results and the folder list stay as they were; the remaining checks do not apply.
        if (!c.readError.isEmpty()) {
            EXPECT_EQ(boxes(), (std::vector<std::pair<BoxKind, QString>>{
                                   {BoxKind::Error, "Fehler beim Lesen von\n" + Q(c.path) + "\n\n" + c.readError}}));
            EXPECT_EQ(w.state().results.lines(), shown);
            EXPECT_EQ(shownDirectories(), (std::vector<std::pair<QString, bool>>{{Q(before), true}}));
            continue;
        }
        EXPECT_EQ(prompts.messages(), c.messages);
        EXPECT_EQ(w.state().results.lines(), c.results);
        EXPECT_EQ(shownDirectories(), c.directories);
        EXPECT_EQ(w.state().runState.runDirectories, Lines{d});
        const SearchSettings& set = w.state().settings;
        // Four digits in the order of the braces below: "(VT3)" gives 0010, "(VT12)" gives 1100.
        std::string criteria;
        for (bool b : {set.compareName, set.compareSize, set.compareBinary, set.compareChecksum}) criteria += b ? '1' : '0';
        EXPECT_EQ(criteria, c.criteria);
    }
    // Checked after the loop: the attempt to import the pipe must have left it in place as a pipe.
    EXPECT_TRUE(fifo.stillFifo());
    EXPECT_FALSE(fifo.fired());
}

// A named pipe (or a device) where the list should go is not turned into a file: the write
// error is shown and the entry stays.
TEST_F(ExportImportTest, ExportRefusesATargetThatIsNoRegularFile) {
    MainWindow& w = open();
    w.state().results.assign({kHeader, "", "/x", "/y"});
    w.resultModel()->sync();
    FifoGuard fifo(tmp.at("pipe.txt"));
    // The path already ends in ".txt", so the dialog route keeps it and both exports aim at the
    // pipe itself.
    prompts.files.push_back(fifo.path());
    w.exportResultList();
    w.exportResultListTo(fifo.path());
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0], std::make_pair(BoxKind::Information, QString("Fehler beim Speichern")));
    EXPECT_EQ(boxes()[1], std::make_pair(BoxKind::Information, "Fehler beim Speichern unter\n" + Q(fifo.path())));
    EXPECT_TRUE(fifo.stillFifo());
    EXPECT_FALSE(fifo.fired());
    // A failed write must release the controls just as a successful one does.
    EXPECT_FALSE(transferLocked());
}

}  // namespace
}  // namespace dopplix
