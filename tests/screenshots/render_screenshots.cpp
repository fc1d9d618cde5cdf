// Renders the main window after a search, and each dialog, to PNG files for the README:
//   render_screenshots OUTPUT_FOLDER
// Runs headless; every question is answered by the test prompts.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLibraryInfo>
#include <QListWidget>
#include <QToolButton>
#include <QTranslator>
#include <QWidget>
#include <cstdio>
#include <string>

#include "app/comparison_dialog.h"
#include "app/filter_dialog.h"
#include "app/main_window.h"
#include "app/result_list_model.h"
#include "app/task_list_window.h"
#include "engine/result_list_file.h"
#include "platform/list_box.h"
#include "results/mark_first_last.h"
#include "tools/recovery_window.h"
#include "tools/tool_window_factory.h"
#include "support/fake_prompts.h"
#include "support/named_control.h"
#include "support/task_list_host.h"
#include "tools/empty_entries_window.h"
#include "support/temp_dir.h"
#include "tools/new_files_window.h"
#include "tools/shortcut_window.h"
#include "tools/about_dialog.h"
#include "tools/help_window.h"
#include <QTreeWidget>

namespace {

bool Save(QWidget& w, const QString& file) {
    w.show();
    QApplication::processEvents();
    const bool ok = w.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toLocal8Bit().constData());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dopplix::UseFullHeightListRows();
    QTranslator german;
    if (german.load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) app.installTranslator(&german);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(out);

    dopplix::test_support::TempDir dir;
    // A small collection with copies in other folders.
    const std::string photo(30000, 'p'), song(50000, 's'), text(1200, 't');
    dir.write("Daten/Fotos/2023/Urlaub/IMG_0412.jpg", photo);
    dir.write("Daten/Fotos/Sicherung/IMG_0412.jpg", photo);
    dir.write("Daten/Fotos/Sicherung/IMG_0412 (Kopie).jpg", photo);
    dir.write("Daten/Musik/Lieblingslied.mp3", song);
    dir.write("Daten/Downloads/Lieblingslied.mp3", song);
    dir.write("Daten/Dokumente/Rechnung März.pdf", text);
    dir.write("Daten/Dokumente/Ablage/Rechnung März.pdf", text);
    dir.write("Daten/Dokumente/Brief.odt", std::string(900, 'b'));
    dir.mkdir("Archiv");

    dopplix::test_support::FakePrompts prompts;
    prompts.folders = {dir.at("Daten"), dir.at("Archiv")};
    dopplix::ToolWindowFactory tools;
    dopplix::MainWindow window(tools, nullptr, dir.at("settings.ini"));
    window.resize(820, 560);
    window.show();
    window.onAddFolderClicked();
    window.onAddFolderClicked();
    window.directoryList()->item(1)->setCheckState(Qt::Unchecked);
    window.onStartClicked();
    // Mark every copy after the first of each block, as "Liste" → "Die letzten Duplikate" does.
    auto& results = window.state().results;
    for (std::size_t i = 2; i < results.size(); ++i)
        if (!results.lineEmpty(i) && !results.lineEmpty(i - 1)) {
            results.setMarked(i, true);
            window.state().marks.registerMark(i);
        }
    window.resultModel()->refreshAll();
    window.setStatus(window.buildSelectionText());

    bool ok = Save(window, out + "/main-window.png");
    ok &= Save(*window.comparisonDialog(), out + "/comparison-dialog.png");
    ok &= Save(*window.filterDialog(), out + "/filter-dialog.png");
    {
        // The music folder as a reference folder: its file is drawn grey and slanted, and "Die
        // ersten Duplikate markieren" passes it over.
        prompts.folders = {dir.at("Daten/Musik"), dir.at("Daten/Downloads"), dir.at("Daten/Fotos"),
                           dir.at("Daten/Dokumente")};
        dopplix::MainWindow reference(tools, nullptr, dir.at("reference.ini"));
        reference.resize(820, 560);
        reference.show();
        for (int i = 0; i < 4; ++i) reference.onAddFolderClicked();
        reference.directoryList()->setCurrentRow(0);
        reference.toggleReferenceFolder();
        reference.onStartClicked();
        dopplix::MarkDuplicates(reference.state().results, reference.state().marks, dopplix::DuplicateMarking::First);
        reference.resultModel()->refreshAll();
        reference.setStatus(reference.buildSelectionText());
        reference.directoryList()->setCurrentRow(-1);
        ok &= Save(reference, out + "/reference-folders.png");
    }

    // The task list with two tasks: the whole collection by content, then the music by name.
    dopplix::test_support::StateTaskListHost taskHost(window.state());
    dopplix::TaskListWindow tasks(taskHost, &window);
    window.directoryList()->item(1)->setCheckState(Qt::Checked);
    tasks.addTaskButton()->click();
    window.directoryList()->item(1)->setCheckState(Qt::Unchecked);
    window.state().settings.compareName = true;
    window.state().settings.compareBinary = false;
    window.state().settings.includeSuffixes = {"*.mp3"};
    window.state().settings.excludedDirs = {dir.at("Daten/Downloads")};
    tasks.addTaskButton()->click();
    tasks.useTaskListBox()->setChecked(true);
    ok &= Save(tasks, out + "/task-list-window.png");
    // The recovery window over the saved list after two copies were lost: their lines are grey.
    dopplix::ListFileContent saved;
    saved.directories = {dir.at("Daten"), dir.at("Archiv")};
    saved.resultLines = window.state().results.lines();
    std::string error;
    ok &= dopplix::WriteResultListFile(dir.at("Ergebnisliste.txt"), saved, error);
    std::remove(dir.at("Daten/Fotos/Sicherung/IMG_0412.jpg").c_str());
    std::remove(dir.at("Daten/Downloads/Lieblingslied.mp3").c_str());
    dopplix::RecoveryWindow recovery(&window);
    recovery.resize(640, 440);
    prompts.files.push_back(dir.at("Ergebnisliste.txt"));
    recovery.onOpenListClicked();
    ok &= Save(recovery, out + "/recovery-window.png");
    // The empty folders window after a search, with one branch checked.
    dir.mkdir("Daten/Fotos/2023/Entwürfe/alt");
    dir.mkdir("Daten/Musik/Neu");
    dir.mkdir("Daten/Downloads/Teilweise/leer");
    dir.write("Daten/Downloads/Teilweise/notiz.txt", "n");
    dopplix::EmptyEntriesWindow empty(&window);
    empty.setWindowFlag(Qt::Window);
    empty.resize(560, 420);
    prompts.folders = {dir.at("Daten")};
    empty.onBrowseClicked();
    empty.onSearchClicked();
    auto* emptyEntries = dopplix::test_support::Named<QListWidget>(empty, "entryList");
    if (emptyEntries->count() > 1) emptyEntries->item(1)->setCheckState(Qt::Checked);
    ok &= Save(empty, out + "/empty-folders-window.png");
    // The new-files window with a download folder checked and the check switched on.
    dir.mkdir("Downloads/Neu");
    dir.mkdir("Kamera-Import");
    dopplix::NewFilesWindow& newFiles = *qobject_cast<dopplix::NewFilesWindow*>(window.newFilesWindow());
    prompts.folders = {dir.at("Downloads/Neu"), dir.at("Kamera-Import")};
    newFiles.onBrowseClicked();
    newFiles.onBrowseClicked();
    dopplix::test_support::Named<QListWidget>(newFiles, "folderList")->item(1)->setCheckState(Qt::Unchecked);
    auto* compareNewFiles = dopplix::test_support::Named<QCheckBox>(newFiles, "compareNewFilesBox");
    compareNewFiles->setChecked(true);
    ok &= Save(newFiles, out + "/new-files-window.png");
    compareNewFiles->setChecked(false);
    // The Link-Manager with only the desktop entry there.
    dir.write("Schreibtisch/dopplix.desktop", "[Desktop Entry]\n");
    dopplix::ShortcutWindow links(&window, {dir.at("Schreibtisch"), dir.at("Anwendungen"), "/opt/dopplix/dopplix"});
    links.setWindowFlag(Qt::Window);
    ok &= Save(links, out + "/link-manager-window.png");

    // Help with a topic of the single-file branch open, and the about box.
    window.showHelp();
    if (auto* help = window.findChild<dopplix::HelpWindow*>()) {
        dopplix::test_support::Named<QTreeWidget>(*help, "topicTree")->setCurrentItem(help->node(35));
        ok &= Save(*help, out + "/help-window.png");
        help->close();
    }
    dopplix::AboutDialog about(&window);
    ok &= Save(about, out + "/about-box.png");
    return ok ? 0 : 1;
}
