/*
 * Measures how late the main event loop runs, counts core events by type and logs both at a fixed
 * interval. A 16 ms heartbeat updates the worst lateness, the listener callbacks update the
 * counts, and the report timer turns both into a line. On request it also restarts a lost core and
 * repeats the service request, each in a detached coroutine. Those may outlast the probe, so they
 * share a flag that its destructor clears.
 */
#include "manager/soak_probe.h"

#include "base/common_print.h"
#include "common/async/detached.h"
#include "enum/enum.h"
#include "providers/actions/core_action.h"
#include "state/provider_container.h"

#include <QStringList>

#include <algorithm>

namespace tovrin {
namespace {

constexpr int kSoakHeartbeatMs = 16;
constexpr int kSoakRestartDelayMs = 1000;

// The parameters are copied into the coroutine, so it doesn't touch the probe after the wait; the
// flag only decides whether the result is still logged.
QCoro::Task<void> restartLostCore(ProviderContainer *container, std::shared_ptr<bool> alive)
{
    QCoro::Task<bool> restarting = container->notifier(coreActionProvider).restartCore();
    const bool restarted = co_await std::move(restarting);
    if (*alive) {
        commonPrint.log(QStringLiteral("soak probe: core restarted: %1")
                            .arg(restarted ? QStringLiteral("true") : QStringLiteral("false")));
    }
}

// busy points into the probe, so it is written only while the flag says the probe exists. refresh
// is taken by value to keep the callable, and whatever it captured, alive until its task has
// finished.
QCoro::Task<void> refreshServiceAndLog(SoakProbe::ServiceRefresh refresh, std::shared_ptr<bool> alive, bool *busy)
{
    QCoro::Task<bool> refreshing = refresh();
    const bool adopted = co_await std::move(refreshing);
    if (*alive) {
        *busy = false;
        commonPrint.log(QStringLiteral("soak probe: service refreshed: %1")
                            .arg(adopted ? QStringLiteral("true") : QStringLiteral("false")));
    }
}

} // namespace

// The report interval must come first; the other words may follow in either order, and one bad
// word rejects the whole text. "60000,restart-lost-core,service-refresh=5000" gives a report each
// 60 s, restarts on, and a refresh each 5 s. Zero, negative and overflowing numbers are rejected.
std::optional<SoakProbeOptions> SoakProbeOptions::parse(const QString &text)
{
    const QStringList words = text.split(u',', Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return std::nullopt;
    }
    SoakProbeOptions options;
    bool ok = false;
    options.reportMs = words.front().trimmed().toInt(&ok);
    if (!ok || options.reportMs <= 0) {
        return std::nullopt;
    }
    static const QString refreshWord = QStringLiteral("service-refresh=");
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString word = words.at(i).trimmed();
        if (word == u"restart-lost-core") {
            options.restartLostCore = true;
        } else if (word.startsWith(refreshWord)) {
            options.serviceRefreshMs = word.mid(refreshWord.size()).toInt(&ok);
            if (!ok || options.serviceRefreshMs <= 0) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return options;
}

SoakProbe::SoakProbe(ProviderContainer &container, SoakProbeOptions options, CoreEventManager &events, QObject *parent,
    ServiceRefresh refreshService)
    : QObject(parent)
    , container_(container)
    , options_(options)
    , events_(events)
    , refreshService_(std::move(refreshService))
{
    events_.addListener(this);
    clock_.start();
    // The first beat is measured from here, so the clock must be running before the heartbeat
    // starts.
    lastBeatNs_ = clock_.nsecsElapsed();
    // A coarse timer may fire early and late by turns: only a precise one
    // measures the loop rather than the timer.
    heartbeat_.setTimerType(Qt::PreciseTimer);
    heartbeat_.setInterval(kSoakHeartbeatMs);
    connect(&heartbeat_, &QTimer::timeout, this, &SoakProbe::beat);
    heartbeat_.start();
    report_.setInterval(options_.reportMs);
    connect(&report_, &QTimer::timeout, this, [this] { commonPrint.log(takeReport()); });
    report_.start();
    // Calling an empty std::function throws, so the timer runs only when there is something to
    // call.
    if (options_.serviceRefreshMs > 0 && refreshService_) {
        serviceTimer_.setInterval(options_.serviceRefreshMs);
        connect(&serviceTimer_, &QTimer::timeout, this, &SoakProbe::refreshService);
        serviceTimer_.start();
    }
}

// The event manager holds a plain pointer to this listener, so it must outlive the probe and be
// told of its end.
SoakProbe::~SoakProbe()
{
    *alive_ = false;
    events_.removeListener(this);
}

void SoakProbe::startFromEnvironment(ProviderContainer &container, QObject *owner, ServiceRefresh refreshService)
{
    // An unset variable reads as an empty string, which parses to none, so no probe is made.
    const std::optional<SoakProbeOptions> options = SoakProbeOptions::parse(qEnvironmentVariable("TOVRIN_SOAK_PROBE"));
    if (options) {
        // The owner, as the QObject parent, deletes the probe.
        new SoakProbe(container, *options, coreEventManager(), owner, std::move(refreshService));
    }
}

void SoakProbe::refreshService()
{
    // One at a time: a slow answer is not met by a pile of new requests.
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    runDetached(refreshServiceAndLog(refreshService_, alive_, &refreshing_));
}

void SoakProbe::beat()
{
    const qint64 now = clock_.nsecsElapsed();
    // The expected 16 ms are taken off: beats 66 ms apart count as 50 ms late. An early beat gives
    // a negative value, which the maximum below ignores.
    const qint64 late = now - lastBeatNs_ - qint64(kSoakHeartbeatMs) * 1000000;
    worstLateNs_ = std::max(worstLateNs_, late);
    lastBeatNs_ = now;
}

// Only the stall starts again; the counts run on for the probe's life, and types with no events
// are listed as 0. A stall is known once the beat after it has run, so it can land in the
// following line. Any call ends the current measuring span, including that of the timed report.
QString SoakProbe::takeReport()
{
    QStringList counts;
    for (std::size_t i = 0; i < received_.size(); ++i) {
        counts << QStringLiteral("%1:%2").arg(toWord(static_cast<CoreEventType>(i))).arg(received_.at(i));
    }
    const QString line
        = QStringLiteral("soak probe: stall-ms=%1 events=%2").arg(worstStallMs(), 0, 'f', 1).arg(counts.join(u','));
    worstLateNs_ = 0;
    return line;
}

void SoakProbe::count(CoreEventType type)
{
    // The type's number is the index into ten slots; at() throws for a larger one, so a new event
    // type needs a larger array.
    ++received_.at(static_cast<std::size_t>(type));
}

void SoakProbe::onLog(const Log &)
{
    count(CoreEventType::log);
}

void SoakProbe::onDelay(const Delay &)
{
    count(CoreEventType::delay);
}

void SoakProbe::onRequest(const TrackerInfo &)
{
    count(CoreEventType::request);
}

void SoakProbe::onRequestTraffic(const RequestTraffic &)
{
    count(CoreEventType::requestTraffic);
}

void SoakProbe::onDns(const DnsQuery &)
{
    count(CoreEventType::dns);
}

void SoakProbe::onLoaded(const QString &)
{
    count(CoreEventType::loaded);
}

void SoakProbe::onCrash(const QString &)
{
    count(CoreEventType::crash);
    if (!options_.restartLostCore) {
        return;
    }
    ProviderContainer *const container = &container_;
    const auto alive = alive_;
    // With this as context, the timer does nothing if the probe is gone within the second. Once
    // started, the restart goes on without the probe, which is why the lambda captures the
    // container and the flag instead of this.
    QTimer::singleShot(
        kSoakRestartDelayMs, this, [container, alive] { runDetached(restartLostCore(container, alive)); });
}

void SoakProbe::onGeoUpdate(const QString &, bool, bool, const std::optional<QString> &)
{
    count(CoreEventType::geoUpdate);
}

void SoakProbe::onRouteChanged(const RouteSnapshot &)
{
    count(CoreEventType::routeChanged);
}

void SoakProbe::onDialerLoop(const QString &)
{
    count(CoreEventType::dialerLoop);
}

} // namespace tovrin
