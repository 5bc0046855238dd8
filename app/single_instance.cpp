#include "single_instance.h"

#include <QLocalSocket>

#include <memory>
#include <utility>

#include <unistd.h>

namespace {
const QByteArray RaiseRequest = "raise\n";
const QByteArray RaiseAnswer = "ok\n";
// "open " and the path's UTF-8 bytes in base64 (a path may hold any byte but NUL), one line per file.
const QByteArray OpenPrefix = "open ";
} // namespace

SingleInstance::SingleInstance(const QString& title, const QString& tag, QObject* parent)
    : QObject(parent), key_(keyFor(title, tag)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

QString SingleInstance::keyFor(const QString& title, const QString& tag) {
    QString key = title + QStringLiteral("-") + QString::number(::getuid());
    if (!tag.isEmpty()) key += QStringLiteral("-") + tag;
    return key;
}

bool SingleInstance::askRunningCopy(const QStringList& files) {
    QLocalSocket socket;
    socket.connectToServer(key_);
    if (!socket.waitForConnected(1000)) return false;
    for (const QString& file : files) socket.write(OpenPrefix + file.toUtf8().toBase64() + '\n');
    socket.write(RaiseRequest);
    socket.flush();
    socket.waitForBytesWritten(1000);
    // The running copy confirms; a copy that hangs still counts as running.
    socket.waitForReadyRead(2000);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::claim(const QStringList& files) {
    if (askRunningCopy(files)) return false;
    if (server_.listen(key_)) return true;
    // Nobody answered: a socket left by a copy that crashed. Replace it,
    // unless another copy started in the meantime.
    if (askRunningCopy(files)) return false;
    QLocalServer::removeServer(key_);
    return server_.listen(key_) || !askRunningCopy(files);
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The files of this connection, handed on with its raise request.
        auto files = std::make_shared<QStringList>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, files] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine();
                if (line.startsWith(OpenPrefix)) {
                    const auto decoded = QByteArray::fromBase64Encoding(line.mid(OpenPrefix.size()).trimmed(),
                                                                        QByteArray::AbortOnBase64DecodingErrors);
                    const QString file = decoded ? QString::fromUtf8(*decoded) : QString();
                    // Only absolute paths: the running copy's folder is not the caller's.
                    if (!file.isEmpty() && file.startsWith(QLatin1Char('/'))) files->append(file);
                } else if (line == RaiseRequest) {
                    socket->write(RaiseAnswer);
                    socket->flush();
                    if (!files->isEmpty()) emit filesRequested(std::exchange(*files, {}));
                    emit raiseRequested();
                }
            }
        });
    }
}
