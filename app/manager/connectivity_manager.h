#pragma once

#include "plugins/wifi/connectivity.h"
#include "providers/seams/wifi_ssid_manager.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

/// @brief Follows the machine's connectivity and publishes the name of the
/// Wi-Fi network it is on (`currentSSIDProvider`), from which the proxy's
/// pause on excluded networks follows.
///
/// The name is read only when it can matter: on Wi-Fi, outside safe mode and
/// with at least one excluded name. Each update has a generation; only the
/// newest one publishes, so an older read never overwrites a newer one. A
/// name that cannot be read is none, which never pauses the proxy.
class ConnectivityManager : public QObject {
public:
    using ConnectivityCallback = std::function<void(const QList<ConnectivityKind> &kinds)>;

    /// Subscribes to `connectivity` (and starts it) and to the excluded
    /// names and the location permission; none of them is delivered at once.
    ConnectivityManager(ProviderContainer &container, Connectivity &connectivity,
        ConnectivityCallback onConnectivityChanged, QObject *parent = nullptr);

    [[nodiscard]] quint64 generation() const { return generation_; }
    [[nodiscard]] bool onWifi() const { return onWifi_; }

private:
    void handleResults(const QList<ConnectivityKind> &kinds);
    QCoro::Task<> updateSsid();
    bool publishSsid(quint64 generation, const std::optional<QString> &ssid);

    ProviderContainer &container_;
    ConnectivityCallback onConnectivityChanged_;
    std::vector<ProviderSubscription> subscriptions_;
    std::shared_ptr<WifiSsidManager> reader_;
    quint64 generation_ = 0;
    bool onWifi_ = false;
};

} // namespace tovrin
