// The busy state: while any work runs that lets events run between its steps, every command of
// the main window refuses to start, whichever kind of work it is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "support/window_test.h"

namespace dopplix {
namespace {

using Lines = std::vector<std::string>;

const std::string kHeader(kSearchResultHeader);

// Everything a command that started would change or show.
struct Trace {
    QString status;
    std::size_t asked = 0;
    Lines lines;
    std::vector<bool> marks;
    std::size_t directories = 0;
    int visibleWindows = 0;
    bool operator==(const Trace&) const = default;
};

int VisibleTopLevels() {
    int n = 0;
    for (const QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() ? 1 : 0;
    return n;
}

class BusyStateTest : public test_support::WindowTest<> {
protected:
    void SetUp() override {
        test_support::WindowTest<>::SetUp();
        // A list for the commands to act on: two blocks, the last line marked; a folder ready to
        // search.
        addFolder(tmp.mkdir("d"));
        shown = {kHeader, "", tmp.write("d/a", "same"), tmp.write("d/b", "same"), "", tmp.write("e/c", "x"),
                 tmp.write("e/d", "x")};
        showResults(shown);
        window->state().results.setMarked(6, true);
        prompts.asked.clear();
        // A window that a command opens is counted and shut again, so that no test waits on it.
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++modalsOpened;
                modal->hide();
            }
        });
        closer.start();
    }

    Trace trace() const {
        Trace t{window->statusLabel()->text(), prompts.asked.size(), lines(), {}, window->state().directoryList.size(),
                VisibleTopLevels()};
        for (std::size_t i = 0; i < window->state().results.size(); ++i) t.marks.push_back(window->state().results.marked(i));
        return t;
    }

    Lines shown;
    QTimer closer;
    int modalsOpened = 0;
};

TEST_F(BusyStateTest, EveryCommandRefusesWhileAnyWorkRuns) {
    const struct {
        const char* name;
        std::function<bool&(AppState&)> flag;
    } activities[] = {
        {"search", [](AppState& s) -> bool& { return s.runState.searchRunning; }},
        {"import or export", [](AppState& s) -> bool& { return s.fileTransferRunning; }},
        {"task run", [](AppState& s) -> bool& { return s.taskRunActive; }},
        {"new-files collection", [](AppState& s) -> bool& { return s.collectingNewFiles; }},
    };
    const std::string dropped = tmp.mkdir("dropped");
    const struct {
        const char* name;
        std::function<void(MainWindow&)> run;
        bool cancelsASearch = false;  // "Abbrechen": the one control meant to act during a search
    } commands[] = {
        {"Start", [](MainWindow& w) { w.onStartClicked(); }},
        {"Löschen", [](MainWindow& w) { w.onClearOrCancelClicked(); }, true},
        {"Einstellungen/Vergleich", [](MainWindow& w) { w.showComparisonDialog(); }},
        {"Einstellungen/Filter", [](MainWindow& w) { w.showFilterDialog(); }},
        {"Bearbeiten/Liste", [](MainWindow& w) { w.markDuplicates(); }},
        {"Bearbeiten/Suffix", [](MainWindow& w) { w.filterBySuffix(); }},
        {"Bearbeiten/Dateien", [](MainWindow& w) { w.filterByName(); }},
        {"Bearbeiten/Ordner", [](MainWindow& w) { w.filterByFolder(); }},
        {"CRC-Check", [](MainWindow& w) { w.compareTwoMarkedFiles(); }},
        {"Vergleich of marked entries", [](MainWindow& w) { w.compareMarkedEntries(); }},
        {"Importieren", [](MainWindow& w) { w.importResultList(); }},
        {"Exportieren", [](MainWindow& w) { w.exportResultList(); }},
        {"Leere Verzeichnisse", [](MainWindow& w) { w.showEmptyEntriesWindow(); }},
        {"Neue Dateien", [](MainWindow& w) { w.showNewFilesWindow(); }},
        {"Recovery", [](MainWindow& w) { w.showRecoveryWindow(); }},
        {"Aufgaben", [](MainWindow& w) { w.showTaskListWindow(); }},
        {"Verknüpfung", [](MainWindow& w) { w.showShortcutWindow(); }},
        {"Über", [](MainWindow& w) { w.showAboutBox(); }},
        {"Hilfe", [](MainWindow& w) { w.showHelp(); }},
        {"Delete key in the result list", [](MainWindow& w) { w.onResultListKeyPressed(Qt::Key_Delete, Qt::NoModifier); }},
        {"click on a result line", [](MainWindow& w) {
             const QRect row = w.resultView()->visualRect(w.resultModel()->index(3));
             w.onResultListMousePressed(Qt::LeftButton, Qt::NoModifier, row.center(), {});
         }},
        {"drop of a folder", [&](MainWindow& w) { w.dropPaths({dropped}); }},
        {"closing", [](MainWindow& w) { w.close(); }},
    };
    for (const auto& activity : activities) {
        for (const auto& command : commands) {
            if (command.cancelsASearch && std::string(activity.name) == "search") continue;
            SCOPED_TRACE(std::string(command.name) + " during a " + activity.name);
            window->setStatus("busy");
            const Trace before = trace();
            activity.flag(window->state()) = true;
            command.run(*window);
            QCoreApplication::processEvents();
            activity.flag(window->state()) = false;
            EXPECT_EQ(trace(), before);
            EXPECT_EQ(modalsOpened, 0);
            EXPECT_TRUE(window->isVisible());
            modalsOpened = 0;
            // Whatever a command opened without blocking goes again before the next one.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != window.get() && w->isVisible()) w->close();
        }
    }
}

// During an import the result list still takes clicks, and its popup's "Vergleich" would start a
// search inside the import's event breaks.
TEST_F(BusyStateTest, NoSearchStartsFromThePopupDuringAnImport) {
    prompts.files.push_back(tmp.at("list.txt"));
    window->exportResultList();
    prompts.asked.clear();
    bool tried = false;
    QObject::connect(window.get(), &MainWindow::statusChanged, window.get(), [&](const QString& text) {
        if (text != "Importieren" || tried) return;
        tried = true;
        prompts.answers.push_back(PromptAnswer::Yes);
        window->compareMarkedEntries();
        EXPECT_FALSE(window->state().runState.searchRunning);
    });
    prompts.files.push_back(tmp.at("list.txt"));
    window->importResultList();
    ASSERT_TRUE(tried);
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked[0].kind, "openFile");
    // The import's own boxes only: nothing asked whether to compare the marked entries.
    for (const auto& text : prompts.messages()) EXPECT_FALSE(text.startsWith("Sollten")) << text.toStdString();
    EXPECT_FALSE(window->state().fileTransferRunning);
    EXPECT_EQ(lines(), shown);
}

}  // namespace
}  // namespace dopplix
