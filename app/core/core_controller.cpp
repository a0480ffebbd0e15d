/*
 * Forwards core operations to one handler interface and adds local steps where a call needs them.
 * Initialisation prepares the home directory and its geo files before the handler is asked to
 * initialise, and calls that take a profile id turn it into a path first. A controller built over
 * a CoreService uses that one object both as the handler and for start, restart and close. The
 * handler, service and paths are borrowed, so they must outlive the controller and its running
 * tasks.
 */
#include "core/core_controller.h"

#include "base/common_print.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/system/home_dir_access.h"
#include "core/core_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <utility>

namespace tovrin {

namespace {

// Files are handled one after another, and the first failure ends the loop while earlier copies
// stay. A later call skips those and goes on with what is still missing. Only existence is
// checked, so a file already in the home directory is never replaced by the bundled one.
QCoro::Task<void> copyGeoFiles(QString homeDir)
{
    for (const QString &name : CoreController::kGeoFileNames) {
        const QString target = QDir(homeDir).filePath(name);
        if (QFileInfo::exists(target)) {
            continue;
        }
        QFile asset(QStringLiteral(":/assets/data/") + name);
        if (!asset.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(QStringLiteral("Missing application asset assets/data/%1: %2")
                                         .arg(name, asset.errorString())
                                         .toStdString());
        }
        co_await safeWriteAsBytes(target, asset.readAll());
    }
}

} // namespace

// Each name is used both for the bundled asset and for the file in the home directory, so renaming
// one here means renaming the asset as well.
const QStringList CoreController::kGeoFileNames{QStringLiteral("GEOIP.metadb"), QStringLiteral("GEOIP.dat"),
    QStringLiteral("GEOSITE.dat"), QStringLiteral("ASN.mmdb")};

CoreController::CoreController(CoreService &service)
    : CoreController(service, appPath())
{
}

// The service is bound twice: as the interface for ordinary calls and as the pointer that the
// lifecycle calls need.
CoreController::CoreController(CoreService &service, AppPath &paths)
    : interface_(service)
    , service_(&service)
    , paths_(paths)
{
}

CoreController::CoreController(CoreHandlerInterface &handler)
    : CoreController(handler, appPath())
{
}

// Leaves service_ at its null default, which is what service() tests for.
CoreController::CoreController(CoreHandlerInterface &handler, AppPath &paths)
    : interface_(handler)
    , paths_(paths)
{
}

// The callers are coroutines, so this exception is stored in their task and surfaces when the task
// is awaited, not at the call itself.
CoreService &CoreController::service()
{
    if (service_ == nullptr) {
        throw std::logic_error("This core controller has no core service to start or stop");
    }
    return *service_;
}

// The steps run strictly in turn, because the geo files are written into the directory prepared
// just before. An exception from any step ends the task before initClash is called.
QCoro::Task<bool> CoreController::init(std::int64_t version)
{
    const QString homeDir = co_await paths_.homeDirPath();
    makePrivateDirectories(homeDir);
    co_await grantHomeDirAccess(homeDir);
    co_await initGeo(homeDir);
    co_return co_await interface_.initClash(homeDir, version);
}

// Logs the failure and rethrows the same exception, so init() stops here too.
QCoro::Task<void> CoreController::initGeo(QString homeDir)
{
    try {
        co_await copyGeoFiles(homeDir);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Failed to initialize geo data: ") + errorText(error));
        throw;
    }
}

QCoro::Task<bool> CoreController::isInit()
{
    co_return co_await interface_.isInit();
}

QCoro::Task<QString> CoreController::setupConfig(SetupParams params, PreloadInvoke preloadInvoke)
{
    if (!preloadInvoke) {
        co_return co_await interface_.setupConfig(std::move(params));
    }
    // Both start now and run side by side; both are awaited before either
    // failure is passed on, so nothing is left running behind the caller.
    QCoro::Task<QString> setup = interface_.setupConfig(std::move(params));
    QCoro::Task<void> preload = preloadInvoke();
    // Kept in a variable because co_await is not allowed inside a catch handler; the preload must
    // still be awaited after the setup has failed.
    std::exception_ptr failure;
    QString message;
    try {
        message = co_await setup;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await preload;
    } catch (...) {
        // The setup's failure takes precedence: if both fail, the preload's exception is dropped.
        if (!failure) {
            failure = std::current_exception();
        }
    }
    // When only the preload failed, the setup's message is discarded and the caller gets the
    // exception instead.
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return message;
}

QCoro::Task<QString> CoreController::updateConfig(UpdateParams params)
{
    co_return co_await interface_.updateConfig(std::move(params));
}

// As in the other coroutines here, the parameters are taken by value: they live in the coroutine
// frame until the awaited call ends, whereas a reference could dangle once the caller moves on.
QCoro::Task<QString> CoreController::validateConfig(QString path)
{
    co_return co_await interface_.validateConfig(path);
}

QCoro::Task<QString> CoreController::validateProfile(QString path, QString ageSecretKey)
{
    co_return co_await interface_.validateProfile(path, ageSecretKey);
}

// The id is written in decimal, so 42 asks for the path of "42"; the handler itself sees only the
// resulting path.
QCoro::Task<Json> CoreController::getConfig(std::int64_t profileId)
{
    const QString path = co_await paths_.getProfilePath(QString::number(profileId));
    co_return co_await interface_.getConfig(path);
}

QCoro::Task<ProfileBaseResult> CoreController::getProfileBase(std::int64_t profileId)
{
    const QString path = co_await paths_.getProfilePath(QString::number(profileId));
    co_return co_await interface_.getProfileBase(path);
}

QCoro::Task<CompiledRuleSet> CoreController::compileRuleSet(QString name, QString url)
{
    co_return co_await interface_.compileRuleSet(name, url);
}

QCoro::Task<GroupList> CoreController::getProxiesGroups(
    QString defaultTestUrl, GroupDelayMap delayMap, GroupSelectedMap selectedMap, ProxiesSortType sortType)
{
    co_return co_await interface_.getProxiesGroups(
        defaultTestUrl, std::move(delayMap), std::move(selectedMap), sortType);
}

QCoro::Task<Traffic> CoreController::getTraffic(bool onlyStatisticsProxy)
{
    co_return co_await interface_.getTraffic(onlyStatisticsProxy);
}

QCoro::Task<Traffic> CoreController::getTotalTraffic(bool onlyStatisticsProxy)
{
    co_return co_await interface_.getTotalTraffic(onlyStatisticsProxy);
}

// A plain function, unlike its neighbours: there is no task to await, so the caller gets no
// completion or result.
void CoreController::resetTraffic()
{
    interface_.resetTraffic();
}

QCoro::Task<bool> CoreController::startListener()
{
    co_return co_await interface_.startListener();
}

QCoro::Task<bool> CoreController::stopListener()
{
    co_return co_await interface_.stopListener();
}

QCoro::Task<std::optional<Delay>> CoreController::getDelay(QString testUrl, QString proxyName)
{
    co_return co_await interface_.getDelay(testUrl, proxyName);
}

QCoro::Task<void> CoreController::resetConnections()
{
    co_await interface_.resetConnections();
}

QCoro::Task<void> CoreController::closeConnections()
{
    co_await interface_.closeConnections();
}

QCoro::Task<ChangeProxyResult> CoreController::changeProxy(ChangeProxyParams params)
{
    co_return co_await interface_.changeProxy(std::move(params));
}

QCoro::Task<QList<ExternalProvider>> CoreController::getExternalProviders()
{
    co_return co_await interface_.getExternalProviders();
}

QCoro::Task<std::optional<ExternalProvider>> CoreController::getExternalProvider(QString name)
{
    co_return co_await interface_.getExternalProvider(name);
}

QCoro::Task<QString> CoreController::clearEffect(std::int64_t profileId)
{
    co_return co_await interface_.clearEffect(profileId);
}

QCoro::Task<QList<QList<Json>>> CoreController::decodeShareLinks(QStringList links)
{
    co_return co_await interface_.decodeShareLinks(std::move(links));
}

QCoro::Task<std::optional<RouteSnapshot>> CoreController::watchRoute(bool enable)
{
    co_return co_await interface_.watchRoute(enable);
}

QCoro::Task<std::optional<OutboundIpResult>> CoreController::outboundIp(OutboundIpParams params)
{
    co_return co_await interface_.outboundIp(std::move(params));
}

QCoro::Task<CoreLifecycleResult> CoreController::start()
{
    co_return co_await service().start();
}

QCoro::Task<CoreLifecycleResult> CoreController::restart()
{
    co_return co_await service().restart();
}

QCoro::Task<CoreLifecycleResult> CoreController::close()
{
    co_return co_await service().close();
}

// Built on the first call and never deleted, so no destructor runs at exit and the reference stays
// valid while other static objects are torn down.
CoreController &coreController()
{
    static CoreController *const controller = new CoreController(coreService());
    return *controller;
}

} // namespace tovrin
