/*
 * Finds the SSID through a chain of asynchronous D-Bus calls: the device list, then for one device
 * at a time its type, its active access point and that point's SSID. Each step runs in the reply
 * handler of the one before, and a device that fails a step hands over to the next index. Requests
 * wait in a queue whose head belongs to the running chain. Each chain must end in finish() exactly
 * once, since that removes the head and starts the next read.
 */
#include "host/wifi/network_manager_ssid.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace tovrin {

namespace {

constexpr auto kService = "org.freedesktop.NetworkManager";
constexpr auto kPath = "/org/freedesktop/NetworkManager";
constexpr auto kDeviceInterface = "org.freedesktop.NetworkManager.Device";
constexpr auto kWirelessInterface = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr auto kAccessPointInterface = "org.freedesktop.NetworkManager.AccessPoint";
constexpr uint kWifiDeviceType = 2;

QDBusConnection connectBus(const QString &address, const QString &name)
{
    if (address.isEmpty()) {
        return QDBusConnection::systemBus();
    }
    return QDBusConnection::connectToBus(address, name);
}

// The Get call wraps its result in a D-Bus variant, which is unwrapped here. A reply without one
// gives an invalid QVariant, which converts to 0, an empty path or no bytes.
QVariant propertyValue(const QDBusMessage &reply)
{
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

} // namespace

// connectionName_ is declared before bus_, so it is already set when connectBus uses it. The
// object's address in hexadecimal keeps the names of live readers apart; an empty name marks the
// shared system bus.
NetworkManagerSsid::NetworkManagerSsid(const QString &busAddress, Log log, QObject *parent)
    : QObject(parent)
    , connectionName_(busAddress.isEmpty()
              ? QString()
              : QStringLiteral("tovrin-wifi-ssid-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
    , bus_(connectBus(busAddress, connectionName_))
    , log_(std::move(log))
{
}

NetworkManagerSsid::~NetworkManagerSsid()
{
    // Only a connection opened by this object is closed; the system bus connection is shared with
    // the rest of the process.
    if (!connectionName_.isEmpty()) {
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

std::optional<QString> NetworkManagerSsid::decodeSsid(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

void NetworkManagerSsid::read(Answer answer)
{
    // Queued even when nothing is running, because finish() takes the answer from the head of the
    // queue.
    queue_.append(std::move(answer));
    if (!reading_) {
        startNext();
    }
}

void NetworkManagerSsid::startNext()
{
    if (queue_.isEmpty()) {
        return;
    }
    // Set before the first call goes out, so that reads asked for meanwhile only join the queue.
    reading_ = true;
    const QDBusMessage getDevices = QDBusMessage::createMethodCall(QString::fromLatin1(kService),
        QString::fromLatin1(kPath), QString::fromLatin1(kService), QStringLiteral("GetDevices"));
    call(getDevices, [this](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            // Any error reply ends the read with none, but only the first one per object is
            // logged.
            if (!loggedMissing_) {
                loggedMissing_ = true;
                log_(QStringLiteral("NetworkManager is not running: Wi-Fi names are unknown"));
            }
            finish(std::nullopt);
            return;
        }
        QList<QString> devices;
        for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0))) {
            devices.append(path.path());
        }
        readDevice(std::move(devices), 0);
    });
}

// Devices are tried in NetworkManager's order; the first Wi-Fi device that
// is joined to a network names it.
void NetworkManagerSsid::readDevice(QList<QString> devices, qsizetype index)
{
    // Running past the end is how a read learns that no device is joined; an empty list ends here
    // at once.
    if (index >= devices.size()) {
        finish(std::nullopt);
        return;
    }
    const QString device = devices.at(index);
    getProperty(device, QString::fromLatin1(kDeviceInterface), QStringLiteral("DeviceType"),
        [this, devices, index, device](const QDBusMessage &typeReply) {
            if (typeReply.type() != QDBusMessage::ReplyMessage
                || propertyValue(typeReply).toUInt() != kWifiDeviceType) {
                readDevice(devices, index + 1);
                return;
            }
            getProperty(device, QString::fromLatin1(kWirelessInterface), QStringLiteral("ActiveAccessPoint"),
                [this, devices, index](const QDBusMessage &pointReply) {
                    const QString point = propertyValue(pointReply).value<QDBusObjectPath>().path();
                    // NetworkManager gives the path "/" when there is no active access point. With
                    // a wired, an idle Wi-Fi and a joined Wi-Fi device, index 0 fails on its type,
                    // index 1 fails here and index 2 names the network.
                    if (pointReply.type() != QDBusMessage::ReplyMessage || point.isEmpty()
                        || point == QStringLiteral("/")) {
                        readDevice(devices, index + 1);
                        return;
                    }
                    getProperty(point, QString::fromLatin1(kAccessPointInterface), QStringLiteral("Ssid"),
                        [this, devices, index](const QDBusMessage &ssidReply) {
                            const std::optional<QString> ssid = ssidReply.type() == QDBusMessage::ReplyMessage
                                ? decodeSsid(propertyValue(ssidReply).toByteArray())
                                : std::nullopt;
                            if (!ssid) {
                                readDevice(devices, index + 1);
                                return;
                            }
                            finish(ssid);
                        });
                });
        });
}

void NetworkManagerSsid::finish(const std::optional<QString> &ssid)
{
    // Cleared before the answer runs, so that a read() made inside it can start the queue. With A
    // finishing and B waiting, a read(C) from A's answer starts B, and C waits behind it.
    reading_ = false;
    const Answer answer = queue_.takeFirst();
    answer(ssid);
    // The answer may have asked for a read of its own, which is then running.
    if (!reading_) {
        startNext();
    }
}

void NetworkManagerSsid::getProperty(const QString &path, const QString &interface, const QString &name,
    std::function<void(const QDBusMessage &reply)> onReply)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({interface, name});
    call(get, std::move(onReply));
}

// The watcher belongs to this object, so no answer arrives once it is gone.
void NetworkManagerSsid::call(const QDBusMessage &message, std::function<void(const QDBusMessage &reply)> onReply)
{
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, onReply = std::move(onReply)] {
        // Deletion is left to the event loop, because the watcher is still emitting its signal and
        // its reply is read next.
        watcher->deleteLater();
        onReply(watcher->reply());
    });
}

} // namespace tovrin
