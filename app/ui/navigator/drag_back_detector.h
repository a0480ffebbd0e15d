#pragma once

#include "ui/scroll/velocity_tracker.h"

#include <QPointer>
#include <QQuickItem>

#include <optional>

class QPointerEvent;
class QEventPoint;

namespace tovrin {

class DragBackRouteMixin;
class Route;

/// @brief Watches presses anywhere over its route's content, without
/// taking them, and turns a horizontal drag into the route's drag-back.
///
/// Qt has no gesture arena, so the detector decides alone: a pointer that
/// moves past the slop (18 px for touch and pens, 1 px for a mouse)
/// sideways before it does so up or down, with no item below keeping its
/// grab (a slider, a reorder drag, a horizontal Flickable that moved),
/// becomes the detector's; one that moves up or down first is let go.
/// Deltas and the release velocity go to the route in widths, towards the
/// end of the reading direction.
class DragBackDetector : public QQuickItem {
    Q_OBJECT

public:
    static constexpr double touchSlop = 18;
    static constexpr double mouseSlop = 1;
    /// A fling is faster than this (px/s); no velocity counts above the cap.
    static constexpr double minFlingVelocity = 50;
    static constexpr double maxFlingVelocity = 8000;

    DragBackDetector(DragBackRouteMixin *route, QQuickItem *parent);
    ~DragBackDetector() override;
    DragBackDetector(const DragBackDetector &) = delete;
    DragBackDetector &operator=(const DragBackDetector &) = delete;

    [[nodiscard]] bool dragging() const { return dragging_; }

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;

private:
    struct Tracking {
        int pointId = -1;
        QPointF press;
        double lastX = 0;
        double slop = mouseSlop;
        VelocityTracker velocity;
    };

    /// Returns whether the event is (now) the drag's.
    bool handle(QPointerEvent *event, bool own);
    bool press(QPointerEvent *event, const QEventPoint &point, bool own);
    bool move(QPointerEvent *event, const QEventPoint &point, bool sample = true);
    void release(QPointerEvent *event, const QEventPoint &point);
    void cancel();
    [[nodiscard]] bool belowKeepsGrab(QPointerEvent *event, const QEventPoint &point) const;
    [[nodiscard]] double direction() const;

    [[nodiscard]] DragBackRouteMixin *route() const;

    DragBackRouteMixin *route_;
    // The route's lifetime: the mixin is no QObject.
    QPointer<Route> routeAlive_;
    std::optional<Tracking> tracking_;
    bool dragging_ = false;
};

} // namespace tovrin
