// main() of the desktop program's tests: a headless QApplication with its own HOME and XDG
// folders, so no test reads or writes the user's settings, desktop or trash, and the program's
// own list rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/list_box.h"

int main(int argc, char** argv) {
    std::string base = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string home = base + "/dopplix-qt-test-XXXXXX";
    if (!::mkdtemp(home.data())) return 1;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // The rows every window of the program has (main() sets them up the same way).
    dopplix::UseFullHeightListRows();
    int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return result;
}
