#pragma once

// Finding an item by object name through the visual tree, where a list's
// delegates and a loader's item are, unlike QObject::findChild.

#include <QQuickItem>
#include <QString>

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

} // namespace tovrin::test
