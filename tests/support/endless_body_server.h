#pragma once

// A plain HTTP server on 127.0.0.1 (port 0) whose answer never ends: a
// chunked body, fed as fast as the client takes it. Needs Qt6::Network.

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

namespace tovrin::test {

/// @brief Answers every request with "200" and an endless chunked body, on
/// the test's event loop. It keeps little unsent data of its own, so what it
/// adds to the process's memory stays small.
class EndlessBodyServer : public QObject {
public:
    EndlessBodyServer()
        : chunk_(QByteArray::number(kPiece, 16) + "\r\n" + QByteArray(kPiece, 'x') + "\r\n")
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feed(socket); });
            }
        });
    }

    [[nodiscard]] QString url(const QString &path = QStringLiteral("/endless")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    /// Body bytes written so far, over every connection.
    [[nodiscard]] qint64 sent() const { return sent_; }

private:
    static constexpr int kPiece = 64 * 1024;
    static constexpr qint64 kUnsentBound = 256 * 1024;

    void answer(QTcpSocket *socket)
    {
        QByteArray &head = heads_[socket];
        head += socket->readAll();
        if (socket->property("answered").toBool() || !head.contains("\r\n\r\n")) {
            return;
        }
        socket->setProperty("answered", true);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        feed(socket);
    }

    void feed(QTcpSocket *socket)
    {
        if (!socket->property("answered").toBool() || socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        while (socket->bytesToWrite() < kUnsentBound) {
            socket->write(chunk_);
            sent_ += kPiece;
        }
    }

    QByteArray chunk_;
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> heads_;
    qint64 sent_ = 0;
};

} // namespace tovrin::test
