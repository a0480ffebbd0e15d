/*
 * Wraps the panel icon, turning its activations into two callbacks and joining tooltip and title
 * into the one text a panel shows. The application's tooltip and the title's lines are kept apart,
 * so a change of either rebuilds the shown text from both. The context menu is only borrowed; its
 * owner deletes it.
 */
#include "host/tray/tray_status_item.h"

#include <QMenu>

namespace tovrin {

std::unique_ptr<TrayStatusItem> TrayStatusItem::make(Callbacks callbacks, bool trayAvailable)
{
    if (!trayAvailable) {
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<TrayStatusItem>(new TrayStatusItem(std::move(callbacks)));
}

TrayStatusItem::TrayStatusItem(Callbacks callbacks)
    : callbacks_(std::move(callbacks))
{
    QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            if (callbacks_.onMenuRequested) {
                callbacks_.onMenuRequested();
            }
            break;
        case QSystemTrayIcon::DoubleClick:
        case QSystemTrayIcon::MiddleClick:
            if (callbacks_.onIconActivated) {
                callbacks_.onIconActivated();
            }
            break;
        case QSystemTrayIcon::Context:
            // A panel that shows the exported menu itself never asks (nor
            // does Qt's own tray after opening the menu): this right click
            // would otherwise open nothing.
            if (icon_.contextMenu() == nullptr || !icon_.contextMenu()->isVisible()) {
                if (callbacks_.onMenuRequested) {
                    callbacks_.onMenuRequested();
                }
            }
            break;
        case QSystemTrayIcon::Unknown:
            break;
        }
    });
}

TrayStatusItem::~TrayStatusItem()
{
    // Detaches the borrowed menu before the icon is taken from the panel.
    icon_.setContextMenu(nullptr);
    icon_.hide();
}

void TrayStatusItem::setToolTip(const QString &text)
{
    toolTip_ = text;
    refreshToolTip();
}

bool TrayStatusItem::setImage(const QIcon &image, QSize size, const QString &position)
{
    const bool changed = contentView_.setImage(image, size, position);
    icon_.setIcon(image);
    // A panel shows an icon only once it has an image.
    icon_.show();
    return changed;
}

// The tooltip is refreshed even when the result is false, as a new text of the same width leaves
// the layout unchanged.
bool TrayStatusItem::setTitle(const QString &title)
{
    const bool changed = contentView_.titleView().setTitle(title);
    refreshToolTip();
    return changed;
}

void TrayStatusItem::refreshToolTip()
{
    // The tooltip "Sync" with the title "a\nb" shows as three lines: Sync, a, b. Empty tooltip
    // text adds no blank line.
    QStringList parts;
    if (!toolTip_.isEmpty()) {
        parts.append(toolTip_);
    }
    parts.append(contentView_.titleView().lines());
    const QString shown = parts.join(QLatin1Char('\n'));
    if (icon_.toolTip() != shown) {
        icon_.setToolTip(shown);
    }
}

} // namespace tovrin
