/*
 * Carries sort mode down to a page's rows and morphs a row's trailing view into its drag handle.
 * SortModeScope holds the flag, SortableItem joins it with the row's index, and the attached
 * object mirrors that pair for items below. SortableSlot has its own isSorting: changing it starts
 * a run whose values pass through setValue() to relayout(), where SortableProgress turns them into
 * width, scale and offset. syncHandle() creates or drops the handle as sorting and the run
 * require. The remaining functions map keys to handle effects and describe the sort action.
 */
#include "ui/sortable/sortable.h"

#include "ui/env/focus_moved_by_key.h"
#include "ui/env/kit_localizations.h"
#include "ui/env/motion.h"
#include "ui/icons/glyph_icon.h"
#include "ui/icons/glyphs.h"
#include "ui/motion/curves.h"
#include "ui/motion/spring_curve.h"
#include "ui/scope/scope_tracker.h"

#include <QJSValue>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>

namespace tovrin {

namespace {

bool isSortModeScope(const QQuickItem *item)
{
    return qobject_cast<const SortModeScope *>(item) != nullptr;
}

bool isSortableItem(const QQuickItem *item)
{
    return qobject_cast<const SortableItem *>(item) != nullptr;
}

} // namespace

SortModeScope::SortModeScope(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void SortModeScope::setIsSorting(bool sorting)
{
    if (sorting == isSorting_) {
        return;
    }
    isSorting_ = sorting;
    emit isSortingChanged();
}

SortModeScope *SortModeScope::maybeOf(const QQuickItem *item)
{
    return qobject_cast<SortModeScope *>(ScopeTracker::nearest(item, isSortModeScope));
}

SortableItem::SortableItem(QQuickItem *parent)
    : QQuickItem(parent)
    , tracker_(new ScopeTracker(this, isSortModeScope, this))
{
    connect(tracker_, &ScopeTracker::scopeChanged, this, &SortableItem::followScope);
    // The connection only reports later changes, so the scope found so far is read once here.
    followScope();
}

void SortableItem::setIndex(int index)
{
    if (index == pair_.index) {
        return;
    }
    pair_.index = index;
    emit pairChanged();
}

void SortableItem::followScope()
{
    // Dropped first, so a scope the row has left can no longer drive it.
    disconnect(scopeConnection_);
    if (auto *scope = qobject_cast<SortModeScope *>(tracker_->scope())) {
        scopeConnection_ = connect(scope, &SortModeScope::isSortingChanged, this, &SortableItem::refresh);
    }
    // Needed without a scope too: a row taken out of a sorting page falls back to not sorting.
    refresh();
}

void SortableItem::refresh()
{
    const auto *scope = qobject_cast<SortModeScope *>(tracker_->scope());
    const bool sorting = scope != nullptr && scope->isSorting();
    // Moving between two scopes with the same flag changes nothing and sends no signal.
    if (sorting != pair_.isSorting) {
        pair_.isSorting = sorting;
        emit pairChanged();
    }
}

// Returns a copy taken now, which does not follow later changes; the attached object does.
std::optional<SortableRowPair> SortableItem::maybeOf(const QQuickItem *item)
{
    const auto *found = qobject_cast<const SortableItem *>(ScopeTracker::nearest(item, isSortableItem));
    if (found == nullptr) {
        return std::nullopt;
    }
    return found->pair();
}

SortableItemAttached *SortableItem::qmlAttachedProperties(QObject *object)
{
    // Parented to the object it is attached to, and so deleted with it.
    return new SortableItemAttached(object);
}

SortableItemAttached::SortableItemAttached(QObject *attachee)
    : QObject(attachee)
{
    // An object that is not an item gets no tracker, so it stays outside any row: present is false
    // and index is -1.
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        tracker_ = new ScopeTracker(item, isSortableItem, this);
        connect(tracker_, &ScopeTracker::scopeChanged, this, &SortableItemAttached::follow);
    }
    follow();
}

void SortableItemAttached::follow()
{
    disconnect(scopeConnection_);
    if (tracker_ != nullptr) {
        if (auto *scope = qobject_cast<SortableItem *>(tracker_->scope())) {
            scopeConnection_ = connect(scope, &SortableItem::pairChanged, this, &SortableItemAttached::update);
        }
    }
    update();
}

void SortableItemAttached::update()
{
    const auto *scope = tracker_ != nullptr ? qobject_cast<SortableItem *>(tracker_->scope()) : nullptr;
    const std::optional<SortableRowPair> next = scope != nullptr ? std::optional(scope->pair()) : std::nullopt;
    // Comparing the optionals keeps "no row" apart from a row with default values: entering row 0
    // of a page that is not sorting still signals.
    if (next != pair_) {
        pair_ = next;
        emit changed();
    }
}

IconButtonData sortModeAction(VoidCallback onPressed, bool isSelected)
{
    return IconButtonData(glyphs::sort(), std::move(onPressed), UiLocalizations::instance().sort(), false, isSelected);
}

namespace SortableProgress {

double widthProgress(bool isSorting, double v)
{
    using namespace motionCurves;
    // On entry the width is done by v = 0.5. On exit 1 - v is the elapsed share, so the width
    // moves while v falls from 0.8 to 0.2, which is 84 to 336 ms of a full 420 ms run.
    return isSorting ? easeOutCubic(interval(v, 0, 0.5)) : 1 - easeInOutCubic(interval(1 - v, 0.2, 0.8));
}

double trailingScale(bool isSorting, double v)
{
    using namespace motionCurves;
    if (isSorting) {
        // The trailing view is gone by v = 0.2, the first 130 ms of a full 650 ms entry.
        return 1 - easeIn(interval(v, 0, 0.2));
    }
    // Run out to its end, where easeOutBack lands on 1 after its overshoot.
    const double t = interval(1 - v, 0.4, 1.0);
    return t >= 1 ? 1.0 : easeOutBack(t);
}

double handleProgress(bool isSorting, double v)
{
    using namespace motionCurves;
    // The spring's input is clamped because value can be set from outside. On exit the handle is
    // fully out once v has fallen to 0.55, before the run ends.
    return isSorting ? springCurves::sortHandle().transform(std::clamp(v, 0.0, 1.0)) : easeOut(interval(v, 0.55, 1.0));
}

} // namespace SortableProgress

SortableSlot::SortableSlot(QQuickItem *parent)
    : QQuickItem(parent)
    , box_(new QQuickItem(this))
{
    // Without this flag childMouseEventFilter() is never called.
    setFiltersChildMouseEvents(true);
    run_.setStartValue(0.0);
    run_.setEndValue(1.0);
    connect(&run_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setValue(v.toDouble()); });
    // The end of an exit run arrives here, and this is what removes the handle.
    connect(&run_, &QAbstractAnimation::stateChanged, this, [this] {
        emit runningChanged();
        syncHandle();
    });
}

SortableSlot::~SortableSlot()
{
    // Stopped while the slot is still whole, because the state handler uses its members.
    run_.stop();
    // setParentItem() sets only the visual parent, so no QObject parent deletes the handle and the
    // slot must.
    delete handle_.data();
}

void SortableSlot::setIsSorting(bool sorting)
{
    if (sorting == isSorting_) {
        return;
    }
    isSorting_ = sorting;
    // Disabling the box also disables the trailing view inside it, which takes away its keyboard
    // focus.
    box_->setEnabled(!sorting);
    if (!isComponentComplete()) {
        // A row first built in sort mode starts with its handle in place.
        setValue(sorting ? 1.0 : 0.0);
    } else {
        // Retarget from where the run is, with the full time of the new way.
        run_.stop();
        run_.setStartValue(value_);
        run_.setEndValue(sorting ? 1.0 : 0.0);
        run_.setDuration(motionDuration(sorting ? 650 : 420));
        // With no time to run, the value jumps to its end and running never turns true.
        if (run_.duration() == 0) {
            setValue(sorting ? 1.0 : 0.0);
        } else {
            run_.start();
        }
    }
    // When no run starts, no state change calls this, so the handle is created or dropped here.
    syncHandle();
    // The curves depend on isSorting_ as well as the value, so the layout can change while the
    // value stays put.
    relayout();
    emit isSortingChanged();
}

void SortableSlot::setIndex(int index)
{
    if (index == index_) {
        return;
    }
    index_ = index;
    // The handle got its index when it was created; later changes have to be passed on.
    if (handle_) {
        handle_->setProperty("index", index_);
    }
    emit indexChanged();
}

void SortableSlot::setTrailing(QQuickItem *trailing)
{
    if (trailing == trailing_) {
        return;
    }
    for (const auto &c : trailingConnections_) {
        disconnect(c);
    }
    trailingConnections_.clear();
    trailing_ = trailing;
    if (trailing_) {
        // Inside the box, so the box's scale, visibility and enabled state apply to it.
        trailing_->setParentItem(box_);
        trailing_->setPosition(QPointF(0, 0));
        trailingConnections_.append(
            connect(trailing_, &QQuickItem::implicitWidthChanged, this, &SortableSlot::relayout));
        trailingConnections_.append(
            connect(trailing_, &QQuickItem::implicitHeightChanged, this, &SortableSlot::relayout));
    }
    relayout();
    emit trailingChanged();
}

void SortableSlot::setHandleComponent(QQmlComponent *component)
{
    if (component == handleComponent_) {
        return;
    }
    handleComponent_ = component;
    // The QPointer turns null on deletion, so syncHandle() sees no handle and builds one from the
    // new component if it is wanted.
    delete handle_.data();
    syncHandle();
    emit handleChanged();
}

void SortableSlot::setRightToLeft(bool rightToLeft)
{
    if (rightToLeft == rightToLeft_) {
        return;
    }
    rightToLeft_ = rightToLeft;
    relayout();
    emit rightToLeftChanged();
}

void SortableSlot::setValue(double value)
{
    if (value == value_) {
        return;
    }
    value_ = value;
    relayout();
    emit valueChanged();
}

void SortableSlot::componentComplete()
{
    // The base call marks the item complete. Until then syncHandle() does nothing, so the handle
    // is not built before the slot's initial properties are set.
    QQuickItem::componentComplete();
    syncHandle();
    relayout();
}

void SortableSlot::syncHandle()
{
    if (!isComponentComplete()) {
        return;
    }
    // The run counts as well as the flag, so the handle can still slide out after sorting has
    // ended.
    const bool wanted = isSorting_ || running();
    if (wanted && !handle_ && handleComponent_) {
        // The handle is created in the context its component was declared in, or in the slot's own
        // if it has none.
        QQmlContext *context = handleComponent_->creationContext();
        if (context == nullptr) {
            context = qmlContext(this);
        }
        QObject *object = handleComponent_->beginCreate(context);
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item == nullptr) {
            delete object;
            return;
        }
        // Parent and index are set between beginCreate() and completeCreate(), so the handle's
        // completion code already finds both.
        item->setParentItem(this);
        item->setProperty("index", index_);
        handleComponent_->completeCreate();
        handle_ = item;
        connect(item, &QQuickItem::implicitWidthChanged, this, &SortableSlot::relayout);
        connect(item, &QQuickItem::implicitHeightChanged, this, &SortableSlot::relayout);
        relayout();
        emit handleChanged();
    } else if (!wanted && handle_) {
        // Gone with the rebuild that follows the end of the exit run.
        QQuickItem *old = handle_;
        // Cleared before relayout() and the signal, so both see a slot without a handle. Deletion
        // waits for the event loop, as this can run inside a signal handler.
        handle_ = nullptr;
        old->setParentItem(nullptr);
        old->deleteLater();
        relayout();
        emit handleChanged();
    }
}

void SortableSlot::relayout()
{
    const double tw = trailing_ ? trailing_->implicitWidth() : 0;
    const double th = trailing_ ? trailing_->implicitHeight() : 0;
    const double hw = handle_ ? handle_->implicitWidth() : 0;
    const double hh = handle_ ? handle_->implicitHeight() : 0;
    double w = tw;
    if (handle_ && hw != tw) {
        // With a trailing view 80 wide, a handle 40 wide and progress 0.5, the slot is 80 - 40 *
        // 0.5 = 60 wide. Without a handle it keeps the trailing view's width.
        w = tw + (hw - tw) * SortableProgress::widthProgress(isSorting_, value_);
    }
    const double h = std::max(th, hh);
    setImplicitSize(w, h);
    const double width = w;
    // A slot stretched taller than its content still centres both children: in a height of 60, a
    // child 40 tall sits at 10.
    const double height = std::max(this->height(), h);

    // The trailing view scales about its own centre.
    if (trailing_) {
        trailing_->setSize(QSizeF(tw, th));
    }
    box_->setSize(QSizeF(tw, th));
    // The end edge stays fixed: a view 80 wide in a slot of 60 sits at -20 and sticks out on the
    // start side. Right to left, the end edge is at 0.
    box_->setPosition(QPointF(rightToLeft_ ? 0 : width - tw, (height - th) / 2));
    const double s = SortableProgress::trailingScale(isSorting_, value_);
    box_->setTransformOrigin(QQuickItem::Center);
    box_->setScale(s);
    box_->setVisible(s > 0);

    if (handle_) {
        handle_->setSize(QSizeF(hw, hh));
        const double d = rightToLeft_ ? -1 : 1;
        const double ox = rightToLeft_ ? 0 : width - hw;
        const double p = SortableProgress::handleProgress(isSorting_, value_);
        // In a slot 60 wide with a handle of 40, progress 0 puts it at 60, just past the edge, and
        // 1 at 20. A spring overshoot of 1.1 gives 16, slightly further in. Right to left, it
        // starts at -40.
        handle_->setPosition(QPointF(ox + d * (1 - p) * hw, (height - hh) / 2));
        handle_->setZ(1);
    }
}

bool SortableSlot::trailingTakesPointer() const
{
    // After sorting ends, pointers stay blocked until the view starts to grow again.
    return !isSorting_ && SortableProgress::trailingScale(isSorting_, value_) > 0;
}

bool SortableSlot::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    if (!event->isPointerEvent() || trailingTakesPointer()) {
        return false;
    }
    // The handle is on top and answers first; the shrinking trailing view
    // never gets a pointer while sorting.
    for (const QQuickItem *node = item; node != nullptr && node != this; node = node->parentItem()) {
        if (node == box_) {
            event->accept();
            // Returning true keeps the event from the item; events for the handle fall through to
            // false and arrive normally.
            return true;
        }
    }
    return false;
}

SortHandleKeyResult sortHandleKey(int key, bool press, bool autoRepeat, bool lifted)
{
    const bool select = key == Qt::Key_Space || remoteSelectKeys().contains(key);
    const bool down = press && !autoRepeat;
    const bool repeat = press && autoRepeat;
    if (select) {
        // Repeats and releases count as handled but do nothing, so holding the key toggles the
        // lift only once.
        return {down ? SortHandleEffect::toggleLift : SortHandleEffect::none, true};
    }
    // Until the row is lifted, the other keys are left unhandled, as are their releases at any
    // time.
    if (!lifted || !press) {
        return {};
    }
    if (down || repeat) {
        switch (key) {
        case Qt::Key_Escape:
            return {SortHandleEffect::drop, true};
        case Qt::Key_Up:
            // Auto-repeat counts here, so holding an arrow key moves the row again with each
            // repeat.
            return {SortHandleEffect::moveUp, true};
        case Qt::Key_Down:
            return {SortHandleEffect::moveDown, true};
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Handled without an effect, so a sideways arrow changes nothing while the row is
            // lifted.
            return {SortHandleEffect::none, true};
        default:
            break;
        }
    }
    return {};
}

QVariantMap Sortable::keyEffect(int key, bool press, bool autoRepeat, bool lifted)
{
    const SortHandleKeyResult result = sortHandleKey(key, press, autoRepeat, lifted);
    // The effect crosses to QML as a number, so Sortable::Effect must keep the order of
    // SortHandleEffect: moveUp and MoveUp are both 3.
    return {{QStringLiteral("effect"), static_cast<int>(result.effect)}, {QStringLiteral("handled"), result.handled}};
}

QQuickItem *Sortable::listOf(QQuickItem *item)
{
    for (QQuickItem *node = item; node != nullptr; node = node->parentItem()) {
        // The search starts at the item itself. An item without this property yields an invalid
        // variant, which reads as false.
        if (node->property("isReorderableList").toBool()) {
            return node;
        }
    }
    return nullptr;
}

QVariantMap Sortable::sortModeAction(const QJSValue &onPressed, bool isSelected)
{
    // The map form of the free sortModeAction() above; the two must stay in step. The tooltip is
    // read at the time of the call, so a map already handed out keeps its text.
    return {
        {QStringLiteral("glyph"), Glyphs::sort()},
        {QStringLiteral("tooltip"), UiLocalizations::instance().sort()},
        {QStringLiteral("onPressed"), QVariant::fromValue(onPressed)},
        {QStringLiteral("isLoading"), false},
        {QStringLiteral("isSelected"), isSelected},
    };
}

} // namespace tovrin
