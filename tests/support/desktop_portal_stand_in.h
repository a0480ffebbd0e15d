#pragma once

// A stand-in desktop settings portal on a private D-Bus daemon of its own:
// it answers Read("org.freedesktop.appearance", "accent-color") with the
// colour a test sets, wrapped as the portal wraps it, or keeps silent. It
// answers on the thread it was made on, so the code under test must not
// block on it.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QProcess>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace tovrin::test {

class DesktopPortalStandIn : public QDBusVirtualObject {
public:
    static constexpr auto service = "org.freedesktop.portal.Desktop";
    static constexpr auto path = "/org/freedesktop/portal/desktop";
    static constexpr auto connectionName = "tovrin-portal-stand-in";

    /// Starts the private bus; with `running` false nothing owns the
    /// portal's name on it.
    explicit DesktopPortalStandIn(bool running = true)
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted(10000)) {
            while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) { }
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, connectionName));
        if (running) {
            bus_->registerVirtualObject(QString::fromLatin1(path), this);
            bus_->interface()->registerService(QString::fromLatin1(service));
        }
    }
    ~DesktopPortalStandIn() override
    {
        bus_->interface()->unregisterService(QString::fromLatin1(service));
        bus_->unregisterObject(QString::fromLatin1(path));
        bus_.reset();
        QDBusConnection::disconnectFromBus(connectionName);
        daemon_.kill();
        daemon_.waitForFinished(10000);
    }
    DesktopPortalStandIn(const DesktopPortalStandIn &) = delete;
    DesktopPortalStandIn &operator=(const DesktopPortalStandIn &) = delete;

    [[nodiscard]] const QString &address() const { return address_; }
    [[nodiscard]] bool connected() const { return bus_->isConnected(); }

    /// The accent colour's channels (0 to 1; out of range is the portal's
    /// "unset").
    std::array<double, 3> accent{0.2, 0.4, 0.6};
    /// While set, reads get no answer at all.
    bool silent = false;
    /// Other settings by (namespace, key), each read as the portal wraps it.
    QMap<std::pair<QString, QString>, QVariant> settings;

    /// Changes a setting and tells the listeners (SettingChanged).
    void change(const QString &space, const QString &key, const QVariant &value)
    {
        settings.insert({space, key}, value);
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(path),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        signal << space << key << QVariant::fromValue(QDBusVariant(value));
        bus_->send(signal);
    }
    [[nodiscard]] int reads() const { return reads_; }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QStringLiteral("Read")) {
            return false;
        }
        ++reads_;
        if (silent) {
            return true;
        }
        const QVariantList arguments = message.arguments();
        const auto setting = settings.constFind({arguments.value(0).toString(), arguments.value(1).toString()});
        if (setting != settings.constEnd()) {
            const QDBusVariant inner(setting.value());
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
        }
        if (arguments.value(0).toString() != QStringLiteral("org.freedesktop.appearance")
            || arguments.value(1).toString() != QStringLiteral("accent-color")) {
            return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                QStringLiteral("Requested setting not found")));
        }
        QDBusArgument color;
        color.beginStructure();
        color << accent[0] << accent[1] << accent[2];
        color.endStructure();
        // Read wraps the value in a second variant.
        const QDBusVariant inner(QVariant::fromValue(color));
        return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
    }

private:
    QProcess daemon_;
    QString address_;
    std::unique_ptr<QDBusConnection> bus_;
    int reads_ = 0;
};

} // namespace tovrin::test
