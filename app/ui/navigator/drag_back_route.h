#pragma once

#include "ui/navigator/route.h"

#include <QPointer>

namespace tovrin {

/// @brief What a route carries to be dragged back towards the end of the
/// reading direction (DragBackDetector reports the gesture): the drag moves
/// the route's own controller, and a release settles it open or pops it in
/// 350 ms. The drag-back flag stays set until the settle ends, so motion
/// that follows the finger keeps following it to the end.
class DragBackRouteMixin {
public:
    virtual ~DragBackRouteMixin() = default;
    DragBackRouteMixin(const DragBackRouteMixin &) = delete;
    DragBackRouteMixin &operator=(const DragBackRouteMixin &) = delete;

    /// The settle's length after a drag.
    static constexpr int settleMs = 350;

    [[nodiscard]] Route *dragBackRoute() const { return route_; }
    /// The drag-back flag: from a drag's start until its settle ends.
    [[nodiscard]] bool dragBack() const { return dragBack_; }

    // The gesture, in the order the detector calls them.
    [[nodiscard]] bool canDragBack() const;
    void startDragBack();
    /// `delta` in widths, positive towards the end of the reading direction.
    void updateDragBack(double delta);
    /// `velocity` in widths per second, positive towards the end.
    void endDragBack(double velocity);
    /// The detector went mid-drag: the controller stays where it is.
    void abortDragBack();

protected:
    explicit DragBackRouteMixin(Route *route);
    /// The flag changed.
    virtual void onDragBackChanged() { }

private:
    void setDragBack(bool dragBack);
    void finishDragBack();

    QPointer<Route> route_;
    bool dragBack_ = false;
};

} // namespace tovrin
