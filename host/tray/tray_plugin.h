#pragma once

#include "channel/method_channel.h"
#include "host/plugin_registry.h"
#include "host/tray/tray_host_watch.h"
#include "host/tray/tray_menu.h"
#include "host/tray/tray_status_item.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// @brief The host's side of the "tray" channel: the icon in the panel and
/// the menu the application describes. No reply is ever an error; the host
/// never acts on the menu by itself.
///
/// When the panel's tray goes away the icon goes with it, and the
/// application is told ("onTrayAvailabilityChanged" {"available": false}),
/// since it can no longer bring the window back from there; when a tray
/// comes back it is told so too, and its next show puts the icon there.
class TrayPlugin : public QObject {
public:
    /// Whether a tray host can show the icon; by default Qt's answer.
    using TrayAvailable = std::function<bool()>;

    static void registerWith(const PluginRegistrar &registrar, TrayAvailable available = {});
    ~TrayPlugin() override;

    /// The image of an icon map, or none when no representation is usable.
    [[nodiscard]] static std::optional<QIcon> makeImage(const QVariantMap &icon);

    [[nodiscard]] TrayStatusItem *statusItem() const { return statusItem_.get(); }
    [[nodiscard]] TrayMenu *menu() const { return menu_; }
    /// The last plugin registered (tests reach it here).
    [[nodiscard]] static TrayPlugin *lastRegistered();

private:
    TrayPlugin(const PluginRegistrar &registrar, TrayAvailable available);
    void handle(const MethodCall &call, const MethodReply &reply);
    bool show(const QVariant &arguments);
    bool setTitle(const QVariant &arguments);
    void hide();
    bool openMenu();
    void send(const QString &method, const QVariant &arguments = {}) const;
    void onTrayHostChanged(bool available);

    MethodChannel channel_;
    TrayAvailable available_;
    std::unique_ptr<TrayStatusItem> statusItem_;
    QPointer<TrayMenu> menu_;
    bool loggedNoTray_ = false;
    bool trayGone_ = false;
    TrayHostWatch *hostWatch_ = nullptr;
};

} // namespace tovrin
