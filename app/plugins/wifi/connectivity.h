#pragma once

#include <QDBusConnection>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// What the machine is connected through.
enum class ConnectivityKind { bluetooth, wifi, ethernet, mobile, none, vpn, other };

/// @brief The platform's stream of connectivity reports: each report lists
/// the kinds the machine is connected through (in the enumeration's order,
/// each once; `none` alone when there is nothing), and is delivered only
/// when it differs from the previous one.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Starts following the platform; the first report comes shortly after.
    virtual void start() = 0;

Q_SIGNALS:
    void changed(const QList<ConnectivityKind> &kinds);

protected:
    void report(const QList<ConnectivityKind> &kinds);

private:
    std::optional<QList<ConnectivityKind>> last_;
};

/// @brief Connectivity from the network interfaces that are up, read every
/// five seconds: where nothing reports changes.
class PolledConnectivity final : public Connectivity {
public:
    /// One interface that is up and is not the loopback.
    struct Interface {
        QString name;
        QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    };
    using Lister = std::function<QList<Interface>()>;

    /// `lister` empty: Qt's interfaces; `netClassDir` is where the kernel
    /// lists them (a Wi-Fi one has a "wireless" entry).
    explicit PolledConnectivity(
        QObject *parent = nullptr, Lister lister = {}, QString netClassDir = QStringLiteral("/sys/class/net"));

    void start() override;
    /// Reads the interfaces now.
    void poll();

    [[nodiscard]] static ConnectivityKind kindOf(const Interface &interface, const QString &netClassDir);

private:
    Lister lister_;
    QString netClassDir_;
    QTimer timer_;
};

/// @brief Connectivity from NetworkManager's active connections, read again
/// whenever it reports them changed. Without NetworkManager it falls back to
/// the polled interfaces.
class NetworkManagerConnectivity final : public Connectivity {
    Q_OBJECT
public:
    using Fallback = std::function<std::unique_ptr<Connectivity>()>;

    /// `busAddress` empty: the system bus. `fallback` empty: the polled interfaces.
    explicit NetworkManagerConnectivity(QString busAddress = {}, QObject *parent = nullptr, Fallback fallback = {});
    ~NetworkManagerConnectivity() override;

    void start() override;
    [[nodiscard]] bool fellBack() const { return fallback_ != nullptr; }

    /// The kind of an active connection's type; none for the loopback,
    /// which is no connectivity.
    [[nodiscard]] static std::optional<ConnectivityKind> kindOfType(const QString &type);

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void readActiveConnections();
    void fallBack();

    QString connectionName_;
    QDBusConnection bus_;
    Fallback makeFallback_;
    std::unique_ptr<Connectivity> fallback_;
    // Reads may overlap; only the newest one reports.
    quint64 reads_ = 0;
    bool subscribed_ = false;
};

} // namespace tovrin
