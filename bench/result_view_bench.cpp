// Fills the result view with a million lines, scrolls it and measures its scroll width; prints
// wall time and memory for each step. Run headless: QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/result_list_model.h"
#include "engine/result_list.h"

namespace {

// Builds a long result list, shows it through ResultListModel in a QListView and prints time and
// resident memory for each step. The steps share one list, model and view, and each starts from
// the state the previous one left, so their order matters. Changes go to the list first and reach
// the view only through the model's sync or refresh calls.
long RssKiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> value;
            return value;
        }
        // Skips the rest of the line, so the next read starts at the following key. If VmRSS never
        // turns up, the result is 0.
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

template <typename F>
void Measure(const char* what, F&& f) {
    // Memory is read outside the timed stretch, so parsing the status file does not count towards
    // the milliseconds.
    const long before = RssKiB();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-44s %9.1f ms   RSS %+8.1f MiB (now %.1f MiB)\n", what, ms, (RssKiB() - before) / 1024.0,
                RssKiB() / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so the variable must be set before
    // that.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const std::size_t lines = argc > 1 ? std::stoul(argv[1]) : 1000000;

    dopplix::ResultList list;
    dopplix::ResultListModel model(list);
    QListView view;
    // One row height for all lines spares the view from asking for the size of each one.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(900, 500);
    view.show();
    QApplication::processEvents();

    std::printf("result view with %zu lines\n", lines);
    Measure("build the lines (ResultList only)", [&] {
        list.append("Folgende Dateien sind identisch:");
        for (std::size_t i = 1; i < lines; ++i) {
            // Index 0 is the header, 1 is blank, 2 and 3 are files, 4 is blank again: blocks of
            // two.
            if (i % 3 == 1) {
                list.append("");
            } else {
                list.append("/home/user/Bilder/Urlaub " + std::to_string(i / 1000) + "/IMG_" + std::to_string(i) +
                            ".jpg");
            }
        }
    });
    Measure("fill the view (model sync + repaint)", [&] {
        model.sync();
        // Layout and painting that Qt has queued run here, inside the measured time.
        QApplication::processEvents();
    });
    Measure("UpdateResultScrollWidth", [&] {
        model.updateScrollWidth(view.font());
        QApplication::processEvents();
    });
    Measure("scroll: 200 pages down, then to the end", [&] {
        for (int i = 0; i < 200; ++i) {
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + view.verticalScrollBar()->pageStep());
            // repaint draws at once; updates left to the event loop could merge, and 200 pages
            // would cost fewer than 200 draws.
            view.viewport()->repaint();
        }
        view.scrollToBottom();
        view.viewport()->repaint();
    });
    Measure("scroll: to the top and far right", [&] {
        view.scrollToTop();
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
        view.viewport()->repaint();
    });
    Measure("append 1000 blocks of 2 while shown", [&] {
        for (int b = 0; b < 1000; ++b) {
            list.appendBlock({"/x/a" + std::to_string(b), "/x/b" + std::to_string(b)});
            // Syncs after blocks 0, 50 and so on up to 950, 20 times in all; the sync after the
            // loop brings in the last 49 blocks.
            if (b % 50 == 0) {
                model.sync();
                QApplication::processEvents();
            }
        }
        model.sync();
        QApplication::processEvents();
    });
    Measure("mark every other line and repaint", [&] {
        for (std::size_t i = 0; i < list.size(); i += 2) list.setMarked(i, true);
        model.refreshAll();
        view.viewport()->repaint();
    });
    Measure("clear", [&] {
        list.clear();
        model.sync();
        QApplication::processEvents();
    });
    std::printf("horizontal scroll range %d px\n", view.horizontalScrollBar()->maximum());
    return 0;
}
