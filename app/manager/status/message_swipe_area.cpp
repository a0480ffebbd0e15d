/*
 * Turns a left-button press and its moves into a horizontal card offset. A press only records
 * where it began; the first move that is far enough and more sideways than vertical starts the
 * drag. Release or loss of the grab ends it with one released signal.
 */
#include "manager/status/message_swipe_area.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <cmath>

namespace tovrin {

MessageSwipeArea::MessageSwipeArea(QQuickItem *parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
}

void MessageSwipeArea::setOffset(double offset)
{
    if (offset_ == offset) {
        return;
    }
    offset_ = offset;
    emit offsetChanged();
}

void MessageSwipeArea::setDragging(bool dragging)
{
    if (dragging_ == dragging) {
        return;
    }
    dragging_ = dragging;
    emit draggingChanged();
}

void MessageSwipeArea::mousePressEvent(QMouseEvent *event)
{
    press_ = event->scenePosition();
    lastX_ = event->scenePosition().x();
    samples_.reset();
    samples_.add(event->timestamp(), lastX_);
    event->accept();
}

void MessageSwipeArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!press_) {
        return;
    }
    const QPointF position = event->scenePosition();
    if (!dragging_) {
        const QPointF moved = position - *press_;
        // Exactly diagonal movement still counts as sideways.
        if (std::abs(moved.x()) < QGuiApplication::styleHints()->startDragDistance()
            || std::abs(moved.x()) < std::abs(moved.y())) {
            return;
        }
        setKeepMouseGrab(true);
        setDragging(true);
        emit dragStarted();
    }
    samples_.add(event->timestamp(), position.x());
    // Adding steps lets a card caught at some offset continue from there. lastX_ is still the
    // press position on the first drag move: pressed at 100 and moved to 112, the offset grows by
    // 12.
    setOffset(offset_ + position.x() - lastX_);
    lastX_ = position.x();
    event->accept();
}

void MessageSwipeArea::mouseReleaseEvent(QMouseEvent *event)
{
    press_.reset();
    if (!dragging_) {
        return;
    }
    const double x = event->scenePosition().x();
    if (x != lastX_) {
        samples_.add(event->timestamp(), x);
        setOffset(offset_ + x - lastX_);
        lastX_ = x;
    }
    const double releaseVelocity = samples_.velocity(event->timestamp());
    setKeepMouseGrab(false);
    setDragging(false);
    emit released(releaseVelocity);
    event->accept();
}

// After a normal release dragging_ is already false, so an ungrab that follows emits no second
// release.
void MessageSwipeArea::mouseUngrabEvent()
{
    press_.reset();
    if (dragging_) {
        setKeepMouseGrab(false);
        setDragging(false);
        emit released(0);
    }
}

} // namespace tovrin
