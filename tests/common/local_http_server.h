#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace tovrin::test {

/// One request as the server read it.
struct SeenRequest {
    QByteArray method;
    QByteArray target; ///< as sent: "/path?q" or, through a proxy, "http://host/path"
    QHash<QByteArray, QByteArray> headers; ///< names lower-cased
};

/// What to send back: the raw bytes of a whole HTTP response, optionally late.
struct CannedReply {
    QByteArray raw;
    int delayMs = 0;
    bool keepOpen = false; ///< leave the connection open for the next request
};

/// Builds a raw response with Content-Length and "Connection: close".
inline QByteArray httpResponse(
    int status, const QByteArray &body, const QList<QByteArray> &headers = {}, bool keepAlive = false)
{
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    for (const QByteArray &header : headers) {
        raw += header + "\r\n";
    }
    raw += "Content-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n" + body;
    return raw;
}

/// @brief A tiny HTTP server on 127.0.0.1 that runs on the test's event loop.
/// Reads GET requests (no bodies), records them, and answers with the
/// handler's canned reply, then closes the connection.
class LocalHttpServer : public QObject {
public:
    using Handler = std::function<CannedReply(const SeenRequest &)>;

    explicit LocalHttpServer(Handler handler)
        : handler_(std::move(handler))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            }
        });
    }

    [[nodiscard]] quint16 port() const { return server_.serverPort(); }
    [[nodiscard]] QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    [[nodiscard]] const QList<SeenRequest> &requests() const { return requests_; }

private:
    void onReadable(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        if (buffer.indexOf("\r\n\r\n") >= 0) {
            QTimer::singleShot(0, socket, [this, socket] { onReadable(socket); });
        }
        SeenRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
        }
        requests_.append(request);
        const CannedReply reply = handler_(request);
        QPointer<QTcpSocket> guarded = socket;
        auto send = [guarded, raw = reply.raw, keepOpen = reply.keepOpen] {
            if (guarded) {
                guarded->write(raw);
                if (!keepOpen) {
                    guarded->disconnectFromHost();
                }
            }
        };
        if (reply.delayMs > 0) {
            QTimer::singleShot(reply.delayMs, this, send);
        } else {
            send();
        }
    }

    Handler handler_;
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    QList<SeenRequest> requests_;
};

} // namespace tovrin::test
