#pragma once

// A stand-in NetworkManager on a private D-Bus daemon of its own: devices
// with their types, Wi-Fi access points with their SSID bytes, and active
// connections with their types, with PropertiesChanged when those change.
// It answers on the thread it was made on, so the code under test must not
// block on it (a blocking call would wait out its time-out). An SSID read
// can be held and answered later.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>

namespace tovrin::test {

class NetworkManagerStandIn : public QDBusVirtualObject {
public:
    static constexpr auto service = "org.freedesktop.NetworkManager";
    static constexpr auto rootPath = "/org/freedesktop/NetworkManager";

    /// One device: its NetworkManager type (2 is Wi-Fi) and active access
    /// point ("/" for none).
    struct Device {
        uint type = 2;
        QString activeAccessPoint = QStringLiteral("/");
    };

    /// Starts the private bus; with `running` false nothing owns the
    /// NetworkManager name on it.
    explicit NetworkManagerStandIn(bool running = true)
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted(10000)) {
            while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) { }
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, connectionName));
        if (running) {
            start();
        }
    }
    ~NetworkManagerStandIn() override
    {
        stop();
        bus_.reset();
        QDBusConnection::disconnectFromBus(connectionName);
        daemon_.kill();
        daemon_.waitForFinished(10000);
    }
    NetworkManagerStandIn(const NetworkManagerStandIn &) = delete;
    NetworkManagerStandIn &operator=(const NetworkManagerStandIn &) = delete;

    /// The private bus's address, for the code under test.
    [[nodiscard]] const QString &address() const { return address_; }
    [[nodiscard]] bool connected() const { return bus_->isConnected(); }

    void start()
    {
        bus_->registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
        bus_->interface()->registerService(QString::fromLatin1(service));
    }
    void stop()
    {
        bus_->interface()->unregisterService(QString::fromLatin1(service));
        bus_->unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    }

    /// The devices in NetworkManager's order, by object path.
    QList<std::pair<QString, Device>> devices;
    /// The SSID bytes of each access point, by object path.
    QHash<QString, QByteArray> accessPoints;
    /// While set, SSID reads wait for `releaseSsidReads`.
    bool holdSsidReads = false;

    /// Joins the first Wi-Fi device to a network with these SSID bytes.
    void join(const QByteArray &ssid)
    {
        const QString point = QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/1");
        accessPoints.insert(point, ssid);
        devices = {{QStringLiteral("/org/freedesktop/NetworkManager/Devices/1"), Device{1, QStringLiteral("/")}},
            {QStringLiteral("/org/freedesktop/NetworkManager/Devices/2"), Device{2, point}}};
    }
    [[nodiscard]] int heldSsidReads() const { return int(held_.size()); }
    void releaseSsidReads()
    {
        for (const QDBusMessage &reply : std::exchange(held_, {})) {
            bus_->send(reply);
        }
    }

    /// Replaces the active connections by ones of these types ("802-11-wireless",
    /// "vpn", ...) and tells the bus that ActiveConnections changed.
    void setActiveConnections(const QStringList &types)
    {
        activeTypes_ = types;
        ++generation_;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(rootPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal.setArguments({QString::fromLatin1(service),
            QVariantMap{{QStringLiteral("ActiveConnections"), QVariant::fromValue(activePaths())}}, QStringList()});
        bus_->send(signal);
    }
    /// Sends PropertiesChanged for ActiveConnections without changing them.
    void repeatActiveConnections() { setActiveConnections(activeTypes_); }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString path = message.path();
        const QString member = message.member();
        if (member == QStringLiteral("GetDevices") && path == QString::fromLatin1(rootPath)) {
            QList<QDBusObjectPath> paths;
            for (const auto &[devicePath, device] : devices) {
                paths.append(QDBusObjectPath(devicePath));
            }
            return connection.send(message.createReply(QVariant::fromValue(paths)));
        }
        if (member == QStringLiteral("Get")) {
            const QString name = message.arguments().value(1).toString();
            const std::optional<QVariant> value = property(path, name);
            if (!value) {
                return connection.send(
                    message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), name));
            }
            QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusVariant(*value)));
            if (holdSsidReads && name == QStringLiteral("Ssid")) {
                held_.append(reply);
                return true;
            }
            return connection.send(reply);
        }
        return false;
    }

private:
    QList<QDBusObjectPath> activePaths() const
    {
        QList<QDBusObjectPath> paths;
        for (qsizetype i = 0; i < activeTypes_.size(); ++i) {
            paths.append(QDBusObjectPath(
                QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/%1_%2").arg(generation_).arg(i)));
        }
        return paths;
    }

    std::optional<QVariant> property(const QString &path, const QString &name) const
    {
        if (path == QString::fromLatin1(rootPath) && name == QStringLiteral("ActiveConnections")) {
            return QVariant::fromValue(activePaths());
        }
        for (const auto &[devicePath, device] : devices) {
            if (devicePath != path) {
                continue;
            }
            if (name == QStringLiteral("DeviceType")) {
                return QVariant(device.type);
            }
            if (name == QStringLiteral("ActiveAccessPoint") && device.type == 2) {
                return QVariant::fromValue(QDBusObjectPath(device.activeAccessPoint));
            }
        }
        if (name == QStringLiteral("Ssid") && accessPoints.contains(path)) {
            return QVariant(accessPoints.value(path));
        }
        const QString prefix = QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/%1_").arg(generation_);
        if (name == QStringLiteral("Type") && path.startsWith(prefix)) {
            const qsizetype index = path.mid(prefix.size()).toLongLong();
            if (index < activeTypes_.size()) {
                return QVariant(activeTypes_.at(index));
            }
        }
        return std::nullopt;
    }

    static constexpr auto connectionNameText = "tovrin-network-manager-stand-in";
    inline static const QString connectionName = QString::fromLatin1(connectionNameText);

    QProcess daemon_;
    QString address_;
    std::unique_ptr<QDBusConnection> bus_;
    QStringList activeTypes_;
    int generation_ = 0;
    QList<QDBusMessage> held_;
};

} // namespace tovrin::test
