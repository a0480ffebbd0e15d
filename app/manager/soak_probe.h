#pragma once

#include "core/core_event_manager.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class ProviderContainer;

/// What the probe does, read from TOVRIN_SOAK_PROBE:
/// "<ms>[,restart-lost-core][,service-refresh=<ms>]".
struct SoakProbeOptions {
    /// How often a report line is written.
    int reportMs = 0;
    /// A core lost while running is restarted a second later, as a person
    /// in front of the window would.
    bool restartLostCore = false;
    /// How often the service's own request is made again, as a person
    /// pulling to refresh would; 0: never.
    int serviceRefreshMs = 0;

    /// None when the switch is absent or malformed.
    [[nodiscard]] static std::optional<SoakProbeOptions> parse(const QString &text);
};

/// @brief What a long run's bench reads from the running application: every
/// report interval one log line, "soak probe: stall-ms=<worst> events=<type>:<n>,...",
/// with the worst lateness of a 16 ms main-thread heartbeat since the last
/// line and the core events received so far by type. Made only on the
/// switch, so a normal run pays nothing for it.
class SoakProbe : public QObject, public CoreEventListener {
public:
    /// Loads the service's document again; whether a fresh one was taken.
    using ServiceRefresh = std::function<QCoro::Task<bool>()>;

    SoakProbe(ProviderContainer &container, SoakProbeOptions options, CoreEventManager &events = coreEventManager(),
        QObject *parent = nullptr, ServiceRefresh refreshService = {});
    ~SoakProbe() override;
    SoakProbe(const SoakProbe &) = delete;
    SoakProbe &operator=(const SoakProbe &) = delete;

    /// A probe on the window's lifetime when TOVRIN_SOAK_PROBE asks for one.
    static void startFromEnvironment(ProviderContainer &container, QObject *owner, ServiceRefresh refreshService);

    /// The report line, then the worst stall starts again from zero.
    [[nodiscard]] QString takeReport();
    /// The worst heartbeat lateness since the last report, in milliseconds.
    [[nodiscard]] double worstStallMs() const { return static_cast<double>(worstLateNs_) / 1e6; }

    void onLog(const Log &) override;
    void onDelay(const Delay &) override;
    void onRequest(const TrackerInfo &) override;
    void onRequestTraffic(const RequestTraffic &) override;
    void onDns(const DnsQuery &) override;
    void onLoaded(const QString &) override;
    void onCrash(const QString &) override;
    void onGeoUpdate(const QString &, bool, bool, const std::optional<QString> &) override;
    void onRouteChanged(const RouteSnapshot &) override;
    void onDialerLoop(const QString &) override;

private:
    void beat();
    void refreshService();
    void count(CoreEventType type);

    ProviderContainer &container_;
    SoakProbeOptions options_;
    CoreEventManager &events_;
    QTimer heartbeat_;
    QTimer report_;
    QTimer serviceTimer_;
    ServiceRefresh refreshService_;
    bool refreshing_ = false;
    QElapsedTimer clock_;
    qint64 lastBeatNs_ = 0;
    qint64 worstLateNs_ = 0;
    std::array<std::int64_t, 10> received_{};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovrin
