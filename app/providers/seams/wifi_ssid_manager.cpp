/*
 * Provides the fallback Wi-Fi client, whose three calls finish without suspending. The provider
 * hands it out as a shared pointer, so a holder keeps its client alive even after the provider
 * lets go.
 */
#include "providers/seams/wifi_ssid_manager.h"

namespace tovrin {

QCoro::Task<std::optional<QString>> NoWifiSsidManager::getSsid()
{
    co_return std::nullopt;
}

QCoro::Task<WifiSsidPermission> NoWifiSsidManager::checkPermission()
{
    co_return WifiSsidPermission::granted;
}

QCoro::Task<WifiSsidPermission> NoWifiSsidManager::requestPermission()
{
    co_return WifiSsidPermission::granted;
}

const Provider<std::shared_ptr<WifiSsidManager>> wifiSsidManagerProvider(QStringLiteral("wifiSsidManagerProvider"),
    [](Ref &) -> std::shared_ptr<WifiSsidManager> { return std::make_shared<NoWifiSsidManager>(); });

} // namespace tovrin
