/*
 * Runs a menu whose entries can open sub-menus, stacked as cards in one gesture area. The entries
 * and the list of opened steps are resolved into levels, and a card is made for each level; one
 * spring value, 0 folded and 1 open, drives the look and layout of the whole stack. Pointer events
 * reach the state from the gesture area, or from the popup scope as a carried press, and both
 * paths end in the same hit test, which turns a row into a callback that opens, folds or chooses.
 * Cards appear once the state is complete and has both an area and a delegate. Whatever changes
 * the entries or steps must sync the levels again before the stack is laid out.
 */
#include "ui/popup/common_popup_menu.h"

#include "common/async/run_after_frame.h"
#include "ui/elastic/elastic_press.h"
#include "ui/env/kit_environment.h"
#include "ui/icons/glyph_icon.h"
#include "ui/liquid_glass/liquid_glass.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/route.h"
#include "ui/popup/common_popup_route.h"
#include "ui/popup/popup_layout.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"

#include <QAbstractAnimation>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTouchEvent>
#include <QTransform>

#include <algorithm>
#include <memory>
#include <utility>

namespace tovrin {

namespace {

// Goes up with every attached row object constructed and is not lowered when one is destroyed, so
// it counts creations, not living rows.
int menuRowsMade = 0;

/// The item's place in its parent, without any press transform.
QTransform menuPlainStep(const QQuickItem *item)
{
    // QTransform applies the call made last to the point first. An item at x 10 with scale 0.5
    // about an origin of 50 sends its point 0 to -50, then -25, then 25, and finally 35 in the
    // parent.
    QTransform m;
    m.translate(item->x(), item->y());
    if (item->scale() != 1) {
        const QPointF o = item->transformOriginPoint();
        m.translate(o.x(), o.y());
        m.scale(item->scale(), item->scale());
        m.translate(-o.x(), -o.y());
    }
    return m;
}

/// A global position in the item's own coordinates as if no press around
/// it deformed anything between it and the nearest press.
QPointF menuPlainFromGlobal(const QQuickItem *item, QPointF global)
{
    const ElasticPress *press = ElasticPress::maybeOf(item);
    // With no press around the item there is nothing to leave out, so Qt's own mapping serves.
    if (press == nullptr) {
        return item->mapFromGlobal(global);
    }
    // Steps are multiplied on the right because Qt's leftmost matrix acts first: the item's step,
    // then its parent's, up to but not including the press.
    QTransform toPress;
    for (const QQuickItem *node = item; node != nullptr && node != press; node = node->parentItem()) {
        toPress = toPress * menuPlainStep(node);
    }
    // A scale of 0 on the way up cannot be inverted; the ordinary mapping is the fallback.
    bool invertible = false;
    const QTransform back = toPress.inverted(&invertible);
    return invertible ? back.map(press->mapFromGlobal(global)) : item->mapFromGlobal(global);
}

/// The first row along the hit path at `point` (in the item's coordinates).
MenuRowAttached *menuRowHit(const QQuickItem *item, QPointF point)
{
    if (!item->isVisible()) {
        return nullptr;
    }
    // A row ends the search in its branch, and this test comes before the enabled one, so a
    // disabled row is still returned. Callers tell a usable row by its callback flag.
    if (MenuRowAttached *row = MenuRow::of(item)) {
        return item->contains(point) ? row : nullptr;
    }
    // Without clipping, children may reach beyond their parent, so a point outside an unclipped
    // item still goes on to its children.
    if (!item->isEnabled() || (item->clip() && !item->contains(point))) {
        return nullptr;
    }
    QList<QQuickItem *> children = item->childItems();
    // The stable sort keeps siblings of equal z in child order, and the reverse walk then tries
    // the one painted last first. Children A, B, C with z 0, 1, 0 are tried as B, C, A.
    std::stable_sort(
        children.begin(), children.end(), [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (MenuRowAttached *row = menuRowHit(*it, (*it)->mapFromItem(item, point))) {
            return row;
        }
    }
    return nullptr;
}

/// The row with this index below the item (header rows have -1).
QQuickItem *menuRowWithIndex(QQuickItem *item, int index)
{
    // Rows are not searched for further rows: a row with another index ends its branch.
    if (const MenuRowAttached *row = MenuRow::of(item)) {
        return row->index() == index ? item : nullptr;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = menuRowWithIndex(child, index)) {
            return found;
        }
    }
    return nullptr;
}

// Turns an entry into the map its row reads. A missing glyph becomes an invalid variant, which QML
// sees as undefined, and an entry with children is never reported as selected, even if it is
// marked so.
QVariantMap menuRowEntry(const CommonPopupMenuItem &item)
{
    return {
        {QStringLiteral("label"), item.label},
        {QStringLiteral("glyph"), item.glyph != nullptr ? QVariant::fromValue(item.glyph) : QVariant()},
        {QStringLiteral("destructive"), item.destructive},
        {QStringLiteral("isSelected"), item.isSelected && !item.hasChildren()},
        {QStringLiteral("hasChildren"), item.hasChildren()},
        {QStringLiteral("enabled"), item.isEnabled()},
    };
}

} // namespace

// ---- MenuRow ----------------------------------------------------------------

MenuRowAttached::MenuRowAttached(QObject *parent)
    : QObject(parent)
{
    ++menuRowsMade;
}

int MenuRowAttached::made()
{
    return menuRowsMade;
}

// Like the two setters below, stays silent when the value is the same, so a binding that evaluates
// to the same result notifies nobody.
void MenuRowAttached::setIndex(int index)
{
    if (index != index_) {
        index_ = index;
        emit changed();
    }
}

// The flag decides whether a row reacts at all: without it the row is not held, and no callback is
// built for it even if its entry has one.
void MenuRowAttached::setHasCallback(bool has)
{
    if (has != hasCallback_) {
        hasCallback_ = has;
        emit changed();
    }
}

// Read when a hold starts on the row; a change during that hold neither starts nor stops the
// clock.
void MenuRowAttached::setOpensOnHold(bool opens)
{
    if (opens != opensOnHold_) {
        opensOnHold_ = opens;
        emit changed();
    }
}

MenuRowAttached *MenuRow::qmlAttachedProperties(QObject *object)
{
    // The row item becomes the parent, so the attached object is destroyed with it.
    return new MenuRowAttached(object);
}

MenuRowAttached *MenuRow::of(const QQuickItem *item)
{
    // Passing false asks for an existing attachment without creating one. Otherwise every item
    // visited by a hit test would be turned into a row.
    return qobject_cast<MenuRowAttached *>(qmlAttachedPropertiesObject<MenuRow>(const_cast<QQuickItem *>(item), false));
}

// ---- The unfold's spring ----------------------------------------------------

/// A spring run that remembers the last time the controller asked it for,
/// so a new spring can start with the velocity it had then.
class CommonPopupMenuState::SpringRun : public Simulation {
public:
    SpringRun(const SpringDescription &spring, double from, double to, double velocity)
        : simulation_(spring, from, to, velocity)
    {
    }
    [[nodiscard]] double x(double seconds) const override
    {
        // Noted on each query, although the method is const, because the controller asks for
        // positions but knows nothing of the velocity wanted later.
        last_ = seconds;
        return simulation_.x(seconds);
    }
    [[nodiscard]] bool isDone(double seconds) const override { return simulation_.isDone(seconds); }
    // The slope at the last queried time: after x(0.12) this is the speed at 0.12 s. Before any
    // query the time is 0, which gives the starting speed.
    [[nodiscard]] double velocity() const { return simulation_.dx(last_); }

private:
    SpringSimulation simulation_;
    mutable double last_ = 0;
};

/// The hold's 400 ms, counted on Qt's animation clock so that a test's
/// animation driver steps it. (A QPauseAnimation would not do: alone, it is
/// timed by a plain timer instead of the clock.)
class CommonPopupMenuState::HoldClock : public QAbstractAnimation {
public:
    using QAbstractAnimation::QAbstractAnimation;
    [[nodiscard]] int duration() const override { return int(popupMenu::holdMs); }

protected:
    // Nothing happens along the way; the base class requires the override, and the end is reported
    // by its finished signal.
    void updateCurrentTime(int) override { }
};

// ---- The state ----------------------------------------------------------------

CommonPopupMenuState::CommonPopupMenuState(QObject *parent)
    : QObject(parent)
    , holdTimer_(new HoldClock(this))
    , unfold_(new AnimationController(this))
{
    // Unbounded, so a spring may overshoot 0 or 1. The resting value is 1: the top level is fully
    // open, also when there is just the first level.
    unfold_->setUnbounded();
    unfold_->setValue(1);
    connect(holdTimer_, &QAbstractAnimation::finished, this, [this] {
        if (holdFired_) {
            // The member is emptied before the call, so the running function is not destroyed if
            // the callback sets or clears the member. Stopping the clock early does not emit
            // finished, so a cancelled hold does not come here.
            std::exchange(holdFired_, {})();
        }
    });
    connect(unfold_, &AnimationValue::valueChanged, this, [this] {
        emit motionChanged();
        present();
    });
    connect(unfold_, &AnimationValue::statusChanged, this, &CommonPopupMenuState::onUnfoldStatus);
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, &CommonPopupMenuState::present);
    connect(&KitEnvironment::instance(), &KitEnvironment::textScaleChanged, this, &CommonPopupMenuState::present);
}

CommonPopupMenuState::~CommonPopupMenuState()
{
    holdTimer_->stop();
    holdFired_ = {};
    runDone_ = {};
    // The carried press holds functions that capture this object, and so does the pop guard below.
    // Both can outlive the state, so they are taken back here.
    if (scope_ != nullptr && scope_->carriedPress() != nullptr) {
        scope_->carriedPress()->clear();
    }
    if (guardedRoute_ != nullptr && guardId_ >= 0) {
        guardedRoute_->removePopGuard(guardId_);
    }
    // The cards are children of the gesture area, not of this object, and so are deleted by hand.
    // A card that already went with the area reads as null, which delete accepts.
    for (const QPointer<PopupMenuCard> &card : cards_) {
        delete card.data();
    }
}

void CommonPopupMenuState::componentComplete()
{
    // Set before the two calls below, which otherwise return without attaching to the scope or
    // making cards.
    complete_ = true;
    followScope();
    syncLevels();
    // Put off because scrolling to the checked row needs laid-out rows and heights. The guarded
    // pointer covers a menu destroyed in the meantime.
    runAfterFrame([self = QPointer<CommonPopupMenuState>(this)] {
        if (self) {
            self->revealChecked();
        }
    });
}

void CommonPopupMenuState::setItemsJs(const QJSValue &items)
{
    itemsJs_ = items;
    setItems(CommonPopupMenuItem::listFromJs(items));
}

void CommonPopupMenuState::setItems(QList<CommonPopupMenuItem> items)
{
    items_ = std::move(items);
    // Every level shows entries of the new list: the cards are made again.
    for (const QPointer<PopupMenuCard> &card : cards_) {
        if (card) {
            // Takes the card off the scene at once, while its deletion waits for the event loop.
            card->setParentItem(nullptr);
            card->deleteLater();
        }
    }
    // With no cards left, the sync below builds the whole stack anew. The opened steps are kept
    // and resolved against the new entries.
    cards_.clear();
    emit itemsChanged();
    syncLevels();
}

void CommonPopupMenuState::setMenu(QQuickItem *menu)
{
    if (menu == menu_) {
        return;
    }
    if (menu_) {
        disconnect(menu_, nullptr, this, nullptr);
    }
    menu_ = menu;
    if (menu_) {
        // Scope and route are looked up from the menu's place in the item tree, so a move to
        // another parent or window repeats the lookup.
        connect(menu_, &QQuickItem::parentChanged, this, &CommonPopupMenuState::followScope);
        connect(menu_, &QQuickItem::windowChanged, this, &CommonPopupMenuState::followScope);
    }
    emit menuChanged();
    followScope();
}

void CommonPopupMenuState::setGestureArea(QQuickItem *area)
{
    if (area == gestureArea_) {
        return;
    }
    if (gestureArea_) {
        disconnect(gestureArea_, nullptr, this, nullptr);
    }
    gestureArea_ = area;
    if (gestureArea_) {
        // Cards are aligned to the area's right edge, so a new width moves them even if their own
        // size stays the same.
        connect(gestureArea_, &QQuickItem::widthChanged, this, &CommonPopupMenuState::present);
    }
    emit menuChanged();
    syncLevels();
}

void CommonPopupMenuState::setLevelDelegate(QQmlComponent *component)
{
    if (component == levelDelegate_) {
        return;
    }
    levelDelegate_ = component;
    emit menuChanged();
    syncLevels();
}

double CommonPopupMenuState::itemsOpacity() const
{
    return PopupSpan{0.05, 0.4}.transform(unfold_->value());
}

double CommonPopupMenuState::arrowTurn() const
{
    // A quarter turn when open. An overshoot to 1.1 gives 0.275 and is let through, while a dip to
    // -0.1 is held at 0.
    return std::clamp(0.25 * unfold_->value(), 0.0, 1.0);
}

bool CommonPopupMenuState::platter() const
{
    return scope_ != nullptr && scope_->platter();
}

PopupMenuCard *CommonPopupMenuState::cardOf(int level) const
{
    // Null both for a level out of range and for a card that has been destroyed, so callers need
    // just one check.
    return level >= 0 && level < int(cards_.size()) ? cards_[std::size_t(level)].data() : nullptr;
}

bool CommonPopupMenuState::topLevelDragging() const
{
    const QQuickItem *view = scrollViewOf(levelCount() - 1);
    // Read by name from the QML view; a view without such a property counts as not dragging.
    return view != nullptr && view->property("dragging").toBool();
}

bool CommonPopupMenuState::topLevelScrolls() const
{
    const QQuickItem *view = scrollViewOf(levelCount() - 1);
    return view != nullptr && view->property("interactive").toBool();
}

QQuickItem *CommonPopupMenuState::scrollViewOf(int level) const
{
    PopupMenuCard *card = cardOf(level);
    return card != nullptr ? card->property("scrollView").value<QQuickItem *>() : nullptr;
}

QVariantList CommonPopupMenuState::rowsOf(int level) const
{
    QVariantList out;
    if (level < 0 || level >= levelCount()) {
        return out;
    }
    for (const CommonPopupMenuItem &item : *levels_[std::size_t(level)].items) {
        out.append(menuRowEntry(item));
    }
    return out;
}

QVariantMap CommonPopupMenuState::headerOf(int level) const
{
    // The first level was not opened from an entry, so it has no header and yields an empty map.
    if (level <= 0 || level >= levelCount()) {
        return {};
    }
    return menuRowEntry(*levels_[std::size_t(level)].parent);
}

int CommonPopupMenuState::openedIndexOf(int level) const
{
    // The step that opened a level is stored with that level, so the answer comes from the next
    // one up. With levels opened through rows 2 and then 0, the results are 2, 0 and, for the top,
    // -1.
    if (level < 0 || level + 1 >= levelCount()) {
        return -1;
    }
    return levels_[std::size_t(level) + 1].step->index;
}

// ---- Levels and their motion ------------------------------------------------

void CommonPopupMenuState::syncLevels()
{
    // Resolved even when no cards can be made yet, so the row and header queries already answer.
    // This must run again after any change to the entries or steps.
    levels_ = resolvePopupMenuLevels(items_, steps_);
    if (!complete_ || !gestureArea_ || !levelDelegate_) {
        emit levelsChanged();
        return;
    }
    // Surplus cards go from the top, which leaves the lower levels with their existing cards and
    // scroll positions.
    while (cards_.size() > levels_.size()) {
        if (PopupMenuCard *card = cards_.back()) {
            card->setParentItem(nullptr);
            card->deleteLater();
        }
        cards_.pop_back();
    }
    QQmlContext *context = qmlContext(menu_ != nullptr ? static_cast<QObject *>(menu_) : this);
    while (cards_.size() < levels_.size() && context != nullptr) {
        // The new card's level is the current count, which keeps a card's position in the list
        // equal to its level.
        const int level = int(cards_.size());
        // Both properties are set before the card completes, so its bindings can ask the state for
        // their level's rows from the start.
        QObject *object = levelDelegate_->createWithInitialProperties(
            {{QStringLiteral("menuState"), QVariant::fromValue(this)}, {QStringLiteral("level"), level}}, context);
        auto *card = qobject_cast<PopupMenuCard *>(object);
        // Covers a failed creation as well as a wrong root type. The loop must be left here: the
        // count would not grow, and it would try forever.
        if (card == nullptr) {
            qWarning("popup menu: the level is not a PopupMenuCard");
            delete object;
            break;
        }
        // Keeps the QML garbage collector from deleting a card that is still in the list.
        QQmlEngine::setObjectOwnership(card, QQmlEngine::CppOwnership);
        card->setParent(gestureArea_);
        card->setParentItem(gestureArea_);
        connect(card, &QQuickItem::implicitWidthChanged, this, &CommonPopupMenuState::present);
        connect(card, &QQuickItem::implicitHeightChanged, this, &CommonPopupMenuState::present);
        cards_.emplace_back(card);
    }
    // Counted from the cards, not the levels, because a failed delegate can leave fewer cards than
    // levels.
    const int top = int(cards_.size()) - 1;
    for (int i = 0; i <= top; ++i) {
        PopupMenuCard *card = cards_[std::size_t(i)];
        card->setProperty("buried", i < top);
        card->setProperty("openedIndex", openedIndexOf(i));
    }
    emit levelsChanged();
    present();
}

void CommonPopupMenuState::present()
{
    // Sizing a card or applying its look can change its implicit size, whose signal leads back
    // here. The flag drops that nested call.
    if (presenting_ || cards_.empty()) {
        return;
    }
    presenting_ = true;
    PopupMenuLookInputs inputs;
    const bool elevated = menu_ != nullptr && ElevatedSurfaceTheme::isIn(menu_);
    inputs.scheme = ThemeController::instance().schemeFor(elevated);
    inputs.glass = menu_ != nullptr && LiquidGlassScope::of(menu_);
    inputs.platter = platter();
    inputs.textScale = KitEnvironment::instance().textScale();
    const double u = unfold_->value();
    const int count = std::min(int(cards_.size()), levelCount());
    std::vector<PopupMenuLevelLook> looks;
    looks.reserve(std::size_t(count));
    // Grows to the box that holds all the cards: one of 200 by 300 at top 0 and one of 220 by 180
    // at top 150 give 220 by 330.
    QSizeF natural;
    for (int i = 0; i < count; ++i) {
        PopupMenuCard *card = cards_[std::size_t(i)];
        if (card == nullptr) {
            // A destroyed card adds no look, so the second loop counts looks with its own index k
            // and moves it on just for living cards.
            continue;
        }
        looks.push_back(presentPopupMenuLevel(levels_, i, u, inputs));
        const PopupMenuLevelLook &look = looks.back();
        const double width = popupMenuLevelWidth(card->implicitWidth(), look);
        const double height
            = look.maxHeight ? std::min(card->implicitHeight(), *look.maxHeight) : card->implicitHeight();
        card->setSize(QSizeF(width, height));
        natural = natural.expandedTo(QSizeF(width, levels_[std::size_t(i)].top + height));
    }
    // Until the area has a width of its own, the widest card stands in for it.
    const double areaWidth
        = gestureArea_ != nullptr && gestureArea_->width() > 0 ? gestureArea_->width() : natural.width();
    for (int i = 0, k = 0; i < count; ++i) {
        PopupMenuCard *card = cards_[std::size_t(i)];
        if (card == nullptr) {
            continue;
        }
        // Aligned to the right edge: a card 200 wide in an area of 240 sits at x 40. This needs
        // the final widths, hence the second loop.
        card->setPosition(QPointF(areaWidth - card->width(), levels_[std::size_t(i)].top));
        applyPopupMenuLevelLook(card, looks[std::size_t(k++)]);
    }
    // Cleared before the signal, so a listener that resizes the area in answer gets a fresh layout
    // instead of a dropped call.
    presenting_ = false;
    if (natural != naturalSize_) {
        naturalSize_ = natural;
        emit naturalSizeChanged();
    }
}

void CommonPopupMenuState::springTo(double target, const SpringDescription &spring, std::function<void()> done)
{
    // The completion of the run being replaced is dropped first, so an interrupted fold does not
    // remove its level.
    runDone_ = {};
    // Must be read while run_ still points at the old run. A fold turned round at 0.6 with speed
    // -2 starts its new spring from exactly there, slows down and then heads for 1, without a
    // jump.
    const double velocity = unfoldVelocity();
    auto run = std::make_unique<SpringRun>(spring, unfold_->value(), target, velocity);
    // A plain pointer for reading the velocity; the controller owns the run after the move below.
    run_ = run.get();
    runDone_ = std::move(done);
    unfold_->animateWith(std::move(run));
}

double CommonPopupMenuState::unfoldVelocity() const
{
    return unfold_->isRunning() && run_ != nullptr ? run_->velocity() : 0.0;
}

void CommonPopupMenuState::onUnfoldStatus()
{
    if (unfold_->isRunning()) {
        return;
    }
    // The run may be gone once the controller has stopped, so the pointer is not kept.
    run_ = nullptr;
    if (runDone_) {
        // Emptied before the call, so a completion that starts another spring can store its own
        // without losing it.
        std::exchange(runDone_, {})();
    }
}

void CommonPopupMenuState::unfoldTop()
{
    springTo(1, popupMotion::unfoldSpring(), [this] {
        if (!folding_) {
            // Ends on exactly 1, wherever the spring came to rest.
            unfold_->setValue(1);
        }
    });
}

void CommonPopupMenuState::push(QQuickItem *row, int index)
{
    // These are the fallback values for a row that is missing or has no size: top 0, height 0 and
    // width 160.
    PopupMenuStep step{index, 0, 0, 160};
    if (row != nullptr && gestureArea_ != nullptr && row->width() > 0 && row->height() > 0) {
        // The geometry is stored in the area's coordinates, before the levels change. The width
        // adds the padding on both sides, so it describes the card around the row rather than the
        // row alone.
        step.rowTop = row->mapToItem(gestureArea_, QPointF(0, 0)).y();
        step.rowHeight = row->height();
        step.width = row->width() + 2 * popupMenu::padding;
    }
    if (scope_ != nullptr) {
        scope_->notifyUnfold();
    }
    // A push during a fold calls the fold off, so the level that was folding stays in the steps
    // beneath the new one.
    setFolding(false);
    steps_.push_back(step);
    syncLevels();
    // Dropped before the value is reset, so that a completion left from an earlier spring cannot
    // run on the way to 0.
    runDone_ = {};
    unfold_->setValue(0);
    unfoldTop();
}

void CommonPopupMenuState::pop()
{
    // A second call during a fold is ignored, so two quick back presses fold one level, not two.
    if (steps_.empty() || folding_) {
        return;
    }
    setFolding(true);
    springTo(0, popupMotion::foldSpring(), [this] {
        if (!folding_) {
            return;
        }
        setFolding(false);
        // Saved before the step is removed, because the header's held state may pass to this row
        // below.
        const int opening = steps_.back().index;
        steps_.pop_back();
        // -1 is the header, which is about to vanish. If it is still held, the highlight moves to
        // the row that opened the sub-menu, for example from -1 to 2.
        if (held_ == -1) {
            setHeld(opening);
        }
        // The folded card must go before the value returns to 1. The other way round, the layout
        // run by the new value would show the folded sub-menu fully open for a moment.
        syncLevels();
        unfold_->setValue(1);
    });
}

void CommonPopupMenuState::toggleTop()
{
    if (folding_) {
        // A press on the header during a fold opens the level again from its present height and
        // speed.
        setFolding(false);
        unfoldTop();
    } else {
        pop();
    }
}

void CommonPopupMenuState::setFolding(bool folding)
{
    if (folding != folding_) {
        folding_ = folding;
        emit foldingChanged();
    }
}

void CommonPopupMenuState::setHeld(std::optional<int> held)
{
    // No value means nothing is held, -1 means the header, and 0 or more is an entry's index.
    if (held != held_) {
        held_ = held;
        emit heldChanged();
    }
}

// ---- Rows, presses and choosing -----------------------------------------------

MenuRowAttached *CommonPopupMenuState::rowAt(QPointF globalPosition) const
{
    QQuickItem *area = gestureArea_;
    PopupMenuCard *top = cardOf(levelCount() - 1);
    if (area == nullptr || top == nullptr || area->width() <= 0 || area->height() <= 0) {
        return nullptr;
    }
    const QRectF painted = ElasticPress::paintBoundsOf(area);
    // Also keeps the divisions below from dividing by zero.
    if (painted.width() <= 0 || painted.height() <= 0) {
        return nullptr;
    }
    // Maps from the bounds the area is painted in back to its layout size. With a width of 200
    // painted from -5 to 205, a plain x of 205 gives 210 * 200 / 210 = 200, the right edge.
    const QPointF plain = menuPlainFromGlobal(area, globalPosition);
    const QPointF local((plain.x() - painted.x()) * area->width() / painted.width(),
        (plain.y() - painted.y()) * area->height() / painted.height());
    const QPointF inCard = top->mapFromItem(area, local);
    // Just the top card is searched, so rows of the buried levels cannot be hit.
    if (!top->contains(inCard)) {
        return nullptr;
    }
    return menuRowHit(top, inCard);
}

// Builds the action for a row instead of running it, so a caller can clear the press first. An
// empty function means the row does nothing.
std::function<void()> CommonPopupMenuState::callbackOf(const MenuRowAttached *row)
{
    if (row == nullptr || !row->hasCallback()) {
        return {};
    }
    if (row->index() == -1) {
        return [this] { toggleTop(); };
    }
    // The row's own level: the card that holds it.
    int level = -1;
    // Climbs from the row until it meets one of the cards; a row outside them keeps -1 and gets no
    // action.
    for (const QQuickItem *node = row->row(); node != nullptr && level < 0; node = node->parentItem()) {
        for (int i = 0; i < int(cards_.size()); ++i) {
            if (cards_[std::size_t(i)].data() == node) {
                level = i;
            }
        }
    }
    if (level < 0 || level >= levelCount() || row->index() >= levels_[std::size_t(level)].items->size()) {
        return {};
    }
    const CommonPopupMenuItem &entry = levels_[std::size_t(level)].items->at(row->index());
    if (entry.hasChildren()) {
        // The row is held weakly, since it may be gone when the action runs; the push then uses
        // its fallback geometry.
        return [this, item = QPointer<QQuickItem>(row->row()), index = row->index()] { push(item, index); };
    }
    if (entry.onPressed) {
        // The callback is copied, so it outlives the entries, which may be replaced before it
        // runs.
        return [this, callback = entry.onPressed] { select(callback); };
    }
    return {};
}

void CommonPopupMenuState::activate(QQuickItem *row)
{
    if (const std::function<void()> callback = callbackOf(row != nullptr ? MenuRow::of(row) : nullptr)) {
        callback();
    }
}

void CommonPopupMenuState::select(const std::function<void()> &callback)
{
    Route *route = menu_ != nullptr ? Navigator::routeOf(menu_) : nullptr;
    // Only the popup route closes: a menu placed in a page must leave it.
    if (auto *popup = qobject_cast<CommonPopupRoute *>(route)) {
        // A popup that is already closing is no longer current, so a second tap during the close
        // chooses nothing.
        if (!popup->isCurrent() || popup->navigator() == nullptr) {
            return;
        }
        popup->navigator()->pop();
    }
    if (scope_ != nullptr) {
        // With a scope, running the choice is left to it, after the pop has been asked for.
        // Without one, the callback runs here at once.
        scope_->runPicked(callback);
    } else if (callback) {
        callback();
    }
}

void CommonPopupMenuState::hold(const MenuRowAttached *row)
{
    // Whatever hold was running ends first, so at most one row is being counted at a time.
    holdTimer_->stop();
    holdFired_ = {};
    pressConsumed_ = false;
    const bool enabled = row != nullptr && row->hasCallback();
    // A row without a callback clears the highlight rather than taking it.
    setHeld(enabled ? std::optional<int>(row->index()) : std::nullopt);
    if (!enabled || !row->opensOnHold()) {
        return;
    }
    holdFired_ = [this, item = QPointer<QQuickItem>(row->row()), index = row->index()] {
        // The row may have been removed, or the pointer may have moved on, while the clock ran.
        if (!item || held_ != index) {
            return;
        }
        if (const std::function<void()> callback = callbackOf(MenuRow::of(item))) {
            callback();
        }
        // The platform's selection click has no counterpart here.
        setHeld(-1);
        // The pointer is still down after the sub-menu opened. Without this flag, letting go on
        // its header would fold it straight away.
        pressConsumed_ = true;
    };
    holdTimer_->start();
}

bool CommonPopupMenuState::startPress(QPointF globalPosition)
{
    const MenuRowAttached *row = rowAt(globalPosition);
    // True means a row is under the pointer, even one that does nothing: the press then belongs to
    // the menu, though nothing is held.
    if (row == nullptr) {
        return false;
    }
    hold(row);
    return true;
}

void CommonPopupMenuState::slidePress(QPointF globalPosition)
{
    const MenuRowAttached *row = rowAt(globalPosition);
    const MenuRowAttached *candidate = row != nullptr && row->hasCallback() ? row : nullptr;
    const std::optional<int> index = candidate != nullptr ? std::optional<int>(candidate->index()) : std::nullopt;
    // Staying on the same row leaves the clock running. It also keeps the consumed flag after a
    // hold has opened a sub-menu and the pointer rests on its header; moving to another row starts
    // a new hold, which clears the flag.
    if (index == held_) {
        return;
    }
    hold(candidate);
}

void CommonPopupMenuState::endPress(QPointF globalPosition)
{
    std::function<void()> callback;
    if (!pressConsumed_) {
        // Looked up before the press is cancelled, which resets the consumed flag, and run after
        // it, so the highlight is gone when the menu changes or closes.
        callback = callbackOf(rowAt(globalPosition));
    }
    cancelPress();
    if (callback) {
        callback();
    }
}

void CommonPopupMenuState::cancelPress()
{
    holdTimer_->stop();
    holdFired_ = {};
    pressConsumed_ = false;
    if (held_) {
        setHeld(std::nullopt);
    }
}

ElasticPress *CommonPopupMenuState::elastic() const
{
    return gestureArea_ != nullptr ? ElasticPress::maybeOf(gestureArea_) : nullptr;
}

void CommonPopupMenuState::slideCarried(QPointF globalPosition)
{
    ElasticPress *press = elastic();
    // A carried press began outside the menu, so its elastic press starts with the first slide. On
    // a platter it is not started, but rows are still followed.
    if (!carriedPressing_ && !platter()) {
        if (press != nullptr) {
            press->press(globalPosition);
        }
        carriedPressing_ = true;
    }
    if (carriedPressing_ && press != nullptr) {
        press->drag(globalPosition);
    }
    slidePress(globalPosition);
}

void CommonPopupMenuState::releaseCarried(QPointF globalPosition)
{
    carriedPressing_ = false;
    if (ElasticPress *press = elastic()) {
        press->release();
    }
    endPress(globalPosition);
}

// Ends the carried press without looking up a row, so nothing is chosen.
void CommonPopupMenuState::cancelCarried()
{
    carriedPressing_ = false;
    if (ElasticPress *press = elastic()) {
        press->release();
    }
    cancelPress();
}

// ---- Scope, back and the checked row --------------------------------------------

void CommonPopupMenuState::followScope()
{
    if (!complete_ || menu_ == nullptr) {
        return;
    }
    PopupScope *scope = PopupScope::maybeOf(menu_);
    if (scope != scope_) {
        // The old scope's press would otherwise keep calling into this menu after it has moved
        // elsewhere.
        if (scope_ != nullptr && scope_->carriedPress() != nullptr) {
            scope_->carriedPress()->clear();
        }
        disconnect(platterConnection_);
        scope_ = scope;
        if (scope_ != nullptr) {
            if (CarriedPress *carried = scope_->carriedPress()) {
                carried->setSlide([this](QPointF p) { slideCarried(p); });
                carried->setRelease([this](QPointF p) { releaseCarried(p); });
                carried->setCancel([this] { cancelCarried(); });
            }
            platterConnection_ = connect(scope_.data(), &PopupScope::platterChanged, this, [this] {
                emit platterChanged();
                present();
            });
        }
        // Sent on any change of scope, including to none, because the platter value is read from
        // the scope.
        emit platterChanged();
    }
    Route *route = Navigator::routeOf(menu_);
    if (route != guardedRoute_) {
        // The guard is bound to one route, so it is taken off the old one before the new route
        // gets its own; -1 stands for no guard.
        if (guardedRoute_ != nullptr && guardId_ >= 0) {
            guardedRoute_->removePopGuard(guardId_);
        }
        guardId_ = -1;
        guardedRoute_ = route;
        if (route != nullptr) {
            // While a sub-menu is open, back folds it instead of closing.
            guardId_ = route->addPopGuard(PopGuard{[this] { return steps_.empty(); },
                [this](bool didPop, const QVariant &) {
                    if (!didPop) {
                        pop();
                    }
                }});
        }
    }
    present();
}

void CommonPopupMenuState::revealChecked()
{
    // The first selected entry counts. With none selected the index equals the list's size, which
    // the check below turns away.
    const int checked = int(std::find_if(items_.cbegin(), items_.cend(), [](const CommonPopupMenuItem &item) {
        return item.isSelected;
    }) - items_.cbegin());
    PopupMenuCard *card = cardOf(0);
    QQuickItem *view = scrollViewOf(0);
    if (checked >= items_.size() || card == nullptr || view == nullptr) {
        return;
    }
    QQuickItem *row = menuRowWithIndex(card, checked);
    auto *content = view->property("contentItem").value<QQuickItem *>();
    if (row == nullptr || content == nullptr) {
        return;
    }
    const double rowY = row->mapToItem(content, QPointF(0, 0)).y();
    // Never negative, so content shorter than the view stays at the top and the clamp keeps a
    // valid range.
    const double most = std::max(0.0, view->property("contentHeight").toDouble() - view->height());
    // The alignment shares out the free space above the row. With 0.5, a view of 300 and a row of
    // 40 at 400, y is 400 - 260 * 0.5 = 270; content 500 high then limits it to 200.
    const double y = rowY - (view->height() - row->height()) * popupMenu::checkedAlignment;
    view->setProperty("contentY", std::clamp(y, 0.0, most));
}

// ---- The gesture area -------------------------------------------------------------

PopupMenuGestureArea::PopupMenuGestureArea(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Lets the area see its children's pointer events before they do, which is how presses on rows
    // and lists come here.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
}

void PopupMenuGestureArea::setMenuState(CommonPopupMenuState *state)
{
    if (state != state_) {
        state_ = state;
        emit menuStateChanged();
    }
}

// Follows a single pointer, for events of the area itself as well as those filtered from a child.
// In the filter, a result of true keeps the event from the child.
bool PopupMenuGestureArea::follow(QSinglePointEvent *event, QQuickItem *target)
{
    if (state_ == nullptr) {
        return false;
    }
    if (event->pointingDevice() != nullptr
        && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen) {
        // A finger's mouse stand-in: the finger itself is followed.
        return false;
    }
    const bool child = target != this;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (tracked_ || event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton) {
            // A row never runs on a pointer click of its own.
            return child && MenuRow::of(target) != nullptr;
        }
        if (!state_->startPress(event->globalPosition())) {
            return false;
        }
        // Device and point id are kept together, so later events from another pointer do not move
        // or end this press.
        tracked_ = Tracked{event->pointingDevice(), event->point(0).id()};
        if (child && !state_->topLevelScrolls()) {
            // Nothing below may take the pointer: follow it here, so a row
            // that goes (a folded sub-menu) does not take the press along.
            event->setExclusiveGrabber(event->point(0), this);
            event->accept();
            return true;
        }
        // A scrolling level may take the pointer to scroll (a cancel).
        return false;
    case QEvent::MouseMove:
        if (tracked_ && tracked_->device == event->pointingDevice()) {
            slide(event->globalPosition());
        }
        // Moves are passed on even while followed, so a list below can still begin to scroll.
        return false;
    case QEvent::MouseButtonRelease:
        if (!tracked_ || tracked_->device != event->pointingDevice() || event->button() != Qt::LeftButton) {
            return child && MenuRow::of(target) != nullptr;
        }
        end(event->globalPosition());
        return true;
    default:
        return false;
    }
}

// The touch counterpart: the tracked finger is told apart by device and point id, and the result
// has the same meaning for the filter.
bool PopupMenuGestureArea::followTouch(QTouchEvent *event, QQuickItem *target)
{
    if (state_ == nullptr) {
        return false;
    }
    if (event->type() == QEvent::TouchCancel) {
        cancel();
        return false;
    }
    for (const QEventPoint &point : event->points()) {
        const bool ours = tracked_ && tracked_->device == event->pointingDevice() && tracked_->id == point.id();
        if (!tracked_ && point.state() == QEventPoint::Pressed) {
            // One finger at a time: the first one down over a row.
            if (!state_->startPress(point.globalPosition())) {
                return false;
            }
            tracked_ = Tracked{event->pointingDevice(), point.id()};
            if (target != this && !state_->topLevelScrolls()) {
                event->setExclusiveGrabber(point, this);
                return true;
            }
            return false;
        }
        // Other fingers are skipped, so lifting a second one does not end the press.
        if (!ours) {
            continue;
        }
        if (point.state() == QEventPoint::Released) {
            end(point.globalPosition());
            return true;
        }
        if (point.state() == QEventPoint::Updated) {
            slide(point.globalPosition());
        }
    }
    return false;
}

void PopupMenuGestureArea::slide(QPointF globalPosition)
{
    // Asked on every move, since the list may start to drag at any point of the press.
    if (state_->topLevelDragging()) {
        // The level's list took the pointer to scroll.
        cancel();
        return;
    }
    state_->slidePress(globalPosition);
}

void PopupMenuGestureArea::end(QPointF globalPosition)
{
    // Reset before the press ends: choosing can close or rebuild the menu, and an ungrab that
    // arrives meanwhile then finds nothing to cancel.
    tracked_.reset();
    if (state_->topLevelDragging()) {
        state_->cancelPress();
        return;
    }
    // Taken from the row under it: the row's own click must not run too.
    state_->endPress(globalPosition);
}

void PopupMenuGestureArea::cancel()
{
    // Several ungrab signals may arrive for one press; after the first there is nothing tracked
    // and the rest do nothing.
    if (tracked_) {
        tracked_.reset();
        if (state_ != nullptr) {
            state_->cancelPress();
        }
    }
}

bool PopupMenuGestureArea::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return follow(static_cast<QSinglePointEvent *>(event), item);
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return followTouch(static_cast<QTouchEvent *>(event), item);
    case QEvent::UngrabMouse:
        // Something else (a scrolling list) took the pointer.
        cancel();
        return false;
    default:
        return false;
    }
}

void PopupMenuGestureArea::mousePressEvent(QMouseEvent *event)
{
    // A press already taken in the child filter must not start a second time here.
    if (!tracked_) {
        follow(event, this);
    }
    // An unaccepted press travels on to the items below, so presses beside the rows are not
    // swallowed.
    event->setAccepted(tracked_.has_value());
}

void PopupMenuGestureArea::mouseMoveEvent(QMouseEvent *event)
{
    follow(event, this);
}

void PopupMenuGestureArea::mouseReleaseEvent(QMouseEvent *event)
{
    follow(event, this);
}

void PopupMenuGestureArea::mouseUngrabEvent()
{
    cancel();
}

void PopupMenuGestureArea::touchEvent(QTouchEvent *event)
{
    // A new touch during a followed press is refused, which leaves the first pointer in charge.
    if (event->type() == QEvent::TouchBegin && tracked_) {
        event->ignore();
        return;
    }
    followTouch(event, this);
    // Qt sends later updates just to an item that accepted the begin, so the begin is accepted
    // when a row was hit and otherwise left to the items below.
    event->setAccepted(tracked_.has_value() || event->type() != QEvent::TouchBegin);
}

void PopupMenuGestureArea::touchUngrabEvent()
{
    cancel();
}

} // namespace tovrin
