#pragma once

#include "host/tray/tray_content_view.h"

#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace tovrin {

/// @brief The icon in the panel (a `QSystemTrayIcon`) and what it shows.
///
/// A left or a right click asks the application for the menu, except where
/// the panel (or Qt's own tray) already opened the menu it holds on a right
/// click, as a second one would open; a double or middle click tells the
/// application the icon was activated. Panels show no text beside an icon,
/// so the title's lines go into the tooltip, under its text.
class TrayStatusItem {
public:
    struct Callbacks {
        std::function<void()> onMenuRequested;
        std::function<void()> onIconActivated;
    };

    /// Null when there is no tray host to show the icon.
    [[nodiscard]] static std::unique_ptr<TrayStatusItem> make(Callbacks callbacks, bool trayAvailable);
    ~TrayStatusItem();
    TrayStatusItem(const TrayStatusItem &) = delete;
    TrayStatusItem &operator=(const TrayStatusItem &) = delete;

    [[nodiscard]] TrayContentView &contentView() { return contentView_; }
    [[nodiscard]] QSystemTrayIcon &statusItem() { return icon_; }

    /// Shows the image; true when the layout changed.
    bool setImage(const QIcon &image, QSize size, const QString &position);
    /// Shows the title (in the tooltip); true when the layout changed.
    bool setTitle(const QString &title);
    void setToolTip(const QString &text);
    /// The tooltip as the application sent it.
    [[nodiscard]] const QString &toolTip() const { return toolTip_; }
    /// Lays the item out again after a change of its layout.
    void sizeToFit() { ++fits_; }
    [[nodiscard]] int fitCount() const { return fits_; }

private:
    explicit TrayStatusItem(Callbacks callbacks);
    void refreshToolTip();

    Callbacks callbacks_;
    QSystemTrayIcon icon_;
    TrayContentView contentView_;
    QString toolTip_;
    int fits_ = 0;
};

} // namespace tovrin
