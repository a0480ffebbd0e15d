#pragma once

#include "channel/method_channel.h"
#include "providers/seams/wifi_ssid_manager.h"

#include <QVariant>

#include <memory>

namespace tovrin {

/// The Wi-Fi name channel's name, the same text on the host's side.
inline constexpr auto kWifiSsidChannel = "wifi_ssid";

/// @brief The Wi-Fi name client over the host's "wifi_ssid" channel. Error
/// replies of the host and undecodable permission codes reach the caller as
/// PlatformException; nothing is retried here.
class WifiSsidClient final : public WifiSsidManager {
public:
    explicit WifiSsidClient(BinaryMessenger &messenger);

    QCoro::Task<std::optional<QString>> getSsid() override;
    QCoro::Task<WifiSsidPermission> checkPermission() override;
    QCoro::Task<WifiSsidPermission> requestPermission() override;

    /// 0 granted; 1 or null denied; 2 permanently denied; anything else
    /// raises "INVALID_PERMISSION_STATE" with the value as its details.
    [[nodiscard]] static WifiSsidPermission decodePermission(const QVariant &code);

private:
    MethodChannel channel_;
};

/// The client for the run: over the host's messenger, or the seam's stand-in
/// without a host.
[[nodiscard]] std::shared_ptr<WifiSsidManager> makeWifiSsidManager(BinaryMessenger *messenger);

} // namespace tovrin
