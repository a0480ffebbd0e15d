#include "app_entry.h"

#include "base/common_print.h"
#include "common/async/detached.h"
#include "common/async/run_after_frame.h"
#include "common/dialogs/dialog.h"
#include "common/net/http_overrides.h"
#include "common/net/request.h"
#include "common/settings/app_data.h"
#include "core/native_bridge.h"
#include "database/database.h"
#include "entry/app_network_factory.h"
#include "entry/init_error_app.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_qml.h"
#include "manager/app_env_manager.h"
#include "manager/app_lifecycle.h"
#include "manager/app_start.h"
#include "manager/bootstrap/bootstrap.h"
#include "manager/bootstrap/http_policy_reader.h"
#include "manager/desktop_settings.h"
#include "manager/manager_stack.h"
#include "manager/navigator_root_adapter.h"
#include "manager/soak_probe.h"
#include "manager/status/status_manager_state.h"
#include "manager/terminate_signal.h"
#include "manager/theme/app_theme_follow.h"
#include "manager/theme/kit_color_scheme_builder.h"
#include "manager/theme_manager.h"
#include "manager/tray_manager.h"
#include "manager/window_services.h"
#include "plugins/dns/system_dns_patcher.h"
#include "plugins/proxy/proxy.h"
#include "plugins/system/platform_system.h"
#include "plugins/system/system_plugins.h"
#include "plugins/wifi/connectivity.h"
#include "plugins/wifi/wifi_ssid_client.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/seams/color_scheme_builder.h"
#include "providers/seams/global_state.h"
#include "providers/seams/root_navigator.h"
#include "providers/seams/system.h"
#include "providers/seams/system_dns_coordinator.h"
#include "providers/seams/system_proxy_queue.h"
#include "providers/seams/wifi_ssid_manager.h"
#include "providers/seams/window.h"
#include "providers/state/navigation.h"
#include "state/provider_scope.h"
#include "tovrin/state/tovrin_state.h"
#include "ui/dialog/kit_dialog_host.h"
#include "ui/font/app_font.h"
#include "ui/navigator/navigator.h"
#include "views/navigation/navigation_catalogue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include <cxxabi.h>
#include <execinfo.h>

// The QML modules are linked in statically.
Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_StatePlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ServicePlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ManagerPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ServiceScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_WorldMapPlugin)

namespace {

// The product's name is a brand, not a message: it reads the same in every language.
constexpr auto kAppName = "Tovrin VPN";

// The host's end of the channels, once the host has handed it over.
tovrin::BinaryMessenger *hostMessenger = nullptr;

// The calling thread's frames, innermost first, one a line: the module and,
// where its symbol table names it, the function. Taken where the start's
// failure is caught: the frames that led there.
QString currentStackTrace()
{
    std::array<void *, 256> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    const std::unique_ptr<char *, decltype(&std::free)> symbols(::backtrace_symbols(frames.data(), count), &std::free);
    QStringList lines;
    // The first frame is this function's own.
    for (int i = 1; i < count; ++i) {
        QString line = symbols ? QString::fromLocal8Bit(symbols.get()[i])
                               : QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(frames[i]), 0, 16);
        // "module(mangled+0x1f) [0x7f...]": the name is shown demangled.
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype plus = open < 0 ? -1 : line.indexOf(QLatin1Char('+'), open);
        if (plus > open + 1) {
            const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLatin1();
            int status = -1;
            const std::unique_ptr<char, decltype(&std::free)> name(
                abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), &std::free);
            if (status == 0 && name) {
                line = line.left(open + 1) + QString::fromLocal8Bit(name.get()) + line.mid(plus);
            }
        }
        lines.append(QStringLiteral("#%1 ").arg(i - 1) + line);
    }
    return lines.join(QLatin1Char('\n'));
}

// A long run's pull to refresh: the service's document loaded again (the
// request every start makes); whether a fresh one was taken.
QCoro::Task<bool> refreshServiceDocument(tovrin::ProviderContainer *container)
{
    QCoro::Task<void> refreshing = container->notifier(tovrin::tovrinRemoteConfigProvider).refresh();
    co_await std::move(refreshing);
    co_return container->read(tovrin::tovrinClientProvider).config->lastFetchAdopted();
}

// The shell's seams the run's container is made with, after the state's and
// the document's. Its actions reach whichever navigator of the scene
// declared itself the root.
std::vector<tovrin::BuildOverride> shellSeams()
{
    static tovrin::NavigatorRootAdapter rootNavigator;
    return {
        tovrin::wifiSsidManagerProvider.overrideWithBuild(tovrin::makeWifiSsidManager(hostMessenger)),
        tovrin::systemProxyQueueProvider.overrideWithBuild(&tovrin::systemProxyQueue()),
        tovrin::systemDnsCoordinatorProvider.overrideWithBuild(
            static_cast<tovrin::SystemDnsCoordinator *>(&tovrin::systemDnsCoordinator())),
        tovrin::rootNavigatorProvider.overrideWithBuild(static_cast<tovrin::RootNavigator *>(&rootNavigator)),
        tovrin::colorSchemeBuilderProvider.overrideWithBuild(
            std::shared_ptr<tovrin::ColorSchemeBuilder>(std::make_shared<tovrin::KitColorSchemeBuilder>())),
        tovrin::navigationCatalogueOverride(),
    };
}

// The run's one container, made by start-up.
tovrin::ProviderContainer &appContainer()
{
    return *tovrin::globalState().container;
}

// Follows what the service screens will watch, for as long as the window lives.
class ServiceFollow : public QObject {
public:
    using QObject::QObject;
    std::vector<tovrin::ProviderSubscription> subscriptions;
};

// Starts the service client, then follows what its screens will watch: the
// sign-in brings the managed profile in step only while the subscription is
// followed, and the current profile's setting falls back to its seed when
// nothing watches it.
QCoro::Task<> startServiceClient(tovrin::ProviderContainer *container, QPointer<ServiceFollow> follow)
{
    using namespace tovrin;
    try {
        co_await initTovrin(*container);
    } catch (...) {
        commonPrint.log(QStringLiteral("initTovrin failed: ") + compactError(std::current_exception()));
    }
    if (follow) {
        follow->subscriptions.push_back(container->listen(tovrinSubscribeProvider, [](const auto &) {}));
        follow->subscriptions.push_back(container->listen(currentProfileIdProvider, [](const auto &) {}));
    }
}

/// Keeps the root's overlay offset in step with the run's state, for as
/// long as the root lives.
class OverlayOffsetFollow : public QObject {
public:
    OverlayOffsetFollow(QQuickItem *root, tovrin::ProviderContainer &container)
        : QObject(root)
        , subscription_(container.listen(
              tovrin::overlayTopOffsetProvider,
              [root](const double &offset) { root->setProperty("overlayTopOffset", offset); },
              tovrin::ListenOptions{.fireImmediately = true}))
    {
    }

private:
    tovrin::ProviderSubscription subscription_;
};

// The QML engine's errors reach the error hook too.
void followEngineErrors(QQmlEngine *engine)
{
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) {
            tovrin::reportUncaughtError(
                warning.description(), warning.url().toString() + u':' + QString::number(warning.line()));
        }
    });
}

// The engine lives as long as the window it renders into; its screens reach
// the run's container through its scope.
QQmlEngine *engineFor(QQuickWindow *window)
{
    auto *engine = new QQmlEngine(window);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    tovrin::installAppNetworkFactory(*engine);
    followEngineErrors(engine);
    tovrin::ProviderScope::install(*engine, appContainer());
    return engine;
}

// The run's actions, with the service client's start and, without a host,
// the window shown directly.
tovrin::AppStartActions runActions(QQuickWindow *window, QObject *followOwner)
{
    using namespace tovrin;
    ProviderContainer *const container = &appContainer();
    AppStartActions actions = AppStartActions::over(*container);
    QPointer<ServiceFollow> follow = new ServiceFollow(followOwner);
    actions.startServiceClient = [container, follow] { return startServiceClient(container, follow); };
    if (!actions.showWindow) {
        QPointer<QQuickWindow> shown = window;
        actions.showWindow = [shown]() -> QCoro::Task<void> {
            if (shown) {
                shown->show();
            }
            co_return;
        };
        actions.hideWindow = [shown]() -> QCoro::Task<void> {
            if (shown) {
                shown->hide();
            }
            co_return;
        };
    }
    return actions;
}

// The root view under the run's container: the application state, the
// manager stack and the root's layers; the rest of the start runs after
// the first frame. The window stays hidden until the start shows it.
void runRootView(QQuickWindow *window, tovrin::BinaryMessenger *messenger)
{
    using namespace tovrin;
    ProviderContainer &container = appContainer();
    QQmlEngine *engine = engineFor(window);
    const AppStartActions actions = runActions(window, window);
    auto *state = new ApplicationState(actions, linkManager());
    auto *terminate = new TerminateSignal(state);
    // Like the container, they live for the whole run.
    static AppLifecycle *const lifecycle = messenger != nullptr ? new AppLifecycle(*messenger) : new AppLifecycle();
    auto *connectivity = new NetworkManagerConnectivity(QString(), state);
    ManagerStackParts parts;
    parts.container = &container;
    parts.window = window;
    if (messenger != nullptr) {
        parts.desktopWindow = installWindowFacade(*messenger);
        parts.tray = installTrayServices(*messenger);
    }
    parts.terminate = terminate;
    parts.lifecycle = lifecycle;
    parts.connectivity = connectivity;
    parts.onConnectivityChanged
        = [state](const QList<ConnectivityKind> &kinds) { runDetached(state->handleConnectivityChanged(kinds)); };
    // The desktop's text size and reduced motion, followed live.
    parts.desktop = &DesktopSettings::instance();
    followDesktopMotion(*parts.desktop);
    std::unique_ptr<ManagerStack> stack = buildManagerStack(parts);
    new AppThemeFollow(container, stack.get());
    // Long runs read the main thread's stalls and the core events received
    // from the log; nothing is made without their switch.
    SoakProbe::startFromEnvironment(
        container, window, [target = &container] { return refreshServiceDocument(target); });

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/Application.qml")));
    QObject *root = component.createWithInitialProperties({
        {QStringLiteral("appEnv"), QVariant::fromValue(stack->appEnv())},
        {QStringLiteral("statusMessages"), QVariant::fromValue(stack->status())},
        {QStringLiteral("themeManager"), QVariant::fromValue(stack->theme())},
    });
    auto *item = qobject_cast<QQuickItem *>(root);
    if (item == nullptr) {
        delete root;
        delete state;
        throw std::runtime_error(("build scene failed: " + component.errorString()).toStdString());
    }
    // The window ends the root's layers first, then the managers (inner ones
    // first), then the state they report to.
    stack.release()->setParent(window);
    state->setParent(window);
    item->setParent(window->contentItem());
    item->setParentItem(window->contentItem());
    new OverlayOffsetFollow(item, container);
    item->setSize(window->size());
    QObject::connect(window, &QQuickWindow::widthChanged, item, [item, window] { item->setWidth(window->width()); });
    QObject::connect(window, &QQuickWindow::heightChanged, item, [item, window] { item->setHeight(window->height()); });
    // Dialogs and notifications of code without a view reach the scene
    // through the kit, once its root navigator exists.
    dialogs.setHost(std::make_shared<KitDialogHost>());
    window->setTitle(QString::fromUtf8(kAppName));
    connectivity->start();
    // The host made the window hidden: there is no frame to wait for before
    // the start shows it (or, launched silently, keeps it hidden).
    QPointer<ApplicationState> started = state;
    runAfterFrame([started, actions] {
        if (!started) {
            return;
        }
        std::function<QCoro::Task<void>()> attach = [actions] { return bootstrap().attach(actions); };
        runDetached(started->postFrameStart(rootNavigatorKey.currentState() != nullptr, std::move(attach),
            [](int code) { bootstrap().services().endProcess(code); }));
    });
}

// Leaving the failure page always ends the run: the host always has the window.
QCoro::Task<> exitAfterInitFailure()
{
    return tovrin::exitAfterInitFailure(
        tovrin::systemInstance(), [](int code) { tovrin::bootstrap().services().endProcess(code); });
}

// Steps 1 to 7 of the start under one guard; a failure runs the start-up
// error application instead, and nothing of the run starts.
QCoro::Task<> appMain(QPointer<QQuickWindow> window, tovrin::BinaryMessenger *messenger)
{
    using namespace tovrin;
    QString failure;
    QString stackTrace;
    try {
        auto bridge = NativeBridge::instance().init();
        co_await bridge;
        int version = 0;
        if (auto *platform = dynamic_cast<PlatformSystem *>(&systemInstance())) {
            auto init = platform->init();
            version = co_await init;
        }
        bootstrap().services().seams = &shellSeams;
        auto start = bootstrap().init(version);
        ProviderContainer *container = co_await start;
        PondrelHttpOverrides::trustCoreRoots();
        static std::shared_ptr<ContainerProxyReader> reader;
        reader = ContainerProxyReader::follow(*container);
        request().setReader(reader);
        request().setUserAgentSource(
            std::shared_ptr<const GlobalStateUa>(&globalState(), [](const GlobalStateUa *) {}));
        if (window.isNull()) {
            co_return;
        }
        runRootView(window, messenger);
        co_return;
    } catch (...) {
        failure = compactError(std::current_exception());
        stackTrace = currentStackTrace();
    }
    if (window.isNull()) {
        co_return;
    }
    InitErrorApp app{failure, stackTrace, [] { return tovrin::clearAppData(tovrin::database()); },
        [] { return exitAfterInitFailure(); }};
    app.run(window);
    if (Window *const facade = installedWindow()) {
        tovrin::runDetached(facade->showInitFailure([] { tovrin::runDetached(exitAfterInitFailure()); }));
    } else {
        window->show();
    }
}

} // namespace

int tovrinAppMain(QQuickWindow *window, tovrin::BinaryMessenger *messenger)
{
    using namespace tovrin;
    if (window == nullptr) {
        commonPrint.log(QStringLiteral("tovrinAppMain failed: no window"));
        return 1;
    }
    hostMessenger = messenger;
    installSystemPlugins(messenger);
    registerL10nQmlTypes();
    // The bundled family names map onto the system's fonts; the theme's
    // fallbacks pick the Han fonts of the user's languages.
    QList<QLocale> locales;
    for (const QString &name : QLocale::system().uiLanguages()) {
        locales.append(QLocale(name));
    }
    applyAppFont(std::nullopt, appFontFamilyFallback(std::nullopt, locales));
    if (messenger != nullptr) {
        // Start-up sizes the window through it, and a failed start shows
        // its page through it.
        installWindowFacade(*messenger);
    }
    tovrin::runDetached(appMain(window, messenger));
    return 0;
}
