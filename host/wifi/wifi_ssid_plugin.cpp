#include "host/wifi/wifi_ssid_plugin.h"

namespace tovrin {

void WifiSsidPlugin::registerWith(const PluginRegistrar &registrar)
{
    auto *plugin = new WifiSsidPlugin(registrar);
    plugin->channel_.setMethodCallHandler([](const MethodCall &, const MethodReply &reply) { reply.notImplemented(); });
}

WifiSsidPlugin::WifiSsidPlugin(const PluginRegistrar &registrar)
    : QObject(registrar.owner())
    , channel_(registrar.messenger(), QStringLiteral("wifi_ssid"))
{
}

WifiSsidPlugin::~WifiSsidPlugin()
{
    channel_.setMethodCallHandler(nullptr);
}

} // namespace tovrin
