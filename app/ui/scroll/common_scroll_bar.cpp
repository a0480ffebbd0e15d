/*
 * Places a thumb over a scrolling view and turns drags of that thumb into changes of the view's
 * contentY. Signals from the view lead to scrolled or updateThumb, which work out the geometry
 * afresh from the view's properties. The strip maps pointer events into the bar's coordinates and
 * hands them to pressThumb, moveThumb, and releaseThumb or cancelThumb; what moveThumb writes
 * comes back through scrolled. A drag is on exactly while dragStart_ holds a value, and fading,
 * emphasis and hiding in a sheet all depend on that.
 */
#include "ui/scroll/common_scroll_bar.h"

#include "ui/motion/curves.h"
#include "ui/scope/scope_tracker.h"
#include "ui/scroll/sheet_scroll.h"
#include "ui/shape/shape_box.h"
#include "ui/theme/theme_controller.h"
#include "ui/view/inset_scopes.h"
#include "ui/view/view_metrics.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

/// The scrollBarWidest the thumb gets, emphasized.
constexpr double scrollBarWidest = CommonScrollBar::idleThickness + CommonScrollBar::emphasisGrowth;

bool scrollBarIsSheetScope(const QQuickItem *item)
{
    return qobject_cast<const SheetScrollScope *>(item) != nullptr;
}

QColor scrollBarWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

/// @brief The strip along the edge where the pointer meets the bar: it
/// takes hover and thumb presses, and lets presses beside the thumb through.
class CommonScrollBar::Strip : public QQuickItem {
public:
    explicit Strip(CommonScrollBar *bar)
        : QQuickItem(bar)
        , bar_(bar)
    {
        setAcceptHoverEvents(true);
        setAcceptedMouseButtons(Qt::LeftButton);
        setAcceptTouchEvents(true);
    }

protected:
    void hoverEnterEvent(QHoverEvent *event) override { hover(event->position()); }
    void hoverMoveEvent(QHoverEvent *event) override { hover(event->position()); }
    void hoverLeaveEvent(QHoverEvent *) override { bar_->setHovered(false); }
    void mousePressEvent(QMouseEvent *event) override
    {
        const QPointF at = mapToItem(bar_, event->position());
        // The margin widens the target to the bar's edge: in a bar 100 wide the idle thumb spans
        // 92 to 98 and takes presses from 90 to 100. When there is nothing to scroll the rect has
        // no height, holds no point, and the press passes through.
        if (!bar_->thumbRect().adjusted(-crossMargin, 0, crossMargin, 0).contains(at)) {
            event->ignore();
            return;
        }
        bar_->pressThumb(at, event->timestamp());
        // The view below would take a vertical drag over for itself.
        setKeepMouseGrab(true);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        bar_->moveThumb(mapToItem(bar_, event->position()), event->timestamp());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        setKeepMouseGrab(false);
        bar_->releaseThumb(event->timestamp());
    }
    // An ungrab that follows a normal release finds the drag already ended, so cancelThumb does
    // nothing then.
    void mouseUngrabEvent() override { bar_->cancelThumb(); }
    void touchEvent(QTouchEvent *event) override
    {
        // The position below is read from the first point, so there must be one.
        if (event->points().isEmpty()) {
            return;
        }
        const QPointF at = mapToItem(bar_, event->points().first().position());
        switch (event->type()) {
        case QEvent::TouchBegin:
            if (!bar_->thumbRect().adjusted(-crossMargin, 0, crossMargin, 0).contains(at)) {
                event->ignore();
                return;
            }
            bar_->pressThumb(at, event->timestamp());
            setKeepTouchGrab(true);
            break;
        case QEvent::TouchUpdate:
            bar_->moveThumb(at, event->timestamp());
            break;
        case QEvent::TouchEnd:
            setKeepTouchGrab(false);
            bar_->releaseThumb(event->timestamp());
            break;
        default:
            setKeepTouchGrab(false);
            bar_->cancelThumb();
            break;
        }
        event->accept();
    }
    void touchUngrabEvent() override { bar_->cancelThumb(); }

private:
    void hover(QPointF position) { bar_->setHovered(bar_->overBar(mapToItem(bar_, position))); }

    CommonScrollBar *bar_;
};

CommonScrollBar::CommonScrollBar(QQuickItem *parent)
    : QQuickItem(parent)
    , fade_(new QVariantAnimation(this))
{
    setZ(1000);
    emphasis_.setDuration(emphasisMs);
    presence_.setDuration(fadeMs);
    // Set before the connects below, because updateThumb uses strip_ and thumb_, which do not
    // exist yet.
    presence_.setValue(1);
    connect(&emphasis_, &AnimationValue::valueChanged, this, &CommonScrollBar::updateThumb);
    connect(&presence_, &AnimationValue::valueChanged, this, &CommonScrollBar::updateThumb);

    // One run: held for the time to fade, then faded out. (Qt times a pause
    // animation with a timer of its own, which an animation driver does not
    // step.)
    const double hold = double(timeToFadeMs) / (timeToFadeMs + fadeMs);
    // The run lasts 1200 + 250 = 1450 ms, so the hold ends at 1200 / 1450, about 0.83 of the way.
    // Between the two keys of 1.0 the value does not move.
    fade_->setDuration(timeToFadeMs + fadeMs);
    fade_->setKeyValueAt(0, 1.0);
    fade_->setKeyValueAt(hold, 1.0);
    fade_->setKeyValueAt(1, 0.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // A value that arrives while the fade is stopped must not overwrite the 1 that scrolled
        // and pressThumb put in shown_.
        if (fade_->state() == QAbstractAnimation::Running) {
            shown_ = value.toDouble();
            updateThumb();
        }
    });
    // Stopping the fade early does not emit finished, so a restart does not blank the thumb.
    connect(fade_, &QAbstractAnimation::finished, this, [this] {
        shown_ = 0;
        updateThumb();
    });

    strip_ = new Strip(this);
    thumb_ = new ShapeBox(this);
    thumb_->setTopRadius(1000);
    thumb_->setBottomRadius(1000);
    thumb_->setObjectName(QStringLiteral("scrollThumb"));
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, &CommonScrollBar::updateThumb);
    updateThumb();
}

CommonScrollBar::~CommonScrollBar()
{
    fade_->stop();
    // A bar destroyed in the middle of a drag still clears the scrubbing flag it set on the
    // sheet's controller.
    endScrub();
    disconnect(sheetConnection_);
    for (const auto &connection : connections_) {
        disconnect(connection);
    }
}

void CommonScrollBar::setFlickable(QQuickItem *flickable)
{
    if (flickable == flickable_) {
        return;
    }
    for (const auto &connection : connections_) {
        disconnect(connection);
    }
    connections_.clear();
    flickable_ = flickable;
    if (flickable_ != nullptr) {
        // The view is held as a plain QQuickItem, so its signals are connected by name, as
        // viewValue reads its properties by name.
        connections_.push_back(connect(flickable_, SIGNAL(contentYChanged()), this, SLOT(scrolled())));
        for (const char *signal : {SIGNAL(contentHeightChanged()), SIGNAL(originYChanged()), SIGNAL(heightChanged())}) {
            connections_.push_back(connect(flickable_, signal, this, SLOT(updateThumb())));
        }
    }
    watchSheet();
    updateThumb();
    emit flickableChanged();
}

void CommonScrollBar::setThumbVisibility(bool visible)
{
    if (visible != thumbVisibility_) {
        thumbVisibility_ = visible;
        updateThumb();
        emit thumbVisibilityChanged();
    }
}

void CommonScrollBar::setInsets(QMarginsF insets)
{
    if (insets != insets_) {
        insets_ = insets;
        updateThumb();
        emit insetsChanged();
    }
}

void CommonScrollBar::setTouchPlatform(bool touch)
{
    if (touch != touchPlatform_) {
        touchPlatform_ = touch;
        emit touchPlatformChanged();
    }
}

void CommonScrollBar::setOwnBar(bool own)
{
    if (own != ownBar_) {
        ownBar_ = own;
        emit ownBarChanged();
    }
}

double CommonScrollBar::viewValue(const char *name) const
{
    // Without a view, or without such a property, the result is 0, which thumbRect takes as
    // nothing to scroll.
    return flickable_ != nullptr ? flickable_->property(name).toDouble() : 0;
}

double CommonScrollBar::thickness() const
{
    return idleThickness + emphasisGrowth * motionCurves::easeOut(emphasis_.value());
}

QColor CommonScrollBar::thumbColor() const
{
    // The alpha runs from 0.25 to 0.5 in a light theme and from 0.35 to 0.65 in a dark one, so
    // halfway it is 0.375 or 0.5. Presence scales the colour, while the idle fade acts on the
    // item's opacity, so the two combine without sharing state.
    const double e = motionCurves::easeOut(emphasis_.value());
    const ThemeController &theme = ThemeController::instance();
    const QColor base = theme.theme().colorScheme.onSurface();
    const bool dark = theme.dark();
    const double from = dark ? 0.35 : 0.25;
    const double to = dark ? 0.65 : 0.5;
    return scrollBarWithAlpha(base, (from + (to - from) * e) * presence());
}

double CommonScrollBar::presence() const
{
    return presence_.value();
}

// The safe inset is not counted twice: with an inset of 24 and a floating bar of 80 the clearance
// is 56 and the track starts at 80, plus insets_. A floating bar of 20 adds nothing, and the track
// starts at 24.
double CommonScrollBar::trackTop() const
{
    const ViewMetricsData metrics = ViewMetrics::of(this);
    const double safeTop = metrics.padding.top();
    // The part of a floating app bar the screen's own top inset leaves.
    const double clearance = std::max(0.0, FloatingBarScope::of(this).value_or(0) - safeTop);
    return safeTop + insets_.top() + clearance;
}

double CommonScrollBar::trackBottom() const
{
    return height() - ViewMetrics::of(this).padding.bottom() - insets_.bottom();
}

QRectF CommonScrollBar::thumbRect() const
{
    const double top = trackTop();
    const double track = trackBottom() - top;
    const double viewport = viewValue("height");
    const double content = viewValue("contentHeight");
    const double range = content - viewport;
    if (flickable_ == nullptr || range <= 0 || track <= 0) {
        return {};
    }
    // A track of 400 over a view of 400 with content of 1600 gives a thumb of 100; content of 8000
    // would give 20, which is raised to 48. The inner min keeps the lower bound within a track
    // shorter than 48, as std::clamp needs its bounds in order.
    const double length = std::clamp(track * viewport / content, std::min(minThumbLength, track), track);
    // Content starts at originY, which need not be 0. The clamp holds the thumb inside the track
    // when the view overshoots its ends.
    const double scrolled = std::clamp((viewValue("contentY") - viewValue("originY")) / range, 0.0, 1.0);
    const double t = thickness();
    return {width() - crossMargin - t, top + (track - length) * scrolled, t, length};
}

bool CommonScrollBar::overBar(QPointF position) const
{
    // The area is 2 * 2 + 10 = 14 px wide whatever the current thickness, so it does not shrink as
    // the thumb thins. It matches the strip's size in updateThumb.
    return position.x() >= width() - 2 * crossMargin - scrollBarWidest && position.y() >= trackTop()
        && position.y() <= trackBottom();
}

double CommonScrollBar::scrubRateFor(double cross, bool touchPlatform)
{
    if (!touchPlatform) {
        return 1;
    }
    // At 100 px to the side there are 2 steps and the rate is 0.25. From 144 px on it stays at 3
    // steps, or 0.125.
    const int steps = std::min(int(std::floor(cross / minThumbLength)), 3);
    return std::ldexp(1.0, -std::max(steps, 0));
}

void CommonScrollBar::scrolled()
{
    watchSheet();
    shown_ = 1;
    fade_->stop();
    // During a drag the thumb stays shown; endDrag calls this again to start the fade.
    if (!dragging()) {
        fade_->start();
    }
    updateThumb();
}

void CommonScrollBar::updateThumb()
{
    // A sheet's controller may attach to the view after the bar.
    watchSheet();
    const QRectF rect = thumbRect();
    thumb_->setVisible(!rect.isEmpty());
    thumb_->setPosition(rect.topLeft());
    thumb_->setSize(rect.size());
    thumb_->setColor(thumbColor());
    thumb_->setOpacity(thumbVisibility_ || dragging() ? 1 : shown_);
    // The strip follows the track, not the thumb, so hovering beside the thumb counts too.
    strip_->setPosition({width() - 2 * crossMargin - scrollBarWidest, trackTop()});
    strip_->setSize({2 * crossMargin + scrollBarWidest, std::max(trackBottom() - trackTop(), 0.0)});
    emit thumbChanged();
}

void CommonScrollBar::setHovered(bool hovered)
{
    if (hovered != hovered_) {
        hovered_ = hovered;
        syncEmphasis();
        emit hoveredChanged();
    }
}

void CommonScrollBar::syncEmphasis()
{
    // A held thumb stays emphasized even when the pointer leaves the strip.
    if (hovered_ || dragging()) {
        emphasis_.forward();
    } else {
        emphasis_.reverse();
    }
}

SheetScrollController *CommonScrollBar::sheetController() const
{
    if (flickable_ == nullptr) {
        return nullptr;
    }
    auto *scope = qobject_cast<SheetScrollScope *>(ScopeTracker::nearest(flickable_, scrollBarIsSheetScope));
    return scope != nullptr ? scope->controllerFor(flickable_) : nullptr;
}

void CommonScrollBar::watchSheet()
{
    SheetScrollController *controller = sheetController();
    QObject *sheet = controller != nullptr ? controller->model() : nullptr;
    if (sheet == watchedSheet_) {
        return;
    }
    disconnect(sheetConnection_);
    // Stored before presence_ changes below: that change can run updateThumb and come back here,
    // and the nested call must find the sheet already known.
    watchedSheet_ = sheet;
    if (sheet != nullptr) {
        sheetConnection_
            = connect(controller->model(), &SheetScrollModel::openChanged, this, &CommonScrollBar::syncSheet);
    }
    const auto *model = qobject_cast<SheetScrollModel *>(sheet);
    sheetHides_ = !dragging() && model != nullptr && !model->open();
    // A newly found sheet sets the presence at once; later opening and closing is animated by
    // syncSheet.
    presence_.setValue(sheetHides_ ? 0 : 1);
}

void CommonScrollBar::syncSheet()
{
    const auto *model = qobject_cast<SheetScrollModel *>(watchedSheet_.data());
    // A drag keeps the bar present even if the sheet stops being open. endDrag calls syncSheet
    // again to catch up.
    const bool hides = !dragging() && model != nullptr && !model->open();
    if (hides == sheetHides_) {
        return;
    }
    sheetHides_ = hides;
    if (hides) {
        presence_.reverse();
    } else {
        presence_.forward();
    }
}

void CommonScrollBar::beginScrub()
{
    if (SheetScrollController *controller = sheetController()) {
        controller->setScrubbing(true);
        // Remembered so that endScrub clears the flag on this same controller, even if the view or
        // its sheet changes during the drag.
        scrubbed_ = controller;
    }
}

void CommonScrollBar::endScrub()
{
    if (scrubbed_ != nullptr) {
        scrubbed_->setScrubbing(false);
        scrubbed_ = nullptr;
    }
}

void CommonScrollBar::pressThumb(QPointF position, quint64 time)
{
    thumbVelocity_.reset();
    thumbVelocity_.add(time, position.y());
    // From here dragging() is true, which syncEmphasis and updateThumb below rely on.
    dragStart_ = position;
    dragLast_ = position;
    dragEffective_ = position;
    dragStartContentY_ = viewValue("contentY");
    scrubRate_ = 1;
    fade_->stop();
    shown_ = 1;
    beginScrub();
    syncEmphasis();
    emit draggingChanged();
    if (scrubListener_) {
        scrubListener_(1.0);
    }
    updateThumb();
}

void CommonScrollBar::moveThumb(QPointF position, quint64 time)
{
    if (!dragStart_ || !dragLast_ || !dragEffective_ || flickable_ == nullptr) {
        return;
    }
    const double rate = scrubRateFor(std::abs(position.x() - dragStart_->x()), touchPlatform_);
    // The rate scales just this step, so a change of rate causes no jump: 40 px at rate 1 and then
    // 40 px at 0.5 move the effective point by 60.
    dragEffective_ = QPointF(position.x(), dragEffective_->y() + (position.y() - dragLast_->y()) * rate);
    thumbVelocity_.add(time, dragEffective_->y());
    dragLast_ = position;
    if (rate != scrubRate_) {
        scrubRate_ = rate;
        if (scrubListener_) {
            scrubListener_(rate);
        }
    }
    const QRectF thumb = thumbRect();
    const double travel = trackBottom() - trackTop() - thumb.height();
    const double range = viewValue("contentHeight") - viewValue("height");
    if (travel <= 0 || range <= 0) {
        return;
    }
    const double origin = viewValue("originY");
    // With a travel of 300 and a range of 1200, each effective pixel scrolls 4. The sum starts
    // from the press, not from the last position, so a drag pulled past an end has to come back by
    // as much before the view moves again.
    const double y = dragStartContentY_ + (dragEffective_->y() - dragStart_->y()) * range / travel;
    flickable_->setProperty("contentY", std::clamp(y, origin, origin + range));
}

void CommonScrollBar::releaseThumb(quint64 time)
{
    if (!dragStart_) {
        return;
    }
    // A slow scrub never flings: it ends where it was let go.
    const QRectF thumb = thumbRect();
    const double travel = trackBottom() - trackTop() - thumb.height();
    const double range = viewValue("contentHeight") - viewValue("height");
    // The thumb's speed is scaled to the content by the same ratio as in moveThumb. It has to be
    // worked out before endDrag, which sets scrubRate_ back to 1.
    const double velocity
        = scrubRate_ < 1 || travel <= 0 || range <= 0 ? 0 : thumbVelocity_.velocity(time) * range / travel;
    // The drag ends before the fling starts, so the fling's own scrolling restarts the fade.
    endDrag();
    if (velocity != 0 && flickable_ != nullptr) {
        // A Flickable's positive velocity moves its content towards the start.
        QMetaObject::invokeMethod(flickable_, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -velocity));
    }
}

void CommonScrollBar::cancelThumb()
{
    if (dragStart_) {
        endDrag();
    }
}

void CommonScrollBar::endDrag()
{
    // Cleared first, since syncEmphasis, syncSheet and scrolled below all ask dragging().
    dragStart_.reset();
    dragLast_.reset();
    dragEffective_.reset();
    scrubRate_ = 1;
    syncEmphasis();
    endScrub();
    if (scrubListener_) {
        scrubListener_(std::nullopt);
    }
    syncSheet();
    emit draggingChanged();
    // Starts the fade even if the drag moved nothing, as pressThumb had stopped it.
    scrolled();
}

void CommonScrollBar::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    updateThumb();
}

void CommonScrollBar::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // On entering a window the items above may have changed, so the sheet and the track's insets
    // are looked up again. Leaving a window passes null and needs no update.
    if (change == ItemSceneChange && data.window != nullptr) {
        watchSheet();
        updateThumb();
    }
}

} // namespace tovrin
