#pragma once

// Finding an item by object name through the visual tree, where a list's
// delegates and a loader's item are, unlike QObject::findChild.

#include <QJSValue>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>

namespace tovrin::test {

/// The first item at or under `from` with this object name, else null.
/// With `visibleOnly`, a hidden item and everything under it are passed over.
inline QQuickItem *findItem(QQuickItem *from, const QString &name, bool visibleOnly = false)
{
    if (from == nullptr || (visibleOnly && !from->isVisible())) {
        return nullptr;
    }
    if (from->objectName() == name) {
        return from;
    }
    const QList<QQuickItem *> children = from->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name, visibleOnly)) {
            return found;
        }
    }
    return nullptr;
}

/// The first visible item at or under `from` with this object name, else null.
inline QQuickItem *findShownItem(QQuickItem *from, const QString &name)
{
    return findItem(from, name, true);
}

/// The tooltip of an app-bar action button (its `entry`), else empty.
inline QString barActionTooltip(const QQuickItem *button)
{
    const QVariant entry = button->property("entry");
    if (entry.canConvert<QJSValue>()) {
        return entry.value<QJSValue>().property(QStringLiteral("tooltip")).toString();
    }
    return entry.toMap().value(QStringLiteral("tooltip")).toString();
}

/// The first visible app-bar action button at or under `from` whose action
/// has this tooltip, else null.
inline QQuickItem *findBarAction(QQuickItem *from, const QString &tooltip)
{
    if (from == nullptr || !from->isVisible()) {
        return nullptr;
    }
    if (from->inherits("QQuickAbstractButton") && from->property("entry").isValid()
        && barActionTooltip(from) == tooltip) {
        return from;
    }
    const QList<QQuickItem *> children = from->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findBarAction(child, tooltip)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace tovrin::test
