#pragma once

#include "core/core_handler_interface.h"
#include "core/core_rpc_client.h"
#include "core/desktop_core_lifecycle.h"
#include "core/event_stream.h"
#include "core/ipc_server.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tovrin {

class CoreEventManager;

/// Where and how the core service runs; tests pass their own paths and
/// limits.
struct CoreServiceOptions {
    /// The socket path of this run (by default `unixSocketPath()`, drawn again
    /// while something else holds it).
    QString socketPath;
    /// The core executable (by default `AppPath::corePath()`); its authorised
    /// copy (`TunCoreCopy`) starts instead while that copy is current.
    QString corePath;
    DesktopCoreTimeouts timeouts;
    /// Binds the socket server (by default the native bridge's, loaded on
    /// first use).
    IpcServerBinder binder;
    /// Where spilled answers may be read (by default "<home>/responses").
    CoreRpcClient::SpillDirectory spillDirectory;
    /// Receives crash events (by default `coreEventManager()`).
    CoreEventManager *events = nullptr;
};

/// @brief The core bridge for the whole run: the socket transport, the
/// process lifecycle and the RPC client around the socket path of this run.
///
/// A core lost while running reaches the application as a crash event
/// carrying the cause's text and how the process ended ("Core was killed by
/// SIGKILL"), or "core done" when neither is known; failures
/// of a start or restart go to their caller instead. Main thread only.
class CoreService : public CoreHandlerInterface {
public:
    explicit CoreService(CoreServiceOptions options = {});
    ~CoreService() override;
    CoreService(const CoreService &) = delete;
    CoreService &operator=(const CoreService &) = delete;

    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments = std::nullopt,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt, JsonKind expected = JsonKind::any) override;

    /// Fails with DesktopCoreFailure.
    QCoro::Task<CoreLifecycleResult> start();
    QCoro::Task<CoreLifecycleResult> restart();
    /// Closes for good: the lifecycle, then the RPC client whatever the
    /// lifecycle's outcome. Every call awaits the first close.
    QCoro::Task<CoreLifecycleResult> close();

    [[nodiscard]] DesktopCoreLifecycle &lifecycle() { return *lifecycle_; }
    /// The path the current transport binds (or bound).
    [[nodiscard]] QString socketPath() const { return lifecycle_->binding().transport()->unixSocketPath(); }

private:
    QCoro::Task<void> runClose(Completer<CoreLifecycleResult> promise);

    std::unique_ptr<DesktopCoreLifecycle> lifecycle_;
    std::unique_ptr<CoreRpcClient> rpc_;
    EventStream<DesktopCoreFailure>::Subscription failures_;
    std::optional<Completer<CoreLifecycleResult>> closing_;
};

/// The process-wide `coreService`, made on first use and never replaced.
[[nodiscard]] CoreService &coreService();

} // namespace tovrin
