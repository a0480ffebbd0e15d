/*
 * Shows a column of entries in which those that left the model stay until their run is over.
 * model_ is what was asked for, entries_ what is displayed, and views_ holds the view of each key.
 * A new model goes through transitions_->sync into entries_, rebuild() creates or refreshes the
 * views, and relayout() stacks them. Each EntryTransition follows its controller and changes its
 * implicit height, which makes the column stack again. handleLeft() finally drops an entry and its
 * view.
 */
#include "ui/animated_entries/animated_entries.h"

#include "ui/env/motion.h"
#include "ui/motion/curves.h"

#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>

namespace tovrin {

namespace EntryTransitionCurves {

double size(double value)
{
    return motionCurves::easeInOutCubic(value);
}

double fade(double value)
{
    // Three quarters through the run this gives 0.5; up to the middle the content is invisible
    // while the height already moves.
    return motionCurves::interval(value, 0.5, 1.0);
}

} // namespace EntryTransitionCurves

EntryTransition::EntryTransition(QQuickItem *parent)
    : QQuickItem(parent)
{
    // The child keeps its full height during a run, so whatever exceeds the shrunken item has to
    // be cut off.
    setClip(true);
    // Without this childMouseEventFilter() would not be called.
    setFiltersChildMouseEvents(true);
}

QQuickItem *EntryTransition::content() const
{
    const QList<QQuickItem *> children = childItems();
    return children.isEmpty() ? nullptr : children.first();
}

void EntryTransition::setAnimation(EntryController *animation)
{
    if (animation == animation_) {
        return;
    }
    // The previous controller must no longer drive this item. On the first call the connection is
    // empty and this does nothing.
    disconnect(valueConnection_);
    animation_ = animation;
    if (animation_) {
        valueConnection_ = connect(animation_, &EntryController::valueChanged, this, &EntryTransition::relayout);
    }
    // Needed even without a controller: progress() then reads 1, and the entry has to jump to its
    // full size.
    relayout();
    emit animationChanged();
}

void EntryTransition::setIsLeaving(bool leaving)
{
    if (leaving == isLeaving_) {
        return;
    }
    isLeaving_ = leaving;
    emit isLeavingChanged();
}

void EntryTransition::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemChildAddedChange && value.item != nullptr) {
        // The child's size may settle only after it was added, as rebuild() parents an item before
        // its creation is complete.
        connect(value.item, &QQuickItem::implicitHeightChanged, this, &EntryTransition::relayout);
        connect(value.item, &QQuickItem::implicitWidthChanged, this, &EntryTransition::relayout);
        relayout();
    }
}

void EntryTransition::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // relayout() reads the width but not the height, so the height the column sets at each step of
    // a run needs no answer here.
    if (newGeometry.width() != oldGeometry.width()) {
        relayout();
    }
}

void EntryTransition::relayout()
{
    QQuickItem *child = content();
    if (child == nullptr) {
        setImplicitSize(0, 0);
        return;
    }
    const double v = progress();
    const double h = child->implicitHeight();
    // Grows from the top, centred across.
    child->setWidth(width() > 0 ? width() : child->implicitWidth());
    // Only the item's own implicit height follows the run: a child 40 high at a height factor of
    // 0.5 gives 20, and the clip hides the lower half.
    child->setHeight(h);
    child->setPosition(QPointF(0, 0));
    child->setOpacity(EntryTransitionCurves::fade(v));
    setImplicitSize(child->implicitWidth(), h * std::max(0.0, EntryTransitionCurves::size(v)));
}

bool EntryTransition::childMouseEventFilter(QQuickItem * /*item*/, QEvent *event)
{
    // Accepting the event and returning true stops it before it reaches the child; other events
    // pass even during a leave.
    if (isLeaving_ && event->isPointerEvent()) {
        event->accept();
        return true;
    }
    return false;
}

AnimatedEntries::AnimatedEntries(QQuickItem *parent)
    : QQuickItem(parent)
    , transitions_(std::make_unique<EntryTransitions<QString>>([this](const QString &key) { handleLeft(key); }))
{
}

AnimatedEntries::~AnimatedEntries()
{
    // The runs first, so no view hears of them once it is gone.
    transitions_.reset();
}

// The key decides which view an entry keeps, so keys must be distinct within a model: views_ holds
// one view per key.
QString AnimatedEntries::keyOf(const QVariant &entry) const
{
    if (entry.metaType().id() == QMetaType::QVariantMap) {
        return entry.toMap().value(keyRole_).toString();
    }
    if (const QObject *object = entry.value<QObject *>()) {
        return object->property(keyRole_.toUtf8().constData()).toString();
    }
    return entry.toString();
}

void AnimatedEntries::setModel(const QVariantList &model)
{
    model_ = model;
    // Until componentComplete() the model is only stored, so nothing is built from half-set
    // properties.
    if (started_) {
        update();
    }
    emit modelChanged();
}

void AnimatedEntries::setKeyRole(const QString &role)
{
    if (role == keyRole_) {
        return;
    }
    keyRole_ = role;
    emit modelChanged();
}

void AnimatedEntries::setDelegate(QQmlComponent *delegate)
{
    if (delegate == delegate_) {
        return;
    }
    delegate_ = delegate;
    // rebuild() creates a view only where a key has none, so those of the old delegate must go
    // first. keys() is a copy, which lets destroyView() remove from views_ during the loop.
    const QStringList keys = views_.keys();
    for (const QString &key : keys) {
        destroyView(key);
    }
    if (started_) {
        rebuild();
    }
    emit delegateChanged();
}

void AnimatedEntries::setWithPositions(bool with)
{
    if (with == withPositions_) {
        return;
    }
    withPositions_ = with;
    // Whether a provider sits between transition and item is settled when a view is made, so
    // existing views are remade and lose their state.
    const QStringList keys = views_.keys();
    for (const QString &key : keys) {
        destroyView(key);
    }
    if (started_) {
        rebuild();
    }
    emit withPositionsChanged();
}

QStringList AnimatedEntries::displayedKeys() const
{
    QStringList keys;
    for (const QVariant &entry : entries_) {
        keys.append(keyOf(entry));
    }
    return keys;
}

QQuickItem *AnimatedEntries::itemOf(const QString &key) const
{
    return views_.value(key).item;
}

QQuickItem *AnimatedEntries::transitionOf(const QString &key) const
{
    return views_.value(key).transition;
}

EntryController *AnimatedEntries::animationOf(const QString &key) const
{
    return transitions_->animationOf(key);
}

bool AnimatedEntries::isLeaving(const QString &key) const
{
    return transitions_->isLeaving(key);
}

void AnimatedEntries::componentComplete()
{
    QQuickItem::componentComplete();
    // The first entries show in full at once.
    entries_ = model_;
    // From here on the setters act on the display at once.
    started_ = true;
    rebuild();
}

void AnimatedEntries::update()
{
    // Passing the displayed entries along with the model lets the result still contain entries on
    // their way out.
    entries_ = transitions_->sync(
        entries_, model_, [this](const QVariant &entry) { return keyOf(entry); }, motionDuration(300));
    rebuild();
}

void AnimatedEntries::handleLeft(const QString &key)
{
    for (const QVariant &entry : std::as_const(model_)) {
        if (keyOf(entry) == key) {
            return; // it has come back
        }
    }
    entries_.removeIf([&](const QVariant &entry) { return keyOf(entry) == key; });
    destroyView(key);
    // The remaining views are unchanged, so closing the gap is enough and no rebuild is needed.
    relayout();
    emit displayChanged();
}

void AnimatedEntries::destroyView(const QString &key)
{
    const View view = views_.take(key);
    if (view.transition != nullptr) {
        // Taking it out of the scene hides it at once, while the deletion waits for the event
        // loop, since this can run inside a callback from the entry's own run.
        view.transition->setParentItem(nullptr);
        view.transition->deleteLater();
    }
}

namespace {

// A delegate takes what it declares of the entry, as required properties:
// `required property var modelData`, `required property string entryKey`.
QVariantMap declaredOf(const QObject *item, const QVariantMap &values)
{
    QVariantMap declared;
    for (auto value = values.begin(); value != values.end(); ++value) {
        // Names the delegate does not declare are left out, so it may declare both, one or
        // neither.
        if (item->metaObject()->indexOfProperty(value.key().toUtf8().constData()) >= 0) {
            declared.insert(value.key(), value.value());
        }
    }
    return declared;
}

} // namespace

void AnimatedEntries::rebuild()
{
    QSet<QString> shown;
    QStringList keys;
    for (const QVariant &entry : std::as_const(entries_)) {
        keys.append(keyOf(entry));
    }
    if (withPositions_) {
        // Must come before the loop, which reads each key's position back through positionOf().
        transitions_->place(keys);
    }
    QQmlContext *parentContext = qmlContext(this);
    for (int i = 0; i < entries_.size(); ++i) {
        const QString &key = keys.at(i);
        shown.insert(key);
        // A reference into the hash, good only while views_ gains or loses no key, so the loop
        // body must not do either.
        View &view = views_[key];
        // An existing view is kept whatever its new index, which preserves its state across a
        // change of order.
        if (view.transition == nullptr && delegate_ && parentContext != nullptr) {
            view.transition = new EntryTransition(this);
            QQuickItem *host = view.transition;
            if (withPositions_) {
                view.provider = new ItemPositionProvider(view.transition);
                host = view.provider;
            }
            // Each view has its own context, owned by the transition and so deleted with it.
            view.context = new QQmlContext(
                delegate_->creationContext() ? delegate_->creationContext() : parentContext, view.transition);
            // Creation is split in two because required properties must have their values before
            // completeCreate().
            QObject *object = delegate_->beginCreate(view.context);
            if (object != nullptr) {
                delegate_->setInitialProperties(object,
                    declaredOf(
                        object, {{QStringLiteral("modelData"), entries_.at(i)}, {QStringLiteral("entryKey"), key}}));
            }
            view.item = qobject_cast<QQuickItem *>(object);
            if (view.item == nullptr) {
                // Reached when the root is no QQuickItem or when creation gave null, for which
                // delete does nothing.
                delete object;
            } else {
                // The QML engine must not collect the item. setParentItem() places it in the
                // scene, and setParent() makes the host delete it.
                QQmlEngine::setObjectOwnership(view.item, QQmlEngine::CppOwnership);
                view.item->setParentItem(host);
                view.item->setParent(host);
            }
            delegate_->completeCreate();
            if (view.provider != nullptr && view.item != nullptr) {
                // The provider is as tall as its entry, so the transition
                // measures the entry through it.
                view.provider->setImplicitWidth(view.item->implicitWidth());
                view.provider->setImplicitHeight(view.item->implicitHeight());
                QQuickItem *item = view.item;
                ItemPositionProvider *provider = view.provider;
                // Height flows up from item to provider and width flows down from provider to
                // item. Each connection has one as sender and the other as context, so it ends
                // when either is destroyed.
                connect(item, &QQuickItem::implicitHeightChanged, provider,
                    [item, provider] { provider->setImplicitHeight(item->implicitHeight()); });
                connect(
                    provider, &QQuickItem::widthChanged, item, [item, provider] { item->setWidth(provider->width()); });
            }
        } else if (view.item != nullptr && view.item->metaObject()->indexOfProperty("modelData") >= 0) {
            // The same key may carry new contents, so a kept view gets the current entry; entryKey
            // cannot have changed.
            view.item->setProperty("modelData", entries_.at(i));
        }
        if (view.transition != nullptr) {
            // Refreshed on every rebuild, because a kept view may have gained a run or changed
            // direction since the last one.
            view.transition->setAnimation(transitions_->animationOf(key));
            view.transition->setIsLeaving(transitions_->isLeaving(key));
            // rebuild() passes here again for kept views; without the unique connection each pass
            // would add one more relayout() per height change.
            connect(view.transition, &QQuickItem::implicitHeightChanged, this, &AnimatedEntries::relayout,
                Qt::UniqueConnection);
        }
        if (view.provider != nullptr) {
            view.provider->setPosition(static_cast<int>(transitions_->positionOf(key)));
        }
    }
    // Views whose key is no longer displayed go here, again over a copy of the keys.
    const QStringList known = views_.keys();
    for (const QString &key : known) {
        if (!shown.contains(key)) {
            destroyView(key);
        }
    }
    relayout();
    emit displayChanged();
}

void AnimatedEntries::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) {
        relayout();
    }
}

void AnimatedEntries::relayout()
{
    double y = 0;
    double widest = 0;
    for (const QVariant &entry : std::as_const(entries_)) {
        const View view = views_.value(keyOf(entry));
        if (view.transition == nullptr) {
            continue;
        }
        const double w = width() > 0 ? width() : view.transition->implicitWidth();
        // The width goes first because it can change the implicit height read below, for instance
        // where text wraps.
        view.transition->setWidth(w);
        if (view.provider != nullptr) {
            view.provider->setWidth(w);
            view.provider->setHeight(view.provider->implicitHeight());
        }
        view.transition->setHeight(view.transition->implicitHeight());
        view.transition->setPosition(QPointF(0, y));
        // Entries of 40, 20 (halfway through a run) and 40 land at 0, 40 and 60, for a column 100
        // high, so those below slide along with the run.
        y += view.transition->implicitHeight();
        widest = std::max(widest, view.transition->implicitWidth());
    }
    setImplicitSize(widest, y);
}

} // namespace tovrin
