/*
 * Turns connectivity reports, changes of the excluded names and the location permission into one
 * question: which Wi-Fi name to publish, if any. All three lead to `updateSsid`, which numbers the
 * update, reads the name asynchronously when it is needed and hands the result to `publishSsid`,
 * where outdated results are dropped.
 */
#include "manager/connectivity_manager.h"

#include "base/common_print.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/on_demand/location_permissions.h"

#include <QPointer>

namespace tovrin {

ConnectivityManager::ConnectivityManager(ProviderContainer &container, Connectivity &connectivity,
    ConnectivityCallback onConnectivityChanged, QObject *parent)
    : QObject(parent)
    , container_(container)
    , onConnectivityChanged_(std::move(onConnectivityChanged))
{
    connect(&connectivity, &Connectivity::changed, this, &ConnectivityManager::handleResults);
    // The selector reduces the list to whether it holds names, so a second name added to a first
    // starts no new read.
    subscriptions_.push_back(
        container.listen(excludeSSIDsProvider.select([](const QStringList &names) { return !names.isEmpty(); }),
            [this](const std::optional<bool> &, bool) { (void)updateSsid(); }));
    subscriptions_.push_back(container.listen(locationPermissionsProvider.select([](WifiSsidPermission permission) {
        return permission == WifiSsidPermission::granted;
    }),
        [this](const std::optional<bool> &, bool) { (void)updateSsid(); }));
    connectivity.start();
}

void ConnectivityManager::handleResults(const QList<ConnectivityKind> &kinds)
{
    onWifi_ = kinds.contains(ConnectivityKind::wifi);
    (void)updateSsid();
    if (onConnectivityChanged_) {
        onConnectivityChanged_(kinds);
    }
}

QCoro::Task<> ConnectivityManager::updateSsid()
{
    // Taken before the early exit too, so that leaving Wi-Fi also outdates a read still under way.
    const quint64 generation = ++generation_;
    if (!onWifi_ || container_.read(safeModeProvider) || container_.read(excludeSSIDsProvider).isEmpty()) {
        publishSsid(generation, std::nullopt);
        co_return;
    }
    if (!reader_) {
        reader_ = container_.read(wifiSsidManagerProvider);
    }
    // The local pointer keeps the reader alive while the read is suspended, even if the manager
    // goes meanwhile.
    const std::shared_ptr<WifiSsidManager> reader = reader_;
    const QPointer<ConnectivityManager> self(this);
    std::optional<QString> ssid;
    std::optional<QString> failure;
    try {
        auto read = reader->getSsid();
        ssid = co_await read;
    } catch (...) {
        failure = compactError(std::current_exception());
    }
    // The manager may have been destroyed during the await; no member may be touched before this
    // check.
    if (self == nullptr) {
        co_return;
    }
    if (failure) {
        commonPrint.log(QStringLiteral("Unable to read the Wi-Fi SSID: ") + *failure);
        publishSsid(generation, std::nullopt);
        co_return;
    }
    if (publishSsid(generation, ssid)) {
        commonPrint.log(QStringLiteral("Wi-fi SSID: ") + ssid.value_or(QStringLiteral("null")));
    }
}

bool ConnectivityManager::publishSsid(quint64 generation, const std::optional<QString> &ssid)
{
    // If read 4 is waiting when update 5 publishes none, its name arrives with 4 against 5 and is
    // dropped.
    if (generation != generation_) {
        return false;
    }
    container_.notifier(currentSSIDProvider).set(ssid);
    return true;
}

} // namespace tovrin
