#pragma once

#include "plugins/tray/tray_description.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>

namespace tovrin {

/// @brief A description in its wire form: the menu's maps, the rows by id,
/// and the JSON text that tells two descriptions apart (the title is not
/// part of it).
struct EncodedTray {
    QString toolTip;
    QVariantList menu;
    QHash<qint64, TrayMenuItem> items;
    QByteArray json;
};

/// @brief Numbers the rows (from 1024, depth first, a submenu before its
/// rows) and writes each kind's keys in their fixed order.
class TrayCodec {
public:
    static constexpr qint64 firstId = 1024;

    /// Without `withMenu` the wire maps are left empty: enough to compare
    /// with what the host shows.
    [[nodiscard]] static EncodedTray encode(const TrayDescription &description, bool withMenu = true);
};

} // namespace tovrin
