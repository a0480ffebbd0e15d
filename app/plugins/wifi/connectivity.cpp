/*
 * Reports which kinds of network the machine is connected through, from NetworkManager over D-Bus
 * or, when that cannot be read, from the list of interfaces. Both sources gather a raw list of
 * kinds and hand it to Connectivity::report, which puts it in order and drops repeats of the last
 * report. The NetworkManager source reads the active connections, then the type of each, without
 * blocking, and reads again on a change signal. Its first failed current read switches it to the
 * fallback, whose reports it passes on as its own.
 */
#include "plugins/wifi/connectivity.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace tovrin {

namespace {

// Serves both as the bus name and as the interface name of the manager object.
constexpr auto kService = "org.freedesktop.NetworkManager";
constexpr auto kPath = "/org/freedesktop/NetworkManager";
constexpr auto kActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr auto kProperties = "org.freedesktop.DBus.Properties";
constexpr std::chrono::seconds kPollInterval(5);

QDBusConnection connectBus(const QString &address, const QString &name)
{
    // The system bus connection is shared by the process, while a given address opens a connection
    // under the given name, which the owner has to close.
    if (address.isEmpty()) {
        return QDBusConnection::systemBus();
    }
    return QDBusConnection::connectToBus(address, name);
}

QDBusMessage getProperty(const QString &path, const char *interface, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), path, QString::fromLatin1(kProperties), QStringLiteral("Get"));
    get.setArguments({QString::fromLatin1(interface), name});
    return get;
}

QVariant propertyValue(const QDBusMessage &reply)
{
    // Get wraps its result in a D-Bus variant. A reply without arguments gives an invalid QVariant
    // here instead of failing.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

} // namespace

void Connectivity::report(const QList<ConnectivityKind> &kinds)
{
    QList<ConnectivityKind> sorted = kinds;
    std::sort(sorted.begin(), sorted.end());
    // std::unique removes only neighbouring duplicates, so the sort has to come first: ethernet,
    // wifi, ethernet becomes wifi, ethernet.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.isEmpty()) {
        sorted.append(ConnectivityKind::none);
    }
    // Before the first report last_ holds no value and equals no list, so even a first report of
    // none is delivered.
    if (last_ == sorted) {
        return;
    }
    // Stored before the signal, so a slot that leads back here is compared with the new list.
    last_ = sorted;
    Q_EMIT changed(sorted);
}

PolledConnectivity::PolledConnectivity(QObject *parent, Lister lister, QString netClassDir)
    : Connectivity(parent)
    , lister_(std::move(lister))
    , netClassDir_(std::move(netClassDir))
{
    if (!lister_) {
        lister_ = [] {
            QList<Interface> up;
            for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
                const auto flags = interface.flags();
                if (flags.testFlag(QNetworkInterface::IsUp) && !flags.testFlag(QNetworkInterface::IsLoopBack)) {
                    up.append({interface.name(), interface.type()});
                }
            }
            return up;
        };
    }
    timer_.setInterval(kPollInterval);
    connect(&timer_, &QTimer::timeout, this, &PolledConnectivity::poll);
}

void PolledConnectivity::start()
{
    // While the timer runs, another start does nothing. The first poll happens inside this call,
    // so receivers should be connected beforehand.
    if (!timer_.isActive()) {
        timer_.start();
        poll();
    }
}

void PolledConnectivity::poll()
{
    QList<ConnectivityKind> kinds;
    for (const Interface &interface : lister_()) {
        kinds.append(kindOf(interface, netClassDir_));
    }
    report(kinds);
}

ConnectivityKind PolledConnectivity::kindOf(const Interface &interface, const QString &netClassDir)
{
    // Checked first, so a wireless entry decides whatever the interface's name or type.
    if (QFileInfo::exists(netClassDir + QLatin1Char('/') + interface.name + QStringLiteral("/wireless"))) {
        return ConnectivityKind::wifi;
    }
    const bool tunnel = interface.type == QNetworkInterface::Ppp
        || std::ranges::any_of(std::initializer_list<const char *>{"tun", "tap", "wg", "ppp"},
            [&interface](const char *prefix) { return interface.name.startsWith(QLatin1String(prefix)); });
    // Ethernet is the answer for whatever is left: "wg0" is a vpn by its prefix, while "br0"
    // matches nothing and counts as ethernet.
    return tunnel ? ConnectivityKind::vpn : ConnectivityKind::ethernet;
}

// The name is built from this object's address, which keeps it distinct among living objects; Qt
// would hand out an existing connection again for a name in use. It is declared before bus_ and so
// is ready when bus_ is opened with it.
NetworkManagerConnectivity::NetworkManagerConnectivity(QString busAddress, QObject *parent, Fallback fallback)
    : Connectivity(parent)
    , connectionName_(busAddress.isEmpty()
              ? QString()
              : QStringLiteral("tovrin-connectivity-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
    , bus_(connectBus(busAddress, connectionName_))
    , makeFallback_(std::move(fallback))
{
    if (!makeFallback_) {
        makeFallback_ = [] { return std::make_unique<PolledConnectivity>(); };
    }
}

NetworkManagerConnectivity::~NetworkManagerConnectivity()
{
    if (subscribed_) {
        bus_.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kProperties),
            QStringLiteral("PropertiesChanged"), this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    // Only a connection opened under our own name is closed; the shared system bus stays open for
    // its other users.
    if (!connectionName_.isEmpty()) {
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

std::optional<ConnectivityKind> NetworkManagerConnectivity::kindOfType(const QString &type)
{
    static const QHash<QString, ConnectivityKind> kinds = {
        {QStringLiteral("802-11-wireless"), ConnectivityKind::wifi},
        {QStringLiteral("802-3-ethernet"), ConnectivityKind::ethernet},
        {QStringLiteral("vpn"), ConnectivityKind::vpn},
        {QStringLiteral("wireguard"), ConnectivityKind::vpn},
        {QStringLiteral("tun"), ConnectivityKind::vpn},
        {QStringLiteral("gsm"), ConnectivityKind::mobile},
        {QStringLiteral("cdma"), ConnectivityKind::mobile},
        {QStringLiteral("bluetooth"), ConnectivityKind::bluetooth},
    };
    // Loopback is left out instead of being mapped, so a machine with nothing else ends up with an
    // empty list, which report turns into none. An unlisted type such as "bridge" becomes other.
    if (type == QStringLiteral("loopback")) {
        return std::nullopt;
    }
    return kinds.value(type, ConnectivityKind::other);
}

void NetworkManagerConnectivity::start()
{
    // Nothing to do once subscribed or fallen back, so a repeated start neither subscribes twice
    // nor leaves the fallback.
    if (subscribed_ || fallback_) {
        return;
    }
    // Subscribed before the first read, so a change between the two is not missed. If subscribing
    // fails, the read still goes out and its outcome decides on the fallback.
    subscribed_
        = bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kProperties),
            QStringLiteral("PropertiesChanged"), this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    readActiveConnections();
}

void NetworkManagerConnectivity::onPropertiesChanged(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    // The signal covers every interface of the object, hence the filter. An invalidated property
    // comes without its value, so both cases read the list again.
    if (interface == QString::fromLatin1(kService)
        && (changed.contains(QStringLiteral("ActiveConnections"))
            || invalidated.contains(QStringLiteral("ActiveConnections")))) {
        readActiveConnections();
    }
}

// The list first, then each connection's type; a read that a newer one
// overtook reports nothing.
void NetworkManagerConnectivity::readActiveConnections()
{
    // Each read keeps its own number: when read 4 starts before read 3 is answered, the replies of
    // read 3 no longer match reads_ and are dropped.
    const quint64 read = ++reads_;
    auto *watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(getProperty(QString::fromLatin1(kPath), kService, QStringLiteral("ActiveConnections"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, read] {
        // Deferred, because the watcher is still emitting the signal that runs this handler.
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // Comes before the error check, so the failure of an overtaken read does not cause a
        // fallback.
        if (read != reads_) {
            return;
        }
        if (reply.type() != QDBusMessage::ReplyMessage) {
            fallBack();
            return;
        }
        const auto paths = qdbus_cast<QList<QDBusObjectPath>>(propertyValue(reply).value<QDBusArgument>());
        // Shared by the handlers of all type replies, which run after this one has returned; the
        // last of them to run frees both.
        auto kinds = std::make_shared<QList<ConnectivityKind>>();
        auto waiting = std::make_shared<qsizetype>(paths.size());
        // With no paths no type reply would arrive to trigger the report, so it is made here.
        if (paths.isEmpty()) {
            report({});
            return;
        }
        for (const QDBusObjectPath &path : paths) {
            auto *typeWatcher = new QDBusPendingCallWatcher(
                bus_.asyncCall(getProperty(path.path(), kActiveInterface, QStringLiteral("Type"))), this);
            connect(typeWatcher, &QDBusPendingCallWatcher::finished, this, [this, typeWatcher, read, kinds, waiting] {
                typeWatcher->deleteLater();
                const QDBusMessage typeReply = typeWatcher->reply();
                // A connection that went away meanwhile counts for nothing.
                if (typeReply.type() == QDBusMessage::ReplyMessage) {
                    if (const auto kind = kindOfType(propertyValue(typeReply).toString())) {
                        kinds->append(*kind);
                    }
                }
                // The count drops for failed and overtaken replies too, or the last reply could
                // not be recognised. With three paths, where one fails and the others are vpn and
                // wifi, the third reply reports wifi, vpn.
                if (--*waiting == 0 && read == reads_) {
                    report(*kinds);
                }
            });
        }
    });
}

// Gives up NetworkManager for the rest of this object's life, since start returns early once
// fallback_ is set.
void NetworkManagerConnectivity::fallBack()
{
    if (subscribed_) {
        bus_.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kProperties),
            QStringLiteral("PropertiesChanged"), this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        // Keeps the destructor from disconnecting the signal a second time.
        subscribed_ = false;
    }
    fallback_ = makeFallback_();
    // Connected before the start below, as the polled source reports from within it. Passing
    // through our own report also swallows a first list equal to what NetworkManager last gave.
    connect(
        fallback_.get(), &Connectivity::changed, this, [this](const QList<ConnectivityKind> &kinds) { report(kinds); });
    fallback_->start();
}

} // namespace tovrin
