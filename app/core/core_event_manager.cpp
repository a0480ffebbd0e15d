/*
 * Turns JSON from the core into typed events and hands them to the registered listeners. Parsing
 * only builds the events; sendEvent queues one, and a later turn of the event loop takes it out
 * and passes it to the listeners. The payload stays JSON until then and is decoded by event type
 * just before the matching handler is called. A malformed payload is therefore logged at delivery
 * and does not reach the sender.
 */
#include "core/core_event_manager.h"

#include "base/common_print.h"
#include "base/json_read.h"

#include <stdexcept>

namespace tovrin {

namespace {

// A missing byte count is read as 0, but an exception from any entry abandons the whole map, so
// listeners get no partial one.
RequestTraffic requestTrafficOf(const Json &data)
{
    if (!data.is_array()) {
        jr::typeError(data, "a list", "requestTraffic");
    }
    RequestTraffic traffic;
    for (const Json &item : data) {
        jr::object(item, "requestTraffic");
        const QString id = jr::toString(jr::required(item, "id"), "id");
        traffic.insert(id, {jr::intOr(item, "download", 0), jr::intOr(item, "upload", 0)});
    }
    return traffic;
}

QString eventTextOf(const Json &data, std::string_view what)
{
    return jr::toString(data, what);
}

} // namespace

// Takes a single event or an array. Items that are not objects are skipped silently, and one that
// fails to parse is logged while the rest are kept; a bare number gives an empty list.
QList<CoreEvent> coreEventsFromData(const Json &arguments)
{
    QList<CoreEvent> events;
    const auto readOne = [&events](const Json &item) {
        if (!item.is_object()) {
            return;
        }
        try {
            events.append(CoreEvent::fromJson(item));
        } catch (const std::exception &error) {
            commonPrint.log(QStringLiteral("Unable to parse Core event: ") + errorText(error));
        }
    };
    if (arguments.is_array()) {
        for (const Json &item : arguments) {
            readOne(item);
        }
    } else {
        readOne(arguments);
    }
    return events;
}

CoreEventManager::CoreEventManager(QObject *parent)
    : QObject(parent)
{
}

// Duplicates are not filtered: a listener added twice gets each event twice and needs two
// removals. The pointer is not owned.
void CoreEventManager::addListener(CoreEventListener *listener)
{
    listeners_.append(listener);
}

void CoreEventManager::removeListener(CoreEventListener *listener)
{
    listeners_.removeOne(listener);
}

void CoreEventManager::sendEvent(CoreEvent event)
{
    queue_.push_back(std::move(event));
    // One posted turn per event: posted calls run in the order posted, so
    // events keep their order and each has a turn of its own.
    QMetaObject::invokeMethod(this, &CoreEventManager::deliverNext, Qt::QueuedConnection);
}

void CoreEventManager::deliverNext()
{
    if (queue_.empty()) {
        return;
    }
    // Taken off the queue before delivery, so a listener that runs a nested event loop gets the
    // next event there, not this one again.
    const CoreEvent event = std::move(queue_.front());
    queue_.pop_front();
    // Iterates over a copy, so a listener may add or remove listeners meanwhile; the change counts
    // from the next event.
    const QList<CoreEventListener *> listeners = listeners_;
    for (CoreEventListener *listener : listeners) {
        // Caught per listener, so one failure does not keep the event from the others.
        try {
            deliver(event, listener);
        } catch (const std::exception &error) {
            commonPrint.log(
                QStringLiteral("Unable to dispatch Core event %1: %2").arg(toWord(event.type), errorText(error)));
        } catch (...) {
            commonPrint.log(QStringLiteral("Unable to dispatch Core event %1: unknown error").arg(toWord(event.type)));
        }
    }
}

void CoreEventManager::deliver(const CoreEvent &event, CoreEventListener *listener)
{
    const Json &data = event.data;
    switch (event.type) {
    case CoreEventType::log:
        listener->onLog(Log::fromJson(jr::object(data, "log")));
        return;
    case CoreEventType::delay:
        listener->onDelay(Delay::fromJson(data));
        return;
    case CoreEventType::request:
        listener->onRequest(TrackerInfo::fromJson(jr::object(data, "request")));
        return;
    case CoreEventType::requestTraffic:
        listener->onRequestTraffic(requestTrafficOf(data));
        return;
    case CoreEventType::dns:
        listener->onDns(DnsQuery::fromJson(jr::object(data, "dns")));
        return;
    case CoreEventType::loaded:
        listener->onLoaded(eventTextOf(data, "loaded"));
        return;
    case CoreEventType::crash:
        listener->onCrash(eventTextOf(data, "crash"));
        return;
    case CoreEventType::geoUpdate: {
        jr::object(data, "geoUpdate");
        // All fields are read before the handler runs, so it is not called with half an update.
        const QString type = jr::toString(jr::required(data, "type"), "type");
        const bool updating = jr::toBool(jr::required(data, "updating"), "updating");
        const bool skipped = jr::boolOr(data, "skipped", false);
        listener->onGeoUpdate(type, updating, skipped, jr::optString(data, "error"));
        return;
    }
    case CoreEventType::routeChanged:
        listener->onRouteChanged(RouteSnapshot::fromJson(data));
        return;
    case CoreEventType::dialerLoop:
        listener->onDialerLoop(eventTextOf(data, "dialerLoop"));
        return;
    }
    // Reached only by a type without a case above; the caller logs it.
    throw std::logic_error("unhandled core event type");
}

CoreEventManager &coreEventManager()
{
    static auto *manager = new CoreEventManager();
    return *manager;
}

} // namespace tovrin
