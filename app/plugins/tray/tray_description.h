#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tovrin {

enum class TrayIconPosition { leading, trailing };

/// @brief The status-bar icon: the scale-1 asset (other scales beside it
/// in "<scale>x" folders), a template flag and its size in points.
struct TrayIcon {
    QString asset;
    bool isTemplate = true;
    int size = 18;
    TrayIconPosition position = TrayIconPosition::leading;

    bool operator==(const TrayIcon &) const = default;
};

/// @brief One row of the tray menu: a separator, an action, a checkbox or a
/// submenu, each with only its own fields in use.
struct TrayMenuItem {
    enum class Kind { separator, action, checkbox, submenu };

    Kind kind = Kind::separator;
    QString label;
    bool enabled = true;
    /// Checkboxes only.
    bool checked = false;
    /// Checkboxes and submenus: a secondary text shown with the row.
    std::optional<QString> detail;
    /// The action's activation, or the checkbox's change (optional there).
    std::function<void()> onSelect;
    /// Submenus only.
    std::vector<TrayMenuItem> items;

    [[nodiscard]] static TrayMenuItem separator();
    [[nodiscard]] static TrayMenuItem action(QString label, std::function<void()> onActivate, bool enabled = true);
    [[nodiscard]] static TrayMenuItem checkbox(QString label, bool checked, std::function<void()> onChanged = {},
        std::optional<QString> detail = std::nullopt, bool enabled = true);
    [[nodiscard]] static TrayMenuItem submenu(QString label, std::vector<TrayMenuItem> items,
        std::optional<QString> detail = std::nullopt, bool enabled = true);
};

/// @brief The whole description of the status-bar item but its title.
struct TrayDescription {
    TrayIcon icon;
    QString toolTip;
    std::vector<TrayMenuItem> menu;
};

} // namespace tovrin
