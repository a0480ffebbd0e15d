/*
 * Records whether the latest input that counts was a navigation key or a pointer press, and lets
 * items read the flag of the nearest enclosing adapter. Adapters attach the one shared notifier
 * when built and detach it when destroyed, so the application-wide event filter lives from the
 * first adapter to the last. The attached object follows its scope through a ScopeTracker and
 * reads the flag again when the scope or the flag changes. The two halves share no state: turning
 * an adapter's flag off does not stop the key watch.
 */
#include "ui/env/focus_moved_by_key.h"

#include "ui/scope/scope_tracker.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QJSEngine>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QWindow>

namespace tovrin {

namespace {

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// Arrows move the caret inside an editable text, not the focus. A key goes
// to a window first, then to the window's focus item, then up through the
// items that let it pass: whoever sees it, the focus is the window's.
bool focusTakesText(QObject *receiver)
{
    QObject *focus = nullptr;
    if (auto *window = qobject_cast<QWindow *>(receiver)) {
        focus = window->focusObject();
    } else if (auto *item = qobject_cast<QQuickItem *>(receiver); item != nullptr && item->window() != nullptr) {
        focus = item->window()->focusObject();
    }
    // Reached when the receiver is neither a window nor an item in one, or when that window
    // reports no focus object.
    if (focus == nullptr) {
        focus = QGuiApplication::focusObject();
    }
    if (focus == nullptr) {
        return false;
    }
    // An object that does not answer the query leaves no value, and an invalid variant converts to
    // false, so it counts as not taking text.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

bool isRemoteFocusAdapter(const QQuickItem *item)
{
    return qobject_cast<const RemoteFocusAdapter *>(item) != nullptr;
}

} // namespace

const QSet<int> &remoteSelectKeys()
{
    static const QSet<int> keys{Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter};
    return keys;
}

FocusMovedByKey &FocusMovedByKey::instance()
{
    static FocusMovedByKey *notifier = new FocusMovedByKey();
    return *notifier;
}

FocusMovedByKey *FocusMovedByKey::create(QQmlEngine *, QJSEngine *)
{
    FocusMovedByKey *notifier = &instance();
    // Without explicit C++ ownership the QML engine could delete an object that C++ callers go on
    // using through instance().
    QJSEngine::setObjectOwnership(notifier, QJSEngine::CppOwnership);
    return notifier;
}

void FocusMovedByKey::attach()
{
    // Only the step from 0 to 1 installs the filter; a second adapter just raises the count to 2.
    if (attached_++ == 0) {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            app->installEventFilter(this);
        }
    }
}

void FocusMovedByKey::detach()
{
    if (--attached_ > 0) {
        return;
    }
    // An unmatched detach would leave -1, and the next attach would then install nothing.
    attached_ = 0;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
    moved_ = false;
}

void FocusMovedByKey::setMoved(bool moved)
{
    if (moved == moved_) {
        return;
    }
    moved_ = moved;
    emit movedChanged();
}

bool FocusMovedByKey::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Auto-repeats come as key presses too; releases never count.
        const int key = static_cast<QKeyEvent *>(event)->key();
        // No key can change a flag that is already true, so the input-method query below is
        // skipped.
        if (moved_) {
            break;
        }
        // The text check comes last, so only arrows send the query. Left in an editable text
        // leaves the flag false; Left on a button sets it.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || remoteSelectKeys().contains(key)
            || (isArrow(key) && !focusTakesText(watched))) {
            setMoved(true);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setMoved(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

RemoteFocusAdapterAttached::RemoteFocusAdapterAttached(QObject *attachee)
    : QObject(attachee)
{
    // An attachee that is not an item gets no tracker, so its flag stays false.
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        tracker_ = new ScopeTracker(item, isRemoteFocusAdapter, this);
        connect(tracker_, &ScopeTracker::scopeChanged, this, &RemoteFocusAdapterAttached::update);
    }
    update();
}

void RemoteFocusAdapterAttached::update()
{
    // Drops the previous adapter first, so one that is no longer the nearest cannot trigger
    // further updates.
    disconnect(connection_);
    // The downcast relies on the tracker's predicate accepting nothing but RemoteFocusAdapter
    // items.
    auto *adapter = static_cast<RemoteFocusAdapter *>(tracker_ != nullptr ? tracker_->scope() : nullptr);
    if (adapter != nullptr) {
        connection_ = connect(adapter, &RemoteFocusAdapter::remoteEnabledChanged, this,
            &RemoteFocusAdapterAttached::update, Qt::UniqueConnection);
    }
    // Moving between two adapters with equal flags emits nothing.
    const bool next = adapter != nullptr && adapter->remoteEnabled();
    if (next != enabled_) {
        enabled_ = next;
        emit enabledChanged();
    }
}

RemoteFocusAdapter::RemoteFocusAdapter(QQuickItem *parent)
    : QQuickItem(parent)
{
    FocusMovedByKey::instance().attach();
}

RemoteFocusAdapter::~RemoteFocusAdapter()
{
    FocusMovedByKey::instance().detach();
}

void RemoteFocusAdapter::setRemoteEnabled(bool enabled)
{
    if (enabled != remoteEnabled_) {
        remoteEnabled_ = enabled;
        emit remoteEnabledChanged();
    }
}

bool RemoteFocusAdapter::isEnabledOf(const QQuickItem *item)
{
    // A one-time lookup: the caller gets no signal when the answer changes later, unlike with the
    // attached object.
    const auto *adapter = static_cast<RemoteFocusAdapter *>(ScopeTracker::nearest(item, isRemoteFocusAdapter));
    return adapter != nullptr && adapter->remoteEnabled();
}

RemoteFocusAdapterAttached *RemoteFocusAdapter::qmlAttachedProperties(QObject *object)
{
    return new RemoteFocusAdapterAttached(object);
}

bool SingleActivator::matches(const QKeyEvent &event) const
{
    if (event.type() != QEvent::KeyPress || event.key() != key_) {
        return false;
    }
    // The mask drops other bits such as the keypad's: Ctrl with keypad Enter still matches, while
    // Ctrl+Shift leaves two bits and fails.
    const Qt::KeyboardModifiers held
        = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return held == Qt::ControlModifier;
}

SingleActivator controlSingleActivator(int key)
{
    return SingleActivator(key);
}

} // namespace tovrin
