/*
 * Serves the tray and the traffic display: it toggles the connection, polls the core's traffic
 * figures and flips the tray title setting. The callbacks capture the container, not the action,
 * and look the action up when they are called. A poll is guarded by trafficBusy_, and it checks
 * the alive flag after its awaits because the container may be gone by then.
 */
#include "providers/actions/common_action.h"

#include "base/common_print.h"
#include "providers/actions/setup_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/seams/global_state.h"
#include "providers/setup.h"

#include <exception>
#include <memory>
#include <optional>

namespace tovrin {

namespace {

// Turns a failure into an empty optional, so one failed figure does not keep the other from being
// stored.
QCoro::Task<std::optional<Traffic>> guardedTraffic(QCoro::Task<Traffic> request)
{
    try {
        co_return co_await std::move(request);
    } catch (...) {
        commonPrint.log(QStringLiteral("updateTraffic error: ") + errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace

const NotifierProvider<CommonAction> commonActionProvider(QStringLiteral("commonActionProvider"));

void CommonAction::toggleRunning()
{
    ProviderContainer *const container = &ref().container();
    // The target is fixed now, not when the guarded run calls the lambda. Stopped before start-up
    // has finished gives target true and initialize true; running gives false and false.
    const bool target = !container->read(isStartProvider);
    const bool initialize = target && !container->read(initProvider);
    std::function<QCoro::Task<bool>()> toggling = [container, target, initialize]() {
        return container->notifier(setupActionProvider).setRunning(target, initialize);
    };
    // Not awaited: the guarded run shows a failure itself.
    (void)container->read(globalStateProvider)->safeRun<bool>(std::move(toggling));
}

std::function<void()> CommonAction::toggleRunningCallback()
{
    ProviderContainer *const container = &ref().container();
    return [container] { container->notifier(commonActionProvider).toggleRunning(); };
}

QCoro::Task<void> CommonAction::updateTraffic()
{
    if (trafficBusy_) {
        co_return;
    }
    // Set before the first suspension, so a second call arriving while the core answers returns at
    // once.
    trafficBusy_ = true;
    ProviderContainer *const container = &ref().container();
    // The container (and this action with it) may go while the core answers
    // (the application quits): then nothing of either is touched again.
    const auto alive = alive_.flag();
    // Cleared however the poll ends.
    struct ClearBusy {
        bool &busy;
        std::shared_ptr<const bool> alive;
        ~ClearBusy()
        {
            // The reference points into the action, so it may be written only while the action
            // exists. The shared flag is owned by this struct and can be read either way.
            if (*alive) {
                busy = false;
            }
        }
    } clearBusy{trafficBusy_, alive};
    const bool onlyStatisticsProxy = container->read(appSettingProvider).onlyStatisticsProxy;
    CoreController *const controller = container->read(coreHandlerProvider);
    // Both requests are started before either is awaited. The poll therefore takes about as long
    // as the slower answer, not the sum of the two.
    QCoro::Task<std::optional<Traffic>> sample = guardedTraffic(controller->getTraffic(onlyStatisticsProxy));
    QCoro::Task<std::optional<Traffic>> total = guardedTraffic(controller->getTotalTraffic(onlyStatisticsProxy));
    const std::optional<Traffic> traffic = co_await std::move(sample);
    const std::optional<Traffic> totalTraffic = co_await std::move(total);
    if (!*alive) {
        co_return;
    }
    if (traffic) {
        container->notifier(trafficsProvider).addTraffic(*traffic);
    }
    if (totalTraffic) {
        container->notifier(totalTrafficProvider).set(*totalTraffic);
    }
}

void CommonAction::updateSpeedStatistics()
{
    auto &setting = ref().notifier(appSettingProvider);
    // Changes a copy and sets it as a whole, so the other settings keep their values.
    AppSettingProps next = setting.state();
    next.showTrayTitle = !next.showTrayTitle;
    setting.set(next);
}

std::function<void()> CommonAction::updateSpeedStatisticsCallback()
{
    ProviderContainer *const container = &ref().container();
    return [container] { container->notifier(commonActionProvider).updateSpeedStatistics(); };
}

} // namespace tovrin
