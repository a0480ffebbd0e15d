/*
 * Tracks the Wi-Fi name permission through two coroutines: `refresh` checks it and, when names are
 * excluded, may go on to `request`, which prompts the user. Both can outlive the notifier while
 * suspended, so they hold a weak pointer to it and touch members only after testing that.
 */
#include "providers/on_demand/location_permissions.h"

#include "base/common_print.h"
#include "base/platform_exception.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/seams/wifi_ssid_manager.h"

namespace tovrin {

const NotifierProvider<LocationPermissions> locationPermissionsProvider(QStringLiteral("locationPermissionsProvider"));

QCoro::Task<> LocationPermissions::refresh()
{
    if (!mounted() || ref().read(safeModeProvider)) {
        co_return;
    }
    // The notifier may leave with its container while the platform answers.
    const std::weak_ptr<LocationPermissions> self = weak_from_this();
    const std::shared_ptr<WifiSsidManager> wifi = ref().read(wifiSsidManagerProvider);
    WifiSsidPermission permission = WifiSsidPermission::denied;
    try {
        permission = co_await wifi->checkPermission();
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("checkPermission error ") + errorText(error));
        co_return;
    }
    if (self.expired() || !mounted()) {
        co_return;
    }
    // With a stored permanent denial, a check that says denied leaves the state alone, yet the
    // local `permission` stays denied, so the automatic request below can still run.
    if (permission == WifiSsidPermission::granted || state() != WifiSsidPermission::permanentlyDenied) {
        setState(permission);
    }
    if (ref().read(excludeSSIDsProvider).isEmpty()) {
        autoRequested_ = false;
        co_return;
    }
    if (permission != WifiSsidPermission::denied || autoRequested_) {
        co_return;
    }
    try {
        const std::optional<WifiSsidPermission> answer = co_await request();
        // An empty answer means another request was in flight, so the mark stays off and a later
        // refresh may ask again. An exception skips this line, with the same effect.
        if (auto alive = self.lock()) {
            autoRequested_ = answer.has_value();
        }
    } catch (const PlatformException &error) {
        commonPrint.log(QStringLiteral("requestPermission error ") + error.toString());
    }
}

QCoro::Task<std::optional<WifiSsidPermission>> LocationPermissions::request()
{
    if (requesting_) {
        co_return std::nullopt;
    }
    // Set before the first suspension, so a call arriving during the prompt sees it.
    requesting_ = true;
    const std::weak_ptr<LocationPermissions> self = weak_from_this();
    WifiSsidPermission permission = WifiSsidPermission::denied;
    try {
        const std::shared_ptr<WifiSsidManager> wifi = ref().read(wifiSsidManagerProvider);
        permission = co_await wifi->requestPermission();
    } catch (...) {
        if (auto alive = self.lock()) {
            requesting_ = false;
        }
        throw;
    }
    // If the notifier is gone, the state is left alone but the caller still gets the answer.
    if (auto alive = self.lock()) {
        setState(permission);
        requesting_ = false;
    }
    co_return permission;
}

} // namespace tovrin
