#pragma once

#include "core/completer.h"
#include "core/core_protocol.h"
#include "core/desktop_core_transport.h"
#include "core/monotonic_clock.h"
#include "core/records/core_method_exception.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// The JSON kind a call expects as its result. Null passes any kind.
enum class JsonKind { any, object, array, string, number, boolean };

/// @brief The one client of the core protocol: numbers requests, matches
/// answers, applies each call's inactivity time-out, reads spilled answers,
/// and forwards the core's event callbacks to the event dispatcher.
///
/// A call lives while the core keeps answering some call at intervals
/// shorter than its time-out T, and never longer than min(3T, T + 30 s); a
/// call that runs out completes with nothing, not an error. Main thread only.
class CoreRpcClient {
public:
    using SpillDirectory = std::function<QCoro::Task<QString>()>;

    /// `spillDirectory` gives the directory whose spill files may be read
    /// (by default "<home>/responses").
    explicit CoreRpcClient(DesktopCoreTransportBinding &binding,
        std::shared_ptr<MonotonicClock> clock = SteadyClock::shared(), SpillDirectory spillDirectory = {});
    ~CoreRpcClient();
    CoreRpcClient(const CoreRpcClient &) = delete;
    CoreRpcClient &operator=(const CoreRpcClient &) = delete;

    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(180);

    /// The call's result, or nothing when it timed out. Throws
    /// CoreMethodException for the core's error and for transport trouble.
    QCoro::Task<std::optional<Json>> invoke(CoreMethod method, std::optional<Json> arguments = std::nullopt,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt, JsonKind expected = JsonKind::any);

    /// Fails every pending call and stops listening; the same operation on
    /// every call.
    QCoro::Task<void> close();

    /// Number of calls waiting for an answer.
    [[nodiscard]] int pendingCount() const { return static_cast<int>(pending_.size()); }

private:
    using Result = std::optional<Json>;
    struct Pending {
        Completer<Result> promise;
        CoreMethod method;
    };

    QCoro::Task<std::optional<Json>> runCall(
        QString id, CoreMethod method, Json arguments, MonotonicClock::Duration timeout, JsonKind expected);
    QCoro::Task<bool> finishedWithin(Completer<Result> promise, MonotonicClock::Duration limit);
    void onFrame(const QByteArray &frame);
    void onEvent(const DesktopTransportEvent &event);
    void onResponse(CoreMethodResponse response);
    QCoro::Task<void> completeFromSpill(CoreMethodResponse response, Pending entry);
    QCoro::Task<void> discardLate(CoreMethodResponse response);
    void failAll(const CoreMethodException &error);
    static void completeWith(Completer<Result> &promise, CoreMethodResponse response);

    DesktopCoreTransportBinding &binding_;
    std::shared_ptr<MonotonicClock> clock_;
    SpillDirectory spillDirectory_;
    std::int64_t counter_ = 0;
    QHash<QString, Pending> pending_;
    MonotonicClock::Duration lastActivity_;
    EventStream<QByteArray>::Subscription frameSubscription_;
    EventStream<DesktopTransportEvent>::Subscription eventSubscription_;
    std::optional<Completer<Done>> closing_;
    /// Set from a disconnect until the next socket or core: every new call
    /// fails with it at once.
    std::optional<CoreMethodException> lost_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovrin
