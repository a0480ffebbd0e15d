/*
 * Tracks which pointer holds the press on a button group while letting the events travel on.
 * Events bound for child buttons come through the child filter, events on the item itself through
 * its own handlers, and both feed observe(), which updates pointer_ and emits pressedChanged only
 * on a real change.
 */
#include "ui/button/tonal_press_tracker.h"

#include <QMouseEvent>
#include <QTouchEvent>

namespace tovrin {

TonalPressTracker::TonalPressTracker(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag childMouseEventFilter() is never called, and presses on the child buttons
    // would go unnoticed.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
}

bool TonalPressTracker::childMouseEventFilter(QQuickItem * /*item*/, QEvent *event)
{
    observe(event);
    return false;
}

void TonalPressTracker::mousePressEvent(QMouseEvent *event)
{
    observe(event);
    event->ignore();
}

void TonalPressTracker::mouseReleaseEvent(QMouseEvent *event)
{
    observe(event);
    event->ignore();
}

void TonalPressTracker::touchEvent(QTouchEvent *event)
{
    observe(event);
    event->ignore();
}

void TonalPressTracker::mouseUngrabEvent()
{
    // An ungrab carries no event or point id, so the held pointer is released by the id it was
    // taken with.
    if (const auto held = pointer_.pointer(); held && pointer_.up(*held)) {
        emit pressedChanged();
    }
}

void TonalPressTracker::touchUngrabEvent()
{
    mouseUngrabEvent();
}

void TonalPressTracker::observe(QEvent *event)
{
    if (!event->isPointerEvent()) {
        return;
    }
    auto *pointerEvent = static_cast<QPointerEvent *>(event);
    const bool touch = event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate
        || event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel;
    // A finger is a primary press; a mouse press counts only with its left button.
    int buttons = PressedPointer::primaryButton;
    if (!touch) {
        const auto *mouse = static_cast<QSinglePointEvent *>(pointerEvent);
        buttons = (mouse->buttons() & Qt::LeftButton) != 0 ? PressedPointer::primaryButton : 0;
    }
    bool changed = false;
    for (const QEventPoint &point : pointerEvent->points()) {
        if (event->type() == QEvent::TouchCancel || point.state() == QEventPoint::Released) {
            // The call stands before the || so that short-circuiting can't skip it: each point
            // must reach pointer_ even after an earlier one changed it.
            changed = pointer_.up(point.id()) || changed;
        } else if (point.state() == QEventPoint::Pressed) {
            changed = pointer_.down(point.id(), buttons) || changed;
        }
    }
    if (changed) {
        emit pressedChanged();
    }
}

} // namespace tovrin
