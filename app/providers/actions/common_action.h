#pragma once

#include "providers/actions/action_alive.h"
#include "providers/actions/action_state.h"
#include "state/provider_container.h"

#include <QCoroTask>

#include <functional>

namespace tovrin {

/// @brief The connection toggle, the per-second traffic poll and the tray
/// title switch.
class CommonAction : public Notifier<ActionState> {
public:
    ActionState build() override { return {}; }

    /// Starts when stopped and stops when running, through the guarded run
    /// (a failure is shown); a start before start-up has finished also
    /// applies the profile. Not awaited.
    void toggleRunning();
    /// toggleRunning as a callback, for the tray menu.
    [[nodiscard]] std::function<void()> toggleRunningCallback();

    /// Polls the core's traffic sample and total at once, each on its own
    /// (a failure is logged as "updateTraffic error: " and skipped for this
    /// second). While a poll runs, another does nothing: a slow core never
    /// piles polls up.
    QCoro::Task<void> updateTraffic();
    /// Flips the tray title setting.
    void updateSpeedStatistics();
    /// updateSpeedStatistics as a callback, for the tray menu.
    [[nodiscard]] std::function<void()> updateSpeedStatisticsCallback();

    [[nodiscard]] bool trafficBusy() const { return trafficBusy_; }

private:
    bool trafficBusy_ = false;
    ActionAlive alive_;
};

extern const NotifierProvider<CommonAction> commonActionProvider;

} // namespace tovrin
