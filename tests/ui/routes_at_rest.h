#pragma once

// Whether every page, sheet and dialog of a window has ended its entrance
// (or exit): a screenshot shows the settled screen unless its name says it
// is taken mid-transition. Header only, for the suites that link the UI kit.

#include "ui/navigator/navigator.h"
#include "ui/navigator/route.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace tovrin::test {

/// Whether no route of any navigator under `item` is moving: each one's
/// own animation has completed, the one above it is not running, and no
/// popped route is still leaving.
[[nodiscard]] inline bool routesAtRest(QQuickItem *item)
{
    if (item == nullptr) {
        return true;
    }
    // A navigator with its tickers off keeps its routes' clocks still.
    if (const auto *navigator = qobject_cast<const Navigator *>(item);
        navigator != nullptr && navigator->tickerMode()) {
        for (const Route *route : navigator->history()) {
            if (route->animation()->status() != AnimationStatus::completed
                || route->secondaryAnimation()->isAnimating()) {
                return false;
            }
        }
    }
    // A popped route is out of its navigator's history, but its layer stays
    // in the scene, still drawn, until its exit has run.
    if (const auto *layer = qobject_cast<const RouteLayer *>(item); layer != nullptr && layer->route() != nullptr) {
        const Route *route = layer->route();
        if (route->navigator() != nullptr && route->navigator()->tickerMode() && !route->isActive()) {
            return false;
        }
    }
    for (QQuickItem *child : item->childItems()) {
        if (!routesAtRest(child)) {
            return false;
        }
    }
    return true;
}

/// Waits until the window's routes are at rest; false when they still move
/// after `timeoutMs`.
[[nodiscard]] inline bool waitForRoutesAtRest(QQuickWindow &window, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!routesAtRest(window.contentItem())) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

} // namespace tovrin::test
