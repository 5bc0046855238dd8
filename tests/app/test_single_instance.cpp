#include "app/single_instance.h"
#include "tests/app/qt_print.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include <fstream>
#include <thread>

#include <QDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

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

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray* value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
        old_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

QByteArray bytes(const fs::path& path) { return QByteArray::fromStdString(path.string()); }

// A private runtime folder of the test's own (mkdtemp makes it 0700).
struct RuntimeFolder {
    fixtures::TempDir dir;
    QByteArray path = bytes(dir.path());
    ScopedEnv runtime{"XDG_RUNTIME_DIR", &path};
};

// A check that plays another user at one point of the channel and records
// every point it was asked about.
struct ForeignAt {
    SingleInstance::Party foreign;
    std::shared_ptr<std::vector<SingleInstance::Party>> asked = std::make_shared<std::vector<SingleInstance::Party>>();
    SingleInstance::UserCheck check() const {
        return [foreign = foreign, asked = asked](SingleInstance::Party party, uid_t uid) {
            asked->push_back(party);
            return party != foreign && uid == ::geteuid();
        };
    }
};

} // namespace

TEST(SingleInstance, OnlyTheFirstClaimListensAndTheSecondRaisesIt) {
    RuntimeFolder runtime;
    SingleInstance first(QStringLiteral("Movaro Test Title"), uniqueTag());
    ASSERT_TRUE(first.claim());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    QSignalSpy opened(&first, &SingleInstance::filesRequested);
    // The socket is in the user's runtime folder, under the designed key.
    EXPECT_EQ(first.socketPath(), QString::fromUtf8(runtime.path) + "/" +
                                      SingleInstance::keyFor(QStringLiteral("Movaro Test Title"), uniqueTag()));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(first.socketPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    // The second claim blocks while it asks; the first answers from its
    // event loop, so the second runs on its own thread here.
    // It was started by a desktop with an activation token, which it hands on
    // (on Wayland the first copy's window comes forward only with it).
    setenv("XDG_ACTIVATION_TOKEN", "launcher-token_42", 1);
    bool secondResult = true;
    std::thread second([&] {
        SingleInstance other(QStringLiteral("Movaro Test Title"), uniqueTag());
        secondResult = other.claim({QStringLiteral("/media/a b.avi")});
    });
    QDeadlineTimer deadline(20000);
    while (raised.count() == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.join();
    unsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_FALSE(secondResult);
    ASSERT_EQ(raised.count(), 1);
    EXPECT_EQ(raised[0][0].toString(), "launcher-token_42");
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toStringList(), QStringList{QStringLiteral("/media/a b.avi")});

    // Another user's key or title is another program.
    EXPECT_NE(SingleInstance::keyFor("A"), SingleInstance::keyFor("B"));
    EXPECT_TRUE(SingleInstance::keyFor(QStringLiteral("Movaro Video Converter Lumeq"))
                    .startsWith(QStringLiteral("Movaro Video Converter Lumeq-")));
}

TEST(SingleInstance, AStaleSocketDoesNotBlockTheStart) {
    RuntimeFolder runtime;
    // A copy that crashed leaves its socket file behind, bound but closed.
    SingleInstance first(QStringLiteral("Movaro Stale"), uniqueTag());
    const QByteArray path = QFile::encodeName(first.socketPath());
    ASSERT_TRUE(path.startsWith(runtime.path + "/"));
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));

    EXPECT_TRUE(first.claim());
}

// The socket's folder: the runtime folder when it is private; else a 0700
// folder of the program's own inside it (when it is the user's) or inside
// the cache folder. A folder that is a link, of looser mode or of a relative
// name is never taken.
TEST(SingleInstance, TheChannelFolderIsPrivateToTheUser) {
    fixtures::TempDir dir;
    fs::create_directories(dir / "open");
    fs::permissions(dir / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(dir / "private");
    fs::permissions(dir / "private", fs::perms::owner_all);
    fs::create_directory_symlink(dir / "private", dir / "link");
    fs::create_directories(dir / "loose-cache" / "movaro-converter");
    fs::permissions(dir / "loose-cache" / "movaro-converter", fs::perms::all);
    fs::create_directories(dir / "linked-cache");
    fs::create_directory_symlink(dir / "private", dir / "linked-cache" / "movaro-converter");
    const fs::path cache = dir / "cache";
    fs::create_directories(cache);

    struct Case {
        std::optional<QByteArray> runtime; // none: not set
        fs::path cache;
        fs::path expected; // empty: no channel
    } cases[] = {
        {bytes(dir / "private"), cache, dir / "private"},
        {bytes(dir / "open"), cache, dir / "open" / "movaro-converter"},
        {std::nullopt, cache, cache / "movaro-converter"},
        {QByteArray(), cache, cache / "movaro-converter"},
        {QByteArray("private"), cache, cache / "movaro-converter"},
        {bytes(dir / "link"), cache, cache / "movaro-converter"},
        {std::nullopt, dir / "loose-cache", {}},
        {std::nullopt, dir / "linked-cache", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime.value_or("(unset)").toStdString() + " " + c.cache.string());
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? &*c.runtime : nullptr);
        QByteArray cacheValue = bytes(c.cache);
        ScopedEnv cacheHome("XDG_CACHE_HOME", &cacheValue);
        const QString folder = SingleInstance::channelFolder();
        EXPECT_EQ(folder.toStdString(), c.expected.string());
        if (!c.expected.empty()) {
            struct stat st {};
            ASSERT_EQ(::lstat(c.expected.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
    // Without a channel folder the copy runs on its own and listens nowhere.
    QByteArray cacheValue = bytes(dir / "loose-cache");
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv cacheHome("XDG_CACHE_HOME", &cacheValue);
    SingleInstance alone(QStringLiteral("Movaro Alone"), uniqueTag());
    EXPECT_TRUE(alone.socketPath().isEmpty());
    EXPECT_TRUE(alone.claim());
    EXPECT_TRUE(fs::is_empty(dir / "loose-cache" / "movaro-converter"));
}

// A socket squatted by another user (its file's owner, or the process that
// listens on it): the new copy hands it nothing, neither files nor a
// request, replaces the socket and runs as the first copy.
TEST(SingleInstance, ASquattedSocketIsGivenNothingAndReplaced) {
    for (const auto foreign : {SingleInstance::Party::SocketOwner, SingleInstance::Party::Server}) {
        SCOPED_TRACE(static_cast<int>(foreign));
        RuntimeFolder runtime;
        SingleInstance victim(QStringLiteral("Movaro Squat"), uniqueTag());
        const ForeignAt check{foreign};
        victim.setUserCheck(check.check());
        QLocalServer squatter;
        ASSERT_TRUE(squatter.listen(victim.socketPath()));

        EXPECT_TRUE(victim.claim({QStringLiteral("/home/me/private.mkv")}));
        EXPECT_NE(std::find(check.asked->begin(), check.asked->end(), foreign), check.asked->end());
        // What reached the squatter: at most a connection, never a byte.
        squatter.waitForNewConnection(0);
        QByteArray heard;
        while (QLocalSocket* connection = squatter.nextPendingConnection()) {
            connection->waitForReadyRead(0);
            heard += connection->readAll();
            delete connection;
        }
        EXPECT_TRUE(heard.isEmpty()) << heard.toStdString();
        // A foreign socket file is not even connected to.
        const bool connected =
            std::find(check.asked->begin(), check.asked->end(), SingleInstance::Party::Server) != check.asked->end();
        EXPECT_EQ(connected, foreign == SingleInstance::Party::Server);

        // The victim now holds the socket: a copy of its own user reaches it.
        QSignalSpy raised(&victim, &SingleInstance::raiseRequested);
        bool secondResult = true;
        std::thread second([&] { secondResult = SingleInstance(QStringLiteral("Movaro Squat"), uniqueTag()).claim(); });
        QDeadlineTimer deadline(20000);
        while (raised.count() == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second.join();
        EXPECT_FALSE(secondResult);
        EXPECT_EQ(raised.count(), 1);
    }
}

// A connection from another user's process is dropped unread, and so is one
// that sends a line longer than the bound: no files, no raise.
TEST(SingleInstance, AForeignPeerOrAnOversizedMessageIsDroppedUnread) {
    RuntimeFolder runtime;
    SingleInstance first(QStringLiteral("Movaro Peer"), uniqueTag());
    const ForeignAt check{SingleInstance::Party::Client};
    first.setUserCheck(check.check());
    ASSERT_TRUE(first.claim());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    QSignalSpy opened(&first, &SingleInstance::filesRequested);

    const QByteArray overlong = "open " + QByteArray(SingleInstance::MaxLineBytes, 'A') + "\n";
    const QByteArray inBound = "open " + QByteArray("/media/a.avi").toBase64() + "\n";
    struct Case {
        const char* what;
        bool foreignClient;
        QByteArray message;
    } cases[] = {
        {"foreign peer", true, inBound + "raise\n"},
        {"overlong line", false, overlong + "raise\n"},
        {"endless line", false, QByteArray(4 * SingleInstance::MaxLineBytes, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first.setUserCheck(c.foreignClient ? check.check() : SingleInstance::UserCheck());
        check.asked->clear();
        QLocalSocket client;
        client.connectToServer(first.socketPath());
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(c.message);
        client.flush();
        // The copy ends the connection; nothing it was sent counts.
        QDeadlineTimer deadline(20000);
        while (client.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            client.waitForDisconnected(20);
        }
        EXPECT_EQ(client.state(), QLocalSocket::UnconnectedState);
        EXPECT_EQ(raised.count(), 0);
        EXPECT_EQ(opened.count(), 0);
        if (c.foreignClient) {
            EXPECT_EQ(*check.asked, std::vector{SingleInstance::Party::Client});
        }
    }

    // A client of the same user is still served.
    first.setUserCheck({});
    QLocalSocket client;
    client.connectToServer(first.socketPath());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write(inBound + "raise\n");
    client.flush();
    QDeadlineTimer deadline(20000);
    while (raised.count() == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(raised.count(), 1);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toStringList(), QStringList{QStringLiteral("/media/a.avi")});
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
    // The channel's folder: a private runtime folder of the test's own.
    fixtures::TempDir runtime;
    env.insert("XDG_RUNTIME_DIR", q(runtime.path()));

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

// The bound libraries are opened by their paths: the program has no run path
// into its LibAV folder, through which the system's libraries (Qt's among
// them) would be looked for there first.
TEST(MovaroConverter, HasNoRunPathIntoItsLibAVFolder) {
    const std::string dynamic = fixtures::Capture("readelf -d " + fixtures::Quote(MOVARO_CONVERTER));
    EXPECT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("(RPATH)"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("(RUNPATH)"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("LibAV"), std::string::npos) << dynamic;
}
