#pragma once

// Time moved on by hand with each frame laid out as a window lays it out
// before it draws: a sheet's viewport places its content when polished.

#include "manual_animation_driver.h"

#include "ui/sheet/sheet_viewport.h"

#include <QQuickItem>

namespace tovrin::test {

/// Moves time on by `ms` in frames of `frameMs`, polishing the sheet
/// viewports below `root` after each.
inline void playLaidOut(ManualAnimationDriver &driver, QQuickItem *root, int ms, int frameMs)
{
    for (int left = ms; left > 0; left -= frameMs) {
        driver.advanceBy(frameMs);
        for (SheetViewport *viewport : root->findChildren<SheetViewport *>()) {
            viewport->ensurePolished();
        }
    }
}

} // namespace tovrin::test
