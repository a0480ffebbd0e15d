#pragma once

// Finds a popup menu's rows in the item tree, for tests that press them.

#include "ui/popup/common_popup_menu.h"

#include <QQuickItem>

namespace tovrin::test {

/// The menu row with this entry index (-1: a sub-menu's header) below the
/// item, or null.
inline QQuickItem *findMenuRow(QQuickItem *item, int index)
{
    if (const MenuRowAttached *meta = MenuRow::of(item)) {
        return meta->index() == index ? item : nullptr;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findMenuRow(child, index)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace tovrin::test
