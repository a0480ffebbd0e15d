#pragma once

// A plain HTTP server on 127.0.0.1 (port 0) whose answer never ends: a
// chunked body, plain or gzip-encoded, fed as fast as the client takes it.
// Needs Qt6::Network and zlib.

#include "support/gzip_bodies.h"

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
    enum class Coding { plain, gzip };

    explicit EndlessBodyServer(Coding coding = Coding::plain)
        : coding_(coding)
    {
        if (coding == Coding::gzip) {
            const EndlessGzip gzip;
            first_ = {chunkOf(gzip.first), gzip.first.size()};
            next_ = {chunkOf(gzip.next), gzip.next.size()};
            decodedPiece_ = EndlessGzip::kZeros;
        } else {
            next_ = {chunkOf(QByteArray(kPiece, 'x')), kPiece};
            first_ = next_;
            decodedPiece_ = kPiece;
        }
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
    /// What they come to once decoded.
    [[nodiscard]] qint64 decodedSent() const { return decodedSent_; }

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
        socket->write(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n")
            + (coding_ == Coding::gzip ? "Content-Encoding: gzip\r\n" : "") + "\r\n");
        write(socket, first_);
        feed(socket);
    }

    void feed(QTcpSocket *socket)
    {
        if (!socket->property("answered").toBool() || socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        while (socket->bytesToWrite() < kUnsentBound) {
            write(socket, next_);
        }
    }

    /// One chunk as written, and the body bytes it carries.
    struct Chunk {
        QByteArray framed;
        qint64 bytes = 0;
    };

    void write(QTcpSocket *socket, const Chunk &chunk)
    {
        socket->write(chunk.framed);
        sent_ += chunk.bytes;
        decodedSent_ += decodedPiece_;
    }

    static QByteArray chunkOf(const QByteArray &bytes)
    {
        return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
    }

    Coding coding_;
    Chunk first_;
    Chunk next_;
    qint64 decodedPiece_ = 0;
    qint64 decodedSent_ = 0;
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> heads_;
    qint64 sent_ = 0;
};

} // namespace tovrin::test
