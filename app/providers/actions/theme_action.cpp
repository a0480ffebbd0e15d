/*
 * Defers two writes of view state to a frame boundary; both callbacks carry a flag that the
 * destructor clears, so one that fires late leaves the notifier alone.
 */
#include "providers/actions/theme_action.h"

#include "common/async/run_after_frame.h"
#include "providers/app.h"

namespace tovrin {

const NotifierProvider<ThemeAction> themeActionProvider(QStringLiteral("themeActionProvider"));

ThemeAction::~ThemeAction()
{
    *alive_ = false;
}

void ThemeAction::updateBrightness()
{
    runAfterFrame([this, alive = alive_] {
        // The flag comes first: mounted() may only be asked while this object still exists.
        if (*alive && mounted()) {
            ref().notifier(systemBrightnessProvider).set(platformBrightness());
        }
    });
}

void ThemeAction::updateViewSize(QSizeF size)
{
    runAfterNextFrame([this, alive = alive_, size] {
        if (*alive && mounted()) {
            ref().notifier(viewSizeProvider).set(size);
        }
    });
}

} // namespace tovrin
