#include "single_instance.h"

#include <QLocalSocket>

#include <unistd.h>

namespace {
const QByteArray RaiseRequest = "raise\n";
const QByteArray RaiseAnswer = "ok\n";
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

bool SingleInstance::askRunningCopy() {
    QLocalSocket socket;
    socket.connectToServer(key_);
    if (!socket.waitForConnected(1000)) return false;
    socket.write(RaiseRequest);
    socket.flush();
    socket.waitForBytesWritten(1000);
    // The running copy confirms; a copy that hangs still counts as running.
    socket.waitForReadyRead(2000);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::claim() {
    if (askRunningCopy()) return false;
    if (server_.listen(key_)) return true;
    // Nobody answered: a socket left by a copy that crashed. Replace it,
    // unless another copy started in the meantime.
    if (askRunningCopy()) return false;
    QLocalServer::removeServer(key_);
    return server_.listen(key_) || !askRunningCopy();
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == RaiseRequest) {
                    socket->write(RaiseAnswer);
                    socket->flush();
                    emit raiseRequested();
                }
            }
        });
    }
}
