// Runs a search in the main window (headless) over a large folder and reports how long it took,
// how many lines the result holds and how long the window went without handling events at most
// (a timer asks every 10 ms; the largest gap between its calls is what a user would feel).
//   window_run_bench DIR [name|size|content]
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "support/fake_prompts.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_run_bench DIR [name|size|content]\n");
        return 2;
    }
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string mode = argc > 2 ? argv[2] : "name";

    dopplix::testing::TempDir home;
    dopplix::testing::FakePrompts prompts;
    prompts.folders = {std::string(argv[1])};
    dopplix::TForm1 window(nullptr, home.at("settings.ini"));
    window.show();
    window.BitBtn1Click();
    auto& s = window.settings();
    s.CompareName = mode == "name";
    s.CompareSize = mode == "size";
    s.CompareBinary = mode == "content";
    s.CompareChecksum = false;

    QElapsedTimer sinceTick;
    qint64 worstGap = 0;
    QString status, worstStatus, statusAtLastTick;
    const bool verbose = qEnvironmentVariableIsSet("DOPPLIX_BENCH_VERBOSE");
    QObject::connect(&window, &dopplix::TForm1::statusChanged, [&](const QString& text) { status = text; });
    long ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (verbose && sinceTick.isValid() && sinceTick.elapsed() > 100)
            std::printf("  gap %lld ms from \"%s\" to \"%s\"\n", static_cast<long long>(sinceTick.elapsed()),
                        statusAtLastTick.left(50).toLocal8Bit().constData(), status.left(50).toLocal8Bit().constData());
        statusAtLastTick = status;
        if (sinceTick.isValid() && sinceTick.elapsed() > worstGap) {
            worstGap = sinceTick.elapsed();
            worstStatus = status;
        }
        sinceTick.restart();
        ++ticks;
    });
    timer.start();
    QApplication::processEvents();

    QElapsedTimer total;
    total.start();
    window.Button1Click();
    const qint64 ms = total.elapsed();
    const auto& report = window.lastReport();
    std::printf("window run (%s) over %s: %.2f s, %lld files found, %lld duplicates, %zu result lines\n",
                mode.c_str(), argv[1], ms / 1000.0, static_cast<long long>(report.foundCount),
                static_cast<long long>(report.duplicateCount), window.results().size());
    std::printf("event handling: %ld timer ticks, longest gap %lld ms (ending while the status read \"%s\")\n", ticks,
                static_cast<long long>(worstGap), worstStatus.left(60).toLocal8Bit().constData());
    return 0;
}
