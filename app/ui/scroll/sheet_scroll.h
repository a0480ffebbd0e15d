#pragma once

// Scrolling content inside a snap sheet: one finger movement moves the
// sheet and scrolls the list without a seam. Dragging up first raises the
// sheet to its upper detent and then scrolls; dragging down on a list at its
// start lowers the sheet; a wheel at the list's start changes the detent.

#include "ui/scroll/scroll_controller.h"
#include "ui/scroll/velocity_tracker.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

class QEventPoint;
class QPointerEvent;
class QTouchEvent;

namespace tovrin {

/// @brief What a snap sheet offers the content that scrolls inside it.
/// Heights and velocities count upwards (logical pixels, per second).
class SheetScrollModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a snap sheet provides its model")
    Q_PROPERTY(bool settling READ settling NOTIFY settlingChanged)
    Q_PROPERTY(bool open READ open NOTIFY openChanged)

public:
    using QObject::QObject;

    /// Moves the sheet up by `delta` (down when negative) as far as it goes;
    /// returns the part it consumed.
    virtual double dragBy(double delta) = 0;
    /// Ends a drag with this velocity; does nothing unless the sheet holds one.
    virtual void dragEnd(double velocity) = 0;
    /// Moves to the next detent up (direction > 0) or down (< 0).
    virtual void settleTowards(double direction) = 0;
    /// Resting on, or held at, its upper detent.
    [[nodiscard]] virtual bool isOpen() const = 0;
    /// What watchers see of isOpen: a sheet may tell them after the frame
    /// in which it changed.
    [[nodiscard]] virtual bool open() const { return isOpen(); }
    /// Its spring is running.
    [[nodiscard]] virtual bool settling() const = 0;

signals:
    void settlingChanged();
    void openChanged();
};

/// @brief One drag over sheet content, split between the sheet and the
/// list. Finger deltas and velocities count downwards (as the finger moves).
class SheetContentDrag {
public:
    /// `startedAtTop`: the content was at its start when the drag began.
    explicit SheetContentDrag(bool startedAtTop)
        : startedAtTop_(startedAtTop)
    {
    }

    /// The part of a finger movement the list takes; the rest moved the
    /// sheet. While the scroll bar's thumb is dragged (`scrubbing`) it all
    /// goes to the list.
    double update(double delta, bool contentScrolled, bool scrubbing, SheetScrollModel &model);

    struct End {
        /// The fling the list keeps (none while the sheet owns the drag).
        double listVelocity = 0;
        /// The velocity handed to the sheet's dragEnd (upwards).
        double sheetVelocity = 0;
    };
    /// Ends the list's drag, then the sheet's.
    End end(double velocity, SheetScrollModel &model) const;
    void cancel(SheetScrollModel &model) const;

    [[nodiscard]] bool owning() const { return owning_; }
    [[nodiscard]] bool startedAtTop() const { return startedAtTop_; }

private:
    bool startedAtTop_ = false;
    /// The sheet takes the movement; an upward movement that leaves
    /// something over for the list gives it back, a downward takeover lasts
    /// to the end of the drag.
    bool owning_ = false;
};

class SheetScrollScope;

/// @brief A scroll controller tied to a snap sheet: the sheet's scope
/// drives the attached view's drags and wheel through it, so the view
/// itself takes no pointer input (`interactive` is switched off).
class SheetScrollController : public tovrin::ScrollController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sheet around the content")
    Q_PROPERTY(bool scrubbing READ scrubbing WRITE setScrubbing NOTIFY scrubbingChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    /// The sheet's spring runs while the view is otherwise idle (neither
    /// dragged nor flicking); it changes nothing else.
    Q_PROPERTY(bool settlingMarker READ settlingMarker NOTIFY settlingMarkerChanged)

public:
    SheetScrollController(SheetScrollScope *scope, SheetScrollModel *model, double initialScrollOffset);
    ~SheetScrollController() override;

    [[nodiscard]] SheetScrollModel *model() const { return model_; }
    /// Set by a scroll bar while its thumb is dragged: drags and wheel then
    /// act on the list only.
    [[nodiscard]] bool scrubbing() const { return scrubbing_; }
    void setScrubbing(bool scrubbing);
    [[nodiscard]] bool dragging() const { return drag_.has_value(); }
    [[nodiscard]] bool settlingMarker() const { return settlingMarker_; }

    /// The content is scrolled away from its start; false without a view.
    [[nodiscard]] bool contentScrolled() const;
    /// Whether a new drag over the view may scroll it: a list shorter than
    /// its viewport takes none (the drag falls to the sheet), but a drag that
    /// has begun keeps going while the content's size changes under it.
    [[nodiscard]] bool acceptsUserOffset() const;

    void dragStart();
    /// Finger delta downwards.
    void dragUpdate(double delta);
    /// Finger velocity downwards.
    void dragEnd(double velocity);
    void dragCancel();
    /// A wheel or trackpad movement; `delta` > 0 scrolls towards the end.
    void pointerScroll(double delta);

signals:
    void scrubbingChanged();
    void draggingChanged();
    void settlingMarkerChanged();

protected:
    void attached(QQuickItem *view) override;
    void detaching(QQuickItem *view) override;

private slots:
    void followSettling();
    /// A list laid out from the bottom up keeps the content under its top
    /// edge in place when its height changes (Qt keeps its bottom).
    void correctForNewHeight();

private:
    void unpin();

    QPointer<SheetScrollScope> scope_;
    QPointer<SheetScrollModel> model_;
    bool scrubbing_ = false;
    bool settlingMarker_ = false;
    std::optional<SheetContentDrag> drag_;
    QVariant viewInteractive_;
    std::vector<QMetaObject::Connection> viewConnections_;
    double viewHeight_ = 0;
    double viewTop_ = 0;
    std::optional<double> pinnedTop_;
};

/// @brief The scope a snap sheet puts around its content: it hands out
/// scroll controllers tied to the sheet (`of`) and is the sheet's drag
/// surface. A drag over a view with such a controller goes through the
/// controller (sheet first, then list, as above); any other vertical drag
/// or wheel moves the sheet. Presses and taps still reach the items below.
class SheetScrollScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovrin::SheetScrollModel *model READ model WRITE setModel NOTIFY modelChanged)

public:
    using Factory = std::function<std::unique_ptr<ScrollController>(double initialScrollOffset)>;

    explicit SheetScrollScope(QQuickItem *parent = nullptr);
    ~SheetScrollScope() override;

    [[nodiscard]] SheetScrollModel *model() const { return model_; }
    void setModel(SheetScrollModel *model);

    /// The controller factory of the nearest sheet around `item`, or empty
    /// outside one (no sheet model). Reading it tracks nothing.
    [[nodiscard]] static Factory of(const QQuickItem *item);
    [[nodiscard]] std::unique_ptr<SheetScrollController> createScrollController(double initialScrollOffset = 0);

    void attach(SheetScrollController *controller);
    void detach(SheetScrollController *controller);
    /// The controller attached to this view, or null.
    [[nodiscard]] SheetScrollController *controllerFor(const QQuickItem *view) const;

signals:
    void modelChanged();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Gesture {
        QPointF press;
        double lastY = 0;
        bool active = false;
        QPointer<SheetScrollController> controller;
        bool throughController = false;
        /// The finger that drives a touch gesture.
        std::optional<int> touchId;
        VelocityTracker samples;
    };

    [[nodiscard]] SheetScrollController *controllerAt(QPointF scenePos) const;
    void press(QPointF scenePos, quint64 time);
    /// Returns whether the gesture is (now) a drag this scope drives.
    bool move(QPointerEvent *event, const QEventPoint &point);
    /// Returns whether the touch event belongs to a drag this scope drives.
    bool touch(QTouchEvent *event);
    void release(QPointF scenePos, quint64 time);
    void moveBy(double delta);
    /// The finger's velocity downwards at its release.
    [[nodiscard]] double velocity(quint64 releaseTime) const;

    QPointer<SheetScrollModel> model_;
    QList<QPointer<SheetScrollController>> controllers_;
    std::optional<Gesture> gesture_;
    std::optional<quint64> lastWheel_;
};

} // namespace tovrin
