/*
 * Builds the freedesktop screen saver pair over the session D-Bus. create calls Inhibit with the
 * application's name and the reason and keeps the returned cookie as the id. release sends
 * UnInhibit with that cookie and does not wait for an answer.
 */
#include "platform/PreventSleep.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

// The desktop's screen saver service: Inhibit returns a cookie that UnInhibit hands back.
namespace {
const char Service[] = "org.freedesktop.ScreenSaver";
const char Path[] = "/org/freedesktop/ScreenSaver";
constexpr int TimeoutMs = 1000; // the call runs on the interface thread; never wait long
}

Platform::SleepAssertion Platform::NativeSleepAssertion()
{
    SleepAssertion api;
    api.create = [](const QString &reason, uint32_t *id) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus or a registered screen saver service, 1 is returned: the guard
        // then holds nothing and tries again on the next play.
        if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(QLatin1String(Service)))
            return 1;
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                                           QLatin1String(Service), QStringLiteral("Inhibit"));
        call << QCoreApplication::applicationName() << reason;
        const QDBusMessage reply = bus.call(call, QDBus::Block, TimeoutMs);
        // An error reply, a timeout or a reply without arguments gives 2. Otherwise the cookie is
        // the reply's first argument.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 2;
        *id = reply.arguments().first().toUInt();
        return 0;
    };
    api.release = [](uint32_t id) {
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                                           QLatin1String(Service), QStringLiteral("UnInhibit"));
        call << id;
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    };
    return api;
}
