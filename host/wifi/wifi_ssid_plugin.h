#pragma once

#include "channel/method_channel.h"
#include "host/plugin_registry.h"
#include "host/wifi/location_authorization.h"
#include "host/wifi/network_manager_ssid.h"

#include <QList>
#include <QObject>

#include <memory>

namespace tovrin {

/// @brief The host's side of the "wifi_ssid" channel: the name of the
/// current Wi-Fi network and the location permission some systems want
/// before they reveal it. No reply is ever an error.
class WifiSsidPlugin : public QObject {
public:
    struct Options {
        /// The bus NetworkManager is reached on; empty: the system bus.
        QString busAddress;
        /// The permission's source; none: Linux's, which needs none.
        std::unique_ptr<LocationAuthorization> authorization;
    };

    static void registerWith(const PluginRegistrar &registrar);
    static void registerWith(const PluginRegistrar &registrar, Options options);
    ~WifiSsidPlugin() override;

    /// The last plugin registered (tests reach it here).
    [[nodiscard]] static WifiSsidPlugin *lastRegistered();
    [[nodiscard]] qsizetype pendingPermissionCount() const { return pendingPermissionResults_.size(); }

private:
    WifiSsidPlugin(const PluginRegistrar &registrar, Options options);
    void handle(const MethodCall &call, const MethodReply &reply);
    void getSsid(const MethodReply &reply);
    void checkPermission(const MethodReply &reply) const;
    void requestPermission(const MethodReply &reply);
    void locationManagerDidChangeAuthorization(int status);

    MethodChannel channel_;
    std::unique_ptr<LocationAuthorization> authorization_;
    NetworkManagerSsid ssid_;
    QList<MethodReply> pendingPermissionResults_;
};

} // namespace tovrin
