// The recovery window over a saved result list of a million lines: open, draw, analyse and
// restore, with the time of each step and the longest stretch in which no event ran (a timer
// asks every 5 ms). Run headless: QT_QPA_PLATFORM=offscreen recovery_bench [lines]
#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/result_list_file.h"
#include "support/fake_prompts.h"
#include "support/named_control.h"
#include "support/temp_dir.h"
#include "tools/recovery_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest gap between two timer ticks while `f` runs.
template <typename F>
void Measure(const char* what, F&& f) {
    Clock::time_point last = Clock::now();
    double longest = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    timer.start();
    const auto t0 = Clock::now();
    last = t0;
    f();
    const auto end = Clock::now();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(end - last).count());
    std::printf("%-40s %9.1f ms   longest pause in events %7.1f ms\n", what,
                std::chrono::duration<double, std::milli>(end - t0).count(), longest);
}

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::size_t lines = argc > 1 ? std::stoul(argv[1]) : 1000000;
    dopplix::test_support::TempDir dir;
    dopplix::test_support::FakePrompts prompts;

    // Blocks of three: the first 1000 keep one member on disk, every other member is gone.
    dopplix::ListFileContent content;
    content.directories = {dir.path()};
    content.resultLines = {"Folgende Dateien sind identisch:"};
    std::size_t block = 0;
    while (content.resultLines.size() + 3 <= lines) {
        const std::string folder = dir.path() + "/Archiv " + std::to_string(block / 1000) + "/";
        const std::string first = folder + "Bild_" + std::to_string(block) + ".jpg";
        if (block < 1000) dir.write(first.substr(dir.path().size() + 1), std::string(4096, 'b'));
        content.resultLines.push_back("");
        content.resultLines.push_back(first);
        content.resultLines.push_back(folder + "Kopie/Bild_" + std::to_string(block) + ".jpg");
        ++block;
    }
    const std::string file = dir.at("liste.txt");
    std::string error;
    if (!dopplix::WriteResultListFile(file, content, error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    std::printf("recovery window, saved list of %zu lines (%zu blocks)\n", content.resultLines.size(), block);

    dopplix::RecoveryWindow window(nullptr);
    window.resize(900, 600);
    window.show();
    QApplication::processEvents();

    prompts.files.push_back(file);
    Measure("open the list (read, parse, show)", [&] { window.onOpenListClicked(); });
    Measure("draw: 200 pages down, then to the end", [&] {
        auto* list = dopplix::test_support::Named<QListView>(window, "resultList");
        auto* bar = list->verticalScrollBar();
        for (int i = 0; i < 200; ++i) {
            bar->setValue(bar->value() + bar->pageStep());
            list->viewport()->repaint();
        }
        list->scrollToBottom();
        list->viewport()->repaint();
    });
    Measure("analysis", [&] { window.onAnalyseClicked(); });
    Measure("restore (1000 copies)", [&] { window.onRestoreClicked(); });
    for (const auto& text : prompts.messages()) std::printf("  box: %s\n", text.toUtf8().constData());
    return 0;
}
