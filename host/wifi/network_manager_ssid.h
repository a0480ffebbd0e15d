#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tovrin {

/// @brief Reads the name of the Wi-Fi network the machine is joined to from
/// NetworkManager over D-Bus: the first Wi-Fi device with an active access
/// point, and that access point's SSID bytes read as UTF-8.
///
/// Only asynchronous calls are made, so a slow NetworkManager never holds
/// the thread up; reads run one at a time in the order asked for, and every
/// answer arrives on this object's thread. NetworkManager missing, no Wi-Fi
/// device or not joined all give none.
class NetworkManagerSsid : public QObject {
public:
    using Answer = std::function<void(const std::optional<QString> &ssid)>;
    using Log = std::function<void(const QString &line)>;

    /// `busAddress` empty: the system bus.
    NetworkManagerSsid(const QString &busAddress, Log log, QObject *parent = nullptr);
    ~NetworkManagerSsid() override;

    void read(Answer answer);

    /// The SSID bytes as text; invalid UTF-8 becomes U+FFFD, no bytes none.
    [[nodiscard]] static std::optional<QString> decodeSsid(const QByteArray &bytes);

private:
    void startNext();
    void readDevice(QList<QString> devices, qsizetype index);
    void finish(const std::optional<QString> &ssid);
    void getProperty(const QString &path, const QString &interface, const QString &name,
        std::function<void(const QDBusMessage &reply)> onReply);
    void call(const QDBusMessage &message, std::function<void(const QDBusMessage &reply)> onReply);

    QString connectionName_;
    QDBusConnection bus_;
    Log log_;
    QList<Answer> queue_;
    bool reading_ = false;
    bool loggedMissing_ = false;
};

} // namespace tovrin
