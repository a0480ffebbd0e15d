/*
 * Runs a proxy on one loopback port that speaks HTTP and SOCKS5, told apart by the first byte a
 * client sends. Each client gets a Session in sessions_; readClient feeds its bytes to handleHttp
 * or handleSocks until the target is known, openUpstream dials it, and relay then copies both ways
 * until a side closes. The signal handlers hold a raw Session pointer, so they look it up in
 * sessions_ before using it. finish takes a session out, and later signals for it then do nothing.
 * A timer reports the byte counts that relay gathers.
 */
#include "mixed_port.h"

#include <QHostAddress>
#include <QUrl>
#include <QUuid>
#include <QtEndian>

namespace tovrin::standin {

namespace {

// Serves twice: as the read buffer of each socket, and as the most relay lets wait in the write
// queue of the other side.
constexpr qint64 kBufferLimit = 1 << 20;
constexpr int kHeadLimit = 64 * 1024;

// A session moves only forward through these. The first byte leads from fresh to socksGreeting or
// httpHead, socksAuth is skipped when no credentials are set, and finish sets done from wherever
// the session stands.
enum class Stage { fresh, socksGreeting, socksAuth, socksRequest, httpHead, connecting, relaying, done };

// Ten bytes: version 5, the reply code, a reserved zero, then address type IPv4 with a zero
// address and a zero port. The lengths are given because the literals contain zero bytes, at which
// a plain conversion would stop.
QByteArray socksReply(char code)
{
    return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

} // namespace

// Lives as long as sessions_ holds it. The socket pointers do not own their sockets, which finish
// hands to deleteLater.
struct MixedPort::Session {
    QTcpSocket *client = nullptr;
    QTcpSocket *upstream = nullptr;
    Stage stage = Stage::fresh;
    // Client bytes read but not yet parsed. It is emptied before the dial; what followed the
    // request travels to openUpstream instead.
    QByteArray buffer;
    // Sent when the upstream connects. It stays empty for plain HTTP requests, where the first
    // thing the client sees is the server's own answer.
    QByteArray replyOnConnect;
    QByteArray failureReply;
    Tunnel tunnel;
};

MixedPort::MixedPort(QObject *parent)
    : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, &MixedPort::accept);
    trafficTimer_.setInterval(1000);
    connect(&trafficTimer_, &QTimer::timeout, this, &MixedPort::reportTraffic);
}

MixedPort::~MixedPort()
{
    // Finishes the sessions while the members still exist, since finish works on sessions_ and
    // cuts the sockets' signals to this object.
    closeAll();
}

bool MixedPort::listen(quint16 port, QString &error)
{
    // Asking for the port that is already open keeps the running sessions. Another port ends them
    // all before the new one is tried, so a failure then leaves nothing listening.
    if (server_.isListening()) {
        if (server_.serverPort() == port) {
            return true;
        }
        stop();
    }
    // Loopback only: the stand-in never serves another machine.
    if (!server_.listen(QHostAddress::LocalHost, port)) {
        error = server_.errorString();
        return false;
    }
    trafficTimer_.start();
    return true;
}

void MixedPort::stop()
{
    server_.close();
    trafficTimer_.stop();
    closeAll();
}

void MixedPort::closeAll()
{
    // Runs over a copy of the keys, because finish erases from sessions_.
    const auto all = sessions_.keys();
    for (Session *session : all) {
        finish(session);
    }
}

bool MixedPort::authorised(const QByteArray &user, const QByteArray &password) const
{
    // Credentials are compared in the joined form user:password, so the configured entries have to
    // be in that form.
    const QString given = QString::fromUtf8(user) + QLatin1Char(':') + QString::fromUtf8(password);
    return credentials_.contains(given);
}

void MixedPort::accept()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QTcpSocket *client = server_.nextPendingConnection()) {
        auto session = std::make_shared<Session>();
        session->client = client;
        client->setReadBufferSize(kBufferLimit);
        session->tunnel.sourceIp = client->peerAddress().toString();
        session->tunnel.sourcePort = client->peerPort();
        Session *raw = session.get();
        sessions_.insert(raw, session);
        connect(client, &QTcpSocket::readyRead, this, [this, raw] { readClient(raw); });
        connect(client, &QTcpSocket::disconnected, this, [this, raw] { finish(raw); });
        // The client's write queue has shrunk. A download that relay stopped at the limit goes on
        // from here, since the upstream need not announce the bytes it already holds a second
        // time.
        connect(client, &QTcpSocket::bytesWritten, this, [this, raw] {
            if (sessions_.contains(raw) && raw->upstream && raw->stage == Stage::relaying) {
                relay(raw, raw->upstream, raw->client, false);
            }
        });
    }
}

void MixedPort::readClient(Session *session)
{
    if (!sessions_.contains(session)) {
        return;
    }
    if (session->stage == Stage::relaying) {
        relay(session, session->client, session->upstream, true);
        return;
    }
    // While the upstream is being dialled, the bytes stay in the client's read buffer; the relay
    // run on connect fetches them.
    if (session->stage == Stage::connecting || session->stage == Stage::done) {
        return;
    }
    // A request may arrive in pieces. The handlers return while it is incomplete, leave the bytes
    // in the buffer and are called again with more.
    session->buffer += session->client->readAll();
    if (session->stage == Stage::fresh && !session->buffer.isEmpty()) {
        // A SOCKS5 client starts with the version byte 5, which no HTTP method begins with. The
        // choice is made once and kept.
        session->stage = session->buffer.at(0) == '\x05' ? Stage::socksGreeting : Stage::httpHead;
    }
    if (session->stage == Stage::httpHead) {
        handleHttp(session);
    } else {
        handleSocks(session);
    }
}

void MixedPort::handleHttp(Session *session)
{
    const qsizetype end = session->buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // Reached only while the blank line is still missing, so it bounds what an unfinished head
        // may pile up.
        if (session->buffer.size() > kHeadLimit) {
            session->client->write("HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n\r\n");
            finish(session);
        }
        return;
    }
    const QByteArray head = session->buffer.left(end);
    // The start of a body or of tunnelled data may have come with the head. It has already left
    // the socket, so it has to be carried on to the upstream.
    const QByteArray rest = session->buffer.mid(end + 4);
    session->buffer.clear();
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        line = line.trimmed();
    }
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    if (requestLine.size() != 3) {
        session->client->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
        finish(session);
        return;
    }
    const QByteArray method = requestLine[0];
    const QByteArray target = requestLine[1];
    QList<QByteArray> headers;
    QByteArray authorization;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        // Meant for this proxy alone, so it is kept for the check below and not forwarded.
        if (name == "proxy-authorization") {
            authorization = line.mid(colon + 1).trimmed();
            continue;
        }
        // These describe the link between client and proxy; the forwarded request gets its own
        // Connection line.
        if (name == "proxy-connection" || name == "connection" || name == "keep-alive") {
            continue;
        }
        headers.append(line);
    }
    if (!credentials_.isEmpty()) {
        bool ok = false;
        if (authorization.startsWith("Basic ")) {
            const auto decoded
                = QByteArray::fromBase64Encoding(authorization.mid(6), QByteArray::AbortOnBase64DecodingErrors);
            if (decoded) {
                const QByteArray pair = *decoded;
                const qsizetype colon = pair.indexOf(':');
                // Split at the first colon, since a password may contain more of them: "user:a:b"
                // gives the password "a:b". An empty user name is refused, and malformed Base64
                // leaves ok false and ends in the same 407.
                ok = colon > 0 && authorised(pair.left(colon), pair.mid(colon + 1));
            }
        }
        if (!ok) {
            session->client->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                   "Proxy-Authenticate: Basic realm=\"TovrinCore\"\r\n"
                                   "Content-Length: 0\r\nConnection: close\r\n\r\n");
            finish(session);
            return;
        }
    }
    if (method == "CONNECT") {
        // The last colon separates the port, as an IPv6 address has colons of its own: "[::1]:443"
        // gives the host "::1" and the port 443.
        const qsizetype colon = target.lastIndexOf(':');
        const QString host = QString::fromUtf8(target.left(colon)).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        bool ok = false;
        const quint16 port = target.mid(colon + 1).toUShort(&ok);
        // Catches a missing colon, an empty host and a port that is no number or is above 65535.
        if (colon <= 0 || !ok) {
            session->client->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
            finish(session);
            return;
        }
        session->tunnel.kind = QStringLiteral("HTTPS");
        session->replyOnConnect = "HTTP/1.1 200 Connection established\r\n\r\n";
        session->failureReply = "HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n";
        openUpstream(session, host, port, rest);
        return;
    }
    const QUrl url(QString::fromUtf8(target));
    // A plain proxy request names its target as a full URL; a bare path such as "/index" has no
    // scheme and is refused.
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        session->client->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
        finish(session);
        return;
    }
    // One request per connection: the upstream closes after its answer.
    QByteArray forwarded
        = method + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + ' ' + requestLine[2] + "\r\n";
    // A target that names only a host leaves nothing between method and version, so "GET
    // HTTP/1.1" with two spaces becomes "GET / HTTP/1.1".
    if (forwarded.startsWith(method + "  ")) {
        forwarded = method + " / " + requestLine[2] + "\r\n";
    }
    for (const QByteArray &header : headers) {
        forwarded += header + "\r\n";
    }
    forwarded += "Connection: close\r\n\r\n" + rest;
    session->tunnel.kind = QStringLiteral("HTTP");
    session->failureReply = "HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n";
    openUpstream(session, url.host(), static_cast<quint16>(url.port(80)), forwarded);
}

void MixedPort::handleSocks(Session *session)
{
    // A reference, so removing bytes here consumes them from the session. The steps below follow
    // one another within a call: a client that sends greeting, login and request at once is served
    // without waiting for another signal.
    QByteArray &b = session->buffer;
    if (session->stage == Stage::socksGreeting) {
        // The greeting is the version, a count and that many method bytes; with two methods it is
        // complete at 4 bytes.
        if (b.size() < 2 || b.size() < 2 + static_cast<unsigned char>(b.at(1))) {
            return;
        }
        const QByteArray methods = b.mid(2, static_cast<unsigned char>(b.at(1)));
        b.remove(0, 2 + methods.size());
        // Method 0 is no authentication and 2 is user name and password. Just one is acceptable at
        // a time, so with credentials set a client that offers only 0 is turned away with 0xff.
        const char wanted = credentials_.isEmpty() ? '\x00' : '\x02';
        if (!methods.contains(wanted)) {
            session->client->write(QByteArray("\x05\xff", 2));
            finish(session);
            return;
        }
        session->client->write(QByteArray("\x05", 1) + wanted);
        session->stage = wanted == '\x02' ? Stage::socksAuth : Stage::socksRequest;
    }
    if (session->stage == Stage::socksAuth) {
        if (b.size() < 2) {
            return;
        }
        // The login is a version byte, a length and the name, then a length and the password. With
        // a 4-letter name the password length stands at index 6, and a 6-letter password makes 13
        // bytes in all.
        const int userLength = static_cast<unsigned char>(b.at(1));
        if (b.size() < 3 + userLength) {
            return;
        }
        const int passwordLength = static_cast<unsigned char>(b.at(2 + userLength));
        if (b.size() < 3 + userLength + passwordLength) {
            return;
        }
        const QByteArray user = b.mid(2, userLength);
        const QByteArray password = b.mid(3 + userLength, passwordLength);
        b.remove(0, 3 + userLength + passwordLength);
        if (!authorised(user, password)) {
            session->client->write(QByteArray("\x01\x01", 2));
            finish(session);
            return;
        }
        session->client->write(QByteArray("\x01\x00", 2));
        session->stage = Stage::socksRequest;
    }
    if (session->stage == Stage::socksRequest) {
        // Five bytes reach the first address byte, which for a host name is its length.
        if (b.size() < 5) {
            return;
        }
        const char command = b.at(1);
        const char type = b.at(3);
        qsizetype addressLength = 0;
        if (type == '\x01') {
            addressLength = 4;
        } else if (type == '\x04') {
            addressLength = 16;
        } else if (type == '\x03') {
            // Counts the length byte too: a name of 11 characters gives 12, so the port stands at
            // offset 16 and the request has 18 bytes.
            addressLength = 1 + static_cast<unsigned char>(b.at(4));
        } else {
            session->client->write(socksReply('\x08'));
            finish(session);
            return;
        }
        if (b.size() < 4 + addressLength + 2) {
            return;
        }
        QString host;
        if (type == '\x01') {
            host = QHostAddress(qFromBigEndian<quint32>(b.constData() + 4)).toString();
        } else if (type == '\x04') {
            host = QHostAddress(reinterpret_cast<const quint8 *>(b.constData() + 4)).toString();
        } else {
            host = QString::fromUtf8(b.mid(5, addressLength - 1));
        }
        const quint16 port = qFromBigEndian<quint16>(b.constData() + 4 + addressLength);
        const QByteArray rest = b.mid(4 + addressLength + 2);
        b.clear();
        // Only CONNECT is served. The test comes after the whole request was read, so an
        // unsupported command gets its reply once the request is complete.
        if (command != '\x01') {
            session->client->write(socksReply('\x07'));
            finish(session);
            return;
        }
        session->tunnel.kind = QStringLiteral("SOCKS5");
        session->replyOnConnect = socksReply('\x00');
        session->failureReply = socksReply('\x05');
        openUpstream(session, host, port, rest);
    }
}

void MixedPort::openUpstream(Session *session, const QString &host, quint16 port, const QByteArray &firstBytes)
{
    // Set before the dial, so that readClient leaves further client bytes alone until the upstream
    // is there.
    session->stage = Stage::connecting;
    session->tunnel.host = host;
    session->tunnel.port = port;
    auto *upstream = new QTcpSocket(this);
    upstream->setReadBufferSize(kBufferLimit);
    session->upstream = upstream;
    connect(upstream, &QTcpSocket::connected, this, [this, session, firstBytes] {
        if (!sessions_.contains(session)) {
            return;
        }
        session->stage = Stage::relaying;
        session->tunnel.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        session->tunnel.start = QDateTime::currentDateTimeUtc();
        // The reply and the first bytes are queued before relay runs, since they have to stand
        // ahead of everything relayed on the same sockets.
        session->client->write(session->replyOnConnect);
        if (!firstBytes.isEmpty()) {
            session->upstream->write(firstBytes);
            if (counting_) {
                session->tunnel.upload += firstBytes.size();
                totalUp_ += firstBytes.size();
            }
        }
        // Called after the first bytes were added, so the upload count passed on already includes
        // them.
        if (onTunnel && counting_) {
            onTunnel(session->tunnel);
        }
        // Bytes that came during the dial were passed over by readClient and may not be announced
        // again, so they are fetched here.
        relay(session, session->client, session->upstream, true);
    });
    connect(upstream, &QTcpSocket::readyRead, this, [this, session] {
        if (sessions_.contains(session) && session->stage == Stage::relaying) {
            relay(session, session->upstream, session->client, false);
        }
    });
    connect(upstream, &QTcpSocket::bytesWritten, this, [this, session] {
        if (sessions_.contains(session) && session->stage == Stage::relaying) {
            relay(session, session->client, session->upstream, true);
        }
    });
    connect(upstream, &QTcpSocket::disconnected, this, [this, session] {
        if (sessions_.contains(session)) {
            relay(session, session->upstream, session->client, false);
            finish(session);
        }
    });
    connect(upstream, &QTcpSocket::errorOccurred, this, [this, session](QAbstractSocket::SocketError) {
        if (!sessions_.contains(session)) {
            return;
        }
        // The failure reply fits only before the connection stands; later it would land in the
        // middle of relayed data.
        if (session->stage == Stage::connecting) {
            if (onLog) {
                onLog(QStringLiteral("dial %1:%2 failed: %3")
                          .arg(session->tunnel.host)
                          .arg(session->tunnel.port)
                          .arg(session->upstream->errorString()));
            }
            session->client->write(session->failureReply);
        }
        finish(session);
    });
    upstream->connectToHost(host, port);
}

void MixedPort::relay(Session *session, QTcpSocket *from, QTcpSocket *to, bool upload)
{
    if (from == nullptr || to == nullptr) {
        return;
    }
    // Read only as much as the other side can take: the sockets' read
    // buffers then hold back the sender.
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < kBufferLimit) {
        // Takes no more than the room left: with 1000000 bytes waiting, at most 48576 are read.
        // When the limit stops the loop, the receiver's bytesWritten signal starts it again.
        const QByteArray data = from->read(kBufferLimit - to->bytesToWrite());
        if (data.isEmpty()) {
            break;
        }
        to->write(data);
        // Bytes count when they enter the other side's write queue, not when they arrive there.
        if (counting_) {
            if (upload) {
                session->tunnel.upload += data.size();
                totalUp_ += data.size();
            } else {
                session->tunnel.download += data.size();
                totalDown_ += data.size();
            }
        }
    }
}

void MixedPort::finish(Session *session)
{
    // Several signals of one session can lead here; only the first call finds it, and the others
    // return.
    const auto it = sessions_.find(session);
    if (it == sessions_.end()) {
        return;
    }
    // Erasing drops the map's reference, which may be the last, so this copy keeps the session
    // alive while its sockets are closed.
    const std::shared_ptr<Session> keep = it.value();
    sessions_.erase(it);
    session->stage = Stage::done;
    for (QTcpSocket *socket : {session->client, session->upstream}) {
        if (socket == nullptr) {
            continue;
        }
        // Cut first, so that closing the socket below does not call back into this object.
        socket->disconnect(this);
        // Whatever is still queued is written before the close; the socket
        // goes once it is closed, not before.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        // A socket that is already closed sends no further disconnected signal, so the connection
        // above would not delete it. A second deleteLater on the same object does no harm.
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
        }
    }
}

void MixedPort::reportTraffic()
{
    QList<Tunnel> moved;
    for (const auto &session : std::as_const(sessions_)) {
        Tunnel &tunnel = session->tunnel;
        if (tunnel.upload != tunnel.reportedUpload || tunnel.download != tunnel.reportedDownload) {
            // Copied before the marks are raised, so the receiver can still work out the growth:
            // an upload of 500 with 300 reported means 200 new bytes. Tunnels that stood still are
            // left out.
            moved.append(tunnel);
            tunnel.reportedUpload = tunnel.upload;
            tunnel.reportedDownload = tunnel.download;
        }
    }
    if (!moved.isEmpty() && onTraffic) {
        onTraffic(moved);
    }
}

} // namespace tovrin::standin
