// "Durch harte Links ersetzen" and "Durch Reflinks ersetzen" in the main window on real files:
// the question and its default, the refusal of a fully marked block, the kept file, the report,
// and the list afterwards.
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "app/main_window.h"
#include "app/result_list_model.h"
#include "support/fake_prompts.h"
#include "support/file_facts.h"
#include "support/listed_facts.h"
#include "support/window_test.h"

namespace dopplix {
namespace {

using Lines = std::vector<std::string>;

const std::string kHeader(kSearchResultHeader);

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_ino;
}

class LinksWindowTest : public test_support::WindowTest<> {
protected:
    void mark(std::initializer_list<std::size_t> rows, bool registered = true) {
        for (auto i : rows) {
            window->state().results.setMarked(i, true);
            if (registered) window->state().marks.registerMark(i);
        }
        window->resultModel()->refreshAll();
    }
    bool anyMarked() const {
        for (std::size_t i = 0; i < window->state().results.size(); ++i)
            if (window->state().results.marked(i)) return true;
        return false;
    }
    bool onFileSystem(long magic) const {
        struct statfs fs;
        return ::statfs(tmp.path().c_str(), &fs) == 0 && fs.f_type == magic;
    }
};

TEST_F(LinksWindowTest, TheMenuOffersBothNextToDelete) {
    const auto actions = menu("resultMenu")->actions();
    const int del = static_cast<int>(actions.indexOf(action("deleteAction")));
    ASSERT_GE(del, 0);
    EXPECT_EQ(actions.value(del + 1), action("hardLinksAction"));
    EXPECT_EQ(actions.value(del + 2), action("reflinksAction"));
    EXPECT_EQ(action("hardLinksAction")->text(), "Durch harte Links ersetzen");
    EXPECT_EQ(action("reflinksAction")->text(), "Durch Reflinks ersetzen");
}

TEST_F(LinksWindowTest, HardLinksReplaceTheMarkedCopiesAndTheListStays) {
    const std::string a(1000, 'a'), b(1000, 'b');
    const auto a1 = tmp.write("x/a1", a), a2 = tmp.write("y/a2", a), a3 = tmp.write("z/a3", a);
    const auto ref = tmp.write("ref/b0", b), b1 = tmp.write("x/b1", b), b2 = tmp.write("y/b2", b);
    const Lines lines = {kHeader, "", a1, a2, a3, "", b1, b2, ref};
    showResults(lines);
    // b1 and b2 marked: the block's file below a reference folder is kept though it comes last.
    window->state().results.setProtection(ReferenceFolders({tmp.at("ref")}));
    mark({3, 4, 6, 7});
    prompts.answers = {PromptAnswer::Yes};
    window->replaceMarkedByHardLinks();

    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].text,
              "Möchten Sie diese 4 Dateien wirklich durch harte Links ersetzen?\n"
              "Jeder Pfad erhält dabei Eigentümer, Rechte und Zeiten der behaltenen Datei.");
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Confirmation);
    EXPECT_EQ(prompts.asked[0].defaultAnswer, PromptAnswer::No);
    EXPECT_EQ(prompts.asked[1].text, "Ersetzte Dateien: 4\nFreigegebener Speicherplatz: 16 KB");
    EXPECT_EQ(prompts.asked[1].box, BoxKind::Information);
    EXPECT_EQ(InodeOf(a2), InodeOf(a1));
    EXPECT_EQ(InodeOf(a3), InodeOf(a1));
    EXPECT_EQ(InodeOf(b1), InodeOf(ref));
    EXPECT_EQ(InodeOf(b2), InodeOf(ref));
    EXPECT_EQ(this->lines(), lines);
    EXPECT_FALSE(anyMarked());
    EXPECT_TRUE(window->state().marks.order().empty());
}

// Nothing is replaced without a "Ja", and never in a block that would keep no file.
TEST_F(LinksWindowTest, EnterAndAFullyMarkedBlockKeepTheFiles) {
    const auto a1 = tmp.write("x/a1", "A"), a2 = tmp.write("y/a2", "A");
    const auto b1 = tmp.write("x/b1", "B"), b2 = tmp.write("y/b2", "B");
    showResults({kHeader, "", a1, a2, "", b1, b2});
    mark({3});
    prompts.answers = {PromptAnswer::No};
    window->replaceMarkedByHardLinks();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text,
              "Möchten Sie diese Datei wirklich durch einen harten Link ersetzen?\n"
              "Der Pfad erhält dabei Eigentümer, Rechte und Zeiten der behaltenen Datei.");
    EXPECT_NE(InodeOf(a1), InodeOf(a2));
    EXPECT_TRUE(window->state().results.marked(3));

    mark({5, 6});
    for (const auto command : {&MainWindow::replaceMarkedByHardLinks, &MainWindow::replaceMarkedByReflinks}) {
        prompts.asked.clear();
        prompts.answers = {PromptAnswer::Yes, PromptAnswer::Yes};
        (window.get()->*command)();
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].text,
                  "Mindestens ein Dateiblock wurde vollständig markiert.\n"
                  "In diesem Block bliebe keine Datei, auf die ein Link zeigen kann.\n"
                  "Es wird keine Datei ersetzt.\n"
                  "(Durch wiederholtes Drücken der F3-Taste werden\n"
                  "vollständig markierte Blöcke angezeigt. Näheres\n"
                  "hierzu in der Online-Hilfe)");
        EXPECT_EQ(prompts.asked[0].box, BoxKind::Warning);
        EXPECT_EQ(prompts.asked[0].buttons, PromptButtons::Ok);
    }
    EXPECT_NE(InodeOf(a1), InodeOf(a2));
    EXPECT_NE(InodeOf(b1), InodeOf(b2));
    EXPECT_EQ(window->state().marks.order().size(), 3u);
}

// What could not be replaced is named with its reason: a copy changed while the question was
// open, and clones on a file system without them.
TEST_F(LinksWindowTest, TheReportNamesWhatWasNotReplaced) {
    const auto a1 = tmp.write("x/a1", "AAAA"), a2 = tmp.write("y/a2", "AAAA");
    const auto b1 = tmp.write("x/b1", "BBBB"), b2 = tmp.write("y/b2", "BBBB");
    showResults({kHeader, "", a1, a2, "", b1, b2});
    mark({3, 6});
    prompts.whileAsking = [&](const test_support::FakePrompts::Asked&) {
        prompts.whileAsking = nullptr;
        std::ofstream(a2, std::ios::binary) << "AAAB";
    };
    prompts.answers = {PromptAnswer::Yes};
    window->replaceMarkedByHardLinks();
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].text, "Ersetzte Dateien: 1\nFreigegebener Speicherplatz: 4 KB\n\nNicht ersetzt:\n" +
                                         QString::fromStdString(a2) + ": Inhalt verschieden");
    EXPECT_EQ(prompts.asked[1].box, BoxKind::Warning);
    EXPECT_NE(InodeOf(a1), InodeOf(a2));
    EXPECT_EQ(InodeOf(b1), InodeOf(b2));

    if (!onFileSystem(0xEF53)) GTEST_SKIP() << "the test folder is not on ext4, which has no clones";
    const auto c1 = tmp.write("x/c1", "C"), c2 = tmp.write("y/c2", "C");
    showResults({kHeader, "", c1, c2});
    mark({3});
    prompts.asked.clear();
    prompts.answers = {PromptAnswer::Yes};
    window->replaceMarkedByReflinks();
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].text, "Möchten Sie diese Datei wirklich durch einen Reflink ersetzen?");
    EXPECT_EQ(prompts.asked[1].text, "Ersetzte Dateien: 0\nFreigegebener Speicherplatz: 0 Byte\n\nNicht ersetzt:\n" +
                                         QString::fromStdString(c2) + ": Dateisystem ohne Reflinks");
}

// With "Harte Links als eine Datei behandeln" the search lists a file with two names under one of
// them; replaced, it is replaced under both, so that its blocks are freed.
TEST_F(LinksWindowTest, AFileListedUnderOneOfItsNamesIsReplacedUnderAll) {
    const std::string content(8192, 'h');
    const auto a = tmp.write("t/a", content), b = tmp.write("t/sub/b", content), b2 = tmp.at("t/sub/b2");
    ASSERT_EQ(::link(b.c_str(), b2.c_str()), 0);
    window->state().settings.hardLinksAsOneFile = true;
    addFolder(tmp.at("t"));
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    const Lines found = lines();
    ASSERT_EQ(found.size(), 4u);
    mark({found[2] == a ? 3u : 2u});
    prompts.asked.clear();
    prompts.answers = {PromptAnswer::Yes};
    window->replaceMarkedByHardLinks();
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].text, "Ersetzte Dateien: 2\nFreigegebener Speicherplatz: 8 KB");
    EXPECT_EQ(InodeOf(b), InodeOf(a));
    EXPECT_EQ(InodeOf(b2), InodeOf(a));
}

// The window's search keeps each file's facts beside its line. A copy rewritten with its own bytes
// since, its times set back, is no longer the file compared: it is not linked, and named. What the
// links themselves change (the kept file's link count and change time) the facts follow, so that
// "Löschen" afterwards takes the linked copies, and then the kept file, without calling them
// changed, though each act changes the others' facts again.
TEST_F(LinksWindowTest, AFileChangedSinceTheSearchIsNotLinkedAndOwnLinksDoNotCountAsChanges) {
    for (const char* name : {"a/k", "b/c1", "c/c2", "d/c3", "e/c4"}) tmp.write(std::string("t/") + name, "DATA");
    addFolder(tmp.at("t"));
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    ResultList& results = window->state().results;
    ASSERT_EQ(results.size(), 7u);
    // In the order the search lists them: the first member is kept, as the first unmarked one;
    // the last one stays unmarked throughout.
    const std::string kept = results.line(2), c1 = results.line(3), c2 = results.line(4), c3 = results.line(5);
    const std::string c4 = results.line(6);
    auto lineOf = [&](const std::string& path) {
        for (std::size_t i = 0; i < results.size(); ++i)
            if (results.lineEquals(i, path)) return i;
        ADD_FAILURE() << path << " not listed";
        return std::size_t{0};
    };
    for (const auto& path : {kept, c1, c2, c3, c4}) EXPECT_TRUE(results.lineFacts(lineOf(path)).known()) << path;
    mark({lineOf(c1), lineOf(c2), lineOf(c3)});
    test_support::RewriteBehindTheListsBack(c3, "DATA");
    prompts.asked.clear();
    prompts.answers = {PromptAnswer::Yes};
    window->replaceMarkedByHardLinks();
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_TRUE(prompts.asked[1].text.startsWith("Ersetzte Dateien: 2\n"));
    EXPECT_TRUE(prompts.asked[1].text.endsWith("\n\nNicht ersetzt:\n" + QString::fromStdString(c3) + ": geändert"));
    EXPECT_EQ(InodeOf(c1), InodeOf(kept));
    EXPECT_EQ(InodeOf(c2), InodeOf(kept));
    EXPECT_NE(InodeOf(c3), InodeOf(kept));

    // Both linked copies go in one command: the trash taking the first changes the second again.
    mark({lineOf(c1), lineOf(c2)});
    prompts.asked.clear();
    prompts.answers = {PromptAnswer::Yes};
    window->deleteMarkedFiles();
    EXPECT_EQ(prompts.asked.size(), 1u);  // the question, no error box
    EXPECT_FALSE(test_support::Exists(c1) || test_support::Exists(c2));
    EXPECT_EQ(lines(), (Lines{kHeader, "", kept, c3, c4}));
    // And the kept file in a later command.
    mark({2});
    prompts.asked.clear();
    prompts.answers = {PromptAnswer::Yes};
    window->deleteMarkedFiles();
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_FALSE(test_support::Exists(kept));
    EXPECT_TRUE(test_support::Exists(c3) && test_support::Exists(c4));
}

// A copy of another owner is no hard link's to take over; a symbolic link on the kept file's
// path is laid at the kept file's door, not at the copy's.
TEST_F(LinksWindowTest, TheReportNamesOtherRightsAndTheFileWhosePathHoldsALink) {
    const auto a1 = tmp.write("x/a1", "AAAA"), a2 = tmp.write("y/a2", "AAAA");
    const auto b1 = tmp.write("x/b1", "BBBB"), b2 = tmp.write("y/b2", "BBBB");
    if (::chown(a2.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "chown needs root";
    ASSERT_EQ(::symlink(tmp.at("x").c_str(), tmp.at("via").c_str()), 0);
    const std::string b1ViaLink = tmp.at("via/b1");
    showResults({kHeader, "", a1, a2, "", b1ViaLink, b2});
    mark({3, 6});
    prompts.answers = {PromptAnswer::Yes};
    window->replaceMarkedByHardLinks();
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].text, "Ersetzte Dateien: 0\nFreigegebener Speicherplatz: 0 Byte\n\nNicht ersetzt:\n" +
                                         QString::fromStdString(a2) + ": andere Rechte\n" + QString::fromStdString(b2) +
                                         ": Verknüpfung im Pfad der behaltenen Datei " +
                                         QString::fromStdString(b1ViaLink));
    EXPECT_EQ(prompts.asked[1].box, BoxKind::Warning);
    EXPECT_NE(InodeOf(a1), InodeOf(a2));
    EXPECT_NE(InodeOf(b1), InodeOf(b2));
}

}  // namespace
}  // namespace dopplix

namespace dopplix {
namespace {

// The replacement runs on the work thread with the window locked as for a search; "Abbrechen"
// stops it between two copies, and every path still names the whole content.
TEST_F(LinksWindowTest, AbbrechenStopsBetweenCopiesAndEveryFileStaysWhole) {
    const std::string content(4096, 'c');
    Lines lines = {kHeader, "", tmp.write("kept", content)};
    for (int i = 0; i < 400; ++i) lines.push_back(tmp.write("copies/c" + std::to_string(i), content));
    showResults(lines);
    for (std::size_t i = 3; i < lines.size(); ++i) mark({i});
    bool lookedInside = false;
    QTimer::singleShot(0, window.get(), [&] {
        lookedInside = true;
        EXPECT_EQ(window->clearOrCancelButton()->text(), "Abbrechen");
        EXPECT_FALSE(window->startButton()->isEnabled());
        EXPECT_FALSE(window->close());
        QTest::mouseClick(window->clearOrCancelButton(), Qt::LeftButton);
    });
    prompts.answers = {PromptAnswer::Yes};
    window->replaceMarkedByHardLinks();

    ASSERT_TRUE(lookedInside);
    ASSERT_EQ(prompts.asked.size(), 2u);
    const QString report = prompts.asked[1].text;
    ASSERT_TRUE(report.startsWith("Ersetzte Dateien: ")) << report.toStdString();
    EXPECT_LT(report.section('\n', 0, 0).section(": ", 1).toInt(), 400) << report.toStdString();
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::ifstream in(lines[i], std::ios::binary);
        const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(read, content) << lines[i];
    }
    EXPECT_EQ(this->lines(), lines);
    EXPECT_EQ(window->clearOrCancelButton()->text(), "Löschen");
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_FALSE(window->state().busy());
}

}  // namespace
}  // namespace dopplix
