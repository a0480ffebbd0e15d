#pragma once

#include "channel/method_channel.h"
#include "host/plugin_registry.h"
#include "host/window/window_controller.h"

#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// @brief A window call's argument map and its typed readers.
///
/// A missing key or null reads as absent; a value of another kind throws
/// ArgumentError for its key. Any number serves for a real or an integer.
class Arguments {
public:
    explicit Arguments(QVariantMap values)
        : values(std::move(values))
    {
    }

    [[nodiscard]] std::optional<double> optionalDouble(const QString &key) const;
    [[nodiscard]] std::optional<QString> optionalString(const QString &key) const;
    [[nodiscard]] std::optional<qint64> optionalInt(const QString &key) const;
    /// The required forms: absent throws ArgumentError too.
    [[nodiscard]] bool requiredBool(const QString &key) const;
    [[nodiscard]] QString requiredString(const QString &key) const;
    [[nodiscard]] double requiredDouble(const QString &key) const;

    QVariantMap values;
};

/// @brief The host's side of the "window" channel: the method table over
/// the `WindowController`, the window's events, the lifecycle messages, and
/// the two requests the host never acts on itself (quitting, reopening).
class WindowPlugin : public QObject {
public:
    /// The lifecycle channel's name, the same text on the application's side.
    static constexpr auto lifecycleChannel = "lifecycle";

    static void registerWith(const PluginRegistrar &registrar, std::unique_ptr<SettleTimers> timers = nullptr);
    /// The registered plugin; null before registration.
    [[nodiscard]] static WindowPlugin *instance();

    ~WindowPlugin() override;

    void handleShouldTerminate() const;
    void handleReopen() const;
    /// The application became active or inactive.
    void applicationActivityChanged(bool active);

    [[nodiscard]] WindowController &controller() { return controller_; }
    /// What "setSkipTaskbar" last recorded.
    [[nodiscard]] bool skipTaskbar() const { return skipTaskbar_; }

private:
    using Handler = std::function<QVariant(const Arguments &)>;

    WindowPlugin(const PluginRegistrar &registrar, std::unique_ptr<SettleTimers> timers);
    void handle(const MethodCall &call, const MethodReply &reply);
    [[nodiscard]] QHash<QString, Handler> makeHandlers();
    void sendEvent(const QString &name) const;
    void reportBecameVisible();

    MethodChannel channel_;
    StringMessageChannel lifecycle_;
    PluginRegistrar registrar_;
    WindowController controller_;
    std::optional<QHash<QString, Handler>> handlers_;
    bool active_ = false;
    bool reportedHidden_ = false;
    bool skipTaskbar_ = false;
};

} // namespace tovrin
