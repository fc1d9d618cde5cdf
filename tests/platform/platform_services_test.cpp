// The replaceable platform services: fakes take over and the real ones come back; path display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTest>
#include <QPushButton>
#include <QWidget>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/event_throttle.h"
#include "platform/power_off.h"
#include "platform/prompts.h"
#include "platform/shell_open.h"
#include "platform/user_folders.h"
#include "platform/window_placement.h"
#include "support/fake_prompts.h"

namespace dopplix {
namespace {

struct CountingPowerOff : PowerOff {
    int calls = 0;
    bool powerOff() override {
        ++calls;
        return true;
    }
};

struct CountingShellOpen : ShellOpen {
    std::vector<std::string> opened;
    bool open(const std::string& path) override {
        opened.push_back(path);
        return false;
    }
};

TEST(PlatformServices, FakesReplaceTheRealServicesUntilRemoved) {
    PowerOff& real = CurrentPowerOff();
    CountingPowerOff fake;
    SetPowerOff(&fake);
    EXPECT_EQ(&CurrentPowerOff(), &fake);
    EXPECT_TRUE(CurrentPowerOff().powerOff());
    EXPECT_EQ(fake.calls, 1);
    SetPowerOff(nullptr);
    EXPECT_EQ(&CurrentPowerOff(), &real);  // compared only: never called

    ShellOpen& realOpen = CurrentShellOpen();
    CountingShellOpen shell;
    SetShellOpen(&shell);
    CurrentShellOpen().open("/x");
    EXPECT_EQ(shell.opened, std::vector<std::string>{"/x"});
    SetShellOpen(nullptr);
    EXPECT_EQ(&CurrentShellOpen(), &realOpen);

    Prompts& realPrompts = CurrentPrompts();
    {
        test_support::FakePrompts prompts;
        EXPECT_EQ(&CurrentPrompts(), &prompts);
    }
    EXPECT_EQ(&CurrentPrompts(), &realPrompts);
}

// The real boxes, answered by a key press from a timer: in every question that would remove or
// replace a file, Enter and Escape both keep it.
TEST(PlatformServices, EnterAndEscapeInTheRealQuestionsKeepTheFile) {
    Prompts& real = CurrentPrompts();
    struct Case {
        Qt::Key key;
        std::function<int()> ask;  // the answer as a number, to compare across both kinds of box
        int expected;
    };
    const auto yesNo = [&] {
        return int(real.messageWithDefault(nullptr, BoxKind::Confirmation, QStringLiteral("Endgültig löschen?"),
                                           PromptButtons::YesNo, PromptAnswer::No));
    };
    const auto yesCancel = [&] {
        return int(real.messageWithDefault(nullptr, BoxKind::Warning, QStringLiteral("Block vollständig markiert."),
                                           PromptButtons::YesCancel, PromptAnswer::Cancel));
    };
    const auto replace = [&] { return int(real.askReplace(nullptr, QStringLiteral("Ersetzen?"))); };
    const Case cases[] = {
        {Qt::Key_Return, yesNo, int(PromptAnswer::No)},
        {Qt::Key_Escape, yesNo, int(PromptAnswer::No)},
        {Qt::Key_Return, yesCancel, int(PromptAnswer::Cancel)},
        {Qt::Key_Escape, yesCancel, int(PromptAnswer::Cancel)},
        {Qt::Key_Return, replace, int(ReplaceAnswer::No)},
        {Qt::Key_Escape, replace, int(ReplaceAnswer::Cancel)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Presses the key in the open box; closes a box that ignored it, so the test never hangs.
        QTimer press;
        int presses = 0;
        QObject::connect(&press, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                if (presses++ == 0)
                    QTest::keyClick(box, cases[i].key);
                else
                    box->done(-1);
            }
        });
        press.start(10);
        EXPECT_EQ(cases[i].ask(), cases[i].expected);
        EXPECT_EQ(presses, 1);
    }
}

// A box placed clear of the text it belongs with: moved above it, or below when the screen has no
// room above, and left alone when it covers nothing.
TEST(PlatformServices, BoxesGoClearOfTheTextTheyBelongWith) {
    const QRect screen(0, 0, 1000, 800), keep(100, 300, 600, 20);
    struct Case {
        QRect box;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(300, 250, 200, 120), QPoint(300, 300 - 4 - 120)},  // over the text: above it
        {QRect(300, 100, 200, 120), QPoint(300, 100)},            // clear already
        {QRect(300, 250, 200, 299), QPoint(300, 300 + 20 + 4)},   // no room above: below
        {QRect(300, 0, 200, 800), QPoint(300, 0)},                // no room anywhere: as it was
    };
    for (const auto& c : cases) {
        const QPoint at = PlaceClearOf(c.box, keep, screen);
        EXPECT_EQ(at, c.expected) << c.box.y() << " " << c.box.height();
    }
}

// A window placed at its offset from the main window is pushed back onto the screen it opens on;
// one larger than the screen keeps its title bar and left edge on it.
TEST(PlatformServices, WindowsAreKeptOnTheScreenTheyOpenOn) {
    const QRect screen(0, 0, 1024, 768), right(1024, 0, 800, 600);
    struct Case {
        QRect frame, area;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(100, 100, 300, 200), screen, QPoint(100, 100)},   // fits: as asked
        {QRect(234, 154, 850, 620), screen, QPoint(174, 148)},   // the filter dialog below a centred window
        {QRect(-50, -20, 300, 200), screen, QPoint(0, 0)},
        {QRect(10, 10, 1200, 900), screen, QPoint(0, 0)},        // larger than the screen
        {QRect(10, 300, 200, 900), screen, QPoint(10, 0)},
        {QRect(1700, 500, 400, 300), right, QPoint(1424, 300)},  // a second screen
    };
    for (const auto& c : cases) EXPECT_EQ(KeepInside(c.frame, c.area), c.expected) << c.frame.x() << "," << c.frame.y();
}

// The real box, shown modally over a window, keeps its frame off the given rectangle.
TEST(PlatformServices, MessageBoxBesideATextLeavesItUncovered) {
    QWidget window;
    window.setGeometry(200, 200, 600, 400);
    window.show();
    const QRect keep(window.mapToGlobal(QPoint(0, 190)), QSize(600, 20));  // where a centred box goes
    QRect shownAt;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownAt = box->frameGeometry();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(CurrentPrompts().messageBeside(&window, BoxKind::Plain, "Anzahl der Duplikate: 13", PromptButtons::Ok, keep),
              PromptAnswer::Ok);
    ASSERT_FALSE(shownAt.isEmpty());
    EXPECT_FALSE(shownAt.intersects(keep));
    EXPECT_LT(shownAt.bottom(), keep.top());
}

TEST(PlatformServices, DisplayPathRoundTripsUtf8Names) {
    const std::string path = "/tmp/Größe/ähnlich.mp3";
    EXPECT_EQ(DisplayPath(path), QString::fromUtf8("/tmp/Größe/ähnlich.mp3"));
    EXPECT_EQ(PathFromDialog(DisplayPath(path)), path);
    EXPECT_FALSE(DisplayPath("/tmp/odd\xff").isEmpty());  // shown, even though not UTF-8
}

TEST(PlatformServices, ThrottleProcessesEventsOnlyAfterTheInterval) {
    int fired = 0;
    EventThrottle throttle(std::chrono::milliseconds(10000));
    QTimer::singleShot(0, [&] { ++fired; });
    throttle.maybeProcess();  // first call: the interval has passed since the beginning of time
    EXPECT_EQ(fired, 1);
    QTimer::singleShot(0, [&] { ++fired; });
    throttle.maybeProcess();  // too soon
    EXPECT_EQ(fired, 1);
    throttle.processNow();
    EXPECT_EQ(fired, 2);
}

TEST(PlatformServices, ThrottleSkipsClockReadsOnFastCallsButNeverManyCallsPastTheInterval) {
    EventThrottle throttle(std::chrono::milliseconds(2));
    throttle.processNow();
    // Calls far quicker than the interval: some come due (every few milliseconds), most do not.
    int due = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    long calls = 0;
    while (std::chrono::steady_clock::now() < until) {
        ++calls;
        if (throttle.due()) {
            ++due;
            throttle.processNow();
        }
    }
    EXPECT_GE(due, 1);
    EXPECT_LT(due, calls / 2);
    // After a pause past the interval the next few calls, not the next thousand, come due.
    for (int pause = 0; pause < 3; ++pause) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        int until_due = 1;
        while (!throttle.due() && until_due < 1000) ++until_due;
        EXPECT_LE(until_due, 8);
        throttle.processNow();
    }
    // With no interval every call is due.
    EventThrottle always(std::chrono::milliseconds(0));
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(always.due());
}

// The documents folder the desktop names, when it is there; else the home folder. (The test's
// main() gives HOME and XDG_CONFIG_HOME folders of their own.)
TEST(PlatformServices, DocumentsFolderIsTheDesktopsOneWhereItExistsElseHome) {
    namespace fs = std::filesystem;
    const std::string home = std::getenv("HOME"), config = std::getenv("XDG_CONFIG_HOME");
    fs::create_directories(config);
    const std::string userDirs = config + "/user-dirs.dirs";
    struct Cleanup {
        std::vector<std::string> paths;
        ~Cleanup() {
            std::error_code ec;
            for (const auto& p : paths) fs::remove_all(p, ec);
        }
    } cleanup{{userDirs, home + "/Dokumente", home + "/Documents"}};

    EXPECT_EQ(DocumentsFolder(), home);  // nothing named, no ~/Documents
    fs::create_directory(home + "/Documents");
    EXPECT_EQ(DocumentsFolder(), home + "/Documents");
    std::ofstream(userDirs) << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(DocumentsFolder(), home);  // named, but not made
    fs::create_directory(home + "/Dokumente");
    EXPECT_EQ(DocumentsFolder(), home + "/Dokumente");
}

}  // namespace
}  // namespace dopplix
