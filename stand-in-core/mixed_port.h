#pragma once

// The stand-in core's mixed port: HTTP CONNECT, plain HTTP proxying and
// SOCKS5 CONNECT on one loopback port, everything sent DIRECT.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace tovrin::standin {

/// One connection through the port, with its byte counts.
struct Tunnel {
    QString id;
    QString network = QStringLiteral("tcp");
    QString kind;
    QString sourceIp;
    quint16 sourcePort = 0;
    QString host;
    quint16 port = 0;
    QDateTime start;
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t reportedUpload = 0;
    std::int64_t reportedDownload = 0;
};

class MixedPort : public QObject {
    Q_OBJECT

public:
    explicit MixedPort(QObject *parent = nullptr);
    ~MixedPort() override;

    /// Listens on 127.0.0.1:port only. Returns false with the reason.
    bool listen(quint16 port, QString &error);
    void stop();
    [[nodiscard]] bool isListening() const { return server_.isListening(); }
    [[nodiscard]] quint16 port() const { return server_.serverPort(); }

    /// "user:password" entries; empty means no authentication.
    void setAuthentication(const QStringList &credentials) { credentials_ = credentials; }
    /// With counting off nothing is counted (statistics only through proxies).
    void setCounting(bool counting) { counting_ = counting; }

    void closeAll();

    /// Bytes moved since the counters were reset: (upload, download).
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> totals() const { return {totalUp_, totalDown_}; }
    void resetTotals() { totalUp_ = totalDown_ = 0; }

    /// Called with each new tunnel, once it is established.
    std::function<void(const Tunnel &)> onTunnel;
    /// Called about once a second with the tunnels whose counts moved.
    std::function<void(const QList<Tunnel> &)> onTraffic;
    /// A line for the core's log.
    std::function<void(const QString &)> onLog;

private:
    struct Session;
    void accept();
    void readClient(Session *session);
    void handleHttp(Session *session);
    void handleSocks(Session *session);
    void openUpstream(Session *session, const QString &host, quint16 port, const QByteArray &firstBytes);
    void relay(Session *session, QTcpSocket *from, QTcpSocket *to, bool upload);
    void finish(Session *session);
    [[nodiscard]] bool authorised(const QByteArray &user, const QByteArray &password) const;
    void reportTraffic();

    QTcpServer server_;
    QStringList credentials_;
    bool counting_ = true;
    std::int64_t totalUp_ = 0;
    std::int64_t totalDown_ = 0;
    std::int64_t nextId_ = 1;
    QHash<Session *, std::shared_ptr<Session>> sessions_;
    QTimer trafficTimer_;
};

} // namespace tovrin::standin
