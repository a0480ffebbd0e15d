#pragma once

#include "enum/enum.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

/// @brief The Wi-Fi name client: the current network's name and the location
/// permission the system asks for before it reveals it. The channel to the
/// host that serves it sits in the application shell, which installs its
/// client with a build override.

namespace tovrin {

class WifiSsidManager {
public:
    virtual ~WifiSsidManager() = default;
    /// The current Wi-Fi name; none when unknown (not on Wi-Fi, or not allowed).
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> getSsid() = 0;
    /// The permission as it stands, without asking the user. May fail with a
    /// PlatformException.
    [[nodiscard]] virtual QCoro::Task<WifiSsidPermission> checkPermission() = 0;
    /// Asks the user when undecided; the answer comes when the user has
    /// answered. May fail with a PlatformException.
    [[nodiscard]] virtual QCoro::Task<WifiSsidPermission> requestPermission() = 0;
};

/// Used until the shell installs its client: no name, and the permission
/// granted, as on systems that reveal Wi-Fi names without asking.
class NoWifiSsidManager final : public WifiSsidManager {
public:
    QCoro::Task<std::optional<QString>> getSsid() override;
    QCoro::Task<WifiSsidPermission> checkPermission() override;
    QCoro::Task<WifiSsidPermission> requestPermission() override;
};

extern const Provider<std::shared_ptr<WifiSsidManager>> wifiSsidManagerProvider;

} // namespace tovrin
