/*
 * Gives each plugin a registrar built from the shared messenger, the view and the registry itself
 * as owner, and fixes the order of registration. Some keys are only recorded, while the tray,
 * Wi-Fi and window plugins are also handed their registrar.
 */
#include "host/plugin_registry.h"

#include "host/tray/tray_plugin.h"
#include "host/wifi/wifi_ssid_plugin.h"
#include "host/window/window_plugin.h"

namespace tovrin {

PluginRegistry::PluginRegistry(BinaryMessenger &messenger, QQuickWindow *view)
    : messenger_(&messenger)
    , view_(view)
{
}

PluginRegistrar PluginRegistry::registrarFor(const QString &key)
{
    // Keys are not checked for duplicates: asking twice for one key lists it twice.
    keys_.append(key);
    return {*messenger_, view_, this};
}

void RegisterGeneratedPlugins(PluginRegistry &registry)
{
    // The published services (preferences, SQLite, screens, ...) are served
    // inside the application by Qt itself; they keep their places by key.
    for (const char *key : {"AppLinksPlugin", "ConnectivityPlugin", "DeviceInfoPlugin", "AccentColorPlugin",
             "FilePickerPlugin", "FileSelectorPlugin", "BarcodeScannerPlugin", "PackageInfoPlugin", "ScreenPlugin",
             "PreferencesPlugin", "SqlitePlugin"}) {
        (void)registry.registrarFor(QString::fromLatin1(key));
    }
    // Registered between the recorded keys, not after them, so that the key list keeps its fixed
    // order.
    TrayPlugin::registerWith(registry.registrarFor(QStringLiteral("TrayPlugin")));
    (void)registry.registrarFor(QStringLiteral("UrlLauncherPlugin"));
    WifiSsidPlugin::registerWith(registry.registrarFor(QStringLiteral("WifiSsidPlugin")));
    WindowPlugin::registerWith(registry.registrarFor(QStringLiteral("WindowPlugin")));
}

} // namespace tovrin
