#include "core/core_service.h"

#include "base/common_print.h"
#include "base/constants.h"
#include "common/files/app_path.h"
#include "common/system/tun_core_copy.h"
#include "core/core_event_manager.h"
#include "core/direct_core_launcher.h"
#include "core/native_bridge.h"

#include <utility>

namespace tovrin {

namespace {

/// The native bridge's server, the library loaded on the first bind.
QCoro::Task<std::shared_ptr<IpcServer>> bindThroughNativeBridge(QString path)
{
    NativeBridge &bridge = NativeBridge::instance();
    if (!bridge.isInitialised()) {
        co_await bridge.init();
    }
    co_return co_await bridge.bindIpcServer(path);
}

/// The cause's text, how the process ended, both, or "core done" when
/// neither is known.
QString crashText(const DesktopCoreFailure &failure)
{
    const QString end = failure.end ? QStringLiteral("Core ") + *failure.end : QString();
    if (!failure.cause) {
        return failure.end ? end : QStringLiteral("core done");
    }
    const QString cause = errorText(failure.cause);
    return failure.end ? cause + QStringLiteral(" (") + end + QStringLiteral(")") : cause;
}

} // namespace

CoreService::CoreService(CoreServiceOptions options)
{
    installLaunchPolicy();
    const QString corePath = options.corePath.isEmpty() ? AppPath::corePath() : options.corePath;
    IpcServerBinder binder = options.binder ? options.binder : IpcServerBinder(&bindThroughNativeBridge);
    // The root-owned copy that holds the TUN capabilities runs while it is
    // current; the core beside the executable otherwise.
    auto resolver = std::make_shared<HelperLauncherResolver>(std::make_shared<DirectCoreLauncher>(
        corePath, [](const QString &core) { return TunCoreCopy::executableFor(core); }));
    // The run's own path is drawn again when something else holds it; a path
    // given by the caller is used as it is.
    const QString chosen = options.socketPath;
    auto transports = [chosen, binder]() {
        if (!chosen.isEmpty()) {
            return std::make_shared<IpcCoreTransport>(chosen, binder);
        }
        return std::make_shared<IpcCoreTransport>(unixSocketPath(), binder, SocketPathDraw(&redrawUnixSocketPath));
    };
    lifecycle_ = std::make_unique<DesktopCoreLifecycle>(
        std::move(resolver), std::move(transports), &createCoreSessionId, options.timeouts);
    rpc_ = std::make_unique<CoreRpcClient>(lifecycle_->binding(), SteadyClock::shared(), options.spillDirectory);
    CoreEventManager *events = options.events != nullptr ? options.events : &coreEventManager();
    failures_ = lifecycle_->failures().listen([events](const DesktopCoreFailure &failure) {
        events->sendEvent(CoreEvent{CoreEventType::crash, Json(crashText(failure))});
    });
}

CoreService::~CoreService() = default;

QCoro::Task<std::optional<Json>> CoreService::invokeMethod(CoreMethod method, std::optional<Json> arguments,
    std::optional<std::chrono::milliseconds> timeout, JsonKind expected)
{
    co_return co_await rpc_->invoke(method, std::move(arguments), timeout, expected);
}

QCoro::Task<CoreLifecycleResult> CoreService::start()
{
    co_return co_await lifecycle_->start();
}

QCoro::Task<CoreLifecycleResult> CoreService::restart()
{
    co_return co_await lifecycle_->restart();
}

QCoro::Task<CoreLifecycleResult> CoreService::close()
{
    if (!closing_) {
        closing_ = Completer<CoreLifecycleResult>();
        runClose(*closing_);
    }
    const Completer<CoreLifecycleResult> promise = *closing_;
    co_return co_await promise.wait();
}

QCoro::Task<void> CoreService::runClose(Completer<CoreLifecycleResult> promise)
{
    std::exception_ptr failure;
    CoreLifecycleResult result;
    try {
        result = co_await lifecycle_->close();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await rpc_->close();
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Core RPC client did not close cleanly: ") + errorText(error));
    }
    failures_.cancel();
    if (failure) {
        promise.completeError(failure);
    } else {
        promise.complete(result);
    }
}

CoreService &coreService()
{
    // Lives until the process ends: cores and sockets are closed by close(),
    // never by static destruction.
    static CoreService *const service = new CoreService();
    return *service;
}

} // namespace tovrin
