#pragma once

#include <QKeySequence>
#include <QObject>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QKeyEvent;
class QQmlEngine;

namespace tovrin {

class ScopeTracker;

/// The keys that act as a remote control's select: Select, Return and the
/// keypad's Enter (Qt has no game-pad button A key).
[[nodiscard]] const QSet<int> &remoteSelectKeys();

/// @brief Whether focus was last moved by keyboard: true after Tab, an arrow
/// or a remote select key, false after any pointer press. Cards and rows
/// show their focus ring only while it is true.
///
/// It watches the application's events only while attached (a
/// RemoteFocusAdapter attaches it for its lifetime); the last detach stops
/// it and clears the flag without a signal. No key is ever consumed.
class FocusMovedByKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool moved READ moved NOTIFY movedChanged)

public:
    /// The process-wide instance.
    static FocusMovedByKey &instance();
    static FocusMovedByKey *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] bool moved() const { return moved_; }

    /// Counted start and stop of the key and pointer watch.
    void attach();
    void detach();
    [[nodiscard]] int attachCount() const { return attached_; }

signals:
    void movedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FocusMovedByKey() = default;
    void setMoved(bool moved);
    bool moved_ = false;
    int attached_ = 0;
};

/// @brief `RemoteFocusAdapter.enabled` of an item: the nearest adapter's
/// flag, false without one.
class RemoteFocusAdapterAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    explicit RemoteFocusAdapterAttached(QObject *attachee);
    [[nodiscard]] bool enabled() const { return enabled_; }

signals:
    void enabledChanged();

private:
    void update();

    ScopeTracker *tracker_ = nullptr;
    QMetaObject::Connection connection_;
    bool enabled_ = false;
};

/// @brief Keeps FocusMovedByKey running for its lifetime and publishes
/// whether remote-control focus handling is on below it (never, here).
///
/// `enabled` is the remote flag, not Item's input switch: it shadows that
/// property so a disabled adapter can wrap the whole application.
class RemoteFocusAdapter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::RemoteFocusAdapterAttached)
    Q_PROPERTY(bool enabled READ remoteEnabled WRITE setRemoteEnabled NOTIFY remoteEnabledChanged)

public:
    explicit RemoteFocusAdapter(QQuickItem *parent = nullptr);
    ~RemoteFocusAdapter() override;
    RemoteFocusAdapter(const RemoteFocusAdapter &) = delete;
    RemoteFocusAdapter &operator=(const RemoteFocusAdapter &) = delete;

    [[nodiscard]] bool remoteEnabled() const { return remoteEnabled_; }
    void setRemoteEnabled(bool enabled);

    /// The nearest adapter's flag; false without one.
    [[nodiscard]] static bool isEnabledOf(const QQuickItem *item);
    static RemoteFocusAdapterAttached *qmlAttachedProperties(QObject *object);

signals:
    void remoteEnabledChanged();

private:
    bool remoteEnabled_ = false;
};

/// @brief A single-key shortcut with the platform's command modifier (Ctrl
/// here, which Qt reports as Command on macOS): it matches a key-down or
/// repeat of the key while Ctrl is held and Shift, Alt and Meta are not.
class SingleActivator {
public:
    explicit SingleActivator(int key)
        : key_(key)
    {
    }
    [[nodiscard]] int key() const { return key_; }
    [[nodiscard]] bool matches(const QKeyEvent &event) const;

private:
    int key_;
};

[[nodiscard]] SingleActivator controlSingleActivator(int key);

} // namespace tovrin
