#include "fixtures.h"
#include "qt_print.h"
#include "single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <fstream>
#include <thread>

#include <QDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

QStringList eventsIn(const fs::path& log) {
    QFile file(q(log));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Waits (bounded) until the log holds `event`.
bool waitForEvent(const fs::path& log, const QString& event, QProcess& process) {
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (eventsIn(log).contains(event)) return true;
        if (process.state() == QProcess::NotRunning) return eventsIn(log).contains(event);
        process.waitForFinished(100);
        QCoreApplication::processEvents();
    }
    return false;
}

QString uniqueTag() { return QStringLiteral("test-%1").arg(QCoreApplication::applicationPid()); }

} // namespace

TEST(SingleInstance, OnlyTheFirstClaimListensAndTheSecondRaisesIt) {
    SingleInstance first(QStringLiteral("Movaro Test Title"), uniqueTag());
    ASSERT_TRUE(first.claim());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    // The second claim blocks while it asks; the first answers from its
    // event loop, so the second runs on its own thread here.
    bool secondResult = true;
    std::thread second([&] {
        SingleInstance other(QStringLiteral("Movaro Test Title"), uniqueTag());
        secondResult = other.claim();
    });
    QDeadlineTimer deadline(20000);
    while (raised.count() == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.join();
    EXPECT_FALSE(secondResult);
    EXPECT_EQ(raised.count(), 1);

    // Another user's key or title is another program.
    EXPECT_NE(SingleInstance::keyFor("A"), SingleInstance::keyFor("B"));
    EXPECT_TRUE(SingleInstance::keyFor(QStringLiteral("Movaro Video Converter Lumeq"))
                    .startsWith(QStringLiteral("Movaro Video Converter Lumeq-")));
}

TEST(SingleInstance, AStaleSocketDoesNotBlockTheStart) {
    // A copy that crashed leaves its socket file behind, bound but closed.
    const QString key = SingleInstance::keyFor(QStringLiteral("Movaro Stale"), uniqueTag());
    const QByteArray path = QFile::encodeName(QDir::tempPath() + "/" + key);
    QFile::remove(QString::fromLocal8Bit(path));
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));

    SingleInstance first(QStringLiteral("Movaro Stale"), uniqueTag());
    EXPECT_TRUE(first.claim());
}

TEST(MovaroConverter, SecondStartRaisesTheFirstAndEnds) {
    // The program runs from a folder of its own: beside it the catalog, and
    // the settings it writes.
    fixtures::TempDir dir;
    const fs::path exe = dir / "movaro-converter";
    fs::copy_file(MOVARO_CONVERTER, exe);
    fs::copy_file(fixtures::BinDir() / "format.dat", dir / "format.dat");
    const fs::path log = dir / "events.log";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("MOVARO_TEST_EVENT_LOG", q(log));
    env.insert("MOVARO_TEST_INSTANCE_TAG", uniqueTag() + "-program");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(q(exe), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitForEvent(log, "ready", first)) << eventsIn(log).join(",").toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(q(exe), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitForEvent(log, "raise", first));
    // Only the first copy showed its windows: the splash closed before the
    // main window came up.
    EXPECT_EQ(eventsIn(log), (QStringList{"splash", "ready", "raise"}));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(20000)) {
        first.kill();
        first.waitForFinished();
    }
}

TEST(MovaroConverter, LooksForLibrariesInItsLibAVFolderFirst) {
    // An RPATH (not RUNPATH) also serves the bound libraries' own dependencies.
    const std::string dynamic = fixtures::Capture("readelf -d " + fixtures::Quote(MOVARO_CONVERTER));
    EXPECT_NE(dynamic.find("(RPATH)"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("[$ORIGIN/LibAV]"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("(RUNPATH)"), std::string::npos) << dynamic;
}
