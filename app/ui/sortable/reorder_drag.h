#pragma once

// What a reorderable list needs while a row is dragged by the pointer: the
// pointer itself, followed wherever its events go, and a frame clock for
// scrolling while the row rests near an edge.

#include <QAbstractAnimation>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief Follows the pointer that drags a row, at the window.
///
/// While active it watches every mouse and touch event the window receives,
/// before Qt Quick delivers it, and takes none of them. A row's drag can
/// outlive whoever took the press: the handle, or a card that turns passive
/// once lifted and drops its grab, or nobody at all after a long press on a
/// plain row. Watching at the window keeps the drag independent of grabs and
/// of the list scrolling beneath the pointer.
class ReorderDragPointer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    /// The last position seen, in scene coordinates.
    Q_PROPERTY(QPointF scenePosition READ scenePosition NOTIFY moved)

public:
    explicit ReorderDragPointer(QObject *parent = nullptr);
    ~ReorderDragPointer() override;

    [[nodiscard]] QQuickWindow *window() const { return window_; }
    void setWindow(QQuickWindow *window);
    [[nodiscard]] bool active() const { return active_; }
    void setActive(bool active);
    [[nodiscard]] QPointF scenePosition() const { return position_; }

signals:
    void windowChanged();
    void activeChanged();
    /// The pointer moved to this scene position.
    void moved(QPointF scenePosition);
    /// The pointer went up, its touch was cancelled, or it moved with no
    /// button held (its release went elsewhere).
    void released();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QPointer<QQuickWindow> window_;
    QPointer<QQuickWindow> watched_;
    bool active_ = false;
    QPointF position_;
};

/// @brief Notices a long press on an item, at the window.
///
/// A press that lands on the item (the topmost item under it is the item or
/// one of its descendants) and is held for `threshold` seconds without
/// moving further than the platform's drag distance is reported, whoever
/// took the press: a row's card keeps its own taps, and a long press still
/// lifts the row.
class LongPressWatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(double threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
    /// Only fingers and pens: a mouse's long press is no long press.
    Q_PROPERTY(bool ignoresMouse READ ignoresMouse WRITE setIgnoresMouse NOTIFY ignoresMouseChanged)

public:
    explicit LongPressWatcher(QObject *parent = nullptr);
    ~LongPressWatcher() override;

    [[nodiscard]] QQuickItem *target() const { return target_; }
    void setTarget(QQuickItem *target);
    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    [[nodiscard]] double threshold() const { return threshold_; }
    void setThreshold(double seconds);
    [[nodiscard]] bool ignoresMouse() const { return ignoresMouse_; }
    void setIgnoresMouse(bool ignores);

signals:
    void targetChanged();
    void enabledChanged();
    void thresholdChanged();
    void ignoresMouseChanged();
    /// Held long enough; where the press landed, in scene coordinates.
    void longPressed(QPointF scenePosition);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void press(QPointF scenePosition);
    [[nodiscard]] bool lands(QPointF scenePosition) const;

    QPointer<QQuickItem> target_;
    QPointer<QQuickWindow> watched_;
    QMetaObject::Connection windowConnection_;
    bool enabled_ = true;
    double threshold_ = 0.8;
    bool ignoresMouse_ = false;
    QTimer *timer_ = nullptr;
    QPointF pressedAt_;
};

/// @brief Ticks once a frame while running, with the time since the last
/// tick. Runs on Qt's animation clock, so it keeps to the frames and to any
/// animation driver installed.
class FrameTicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    /// The longest step one tick reports, in seconds: a stalled frame moves
    /// things no further than this.
    Q_PROPERTY(double maxStep READ maxStep WRITE setMaxStep NOTIFY maxStepChanged)

public:
    explicit FrameTicker(QObject *parent = nullptr);
    ~FrameTicker() override;

    [[nodiscard]] bool running() const;
    void setRunning(bool running);
    [[nodiscard]] double maxStep() const { return maxStep_; }
    void setMaxStep(double seconds);

signals:
    void runningChanged();
    void maxStepChanged();
    /// Seconds since the previous tick (or the start), at most maxStep.
    void ticked(double seconds);

private:
    class Clock;
    friend class Clock;
    void advanceTo(int ms);

    Clock *clock_ = nullptr;
    int lastMs_ = 0;
    bool started_ = false;
    double maxStep_ = 0.05;
};

} // namespace tovrin
