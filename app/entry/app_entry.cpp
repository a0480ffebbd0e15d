#include "app_entry.h"

#include "base/common_print.h"
#include "common/async/run_after_frame.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_qml.h"
#include "manager/tray_manager.h"
#include "manager/window_services.h"
#include "plugins/dns/system_dns_patcher.h"
#include "plugins/proxy/proxy.h"
#include "plugins/system/system_plugins.h"
#include "plugins/wifi/wifi_ssid_client.h"
#include "providers/actions/geo_resource_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/route_tracker.h"
#include "providers/seams/global_state.h"
#include "providers/seams/root_navigator.h"
#include "providers/seams/system_dns_coordinator.h"
#include "providers/seams/system_proxy_queue.h"
#include "providers/seams/wifi_ssid_manager.h"
#include "state/provider_scope.h"
#include "tovrin/state/tovrin_state.h"
#include "ui/env/kit_environment.h"
#include "ui/font/app_font.h"
#include "ui/navigator/base_navigator.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>

// The QML modules are linked in statically.
Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_StatePlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ServicePlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ManagerPlugin)

namespace {

// The product's name is a brand, not a message: it reads the same in every language.
constexpr auto kAppName = "Tovrin VPN";

// The host's end of the channels, once the host has handed it over.
tovrin::BinaryMessenger *hostMessenger = nullptr;

// The run's one container: the shell's once it makes one, else made here and
// kept for the whole run, as the shell's will be. Its actions reach whichever
// navigator of the scene declared itself the root.
tovrin::ProviderContainer &appContainer()
{
    tovrin::GlobalState &state = tovrin::globalState();
    if (state.container == nullptr) {
        static tovrin::NavigatorRootAdapter rootNavigator;
        state.container = new tovrin::ProviderContainer({
            tovrin::wifiSsidManagerProvider.overrideWithBuild(tovrin::makeWifiSsidManager(hostMessenger)),
            tovrin::systemProxyQueueProvider.overrideWithBuild(&tovrin::systemProxyQueue()),
            tovrin::systemDnsCoordinatorProvider.overrideWithBuild(
                static_cast<tovrin::SystemDnsCoordinator *>(&tovrin::systemDnsCoordinator())),
            tovrin::rootNavigatorProvider.overrideWithBuild(static_cast<tovrin::RootNavigator *>(&rootNavigator)),
        });
    }
    return *state.container;
}

// Until the core manager exists, the core's route changes reach the route
// tracker, and its geo-data updates the geo-data action, from here; like the
// container, the listeners stay for the whole run.
void followCoreRouteEvents(tovrin::ProviderContainer &container)
{
    static auto *const listener = new tovrin::RouteChangeListener(container);
    static auto *const geoListener = new tovrin::GeoUpdateListener(container);
    (void)listener;
    (void)geoListener;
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

// Until the shell's start after the first frame exists, the service client
// starts here, after the first frame, on the run's container; its screens
// reach it through the singleton TovrinService of the engine's scope.
void installServiceClient(QQuickWindow *window)
{
    tovrin::ProviderContainer &container = appContainer();
    followCoreRouteEvents(container);
    QPointer<ServiceFollow> follow = new ServiceFollow(window);
    tovrin::runAfterFrame([target = &container, follow] { (void)startServiceClient(target, follow); });
}

// The engine lives as long as the window it renders into; its screens reach
// the run's container through its scope.
QQmlEngine *engineFor(QQuickWindow *window)
{
    auto *engine = new QQmlEngine(window);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    tovrin::ProviderScope::install(*engine, appContainer());
    return engine;
}

/// Feeds the window's size to the run's state, which decides the layout the
/// kit follows, for as long as the window lives.
class ViewSizeFollow : public QObject {
public:
    ViewSizeFollow(QQuickWindow *window, tovrin::ProviderContainer &container)
        : QObject(window)
        , window_(window)
        , container_(container)
    {
        const auto follow = [this] { syncViewSize(); };
        connect(window, &QQuickWindow::widthChanged, this, follow);
        connect(window, &QQuickWindow::heightChanged, this, follow);
        syncViewSize();
        tovrin::KitEnvironment::instance().followMobileView(container_);
    }
    ~ViewSizeFollow() override { tovrin::KitEnvironment::instance().stopFollowingMobileView(); }
    ViewSizeFollow(const ViewSizeFollow &) = delete;
    ViewSizeFollow &operator=(const ViewSizeFollow &) = delete;

private:
    void syncViewSize()
    {
        container_.notifier(tovrin::viewSizeProvider).setState(QSizeF(window_->width(), window_->height()));
    }

    QQuickWindow *window_;
    tovrin::ProviderContainer &container_;
};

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
    // Until the settings document is read at start-up, follow the system's languages.
    loadStartupLocalizations(std::nullopt);
    registerL10nQmlTypes();
    // The bundled family names map onto the system's fonts; the theme's
    // fallbacks pick the Han fonts of the user's languages.
    QList<QLocale> locales;
    for (const QString &name : QLocale::system().uiLanguages()) {
        locales.append(QLocale(name));
    }
    applyAppFont(std::nullopt, appFontFamilyFallback(std::nullopt, locales));
    globalState().setAppEnv(QStringLiteral("stable"));
    new ViewSizeFollow(window, appContainer());
    QQmlEngine *engine = engineFor(window);
    installServiceClient(window);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/Main.qml")));
    QObject *root = component.createWithInitialProperties({{QStringLiteral("appName"), QString::fromUtf8(kAppName)}});
    auto *item = qobject_cast<QQuickItem *>(root);
    if (item == nullptr) {
        commonPrint.log(QStringLiteral("build scene failed: ") + component.errorString());
        delete root;
        return 2;
    }
    item->setParent(window->contentItem());
    item->setParentItem(window->contentItem());
    item->setSize(window->size());
    QObject::connect(window, &QQuickWindow::widthChanged, item, [item, window] { item->setWidth(window->width()); });
    QObject::connect(window, &QQuickWindow::heightChanged, item, [item, window] { item->setHeight(window->height()); });
    window->setTitle(QString::fromUtf8(kAppName));
    if (messenger != nullptr) {
        // The host's window channel sizes and shows it.
        startWindowServices(*messenger, window, appContainer());
        startTrayServices(*messenger, appContainer(), window);
    } else {
        window->show();
    }
    return 0;
}
