#include "app/single_instance.h"

#include <QFile>
#include <QLocalSocket>

#include <algorithm>
#include <memory>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray RaiseRequest = "raise\n";
const QByteArray RaiseAnswer = "ok\n";
// "open " and the path's UTF-8 bytes in base64 (a path may hold any byte but NUL), one line per file.
const QByteArray OpenPrefix = "open ";
// "token " and the desktop's activation token of the later copy's start: on
// Wayland a window comes forward only with such a token.
const QByteArray TokenPrefix = "token ";
constexpr qsizetype MaxTokenBytes = 1024;

// A token as the desktop hands them out: printable ASCII without spaces,
// of a sane length; anything else is no token.
bool plausibleToken(const QByteArray& token) {
    if (token.isEmpty() || token.size() > MaxTokenBytes) return false;
    return std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// The activation token this copy was started with (Wayland's, else the X11
// start-up id), empty when there is none.
QByteArray launchToken() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QByteArray token = qgetenv(name);
        if (plausibleToken(token)) return token;
    }
    return {};
}

bool isOwnUser(SingleInstance::Party, uid_t uid) { return uid == ::geteuid(); }

// A folder (not a link) of this user that nobody else may enter.
bool isPrivateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// A folder of this user (not a link), whoever else may enter it.
bool isOwnFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// `base`/movaro-converter, made 0700 when missing; empty unless it ends up
// a private folder (an existing one of looser mode or another owner is
// never taken).
QString privateFolderIn(const QByteArray& base) {
    if (!base.startsWith('/') || !isOwnFolder(base)) return {};
    const QByteArray folder = base + "/movaro-converter";
    ::mkdir(folder.constData(), 0700);
    return isPrivateFolder(folder) ? QFile::decodeName(folder) : QString();
}
} // namespace

SingleInstance::SingleInstance(const QString& title, const QString& tag, QObject* parent)
    : QObject(parent), check_(isOwnUser) {
    const QString folder = channelFolder();
    if (!folder.isEmpty()) path_ = folder + QLatin1Char('/') + keyFor(title, tag);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

void SingleInstance::setUserCheck(UserCheck check) { check_ = check ? std::move(check) : UserCheck(isOwnUser); }

QString SingleInstance::keyFor(const QString& title, const QString& tag) {
    QString key = title + QStringLiteral("-") + QString::number(::getuid());
    if (!tag.isEmpty()) key += QStringLiteral("-") + tag;
    return key;
}

QString SingleInstance::channelFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime)) return QFile::decodeName(runtime);
    if (const QString folder = privateFolderIn(runtime); !folder.isEmpty()) return folder;
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/')) return {};
        cache = home + "/.cache";
        // The cache folder itself may not be there yet on a fresh account.
        if (isOwnFolder(home)) ::mkdir(cache.constData(), 0700);
    }
    return privateFolderIn(cache);
}

bool SingleInstance::peerTrusted(Party party, QLocalSocket& socket) const {
    struct ucred peer {};
    socklen_t size = sizeof(peer);
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer)) return false;
    return trusted(party, peer.uid);
}

bool SingleInstance::askRunningCopy(const QStringList& files) {
    if (path_.isEmpty()) return false;
    // Only a socket file of this user is a copy of ours; anything else is
    // no running copy and is replaced.
    struct stat st {};
    if (::lstat(QFile::encodeName(path_).constData(), &st) != 0 || !S_ISSOCK(st.st_mode) ||
        !trusted(Party::SocketOwner, st.st_uid))
        return false;
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(1000)) return false;
    if (!peerTrusted(Party::Server, socket)) {
        socket.abort();
        return false;
    }
    for (const QString& file : files) {
        const QByteArray line = OpenPrefix + file.toUtf8().toBase64() + '\n';
        if (line.size() <= MaxLineBytes) socket.write(line);
    }
    if (const QByteArray token = launchToken(); !token.isEmpty()) socket.write(TokenPrefix + token + '\n');
    socket.write(RaiseRequest);
    socket.flush();
    socket.waitForBytesWritten(1000);
    // The running copy confirms; a copy that hangs still counts as running.
    socket.waitForReadyRead(2000);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::claim(const QStringList& files) {
    // Without a private folder there is no safe place for the channel: this
    // copy runs on its own.
    if (path_.isEmpty()) return true;
    if (askRunningCopy(files)) return false;
    if (server_.listen(path_)) return true;
    // Nobody answered: a socket left by a copy that crashed (or one that is
    // not ours). Replace it, unless another copy started in the meantime.
    if (askRunningCopy(files)) return false;
    QLocalServer::removeServer(path_);
    return server_.listen(path_) || !askRunningCopy(files);
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerTrusted(Party::Client, *socket)) {
            // Another user's process: nothing it says is read.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The files of this connection, handed on with its raise request,
        // and the bytes it has sent so far. A line longer than the bound, or
        // more than a connection may send, ends the connection and drops
        // what it sent.
        auto files = std::make_shared<QStringList>();
        auto received = std::make_shared<qint64>(0);
        auto token = std::make_shared<QString>();
        socket->setReadBufferSize(4 * MaxLineBytes);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, files, received, token] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(MaxLineBytes);
                *received += line.size();
                if (!line.endsWith('\n') || *received > MaxConnectionBytes) {
                    files->clear();
                    socket->abort();
                    return;
                }
                if (line.startsWith(OpenPrefix)) {
                    const auto decoded = QByteArray::fromBase64Encoding(line.mid(OpenPrefix.size()).trimmed(),
                                                                        QByteArray::AbortOnBase64DecodingErrors);
                    const QString file = decoded ? QString::fromUtf8(*decoded) : QString();
                    // Only absolute paths: the running copy's folder is not the caller's.
                    if (!file.isEmpty() && file.startsWith(QLatin1Char('/'))) files->append(file);
                } else if (line.startsWith(TokenPrefix)) {
                    const QByteArray given = line.mid(TokenPrefix.size()).chopped(1);
                    *token = plausibleToken(given) ? QString::fromLatin1(given) : QString();
                } else if (line == RaiseRequest) {
                    socket->write(RaiseAnswer);
                    socket->flush();
                    if (!files->isEmpty()) emit filesRequested(std::exchange(*files, {}));
                    emit raiseRequested(std::exchange(*token, {}));
                }
            }
            if (socket->bytesAvailable() >= MaxLineBytes) {
                files->clear();
                socket->abort();
            }
        });
    }
}
