// The desktop notification over a real D-Bus: a private bus daemon, a
// stand-in notification service on it, and the program's desktop services
// calling it. The service receives one Notify with the run's counts, and
// its "clicked" signal calls back into the program. Skipped where no
// dbus-daemon is installed.
#include "tests/common/fixtures.h"
#include "widgets/desktop_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

namespace {

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app, icon, summary, body;
        uint replaces = 0;
        QStringList actions;
        QString desktopEntry; // the "desktop-entry" hint
    };
    std::vector<Call> calls;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        (void)timeout;
        calls.push_back({app, icon, summary, body, replaces, actions, hints.value("desktop-entry").toString()});
        return 41;
    }
};

bool waitFor(const std::function<bool()>& done, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(NotificationBus, TheServiceGetsTheCountsAndItsClickShowsTheWindow) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    fixtures::TempDir dir;
    const QString address = QStringLiteral("unix:path=") + QString::fromStdString((dir / "bus").string());
    QProcess bus;
    bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(bus.waitForReadyRead(30000)); // the address: the bus listens
    // Before anything in this process opens the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    FakeNotifications fake;
    {
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("fake-notifications"));
        ASSERT_TRUE(service.isConnected()) << service.lastError().message().toStdString();
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    QtDesktopServices desktop;
    int clicks = 0;
    ASSERT_TRUE(desktop.notifyRunFinished(3, 1, [&] { ++clicks; }));
    ASSERT_TRUE(waitFor([&] { return !fake.calls.empty(); }));
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].summary, RunFinishedSummary(3, 1));
    EXPECT_EQ(fake.calls[0].body, QStringLiteral("3 jobs converted, 1 failed."));
    // The installed icon and desktop entry, named by the application id.
    EXPECT_EQ(fake.calls[0].icon, QStringLiteral("com.tessiro.MovaroConverter"));
    EXPECT_EQ(fake.calls[0].desktopEntry, QStringLiteral("com.tessiro.MovaroConverter"));
    EXPECT_EQ(fake.calls[0].replaces, 0u);
    EXPECT_TRUE(fake.calls[0].actions.contains(QStringLiteral("default")));

    // A click on another program's notification does nothing; on ours it shows the window.
    auto invoke = [&](uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        QDBusConnection(QStringLiteral("fake-notifications")).send(signal);
    };
    ASSERT_TRUE(waitFor([&] { return desktop.notificationId() == 41; })); // the service's answer is in
    invoke(7);
    invoke(41);
    EXPECT_TRUE(waitFor([&] { return clicks >= 1; }));
    // Signals arrive in order: a second click on ours makes two, had the
    // other program's counted it would make three.
    invoke(41);
    EXPECT_TRUE(waitFor([&] { return clicks >= 2; }));
    EXPECT_EQ(clicks, 2);

    // The next run's notification replaces this one.
    ASSERT_TRUE(desktop.notifyRunFinished(1, 0, [] {}));
    ASSERT_TRUE(waitFor([&] { return fake.calls.size() == 2; }));
    EXPECT_EQ(fake.calls[1].replaces, 41u);
    EXPECT_EQ(fake.calls[1].body, QStringLiteral("1 job converted, 0 failed."));

    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    bus.kill();
    bus.waitForFinished();
}

#include "test_notification_bus.moc"
