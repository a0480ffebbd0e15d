#pragma once

#include "host/tray/tray_menu_item_view.h"

#include <QMenu>
#include <QVariantList>

#include <functional>

namespace tovrin {

/// @brief The tray menu built from the application's item maps.
///
/// Each item keeps exactly what was sent: its id as the action's data, its
/// enabled state, and its check state (checkbox items only). Rows are drawn
/// by the host when it opens the menu itself; where the panel draws the
/// menu (exported over D-Bus) a row is its label, a tab and the detail. The
/// host never changes an item by itself.
///
/// The menu itself follows the pointer and the keys (one current row a
/// menu, submenus opened and closed as that row moves); a submenu opens
/// beside its row.
class TrayMenu : public QMenu {
    Q_OBJECT
public:
    using OnSelect = std::function<void(qint64 id)>;

    /// `onClose` only for the root menu: it hears the menu close.
    TrayMenu(
        const QVariantList &items, OnSelect onSelect, std::function<void()> onClose = {}, QWidget *parent = nullptr);

    /// The rows as the host draws them, in item order (none for separators).
    [[nodiscard]] QList<TrayMenuItemView *> rows() const;
    /// Closes this menu and every open submenu.
    void closeAll();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addItem(const QVariantMap &item);

    OnSelect onSelect_;
    TrayMenu *root_;
};

} // namespace tovrin
