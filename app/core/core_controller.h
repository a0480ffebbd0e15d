#pragma once

#include "core/core_handler_interface.h"
#include "core/desktop_core_lifecycle.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace tovrin {

class AppPath;
class CoreService;

/// @brief The facade through which the application drives the core: every
/// core operation it uses, plus the local steps around them (the home
/// directory and geo data before init, profile paths by id).
class CoreController {
public:
    /// The work a setup runs beside the core's own.
    using PreloadInvoke = std::function<QCoro::Task<void>()>;

    /// Calls and start, restart and close through the service.
    explicit CoreController(CoreService &service);
    CoreController(CoreService &service, AppPath &paths);
    /// Calls only; start, restart and close throw std::logic_error.
    explicit CoreController(CoreHandlerInterface &handler);
    CoreController(CoreHandlerInterface &handler, AppPath &paths);

    /// The geo data files the core needs, copied from the application's
    /// resources when missing, in this order.
    static const QStringList kGeoFileNames;

    /// Prepares the home directory and its geo data, then initialises the
    /// core with the operating system's major version.
    QCoro::Task<bool> init(std::int64_t version);
    QCoro::Task<bool> isInit();
    /// Copies each missing geo data file into the home directory.
    QCoro::Task<void> initGeo(QString homeDir);

    /// With `preloadInvoke`, that runs beside the setup and both must end
    /// before the answer; a failure of either fails the setup.
    QCoro::Task<QString> setupConfig(SetupParams params, PreloadInvoke preloadInvoke = {});
    QCoro::Task<QString> updateConfig(UpdateParams params);
    QCoro::Task<QString> validateConfig(QString path);
    QCoro::Task<QString> validateProfile(QString path, QString ageSecretKey);
    QCoro::Task<Json> getConfig(std::int64_t profileId);
    QCoro::Task<ProfileBaseResult> getProfileBase(std::int64_t profileId);
    QCoro::Task<CompiledRuleSet> compileRuleSet(QString name, QString url);
    QCoro::Task<GroupList> getProxiesGroups(
        QString defaultTestUrl, GroupDelayMap delayMap, GroupSelectedMap selectedMap, ProxiesSortType sortType);
    QCoro::Task<Traffic> getTraffic(bool onlyStatisticsProxy);
    QCoro::Task<Traffic> getTotalTraffic(bool onlyStatisticsProxy);
    void resetTraffic();
    QCoro::Task<bool> startListener();
    QCoro::Task<bool> stopListener();
    QCoro::Task<std::optional<Delay>> getDelay(QString testUrl, QString proxyName);
    QCoro::Task<void> resetConnections();
    QCoro::Task<void> closeConnections();
    QCoro::Task<ChangeProxyResult> changeProxy(ChangeProxyParams params);
    QCoro::Task<QList<ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name);
    QCoro::Task<QString> clearEffect(std::int64_t profileId);
    QCoro::Task<QList<QList<Json>>> decodeShareLinks(QStringList links);
    QCoro::Task<std::optional<RouteSnapshot>> watchRoute(bool enable);
    QCoro::Task<std::optional<OutboundIpResult>> outboundIp(OutboundIpParams params);

    /// Fail with DesktopCoreFailure.
    QCoro::Task<CoreLifecycleResult> start();
    QCoro::Task<CoreLifecycleResult> restart();
    QCoro::Task<CoreLifecycleResult> close();

private:
    CoreService &service();

    CoreHandlerInterface &interface_;
    CoreService *service_ = nullptr;
    AppPath &paths_;
};

/// The global `coreController`: one instance over `coreService()`, made on
/// first use.
[[nodiscard]] CoreController &coreController();

} // namespace tovrin
