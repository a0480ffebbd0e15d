#pragma once

#include "base/json.h"
#include "core_socket.h"
#include "mixed_port.h"
#include "switches.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovrin::standin {

/// An error answer: {"code", "message", "details"}.
struct CoreError {
    QString code;
    QString message;
    Json details;
};

/// @brief Our stand-in for the proxy core: connects to the application's
/// socket, answers the core protocol, and proxies for real on loopback.
class StandInCore : public QObject {
    Q_OBJECT

public:
    StandInCore(QString socketPath, Switches switches, QObject *parent = nullptr);

    /// Connects within 10 s (retrying), then serves until the connection ends.
    void start();

private:
    using Reply = std::function<void(std::optional<Json> result, std::optional<CoreError> error)>;
    /// A result already written as JSON text.
    using TextReply = std::function<void(std::string resultText)>;

    void tryConnect();
    void onFrame(const std::string &frame);
    void logRequest(const Json &request);
    void dispatch(const QString &method, const Json &arguments, Reply reply, TextReply replyText);
    void send(const Json &message);
    void answer(const Json &id, std::optional<Json> result, const std::optional<CoreError> &error);
    /// Sends a response's text, or spills it to a file and sends its path.
    void deliver(const Json &id, const std::string &text);
    /// Writes one frame: header, then the text.
    void writeFrame(const std::string &text);
    void emitEvent(const char *type, Json data);
    void log(const QString &level, const QString &text);

    Json setupConfig(const Json &arguments);
    Json updateConfig(const Json &arguments);
    void applyConfig(const Json &config);
    Json changeProxy(const Json &arguments);
    Json profileBase(const QString &path) const;
    Json externalProviders() const;
    void testDelay(const Json &arguments, Reply reply);
    /// Moves each url-test group to its fastest member by the last tests.
    void followFastest();
    void compileRuleSet(const Json &arguments, Reply reply);
    bool startListener(QString &error);
    Json traffic(bool onlyStatisticsProxy, bool total);
    Json routeSnapshot() const;
    /// Tells a watching application that the route moved.
    void routeMoved();
    /// The route `proxyName` takes, the proxy actually used first; "" is
    /// the target of the MATCH rule.
    QStringList chainOf(const QString &proxyName) const;
    void outboundIp(const Json &arguments, Reply reply);
    /// One step of the busy session (every 100 ms while connected).
    void busyTick();
    /// The proxy names the busy session reports delays for: the profile's,
    /// else a fixed few, so a long run reports on a bounded set.
    QStringList busyProxyNames() const;
    void writeSentCounts();

    QString socketPath_;
    Switches switches_;
    CoreSocket socket_;
    int attempts_ = 0;
    QString home_;
    bool initialised_ = false;
    Json config_ = Json::object();
    QHash<QString, QString> selected_;
    /// The last delay test's outcome by proxy name (negative: it failed).
    QHash<QString, std::int64_t> delays_;
    QString logLevel_ = QStringLiteral("info");
    MixedPort port_;
    std::int64_t lastUp_ = 0;
    std::int64_t lastDown_ = 0;
    QNetworkAccessManager network_;
    std::int64_t coreEpoch_ = 0;
    std::int64_t picksVersion_ = 0;
    bool watchingRoute_ = false;
    /// Events sent by type, for the sent-counts switch.
    QHash<QString, std::int64_t> sent_;
    QTimer busyTimer_;
    std::int64_t busyTicks_ = 0;
    std::int64_t busyNextConnection_ = 0;
    /// The busy session's open connections: id, ticks left, bytes up and down.
    struct BusyConnection {
        QString id;
        int ticksLeft = 0;
        std::int64_t upload = 0;
        std::int64_t download = 0;
    };
    QList<BusyConnection> busyConnections_;
    std::int64_t busyUp_ = 0;
    std::int64_t busyDown_ = 0;
};

/// Problems of a configuration map, the first one, or "" when it is sound:
/// "proxies", "proxy-groups" and "rules" well formed, and every group member
/// and rule target defined.
[[nodiscard]] QString configProblem(const Json &config);

} // namespace tovrin::standin
