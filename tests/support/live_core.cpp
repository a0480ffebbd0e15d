/*
 * Brings up a core through the container's own start action and puts a core manager over it only
 * once its status reads connected, with an event-loop wait for conditions a test watches.
 */
#include "support/live_core.h"

#include "core/core_event_manager.h"
#include "manager/app_lifecycle.h"
#include "manager/core_manager.h"
#include "providers/actions/core_action.h"
#include "providers/app.h"
#include "state/provider_container.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace tovrin::test {

bool waitLong(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    // Tested before the deadline, so a condition met by the last batch of events still counts.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

std::unique_ptr<CoreManager> startLiveCore(ProviderContainer &container, const AppLifecycle &lifecycle,
    CoreEventManager &events, const std::function<QString()> &shown)
{
    runTask(container.notifier(coreActionProvider).startCore(), std::chrono::seconds(30));
    if (container.read(coreStatusProvider) != CoreStatus::connected) {
        ADD_FAILURE() << "the stand-in core did not connect: " << shown().toStdString();
        // ADD_FAILURE records the failure but does not leave the function, so callers must handle
        // null.
        return nullptr;
    }
    return std::make_unique<CoreManager>(container, lifecycle, CoreManagerActions::of(container), events);
}

} // namespace tovrin::test
