// "Verschieben" and "Löschen" in the main window on real files: the test's own trash, Shift for
// good, the fully-marked warning, the replace question, empty folders, and the list afterwards.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "app/result_list_model.h"
#include "platform/file_operations.h"
#include "support/file_facts.h"
#include "support/fake_prompts.h"
#include "support/hook_guards.h"
#include "support/listed_facts.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace dopplix {
namespace {

using test_support::Exists;
using test_support::FakePrompts;
using test_support::ReadAll;
using test_support::TempDir;
using Lines = std::vector<std::string>;

const std::string kHeader(kSearchResultHeader);

std::string Trash(const std::string& name) { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/" + name; }

class FileOpsWindowTest : public test_support::WindowTest<> {
protected:
    void TearDown() override {
        WindowTest::TearDown();
        SetShiftKeyForTesting(std::nullopt);
    }

    // Shows `lines` as a search result and marks (and registers, unless `registered` is false)
    // the given lines.
    void show(const Lines& lines) { showResults(lines); }
    void mark(std::initializer_list<std::size_t> rows, bool registered = true) {
        for (auto i : rows) {
            window->state().results.setMarked(i, true);
            if (registered) window->state().marks.registerMark(i);
        }
        window->resultModel()->refreshAll();
    }
    std::vector<QString> boxes() const { return prompts.messages(); }
};

const QString kWarning = QString::fromUtf8(
    "Mindestens ein Dateiblock wurde vollständig markiert.\nAlle Duplikate dieses Blocks werden "
    "verschoben/gelöscht.\nSoll der Vorgang dennoch fortgesetzt werden?\n(Durch wiederholtes drücken der "
    "F3-Taste werden\nvollständig markierte Blöcke angezeigt. Näheres\nhierzu in der Online-Hilfe)");

TEST_F(FileOpsWindowTest, DeletingTheLastCopiesKeepsOneOfEachAndTidiesTheList) {
    const auto a1 = tmp.write("a/1.txt", "A"), a2 = tmp.write("b/1.txt", "A"), a3 = tmp.write("c/1.txt", "A");
    const auto b1 = tmp.write("a/2.txt", "B"), b2 = tmp.write("b/2.txt", "B");
    const auto c1 = tmp.write("a/3.txt", "C"), c2 = tmp.write("b/3.txt", "C");
    show({kHeader, "", a1, a2, a3, "", b1, b2, "", c1, c2});
    // Line 10 is marked with Ctrl+M only: never deleted.
    mark({3, 4, 7});
    mark({10}, false);
    prompts.answers = {PromptAnswer::Yes};
    window->deleteMarkedFiles();

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Möchten Sie diese 3 Dateien wirklich in den Papierkorb verschieben?");
    for (const auto& gone : {a2, a3, b2}) EXPECT_FALSE(Exists(gone)) << gone;
    for (const auto& kept : {a1, b1, c1, c2}) EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_TRUE(Exists(Trash("files/2.txt")));
    EXPECT_TRUE(Exists(Trash("info/2.txt.trashinfo")));
    EXPECT_TRUE(Exists(Trash("info/1.txt.trashinfo")));
    // Blocks a and b are down to one entry each and vanish; the unregistered mark stays.
    EXPECT_EQ(lines(), (Lines{kHeader, "", c1, c2}));
    EXPECT_TRUE(window->state().results.marked(3));
    EXPECT_TRUE(window->state().marks.order().empty());
    EXPECT_EQ(window->statusLabel()->text(), "");
}

// Marks set before the folder became a reference folder are taken off, and neither command acts on
// its files.
TEST_F(FileOpsWindowTest, DeleteAndMoveLeaveFilesBelowAReferenceFolder) {
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "move" : "delete");
        const std::string top = moving ? "m" : "d";
        const auto o1 = tmp.write(top + "/orig/1.txt", "A"), c1 = tmp.write(top + "/copies/1.txt", "A");
        const auto o2 = tmp.write(top + "/orig/deep/2.txt", "B"), c2 = tmp.write(top + "/copies/2.txt", "B");
        const std::string target = tmp.mkdir(top + "/target");
        window->state().directoryList.assignUnchecked({tmp.at(top + "/orig"), tmp.at(top + "/copies")});
        show({kHeader, "", o1, c1, "", c2, o2});
        mark({2, 3, 5, 6});
        ASSERT_TRUE(window->state().directoryList.setReference(0, true));
        ASSERT_TRUE(window->state().applyReferenceFolders());
        prompts.answers = {PromptAnswer::Yes};
        if (moving) {
            prompts.folders.push_back(target);
            window->moveMarkedFiles();
        } else {
            window->deleteMarkedFiles();
        }
        EXPECT_TRUE(Exists(o1) && Exists(o2));
        EXPECT_FALSE(Exists(c1) || Exists(c2));
        EXPECT_EQ(Exists(target + "/1.txt") && Exists(target + "/2.txt"), moving);
        EXPECT_TRUE(lines().empty());  // each block is down to its original
    }
}

TEST_F(FileOpsWindowTest, ShiftDeletesForGoodAndAnEmptiedListIsCleared) {
    const auto a1 = tmp.write("a/shift.txt", "A"), a2 = tmp.write("b/shift.txt", "A");
    show({kHeader, "", a1, a2});
    mark({3});
    SetShiftKeyForTesting(true);
    prompts.answers = {PromptAnswer::Yes};
    window->deleteMarkedFiles();
    EXPECT_EQ(boxes().at(0), "Möchten Sie diese Datei wirklich endgültig löschen?");
    EXPECT_FALSE(Exists(a2));
    EXPECT_FALSE(Exists(Trash("info/shift.txt.trashinfo")));
    EXPECT_TRUE(Exists(a1));
    EXPECT_TRUE(lines().empty());
}

TEST_F(FileOpsWindowTest, FullyMarkedBlockWarningAnsweredBothWays) {
    const auto a1 = tmp.write("a/1.txt", "A"), a2 = tmp.write("b/1.txt", "A");
    const auto b1 = tmp.write("a/2.txt", "B"), b2 = tmp.write("b/2.txt", "B");
    const Lines before = {kHeader, "", a1, a2, "", b1, b2};
    show(before);
    mark({2, 3, 6});

    // Abbrechen: nothing touched, marks and bookkeeping kept.
    prompts.answers = {PromptAnswer::Cancel};
    window->deleteMarkedFiles();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], kWarning);
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Warning);
    EXPECT_EQ(prompts.asked[0].buttons, PromptButtons::YesCancel);
    EXPECT_EQ(lines(), before);
    EXPECT_TRUE(Exists(a1));
    EXPECT_EQ(window->state().marks.order().size(), 3u);

    // Ja, then the confirmation: the whole block goes, the other keeps one copy.
    prompts.answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    window->deleteMarkedFiles();
    EXPECT_FALSE(Exists(a1));
    EXPECT_FALSE(Exists(a2));
    EXPECT_TRUE(Exists(b1));
    EXPECT_TRUE(lines().empty());
}

TEST_F(FileOpsWindowTest, EnterInTheQuestionsBeforeDeletingKeepsTheFiles) {
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "Shift held" : "Shift up");
        const auto a1 = tmp.write("a/1.txt", "A"), a2 = tmp.write("b/1.txt", "A");
        show({kHeader, "", a1, a2});
        mark({2, 3});
        SetShiftKeyForTesting(shift);
        prompts.asked.clear();
        prompts.answers = {PromptAnswer::Yes, PromptAnswer::No};  // past the warning, then "Nein"
        window->deleteMarkedFiles();
        ASSERT_EQ(prompts.asked.size(), 2u);
        EXPECT_EQ(prompts.asked[0].text, kWarning);
        EXPECT_EQ(prompts.asked[0].defaultAnswer, PromptAnswer::Cancel);
        EXPECT_EQ(prompts.asked[1].defaultAnswer, PromptAnswer::No);
        EXPECT_TRUE(Exists(a1) && Exists(a2));
    }
}

TEST_F(FileOpsWindowTest, WarnsWhenTheOnlyUnmarkedCopyWasDeletedOutsideTheProgram) {
    const auto a1 = tmp.write("a/1.txt", "A"), a2 = tmp.write("b/1.txt", "A");
    show({kHeader, "", a1, a2});
    mark({3});
    std::filesystem::remove(a1);
    prompts.answers = {PromptAnswer::Cancel};
    window->deleteMarkedFiles();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], kWarning);
    EXPECT_TRUE(Exists(a2));
}

// An unmarked copy rewritten since the search keeps the marked file's content no more than a
// deleted one: the block counts as fully marked.
TEST_F(FileOpsWindowTest, WarnsWhenTheOnlyUnmarkedCopyChangedSinceTheSearch) {
    const auto a1 = tmp.write("a/1.txt", "AAAA"), a2 = tmp.write("b/1.txt", "AAAA");
    show({kHeader, "", a1, a2});
    test_support::TakeFacts(window->state().results);
    mark({3});
    test_support::RewriteBehindTheListsBack(a1, "ZZZZ");
    prompts.answers = {PromptAnswer::Cancel};
    window->deleteMarkedFiles();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], kWarning);
    EXPECT_TRUE(Exists(a2));
}

TEST_F(FileOpsWindowTest, MoveIntoAFolderWithANamesake) {
    const auto target = tmp.mkdir("target");
    const auto a1 = tmp.write("a/x.txt", "A"), a2 = tmp.write("b/x.txt", "A"), a3 = tmp.write("c/x.txt", "A");
    show({kHeader, "", a1, a2, a3});
    mark({3, 4});

    // The second x.txt meets the first: Nein keeps it and stops the command.
    prompts.folders = {target};
    prompts.replaceAnswers = {ReplaceAnswer::No};
    window->moveMarkedFiles();
    EXPECT_EQ(prompts.asked.at(0).kind, "folder");
    EXPECT_EQ(prompts.asked.at(0).text, "Verzeichnis wählen:");
    // The list is taken from the last registered line: c/x.txt went first, b/x.txt stayed.
    EXPECT_FALSE(Exists(a3));
    EXPECT_TRUE(Exists(a2));
    ASSERT_EQ(prompts.asked.at(1).kind, "replace");
    // The moved file's line goes as after a finished move; b/x.txt stays marked for another try.
    EXPECT_EQ(lines(), (Lines{kHeader, "", a1, a2}));
    EXPECT_EQ(window->moveTarget(), target);
    EXPECT_TRUE(window->state().results.marked(3));
    EXPECT_EQ(window->state().marks.order(), std::vector<std::size_t>{3});

    // Again with Ja: the remaining marked file replaces the namesake; the moved entries vanish
    // and the block of one left is removed.
    prompts.folders = {target};
    prompts.replaceAnswers = {ReplaceAnswer::Yes};
    window->moveMarkedFiles();
    EXPECT_TRUE(Exists(a1));
    EXPECT_TRUE(Exists(target + "/x.txt"));
    EXPECT_FALSE(Exists(a2));
    EXPECT_EQ(prompts.asked.size(), 4u);  // folder, replace, folder, replace
    // The second picker starts in the folder the first move went to.
    ASSERT_EQ(prompts.folderRequests.size(), 2u);
    EXPECT_EQ(prompts.folderRequests[0].initial, "");
    EXPECT_EQ(prompts.folderRequests[1].initial, target);
    EXPECT_TRUE(lines().empty());
}

// "Abbrechen" in the progress after some files went to the trash: their lines go, the other
// marks stay registered, and a second "Löschen" takes exactly those.
TEST_F(FileOpsWindowTest, CancelledDeleteUpdatesTheLinesOfTheFilesAlreadyDone) {
    const auto a1 = tmp.write("a/1.txt", "A"), a2 = tmp.write("b/1.txt", "A"), a3 = tmp.write("c/1.txt", "A");
    const auto b1 = tmp.write("a/2.txt", "B"), b2 = tmp.write("b/2.txt", "B");
    show({kHeader, "", a1, a2, a3, "", b1, b2});
    mark({3, 4, 7});
    DesktopFileOperations ops;
    ops.cancelCheck = [](std::size_t done, std::size_t) { return done == 1; };
    {
        const test_support::HookGuard<FileOperations*> installed(SetFileOperations, &ops, nullptr);
        prompts.answers = {PromptAnswer::Yes};
        window->deleteMarkedFiles();
    }
    // The list is taken from the last registered line: b/2.txt went, then the cancel.
    EXPECT_FALSE(Exists(b2));
    EXPECT_TRUE(Exists(a2) && Exists(a3));
    EXPECT_EQ(lines(), (Lines{kHeader, "", a1, a2, a3}));
    EXPECT_TRUE(window->state().results.marked(3) && window->state().results.marked(4));
    EXPECT_EQ(window->state().marks.order(), (std::vector<std::size_t>{3, 4}));

    prompts.answers = {PromptAnswer::Yes};
    window->deleteMarkedFiles();
    EXPECT_FALSE(Exists(a2) || Exists(a3));
    EXPECT_TRUE(Exists(a1) && Exists(b1));
    EXPECT_TRUE(lines().empty());
}

TEST_F(FileOpsWindowTest, CancelledPickerMovesNothingButDropsVanishedEntries) {
    const auto a1 = tmp.write("a/1.txt", "A"), a2 = tmp.write("b/1.txt", "A"), a3 = tmp.write("c/1.txt", "A");
    const auto b1 = tmp.write("a/2.txt", "B"), b2 = tmp.write("b/2.txt", "B");
    show({kHeader, "", a1, a2, a3, "", b1, b2});
    mark({3});
    std::filesystem::remove(b2);
    prompts.folders = {std::nullopt};
    window->moveMarkedFiles();
    EXPECT_TRUE(Exists(a2));
    EXPECT_EQ(lines(), (Lines{kHeader, "", a1, a2, a3}));
    EXPECT_TRUE(window->state().results.marked(3));
    EXPECT_EQ(window->state().marks.order().size(), 1u);  // the order list is kept
}

TEST_F(FileOpsWindowTest, EmptyFoldersAreRemovedOnlyWhenLeftEmpty) {
    const auto a1 = tmp.write("keep/1.txt", "A"), a2 = tmp.write("lone/deep/1.txt", "A");
    const auto a3 = tmp.write("busy/1.txt", "A");
    tmp.write("busy/other.txt", "other");
    show({kHeader, "", a1, a2, a3});
    mark({3, 4});
    window->state().settings.eraseEmptyFolders = true;
    prompts.answers = {PromptAnswer::Yes};
    window->deleteMarkedFiles();
    EXPECT_FALSE(Exists(tmp.at("lone/deep")));
    EXPECT_TRUE(Exists(tmp.at("lone")));  // only the file's own folder
    EXPECT_TRUE(Exists(tmp.at("busy/other.txt")));
    EXPECT_TRUE(Exists(a1));
}

// A marked file rewritten after the search with the same size and its times set back is still
// listed as a copy, but no longer the file compared: "Löschen" and "Verschieben" leave it and
// name it in the error box, while the other marked file goes. A list without facts (an
// imported one) acts by the rule before facts: the file is there, so it goes.
TEST_F(FileOpsWindowTest, AFileChangedSinceTheSearchStaysAndIsNamed) {
    struct Case {
        const char* name;
        bool moving, facts;
    };
    for (const Case c : {Case{"delete", false, true}, Case{"move", true, true}, Case{"delete, imported", false, false},
                         Case{"move, imported", true, false}}) {
        SCOPED_TRACE(c.name);
        const std::string top = std::string(c.moving ? "m" : "d") + (c.facts ? "f" : "i");
        const auto a1 = tmp.write(top + "/a/1.txt", "AAAA"), a2 = tmp.write(top + "/b/1.txt", "AAAA");
        const auto a3 = tmp.write(top + "/c/1.txt", "AAAA");
        const auto b1 = tmp.write(top + "/a/2.txt", "BB"), b2 = tmp.write(top + "/b/2.txt", "BB");
        const std::string target = tmp.mkdir(top + "/target");
        show({kHeader, "", a1, a2, a3, "", b1, b2});
        if (c.facts) test_support::TakeFacts(window->state().results);
        mark({4, 7});
        test_support::RewriteBehindTheListsBack(a3, "ZZZZ");
        prompts.asked.clear();
        prompts.answers = {PromptAnswer::Yes};
        if (c.moving) {
            prompts.folders.push_back(target);
            window->moveMarkedFiles();
        } else {
            window->deleteMarkedFiles();
        }
        EXPECT_FALSE(Exists(b2));
        EXPECT_EQ(Exists(a3), c.facts);
        if (!c.facts) continue;
        EXPECT_EQ(ReadAll(a3), "ZZZZ");
        const QString heading = c.moving ? "Folgende Dateien konnten nicht verschoben werden:"
                                         : "Folgende Dateien konnten nicht in den Papierkorb verschoben werden:";
        ASSERT_FALSE(boxes().empty());
        EXPECT_EQ(boxes().back(), heading + "\n" + QString::fromStdString(a3) + " – Seit der Suche verändert");
        EXPECT_EQ(prompts.asked.back().box, BoxKind::Error);
        // Its line stays, with the copies it was listed with; the other block is down to one.
        EXPECT_EQ(lines(), (Lines{kHeader, "", a1, a2, a3}));
    }
}

}  // namespace
}  // namespace dopplix
