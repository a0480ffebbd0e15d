#pragma once

// The managers the root nests around its navigator, in their fixed order.

#include "common/async/one_shot_timers.h"
#include "manager/connectivity_manager.h"
#include "state/provider_container.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class QWindow;

namespace tovrin {

class DesktopSettings;

class AppEnvManager;
class AppLifecycle;
class Connectivity;
class DesktopWindow;
class StatusManagerState;
class TerminateSignal;
class ThemeManager;
class Tray;

/// @brief The shell's managers, made outermost first and ended in reverse.
/// Each lives as long as the stack; what it delivers at once therefore runs
/// in the stack's order (the system proxy is cleared before any core start).
class ManagerStack : public QObject {
public:
    explicit ManagerStack(QObject *parent = nullptr);
    ~ManagerStack() override;
    ManagerStack(const ManagerStack &) = delete;
    ManagerStack &operator=(const ManagerStack &) = delete;

    /// Adds the next, inner, manager.
    template <class Manager> Manager *push(QString name, std::unique_ptr<Manager> manager)
    {
        Manager *const raw = manager.get();
        QObject *object = nullptr;
        if constexpr (std::is_base_of_v<QObject, Manager>) {
            object = raw;
        }
        entries_.push_back(Entry{std::move(name), std::shared_ptr<void>(std::move(manager)), object});
        return raw;
    }
    /// The managers' names, outermost first.
    [[nodiscard]] QStringList names() const;
    /// The manager of the name when it is a QObject, else null.
    [[nodiscard]] QObject *find(const QString &name) const;

    /// The layers the root's view shows (the banner, the cards, the theme's
    /// scopes) take their managers from here.
    [[nodiscard]] AppEnvManager *appEnv() const;
    [[nodiscard]] StatusManagerState *status() const;
    [[nodiscard]] ThemeManager *theme() const;

private:
    struct Entry {
        QString name;
        std::shared_ptr<void> manager;
        QObject *object = nullptr;
    };
    std::vector<Entry> entries_;
};

/// What the stack is made over. Without a host there is no window channel
/// and no tray: their managers are left out.
struct ManagerStackParts {
    ProviderContainer *container = nullptr;
    /// The shortcuts' window.
    QWindow *window = nullptr;
    DesktopWindow *desktopWindow = nullptr;
    Tray *tray = nullptr;
    /// The process's terminate signals, for the window manager.
    TerminateSignal *terminate = nullptr;
    AppLifecycle *lifecycle = nullptr;
    /// Null: the connectivity manager is left out.
    Connectivity *connectivity = nullptr;
    ConnectivityManager::ConnectivityCallback onConnectivityChanged;
    std::shared_ptr<OneShotTimers> timers = qtOneShotTimers();
    /// The desktop's text size and motion; null: neither is followed.
    DesktopSettings *desktop = nullptr;
};

/// `buildManagerStack`: AppEnvManager, LocaleManager, StatusManager,
/// ThemeManager, WindowManager, TrayManager, WindowShortcuts, ProxyManager,
/// AppStateManager, CoreManager and ConnectivityManager, in this order; the
/// window header and the navigator follow in the root's view.
[[nodiscard]] std::unique_ptr<ManagerStack> buildManagerStack(const ManagerStackParts &parts);

} // namespace tovrin
