/*
 * Serves the "wifi_ssid" channel from two sources: the location authorisation, which decides
 * whether a name may be read, and the NetworkManager reader, which finds it. Names are sent from
 * the reader's callback. Permission requests are answered at once when the status is decided;
 * otherwise their replies are kept until the authorisation signals a decision.
 */
#include "host/wifi/wifi_ssid_plugin.h"

#include "host/host_log.h"

#include <QPointer>

namespace tovrin {

namespace {

// The plugin is a child of the registrar's owner; this guarded pointer reads null once it has been
// deleted.
QPointer<WifiSsidPlugin> lastWifiPlugin;

} // namespace

void WifiSsidPlugin::registerWith(const PluginRegistrar &registrar)
{
    registerWith(registrar, Options{});
}

void WifiSsidPlugin::registerWith(const PluginRegistrar &registrar, Options options)
{
    lastWifiPlugin = new WifiSsidPlugin(registrar, std::move(options));
}

WifiSsidPlugin *WifiSsidPlugin::lastRegistered()
{
    return lastWifiPlugin;
}

WifiSsidPlugin::WifiSsidPlugin(const PluginRegistrar &registrar, Options options)
    : QObject(registrar.owner())
    , channel_(registrar.messenger(), QStringLiteral("wifi_ssid"))
    , authorization_(
          options.authorization ? std::move(options.authorization) : std::make_unique<LinuxLocationAuthorization>())
    , ssid_(options.busAddress, [](const QString &line) { hostLog(line); })
{
    connect(authorization_.get(), &LocationAuthorization::statusChanged, this,
        &WifiSsidPlugin::locationManagerDidChangeAuthorization);
    channel_.setMethodCallHandler([this](const MethodCall &call, const MethodReply &reply) { handle(call, reply); });
}

WifiSsidPlugin::~WifiSsidPlugin()
{
    // The handler captures this object, so it is removed before the members it uses are destroyed.
    channel_.setMethodCallHandler(nullptr);
}

void WifiSsidPlugin::handle(const MethodCall &call, const MethodReply &reply)
{
    if (call.method == QStringLiteral("getSsid")) {
        getSsid(reply);
    } else if (call.method == QStringLiteral("checkPermission")) {
        checkPermission(reply);
    } else if (call.method == QStringLiteral("requestPermission")) {
        requestPermission(reply);
    } else {
        reply.notImplemented();
    }
}

void WifiSsidPlugin::getSsid(const MethodReply &reply)
{
    const int status = authorization_->status();
    // An undecided or refused status ends in a success without a name. The user is not asked from
    // here; only requestPermission does that.
    if (status != LocationAuthorization::authorizedAlways && status != LocationAuthorization::authorizedWhenInUse) {
        reply.success();
        return;
    }
    ssid_.read([reply](const std::optional<QString> &ssid) { reply.success(ssid ? QVariant(*ssid) : QVariant()); });
}

void WifiSsidPlugin::checkPermission(const MethodReply &reply) const
{
    reply.success(LocationAuthorization::permissionCode(authorization_->status()));
}

void WifiSsidPlugin::requestPermission(const MethodReply &reply)
{
    const int status = authorization_->status();
    switch (status) {
    case LocationAuthorization::restricted:
    case LocationAuthorization::denied:
    case LocationAuthorization::authorizedAlways:
    case LocationAuthorization::authorizedWhenInUse:
        reply.success(LocationAuthorization::permissionCode(status));
        return;
    default:
        // Every undecided request asks again; all of them hear the first decision.
        pendingPermissionResults_.append(reply);
        // The reply is stored before asking, so an authorisation that signals from inside this
        // call still finds it.
        authorization_->requestWhenInUseAuthorization();
    }
}

void WifiSsidPlugin::locationManagerDidChangeAuthorization(int status)
{
    if (status == LocationAuthorization::notDetermined || pendingPermissionResults_.isEmpty()) {
        return;
    }
    // The list is emptied before any reply goes out, so a request made from inside one joins a new
    // list instead of changing the one being walked. With two replies waiting, status 4 sends code
    // 0 to both.
    const QList<MethodReply> taken = std::exchange(pendingPermissionResults_, {});
    const int code = LocationAuthorization::permissionCode(status);
    for (const MethodReply &reply : taken) {
        reply.success(code);
    }
}

} // namespace tovrin
