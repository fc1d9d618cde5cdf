// Runs a search in the main window (headless) over a large folder and reports how long it took,
// how many lines the result holds and how long the window went without handling events at most
// (a timer asks every 10 ms; the largest gap between its calls is what a user would feel).
// The same search also runs through the engine alone with a silent host, taking turns with the
// window (ROUNDS times each, 2 by default; the best time of each side counts), so the window's own
// cost shows as a ratio: that is the figure to hold against dopplix-cli, which drives the engine
// the same way.
//   window_run_bench DIR [name|size|content] [ROUNDS]
// A last run is cancelled a third of the way in, to time how soon the window is back.
// Output lines start with "engine run", "window run", "window/engine", "results", "event handling"
// and "cancel".
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "engine/search_run.h"
#include "support/fake_prompts.h"
#include "support/temp_dir.h"
#include "tools/tool_window_factory.h"

namespace {

// Answers every question with No, as the window's fake prompts do when no answer is queued.
class SilentHost : public dopplix::RunHost {
public:
    bool ask(const dopplix::RunQuestion&) override { return false; }
    void tell(const dopplix::RunNotice&) override {}
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

struct EngineRun {
    Timing time;
    dopplix::RunReport report;
    dopplix::ResultList results;
};

EngineRun RunEngine(const dopplix::SearchSettings& settings, const std::string& dir) {
    EngineRun run;
    dopplix::SearchRunInput input;
    input.directories.push_back({dir, true});
    dopplix::RunState state;
    SilentHost host;
    QElapsedTimer wall;
    const double cpu0 = CpuSeconds();
    wall.start();
    run.report = dopplix::RunSearch(settings, input, run.results, state, host);
    run.time = {static_cast<double>(wall.nsecsElapsed()) / 1e9, CpuSeconds() - cpu0};
    return run;
}

bool SameLines(const dopplix::ResultList& a, const dopplix::ResultList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.line(i) != b.line(i)) return false;
    return true;
}

// Shows the window with the folder the prompts offer and the criteria of `mode`.
void SetUpWindow(dopplix::MainWindow& window, const std::string& mode) {
    window.show();
    window.onAddFolderClicked();
    auto& s = window.state().settings;
    s.compareName = mode == "name";
    s.compareSize = mode == "size";
    s.compareBinary = mode == "content";
    s.compareChecksum = false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_run_bench DIR [name|size|content] [ROUNDS]\n");
        return 2;
    }
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string mode = argc > 2 ? argv[2] : "name";
    const std::string dir = argv[1];
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;

    dopplix::test_support::TempDir home;
    dopplix::test_support::FakePrompts prompts;

    QElapsedTimer sinceTick;
    qint64 worstGap = 0;
    QString status, worstStatus, statusAtLastTick;
    const bool verbose = qEnvironmentVariableIsSet("DOPPLIX_BENCH_VERBOSE");
    long ticks = 0;
    bool ticking = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!ticking) return;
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

    // Engine and window take turns, each on a fresh window, so that a slow moment of a busy
    // machine does not count against one side only; the best time of each side is compared.
    Timing engineBest{1e9, 1e9}, windowBest{1e9, 1e9};
    dopplix::RunReport engineReport, windowReport;
    std::size_t engineLines = 0, windowLines = 0;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        prompts.folders = {dir};
        dopplix::ToolWindowFactory tools;
        dopplix::MainWindow window(tools, nullptr, home.at("settings.ini"));
        SetUpWindow(window, mode);
        auto& s = window.state().settings;
        QObject::connect(&window, &dopplix::MainWindow::statusChanged, [&](const QString& text) { status = text; });
        QApplication::processEvents();

        EngineRun engine = RunEngine(s, dir);
        engineBest = {std::min(engineBest.wall, engine.time.wall), std::min(engineBest.cpu, engine.time.cpu)};
        engineReport = engine.report;
        engineLines = engine.results.size();

        ticking = true;
        sinceTick.start();
        QElapsedTimer total;
        const double cpu0 = CpuSeconds();
        total.start();
        window.onStartClicked();
        const Timing win{static_cast<double>(total.nsecsElapsed()) / 1e9, CpuSeconds() - cpu0};
        ticking = false;
        windowBest = {std::min(windowBest.wall, win.wall), std::min(windowBest.cpu, win.cpu)};
        windowReport = window.state().lastReport;
        windowLines = window.state().results.size();
        same = same && SameLines(engine.results, window.state().results);
    }

    // "Abbrechen" a third of the way into a run, answered Yes: how long until the window is back.
    double cancelMs = -1;
    bool cancelled = false;
    {
        prompts.folders = {dir};
        dopplix::ToolWindowFactory tools;
        dopplix::MainWindow window(tools, nullptr, home.at("settings.ini"));
        SetUpWindow(window, mode);
        QApplication::processEvents();
        QElapsedTimer sinceClick;
        const int after = std::max(1, static_cast<int>(engineBest.wall * 1000 / 3));
        QTimer::singleShot(after, &window, [&] {
            prompts.answers = {dopplix::PromptAnswer::Yes};
            sinceClick.start();
            window.clearOrCancelButton()->click();
        });
        window.onStartClicked();
        if (sinceClick.isValid()) cancelMs = static_cast<double>(sinceClick.nsecsElapsed()) / 1e6;
        cancelled = window.state().lastReport.cancelled || window.state().lastReport.scanCancelled;
    }

    std::printf("engine run (%s) over %s: %.3f s, cpu %.3f s, %lld files found, %lld duplicates, %zu result lines\n",
                mode.c_str(), dir.c_str(), engineBest.wall, engineBest.cpu,
                static_cast<long long>(engineReport.foundCount), static_cast<long long>(engineReport.duplicateCount),
                engineLines);
    std::printf("window run (%s) over %s: %.3f s, cpu %.3f s, %lld files found, %lld duplicates, %zu result lines\n",
                mode.c_str(), dir.c_str(), windowBest.wall, windowBest.cpu,
                static_cast<long long>(windowReport.foundCount), static_cast<long long>(windowReport.duplicateCount),
                windowLines);
    std::printf("window/engine: wall %.3fx (%+.3f s), cpu %.3fx (%+.3f s), best of %d\n",
                windowBest.wall / std::max(engineBest.wall, 1e-9), windowBest.wall - engineBest.wall,
                windowBest.cpu / std::max(engineBest.cpu, 1e-9), windowBest.cpu - engineBest.cpu, rounds);
    std::printf("results: %s\n", same ? "equal" : "DIFFERENT between window and engine");
    std::printf("event handling: %ld timer ticks, longest gap %lld ms (ending while the status read \"%s\")\n", ticks,
                static_cast<long long>(worstGap), worstStatus.left(60).toLocal8Bit().constData());
    std::printf("cancel: Abbrechen a third of the way in, answered Yes: the window was back after %.1f ms (%s)\n",
                cancelMs, cancelled ? "run cancelled" : "the run had ended before the click");
    return same ? 0 : 1;
}
