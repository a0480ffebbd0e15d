#pragma once

#include "ui/popup/common_popup_route.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

namespace tovrin {

/// Builds the kit's CommonPopupMenu of `items` (its entries as plain
/// objects, taken as they are now) into a popup route.
[[nodiscard]] CommonPopupRoute::ContentBuilder popupMenuBuilder(const QJSValue &items);

/// @brief Popup menus for callers without a popup box of their own
/// (`PopupMenus.showOver(anchor, items)`): a CommonPopupMenu growing over
/// the anchor's end, with no picture of it.
class PopupMenus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// Opens the menu over the anchor; false without a navigator above it.
    Q_INVOKABLE static bool showOver(QQuickItem *anchor, const QJSValue &items);
};

} // namespace tovrin
