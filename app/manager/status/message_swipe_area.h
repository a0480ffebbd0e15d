#pragma once

#include "ui/scroll/velocity_tracker.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

/// @brief The sideways drag of a status card: follows a press that moves
/// horizontally past the drag distance, holds the offset the card follows,
/// and reports the release with the pointer's horizontal velocity (pixels
/// per second, from the samples of the last 100 ms; 0 when the pointer rested
/// or the drag was cancelled). What a release does is the card's decision.
class MessageSwipeArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    /// The card's horizontal displacement; the card animates it after a release.
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY offsetChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)

public:
    explicit MessageSwipeArea(QQuickItem *parent = nullptr);

    [[nodiscard]] double offset() const { return offset_; }
    void setOffset(double offset);
    [[nodiscard]] bool dragging() const { return dragging_; }

signals:
    void offsetChanged();
    void draggingChanged();
    /// A drag began: the card's width is read now.
    void dragStarted();
    /// The drag ended (velocity 0 when cancelled).
    void released(double velocity);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    void setDragging(bool dragging);

    double offset_ = 0;
    bool dragging_ = false;
    std::optional<QPointF> press_;
    double lastX_ = 0;
    // A card rests a little longer than a list before it counts as unflung.
    VelocityTracker samples_{50};
};

} // namespace tovrin
