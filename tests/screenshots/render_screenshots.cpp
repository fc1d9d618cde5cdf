// Renders the main window after a search, and each dialog, to PNG files for the README:
//   render_screenshots OUTPUT_FOLDER
// Runs headless; every question is answered by the test prompts.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLibraryInfo>
#include <QListWidget>
#include <QTranslator>
#include <QWidget>
#include <cstdio>
#include <string>

#include "app/comparison_dialog.h"
#include "app/filter_dialog.h"
#include "app/main_window.h"
#include "app/result_list_model.h"
#include "support/fake_prompts.h"
#include "support/temp_dir.h"
#include "tools/new_files_window.h"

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
    QTranslator german;
    if (german.load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) app.installTranslator(&german);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(out);

    dopplix::testing::TempDir dir;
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

    dopplix::testing::FakePrompts prompts;
    prompts.folders = {dir.at("Daten"), dir.at("Archiv")};
    dopplix::TForm1 window(nullptr, dir.at("settings.ini"));
    window.resize(820, 560);
    window.show();
    window.BitBtn1Click();
    window.BitBtn1Click();
    window.CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
    window.Button1Click();
    // Mark every copy after the first of each block, as "Liste" → "Die letzten Duplikate" does.
    auto& results = window.results();
    for (std::size_t i = 2; i < results.size(); ++i)
        if (!results.line(i).empty() && !results.line(i - 1).empty()) {
            results.setMarked(i, true);
            window.marks().RegisterMark(i);
        }
    window.resultModel()->refreshAll();
    window.setStatus(window.BuildSelectionText());

    bool ok = Save(window, out + "/main-window.png");
    ok &= Save(*window.comparisonDialog(), out + "/comparison-dialog.png");
    ok &= Save(*window.filterDialog(), out + "/filter-dialog.png");

    // The new-files window with a download folder checked and the check switched on.
    dir.mkdir("Downloads/Neu");
    dir.mkdir("Kamera-Import");
    dopplix::TForm14& newFiles = *window.newFilesWindow();
    prompts.folders = {dir.at("Downloads/Neu"), dir.at("Kamera-Import")};
    newFiles.BitBtn1Click();
    newFiles.BitBtn1Click();
    newFiles.CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
    newFiles.CheckBox1->setChecked(true);
    ok &= Save(newFiles, out + "/new-files-window.png");
    newFiles.CheckBox1->setChecked(false);
    return ok ? 0 : 1;
}
