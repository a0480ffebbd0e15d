#pragma once

class QQmlEngine;
class QQuickItem;

namespace tovrin {

/// The engine of the item or of its nearest ancestor made in QML (items a
/// route makes in C++ have none of their own), or null.
[[nodiscard]] QQmlEngine *engineOf(const QQuickItem *item);

} // namespace tovrin
