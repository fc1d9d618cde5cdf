// Switching the computer off through logind, with systemctl as the fallback.
#include "platform/power_off.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>

namespace dopplix {

namespace {

// False on every path where logind accepted nothing, which sends powerOff() on to systemctl.
bool PowerOffThroughLogind() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), bus);
    if (!manager.isValid()) return false;
    // "challenge" means polkit will ask or decide; logind still takes the request.
    const QDBusReply<QString> can = manager.call(QStringLiteral("CanPowerOff"));
    // Validity is tested first, because value() of an error reply is just an empty string. Any
    // other answer, such as "no", ends here without a request.
    if (!can.isValid() || (can.value() != QLatin1String("yes") && can.value() != QLatin1String("challenge")))
        return false;
    // The false is logind's interactive argument: polkit may not prompt, so a request that needs a
    // password comes back as an error.
    const QDBusMessage reply = manager.call(QStringLiteral("PowerOff"), false);
    return reply.type() != QDBusMessage::ErrorMessage;
}

class SystemPowerOff : public PowerOff {
public:
    bool powerOff() override {
        if (PowerOffThroughLogind()) return true;
        // True here means that systemctl started; its exit status is not waited for.
        return QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
    }
};

// Not owned: an installed object must outlive its use.
PowerOff* installed = nullptr;

}  // namespace

PowerOff& CurrentPowerOff() {
    static SystemPowerOff real;
    return installed ? *installed : real;
}

void SetPowerOff(PowerOff* fake) { installed = fake; }

}  // namespace dopplix
