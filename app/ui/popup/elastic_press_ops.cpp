#include "ui/elastic/elastic_press.h"
#include "ui/scope/scope_tracker.h"

#include <QMatrix4x4>

namespace tovrin {

namespace {

bool isElasticPressItem(const QQuickItem *item)
{
    return qobject_cast<const ElasticPress *>(item) != nullptr;
}

// The press whose holder the item is, if it is one.
const ElasticPress *pressHolding(const QQuickItem *item)
{
    const auto *press = qobject_cast<const ElasticPress *>(item->parentItem());
    return press != nullptr && press->holder() == item ? press : nullptr;
}

// The item's place in its parent, without any transform of its own.
QMatrix4x4 plainStepOf(const QQuickItem *item)
{
    QMatrix4x4 m;
    m.translate(float(item->x()), float(item->y()));
    if (item->scale() != 1) {
        const QPointF o = item->transformOriginPoint();
        m.translate(float(o.x()), float(o.y()));
        m.scale(float(item->scale()));
        m.translate(float(-o.x()), float(-o.y()));
    }
    return m;
}

} // namespace

ElasticPress *ElasticPress::maybeOf(const QQuickItem *item)
{
    return static_cast<ElasticPress *>(ScopeTracker::nearest(item, isElasticPressItem));
}

QRectF ElasticPress::paintBoundsOf(const QQuickItem *item)
{
    const QRectF rect(0, 0, item->width(), item->height());
    QMatrix4x4 accumulated;
    // From the last stop (at first the item) up to the node reached, and
    // from the item to the last stop, both without the presses.
    QMatrix4x4 sinceStop;
    QMatrix4x4 toLastStop;
    bool met = false;
    for (const QQuickItem *node = item; node != nullptr && node->parentItem() != nullptr; node = node->parentItem()) {
        const QQuickItem *parent = node->parentItem();
        // A stop's own press is already in the accumulated transform.
        sinceStop = plainStepOf(node) * sinceStop;
        const ElasticPress *press = pressHolding(parent);
        if (press == nullptr || parent->width() <= 0 || parent->height() <= 0) {
            continue;
        }
        QMatrix4x4 current;
        press->pressTransform()->applyTo(&current);
        accumulated = current * (sinceStop * accumulated);
        toLastStop = sinceStop * toLastStop;
        sinceStop = QMatrix4x4();
        met = true;
    }
    if (!met) {
        return rect;
    }
    bool invertible = false;
    const QMatrix4x4 back = toLastStop.inverted(&invertible);
    if (!invertible) {
        return rect;
    }
    return (back * accumulated).mapRect(rect);
}

} // namespace tovrin
