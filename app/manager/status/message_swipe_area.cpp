#include "manager/status/message_swipe_area.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <cmath>

namespace tovrin {

namespace {

/// Pointer samples older than this say nothing about a release's velocity.
constexpr quint64 velocityWindowMs = 100;
/// A pointer that rested this long before its release has no velocity left.
constexpr quint64 restedMs = 50;

} // namespace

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

void MessageSwipeArea::addSample(quint64 time, double x)
{
    samples_.append({time, x});
    while (samples_.size() > 2 && time - samples_.first().time > velocityWindowMs) {
        samples_.removeFirst();
    }
}

double MessageSwipeArea::velocity(quint64 releaseTime) const
{
    if (samples_.size() < 2) {
        return 0;
    }
    const Sample &first = samples_.first();
    const Sample &last = samples_.last();
    if (last.time <= first.time || releaseTime > last.time + restedMs) {
        return 0;
    }
    return (last.x - first.x) * 1000.0 / double(last.time - first.time);
}

void MessageSwipeArea::mousePressEvent(QMouseEvent *event)
{
    press_ = event->scenePosition();
    lastX_ = event->scenePosition().x();
    samples_.clear();
    addSample(event->timestamp(), lastX_);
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
        if (std::abs(moved.x()) < QGuiApplication::styleHints()->startDragDistance()
            || std::abs(moved.x()) < std::abs(moved.y())) {
            return;
        }
        setKeepMouseGrab(true);
        setDragging(true);
        emit dragStarted();
    }
    addSample(event->timestamp(), position.x());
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
        addSample(event->timestamp(), x);
        setOffset(offset_ + x - lastX_);
        lastX_ = x;
    }
    const double releaseVelocity = velocity(event->timestamp());
    setKeepMouseGrab(false);
    setDragging(false);
    emit released(releaseVelocity);
    event->accept();
}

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
