#pragma once

#include "base/json.h"
#include "core/records/core_event.h"
#include "core/records/delay.h"
#include "core/records/route_snapshot.h"
#include "models/core_log.h"
#include "models/dns_query.h"
#include "models/tracker_info.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace tovrin {

/// Connection id to (download, upload) bytes, as one requestTraffic event
/// reports them.
using RequestTraffic = QMap<QString, std::pair<std::int64_t, std::int64_t>>;

/// @brief Receives the core's events, one operation per event type, each
/// with its data already read into its record. Every operation does nothing
/// unless overridden. An exception thrown by an operation is logged and
/// does not keep the event from the other listeners.
class CoreEventListener {
public:
    virtual ~CoreEventListener() = default;

    virtual void onLog(const Log &) { }
    virtual void onDelay(const Delay &) { }
    virtual void onRequest(const TrackerInfo &) { }
    virtual void onRequestTraffic(const RequestTraffic &) { }
    virtual void onDns(const DnsQuery &) { }
    virtual void onLoaded(const QString &) { }
    virtual void onCrash(const QString &) { }
    virtual void onGeoUpdate(
        const QString & /*type*/, bool /*updating*/, bool /*skipped*/, const std::optional<QString> & /*error*/)
    {
    }
    virtual void onRouteChanged(const RouteSnapshot &) { }
    virtual void onDialerLoop(const QString &) { }
};

/// The events of a "message" callback's arguments, in their order. A value
/// that is not a list counts as a list of that one value; items that are not
/// objects are skipped silently; an object that does not read is logged as
/// "Unable to parse Core event: <error>" and skipped.
[[nodiscard]] QList<CoreEvent> coreEventsFromData(const Json &arguments);

/// @brief Delivers the core's events to the registered listeners.
///
/// Delivery is queued: each event reaches the listeners in a later turn of
/// the event loop than the one that sent it, one event after another in the
/// order sent. The listener list is copied when an event's turn comes, so a
/// listener added or removed meanwhile only affects later events. The
/// manager does not own its listeners; a listener must be removed before it
/// is destroyed. Use on the main thread.
class CoreEventManager : public QObject {
    Q_OBJECT

public:
    explicit CoreEventManager(QObject *parent = nullptr);

    /// Adding a listener twice makes it receive every event twice.
    void addListener(CoreEventListener *listener);
    /// Takes out one registration of the listener, if there is one.
    void removeListener(CoreEventListener *listener);
    /// Queues the event for delivery; never delivers inside this call.
    void sendEvent(CoreEvent event);
    /// Whether events are queued and not yet delivered.
    [[nodiscard]] bool hasPending() const { return !queue_.empty(); }

private:
    void deliverNext();
    void deliver(const CoreEvent &event, CoreEventListener *listener);

    QList<CoreEventListener *> listeners_;
    std::deque<CoreEvent> queue_;
};

/// The process-wide dispatcher, made on first use and never destroyed.
[[nodiscard]] CoreEventManager &coreEventManager();

} // namespace tovrin
