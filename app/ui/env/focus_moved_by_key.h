#pragma once

#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

/// The keys that act as a remote control's select: Select, Return and the
/// keypad's Enter (Qt has no game-pad button A key).
[[nodiscard]] const QSet<int> &remoteSelectKeys();

/// @brief Whether focus was last moved by keyboard: true after Tab, an arrow
/// or a remote select key, false after any pointer press. Cards and rows
/// show their focus ring only while it is true.
class FocusMovedByKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool moved READ moved NOTIFY movedChanged)

public:
    /// The process-wide instance; watches the application's events from its
    /// first use on.
    static FocusMovedByKey &instance();
    static FocusMovedByKey *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] bool moved() const { return moved_; }

signals:
    void movedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FocusMovedByKey();
    void setMoved(bool moved);
    bool moved_ = false;
};

/// @brief Remote-control focus mode; this application's adapter always
/// publishes false.
class RemoteFocusAdapter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled CONSTANT)

public:
    using QObject::QObject;
    [[nodiscard]] static bool enabled() { return false; }
};

} // namespace tovrin
