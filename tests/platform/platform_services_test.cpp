// The replaceable platform services: fakes take over and the real ones come back; path display.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "platform/event_throttle.h"
#include "platform/power_off.h"
#include "platform/prompts.h"
#include "platform/shell_open.h"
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
        testing::FakePrompts prompts;
        EXPECT_EQ(&CurrentPrompts(), &prompts);
    }
    EXPECT_EQ(&CurrentPrompts(), &realPrompts);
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

}  // namespace
}  // namespace dopplix
