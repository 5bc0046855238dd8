// A small HTTP/1.1 server on 127.0.0.1 for tests of the update check: each
// path answers with a fixed status and body, with or without a
// Content-Length, and may stop after part of its body (the connection
// closed early, or kept open so a transfer stays in progress).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>
#include <vector>

class LoopbackHttpServer : public QObject {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        bool contentLength = true; // else the body is sent chunked
        qint64 sendOnly = -1;      // send this many bytes of the body, then stop
        bool keepOpen = false;     // after sendOnly: leave the connection open
        QByteArray location;       // a Location header (redirects)
    };

    LoopbackHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    void route(const QString& path, Route answer) { routes_[path] = std::move(answer); }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    quint16 port() const { return server_.serverPort(); }
    // Paths asked for, in order.
    const QList<QString>& requests() const { return requests_; }
    // Stops listening: later connections are refused.
    void close() { server_.close(); }
    // Sends the rest of the bodies held back on open connections, then closes them.
    void release() {
        for (auto& [socket, rest] : open_) {
            if (!socket) continue;
            socket->write(rest);
            socket->disconnectFromHost();
        }
        open_.clear();
    }
    // Connections not yet closed by the server or the client.
    int connections() const { return server_.findChildren<QTcpSocket*>().size(); }

private:
    void serve(QTcpSocket* socket) {
        QByteArray& pending = buffers_[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        buffers_.remove(socket);
        const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        requests_ << path;
        const Route answer = routes_.value(path, Route{.status = 404, .body = "not here"});

        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nConnection: close\r\n";
        if (!answer.location.isEmpty()) head += "Location: " + answer.location + "\r\n";
        const QByteArray body = answer.sendOnly >= 0 ? answer.body.left(answer.sendOnly) : answer.body;
        if (answer.contentLength) {
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
            socket->write(head + body);
        } else {
            head += "Transfer-Encoding: chunked\r\n\r\n";
            socket->write(head);
            if (!body.isEmpty()) socket->write(QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n");
            if (answer.sendOnly < 0) socket->write("0\r\n\r\n");
        }
        if (answer.keepOpen) {
            open_.push_back({socket, answer.body.mid(body.size())});
            return;
        }
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QString, Route> routes_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<QString> requests_;
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> open_;
};
