/*
 * Fixtures for testing the window client, with or without the real host behind it.
 * `HostWindowTest` puts `WindowPlugin` on one side of a messenger link and `DesktopWindow` with
 * `PlatformWindow` on the other; `hostEvent` raises an event at the plugin's controller and then
 * settles the link so that the client has received it. Its provider container is built on first
 * use, and `TearDown` drops it before closing the core service. `ScriptedHostTest` replaces the
 * plugin with a `ChannelPeer` that records calls.
 */
#pragma once

// The application's window client against the host's real window plugin,
// in process over one messenger link, on an offscreen window with hand-fired
// timers on both sides; and a scripted host for replies the real one never
// gives.

#include "channel/binary_messenger.h"
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "host/main_host_window.h"
#include "host/plugin_registry.h"
#include "host/window/window_plugin.h"
#include "plugins/window/desktop_window.h"
#include "plugins/window/platform_window.h"
#include "providers/actions/store_action.h"
#include "providers/actions/system_action.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/route_inputs.h"
#include "providers/seams/root_navigator.h"
#include "providers/seams/window.h"
#include "support/channel_peer.h"
#include "support/fixed_path.h"
#include "support/hand_fired_timers.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tovrin::test {

/// Displays and a cursor as a test sets them.
class FakeDisplays : public DisplayGeometry {
public:
    std::optional<Display> primaryDisplay = Display{QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 800)};
    // While this is empty, `displays` reports the primary display alone; with no primary either,
    // it reports none.
    QList<Display> all;
    QPointF cursorAt;

    [[nodiscard]] std::optional<Display> primary() const override { return primaryDisplay; }
    [[nodiscard]] QList<Display> displays() const override
    {
        return all.isEmpty() && primaryDisplay ? QList{*primaryDisplay} : all;
    }
    [[nodiscard]] QPointF cursor() const override { return cursorAt; }
};

using AppTimers = HandFiredTimers<OneShotTimers>;

/// Fires every timer that is neither fired nor cancelled, once.
inline int firePending(AppTimers &timers)
{
    int fired = 0;
    // Works on a copy, because a callback may start further timers and so change the list during
    // the loop. Those new timers wait for the next call.
    const auto started = timers.started;
    for (const auto &timer : started) {
        // Looked at when the timer's turn comes, so one that an earlier callback cancelled is
        // skipped and not counted.
        if (!timer.handle.expired()) {
            ++fired;
            timer.fire();
        }
    }
    return fired;
}

/// A root navigator whose top page allows leaving or not.
class FakeNavigator : public RootNavigator {
public:
    // Counts the pages above the first, so 0 means that there is nothing to pop.
    int depth = 0;
    bool topAllowsPop = true;
    int maybePops = 0;
    int pops = 0;

    [[nodiscard]] bool canPop() const override { return depth > 0; }
    void popToFirst() override { depth = 0; }
    void pop() override
    {
        ++pops;
        // A pop on the first page is still counted in `pops`, but the depth stays at 0.
        depth = std::max(0, depth - 1);
    }
    bool maybePop() override
    {
        // Counted before the decision, so refused attempts are included.
        ++maybePops;
        if (depth == 0 || !topAllowsPop) {
            return false;
        }
        --depth;
        return true;
    }
};

class HostWindowTest : public ::testing::Test {
protected:
    HostWindowTest()
    {
        auto owned = std::make_unique<HandFiredTimers<SettleTimers>>();
        // Ownership moves to the plugin on the next line; this raw pointer lets tests fire the
        // host's timers for as long as the plugin keeps them.
        hostTimers = owned.get();
        WindowPlugin::registerWith(registry.registrarFor(QStringLiteral("WindowPlugin")), std::move(owned));
        hostWindow.setGeometry(100, 200, 800, 600);
    }
    // Runs while the members are still alive, so a test that installed `window` leaves no pointer
    // to a destroyed object.
    ~HostWindowTest() override { installWindow(nullptr); }

    [[nodiscard]] WindowController &controller() const { return WindowPlugin::instance()->controller(); }
    /// An event as the host sends it, and its delivery.
    void hostEvent(const char *name)
    {
        controller().onEvent(QString::fromLatin1(name));
        ChannelPeer::settle();
    }

    /// A container whose window is the facade under test and whose exit is
    /// recorded: real preferences and database in a temporary folder, a
    /// core that never started.
    ProviderContainer &container()
    {
        // Built once, so tests that never ask for a container create no service or database. A
        // test that needs other settings has to change `config` before its first call.
        if (!container_) {
            service = std::make_unique<CoreService>([this] {
                CoreServiceOptions options;
                options.socketPath = home.filePath(QStringLiteral("core.sock"));
                options.corePath = standInCorePath();
                return options;
            }());
            core = std::make_unique<CoreController>(*service);
            db = std::make_unique<Database>(fixedPath(home.filePath(QStringLiteral("profiles.db"))), secrets);
            std::vector<BuildOverride> overrides = buildConfigOverrides(config);
            overrides.push_back(coreHandlerProvider.overrideWithBuild(core.get()));
            overrides.push_back(preferencesProvider.overrideWithBuild(&preferences));
            overrides.push_back(profileDatabaseProvider.overrideWithBuild(db.get()));
            // The cast gives the provider a pointer to the interface rather than to the concrete
            // class; the navigator below is handled the same way.
            overrides.push_back(windowProvider.overrideWithBuild(static_cast<Window *>(&window)));
            overrides.push_back(rootNavigatorProvider.overrideWithBuild(static_cast<RootNavigator *>(&navigator)));
            // Records the exit code instead of ending the process, so a test can read from `exits`
            // what would have happened.
            overrides.push_back(
                processExitProvider.overrideWithBuild(ProcessExit([this](int code) { exits.push_back(code); })));
            container_ = std::make_unique<ProviderContainer>(overrides);
        }
        return *container_;
    }

    void TearDown() override
    {
        // The container goes first because its overrides hold plain pointers to the core and the
        // database. The service is closed after that, with up to 15 seconds to finish, and just
        // when a test caused it to be created.
        container_.reset();
        if (service) {
            runTask(service->close(), std::chrono::seconds(15));
        }
    }

    // Members are destroyed in reverse order. The folder is declared first, so it outlives the
    // database, preferences and socket whose paths lie in it, and the link outlives both of its
    // ends.
    QTemporaryDir home;
    MessengerLink link;
    MainHostWindow hostWindow;
    PluginRegistry registry{link.hostSide(), &hostWindow};
    HandFiredTimers<SettleTimers> *hostTimers = nullptr;
    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
    DesktopWindow client{link.applicationSide(), displays};
    std::shared_ptr<AppTimers> timers = std::make_shared<AppTimers>();
    // Declared after the client, timers and displays because it is constructed from them.
    PlatformWindow window{client, timers, displays};
    FakeNavigator navigator;

    Config config;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    Preferences preferences{
        [this]() { return Preferences::openIniFile(home.filePath(QStringLiteral("prefs.ini"))); }, secrets};
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> core;
    std::unique_ptr<Database> db;
    std::vector<int> exits;
    // Declared last, so even without `TearDown` it would be destroyed before the objects it points
    // to.
    std::unique_ptr<ProviderContainer> container_;
};

/// The window channel with a scripted host.
class ScriptedHostTest : public ::testing::Test {
protected:
    ScriptedHostTest() { host.listen(QStringLiteral("window")); }

    [[nodiscard]] QVariantMap lastArguments(const QString &method) const
    {
        // Later calls overwrite earlier ones, so the last match wins. The map is empty both when
        // the method was not called and when it was called without arguments.
        QVariantMap out;
        for (const MethodCall &call : host.calls(QStringLiteral("window"))) {
            if (call.method == method) {
                out = call.arguments.toMap();
            }
        }
        return out;
    }

    MessengerLink link;
    ChannelPeer host{link.hostSide()};
    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
    DesktopWindow client{link.applicationSide(), displays};
};

} // namespace tovrin::test
