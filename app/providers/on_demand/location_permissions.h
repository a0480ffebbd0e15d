#pragma once

#include "enum/enum.h"
#include "state/provider_container.h"

#include <QCoroTask>

#include <memory>
#include <optional>

/// @brief The location permission the system asks for before it reveals
/// the Wi-Fi name, which the proxy needs to pause on excluded networks.

namespace tovrin {

/// Starts as denied (not granted yet, a request may still be made) until
/// the first check.
class LocationPermissions : public Notifier<WifiSsidPermission>,
                            public std::enable_shared_from_this<LocationPermissions> {
public:
    WifiSsidPermission build() override { return WifiSsidPermission::denied; }

    /// Checks the permission (nothing in safe mode). A check never turns a
    /// known permanent denial back into a denial. While Wi-Fi names are
    /// excluded, a denied permission is asked for once; emptying the list
    /// allows that once more. Failures are logged, except a request that
    /// fails for another reason than the platform's.
    QCoro::Task<> refresh();

    /// Asks the user; none at once while another request is in flight.
    /// A failure clears the in-flight mark and reaches the caller.
    QCoro::Task<std::optional<WifiSsidPermission>> request();

    [[nodiscard]] bool requestInFlight() const { return requesting_; }
    [[nodiscard]] bool autoRequested() const { return autoRequested_; }

private:
    bool requesting_ = false;
    bool autoRequested_ = false;
};

extern const NotifierProvider<LocationPermissions> locationPermissionsProvider;

} // namespace tovrin
