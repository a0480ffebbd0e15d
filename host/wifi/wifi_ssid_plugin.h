#pragma once

#include "channel/method_channel.h"
#include "host/plugin_registry.h"

#include <QObject>

namespace tovrin {

/// @brief The host's side of the "wifi_ssid" channel.
class WifiSsidPlugin : public QObject {
public:
    static void registerWith(const PluginRegistrar &registrar);
    ~WifiSsidPlugin() override;

private:
    explicit WifiSsidPlugin(const PluginRegistrar &registrar);

    MethodChannel channel_;
};

} // namespace tovrin
