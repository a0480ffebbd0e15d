/*
 * Builds the shell's managers over the given parts and keeps them in one list, in the order they
 * were made. buildManagerStack constructs each manager just before pushing it, so whatever a
 * constructor does at once happens before the next manager exists. A part that may be null leaves
 * its manager out, and lookups by name then yield null. Destruction walks the same list from the
 * back.
 */
#include "manager/manager_stack.h"

#include "manager/app_env_manager.h"
#include "manager/app_lifecycle.h"
#include "manager/app_state_manager.h"
#include "manager/core_manager.h"
#include "manager/desktop_settings.h"
#include "manager/locale_manager.h"
#include "manager/proxy_manager.h"
#include "manager/status/status_manager_state.h"
#include "manager/terminate_signal.h"
#include "manager/theme_manager.h"
#include "manager/tray_manager.h"
#include "manager/window_manager.h"
#include "manager/window_shortcuts.h"
#include "plugins/wifi/connectivity.h"

#include <utility>

namespace tovrin {

ManagerStack::ManagerStack(QObject *parent)
    : QObject(parent)
{
}

ManagerStack::~ManagerStack()
{
    // Inner managers go first: none outlives what it nests in.
    while (!entries_.empty()) {
        // A vector's own destructor promises no order between its elements, so the entries are
        // removed one by one. Each shared_ptr<void> still deletes its manager as the type it was
        // pushed with.
        entries_.pop_back();
    }
}

QStringList ManagerStack::names() const
{
    QStringList names;
    for (const Entry &entry : entries_) {
        names.append(entry.name);
    }
    return names;
}

// The first entry of that name wins. A manager that is no QObject is found too, but its object is
// null, so the caller can't tell it from a missing one.
QObject *ManagerStack::find(const QString &name) const
{
    for (const Entry &entry : entries_) {
        if (entry.name == name) {
            return entry.object;
        }
    }
    return nullptr;
}

AppEnvManager *ManagerStack::appEnv() const
{
    return qobject_cast<AppEnvManager *>(find(QStringLiteral("AppEnvManager")));
}

// The name is "StatusManager", not the class name, and must match the string used in
// buildManagerStack: a mismatch compiles and gives null here.
StatusManagerState *ManagerStack::status() const
{
    return qobject_cast<StatusManagerState *>(find(QStringLiteral("StatusManager")));
}

ThemeManager *ManagerStack::theme() const
{
    return qobject_cast<ThemeManager *>(find(QStringLiteral("ThemeManager")));
}

std::unique_ptr<ManagerStack> buildManagerStack(const ManagerStackParts &parts)
{
    // The container and, further down, the lifecycle are dereferenced unchecked, so both must be
    // set.
    ProviderContainer &container = *parts.container;
    auto stack = std::make_unique<ManagerStack>();
    stack->push(QStringLiteral("AppEnvManager"), std::make_unique<AppEnvManager>(container));
    stack->push(QStringLiteral("LocaleManager"), std::make_unique<LocaleManager>(container));
    stack->push(QStringLiteral("StatusManager"), std::make_unique<StatusManagerState>(parts.timers));
    auto theme = std::make_unique<ThemeManager>(container);
    if (parts.desktop != nullptr) {
        followDesktopTextScale(*theme, *parts.desktop);
    }
    stack->push(QStringLiteral("ThemeManager"), std::move(theme));
    if (parts.desktopWindow != nullptr) {
        stack->push(QStringLiteral("WindowManager"),
            std::make_unique<WindowManager>(container, *parts.desktopWindow, parts.terminate, parts.timers));
    }
    if (parts.tray != nullptr) {
        stack->push(QStringLiteral("TrayManager"), std::make_unique<TrayManager>(container, *parts.tray));
    }
    if (parts.window != nullptr) {
        stack->push(QStringLiteral("WindowShortcuts"), std::make_unique<WindowShortcuts>(container, parts.window));
    }
    // ProxyManager's constructor already hands the current proxy state to the queue, so that
    // request precedes the making of AppStateManager and CoreManager.
    stack->push(QStringLiteral("ProxyManager"), std::make_unique<ProxyManager>(container));
    stack->push(QStringLiteral("AppStateManager"), std::make_unique<AppStateManager>(container, *parts.lifecycle));
    stack->push(QStringLiteral("CoreManager"), std::make_unique<CoreManager>(container, *parts.lifecycle));
    if (parts.connectivity != nullptr) {
        stack->push(QStringLiteral("ConnectivityManager"),
            std::make_unique<ConnectivityManager>(container, *parts.connectivity, parts.onConnectivityChanged));
    }
    return stack;
}

} // namespace tovrin
