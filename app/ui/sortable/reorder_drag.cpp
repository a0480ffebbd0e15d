/*
 * Follows pointers at the window through event filters, to track a drag and to time long presses,
 * and turns Qt's animation clock into capped per-frame steps. In both watchers, a change to what
 * should be watched goes through follow(), which moves or removes the filter before the change
 * signal is sent. The filters return false on every path, so the window still delivers each event
 * as usual. A press runs from eventFilter() through press() and lands() to a single-shot timer,
 * and its timeout reports the stored press point.
 */
#include "ui/sortable/reorder_drag.h"

#include <QGuiApplication>
#include <QPointerEvent>
#include <QStyleHints>

#include <algorithm>

namespace tovrin {

ReorderDragPointer::ReorderDragPointer(QObject *parent)
    : QObject(parent)
{
}

ReorderDragPointer::~ReorderDragPointer()
{
    // The QPointer is null if the window was destroyed first, so there is then no filter to
    // remove.
    if (watched_) {
        watched_->removeEventFilter(this);
    }
}

void ReorderDragPointer::setWindow(QQuickWindow *window)
{
    if (window == window_) {
        return;
    }
    window_ = window;
    follow();
    emit windowChanged();
}

void ReorderDragPointer::setActive(bool active)
{
    if (active == active_) {
        return;
    }
    active_ = active;
    follow();
    emit activeChanged();
}

void ReorderDragPointer::follow()
{
    // Being inactive counts as wanting no window, so one comparison covers switching on, switching
    // off and changing windows.
    QQuickWindow *wanted = active_ ? window_.data() : nullptr;
    if (wanted == watched_) {
        return;
    }
    if (watched_) {
        watched_->removeEventFilter(this);
    }
    watched_ = wanted;
    if (watched_) {
        watched_->installEventFilter(this);
    }
}

bool ReorderDragPointer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != watched_ || !active_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // position_ is left alone here, so it still holds the last point of the drag when
        // released() is handled.
        if (mouse->buttons() == Qt::NoButton) {
            emit released();
            break;
        }
        // Stored before the signal, so a handler that reads scenePosition gets the same point as
        // the argument.
        position_ = mouse->scenePosition();
        emit moved(position_);
        break;
    }
    case QEvent::TouchUpdate: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->pointCount() > 0) {
            // Only the first touch point steers the drag; further fingers are ignored.
            position_ = touch->point(0).scenePosition();
            emit moved(position_);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
    // TouchEnd comes once the last finger is up, so lifting one of two fingers does not end the
    // drag.
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        emit released();
        break;
    default:
        break;
    }
    return false;
}

namespace {

// A touch pad counts as a mouse, and so does an event without a device; touch screens and pens do
// not.
bool longPressIsMouseLike(const QPointerEvent *event)
{
    const QPointingDevice *device = event->pointingDevice();
    return device == nullptr || device->type() == QInputDevice::DeviceType::Mouse
        || device->type() == QInputDevice::DeviceType::TouchPad;
}

} // namespace

LongPressWatcher::LongPressWatcher(QObject *parent)
    : QObject(parent)
    , timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    // Reports where the press landed, not where the pointer has drifted since.
    connect(timer_, &QTimer::timeout, this, [this] { emit longPressed(pressedAt_); });
}

LongPressWatcher::~LongPressWatcher()
{
    if (watched_) {
        watched_->removeEventFilter(this);
    }
}

void LongPressWatcher::setTarget(QQuickItem *target)
{
    if (target == target_) {
        return;
    }
    disconnect(windowConnection_);
    target_ = target;
    if (target_) {
        // The target can move to another window or leave its window, and the filter has to go with
        // it.
        windowConnection_ = connect(target_, &QQuickItem::windowChanged, this, &LongPressWatcher::follow);
    }
    follow();
    emit targetChanged();
}

void LongPressWatcher::setEnabled(bool enabled)
{
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    follow();
    emit enabledChanged();
}

void LongPressWatcher::setThreshold(double seconds)
{
    if (seconds == threshold_) {
        return;
    }
    // Read when a press starts, so a timer already running keeps its old length.
    threshold_ = seconds;
    emit thresholdChanged();
}

void LongPressWatcher::setIgnoresMouse(bool ignores)
{
    if (ignores == ignoresMouse_) {
        return;
    }
    ignoresMouse_ = ignores;
    emit ignoresMouseChanged();
}

void LongPressWatcher::follow()
{
    // Stopped even when the window stays the same, or a press begun on the old target would be
    // reported for the new one.
    timer_->stop();
    QQuickWindow *wanted = enabled_ && target_ ? target_->window() : nullptr;
    if (wanted == watched_) {
        return;
    }
    if (watched_) {
        watched_->removeEventFilter(this);
    }
    watched_ = wanted;
    if (watched_) {
        watched_->installEventFilter(this);
    }
}

bool LongPressWatcher::lands(QPointF scenePosition) const
{
    if (!target_ || !target_->isVisible() || !target_->isEnabled() || !watched_) {
        return false;
    }
    // A cheap test first: a point outside the target's own shape needs no walk through the item
    // tree.
    if (!target_->contains(target_->mapFromScene(scenePosition))) {
        return false;
    }
    // Something drawn over the target (a popup, a dialog's dimming) takes
    // the press instead.
    QQuickItem *top = watched_->contentItem();
    // Goes down through the topmost child under the point at each level. Meeting the target on the
    // way is enough, since whatever lies deeper is its descendant.
    for (QQuickItem *next = top; next != nullptr;) {
        top = next;
        if (top == target_) {
            return true;
        }
        next = top->childAt(top->mapFromScene(scenePosition).x(), top->mapFromScene(scenePosition).y());
    }
    for (QQuickItem *node = top; node != nullptr; node = node->parentItem()) {
        if (node == target_) {
            return true;
        }
    }
    return false;
}

void LongPressWatcher::press(QPointF scenePosition)
{
    // A new press replaces a pending one, even if the new one misses the target.
    timer_->stop();
    if (!lands(scenePosition)) {
        return;
    }
    pressedAt_ = scenePosition;
    // The default 0.8 s gives 800 ms. A negative threshold becomes 0, which fires on the next pass
    // of the event loop.
    timer_->start(std::max(0, static_cast<int>(threshold_ * 1000)));
}

bool LongPressWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != watched_ || !event->isPointerEvent()) {
        return false;
    }
    auto *pointer = static_cast<QPointerEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Another button, or a mouse while mice are ignored, also cancels a press that is being
        // timed.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && !(ignoresMouse_ && longPressIsMouseLike(pointer))) {
            press(pointer->point(0).scenePosition());
        } else {
            timer_->stop();
        }
        break;
    case QEvent::TouchBegin:
        if (pointer->pointCount() == 1) {
            press(pointer->point(0).scenePosition());
        } else {
            timer_->stop();
        }
        break;
    case QEvent::MouseMove:
    case QEvent::TouchUpdate:
        if (timer_->isActive()) {
            const QPointF moved = pointer->point(0).scenePosition() - pressedAt_;
            // A second finger ends the wait, and so does drift, measured as the sum of both axes:
            // with a drag distance of 10, moving 6 and 4 still holds, while 6 and 5 cancels.
            if (pointer->pointCount() != 1
                || moved.manhattanLength() > QGuiApplication::styleHints()->startDragDistance()) {
                timer_->stop();
            }
        }
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        timer_->stop();
        break;
    default:
        break;
    }
    return false;
}

// Passes each reading of Qt's animation clock to the ticker, which owns it as its QObject parent.
class FrameTicker::Clock : public QAbstractAnimation {
public:
    explicit Clock(FrameTicker *ticker)
        : QAbstractAnimation(ticker)
        , ticker_(ticker)
    {
    }
    // A duration of -1 means no defined end, so the clock runs until it is stopped.
    [[nodiscard]] int duration() const override { return -1; }

protected:
    void updateCurrentTime(int ms) override { ticker_->advanceTo(ms); }

private:
    FrameTicker *ticker_;
};

FrameTicker::FrameTicker(QObject *parent)
    : QObject(parent)
    , clock_(new Clock(this))
{
    connect(clock_, &QAbstractAnimation::stateChanged, this, &FrameTicker::runningChanged);
}

FrameTicker::~FrameTicker()
{
    // Stopping from the base's destructor would signal into a dead object.
    disconnect(clock_, nullptr, this, nullptr);
    clock_->stop();
}

bool FrameTicker::running() const
{
    return clock_->state() == QAbstractAnimation::Running;
}

void FrameTicker::setRunning(bool running)
{
    if (running == this->running()) {
        return;
    }
    if (running) {
        // Reset before start(), because starting already delivers a first reading to advanceTo().
        lastMs_ = 0;
        started_ = false;
        clock_->start();
    } else {
        clock_->stop();
    }
}

void FrameTicker::setMaxStep(double seconds)
{
    if (seconds == maxStep_) {
        return;
    }
    maxStep_ = seconds;
    emit maxStepChanged();
}

void FrameTicker::advanceTo(int ms)
{
    // The clock's first frame after a start can carry time from before it
    // (the reading at the start itself is 0); it only sets the baseline.
    const int step = started_ ? ms - lastMs_ : 0;
    // Readings of 0, 30 and 46 give no tick, no tick, then one of 0.016 s: the 30 only becomes the
    // baseline.
    started_ = started_ || ms > 0;
    lastMs_ = ms;
    if (step > 0) {
        // A gap of 200 ms would be 0.2 s, but goes out as 0.05 with the default cap.
        emit ticked(std::min(step / 1000.0, maxStep_));
    }
}

} // namespace tovrin
